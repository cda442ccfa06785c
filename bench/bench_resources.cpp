// Loading graphic files: an FPG of 500 graphs of 64 x 64 and a 640 x 480 PCX,
// each beside reading the same file's bytes (the cost of the disk and the
// lookup alone), so the ratio shows what the loader itself adds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/unit/graphics_files.h"
#include "resources/graphics.h"
#include "resources/lookup.h"
#include "resources/palette_files.h"
#include "core/data_area.h"
#include "runtime/runtime.h"
#include "video/palette.h"

namespace {

constexpr int32_t kImemMax = 4096;
constexpr int32_t kNameWord = 1000;

struct Files {
  bool ready = false;
  std::vector<uint8_t> palette = qortest::gfx::ramp_palette();

  Files() {
    char dir[] = "/tmp/bench_resources_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return;
    std::vector<qortest::gfx::Graph> graphs;
    for (int32_t code = 1; code <= 500; code++) graphs.push_back(qortest::gfx::graph(code, 64, 64, {{32, 32}}));
    write("big.fpg", qortest::gfx::fpg(graphs, palette));
    std::vector<uint8_t> pixels(640 * 480);
    // Short runs and single pixels, as in a drawn picture.
    for (size_t k = 0; k < pixels.size(); k++) pixels[k] = uint8_t((k / 5) % 7 + (k % 640) / 40);
    write("big.pcx", qortest::gfx::pcx(640, 480, pixels, 0, palette));
    qor::runtime_reset();
    if (!qor::arena_create(kImemMax + qor::kExtraWords)) return;
    qor::imem_max = kImemMax;
    // The files share the palette already installed: no remapping.
    std::memcpy(qor::paleta, palette.data(), 768);
    qor::nueva_paleta();
    qor::paleta_cargada = 1;
    ready = true;
  }
  static void write(const char* name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

Files& files() {
  static Files f;
  return f;
}

int32_t name_arg(const char* name) {
  std::memset(qor::memb + 4 * kNameWord, 0, 64);
  std::memcpy(qor::memb + 4 * kNameWord, name, std::strlen(name));
  return kNameWord;
}

// Progress lines of the lookup go to a null stream while measuring.
struct QuietStdout {
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(1);
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  int saved;
};

void BM_LoadFpg500Graphs64x64(benchmark::State& state) {
  if (!files().ready) return state.SkipWithError("no scratch directory");
  QuietStdout quiet;
  for (auto _ : state) {
    int32_t a[1] = {name_arg("big.fpg")};
    benchmark::DoNotOptimize(qor::bi_load_fpg(a));
    int32_t u[1] = {0};
    qor::bi_unload_fpg(u);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (1352 + 500 * (64 + 4 + 64 * 64)));
}

void BM_LoadPcx640x480(benchmark::State& state) {
  if (!files().ready) return state.SkipWithError("no scratch directory");
  QuietStdout quiet;
  for (auto _ : state) {
    int32_t a[1] = {name_arg("big.pcx")};
    int32_t code = qor::bi_load_map(a);
    benchmark::DoNotOptimize(code);
    int32_t u[1] = {code};
    qor::bi_unload_map(u);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}

// The same bytes through the resource lookup only.
void BM_FetchBytesOnly(benchmark::State& state) {
  if (!files().ready) return state.SkipWithError("no scratch directory");
  QuietStdout quiet;
  const char* name = state.range(0) == 0 ? "big.fpg" : "big.pcx";
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s", name);
    benchmark::DoNotOptimize(qor::fetch_resource(buf, bytes));
    benchmark::DoNotOptimize(bytes.data());
  }
}

BENCHMARK(BM_LoadFpg500Graphs64x64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPcx640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchBytesOnly)->Arg(0)->Arg(1)->ArgNames({"pcx"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
