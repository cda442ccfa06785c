// compress_file on a 10 MB text file (read, compressed, written beside it
// and renamed over it) beside zlib's own compress2 on the same bytes in
// memory, the floor the built-in cannot go below. The time ratio and both
// compression ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "runtime/builtins.h"
#include "runtime/runtime.h"
#include "times_reporter.h"

namespace {

// Times the file compression built-in on a 10 MB text file against zlib's compress2 on the same
// bytes in memory, and records both compression ratios for main to print. A single lazily built
// Setup holds the text, a scratch directory that becomes the working directory, and a runtime
// arena whose word kNameWord holds the file name passed to the built-in. Each compress_file
// iteration rewrites the plain file untimed, then compresses it in place with stdout sent to
// /dev/null. The compress2 benchmark only reads Setup's text.
constexpr int32_t kImemMax = 4096;
constexpr int32_t kNameWord = 1000;
constexpr size_t kBytes = size_t(10) << 20;

struct Setup {
  bool ready = false;
  std::vector<uint8_t> plain;
  std::string dir;
  Setup() {
    // Text with the repetition of a real data file: numbered records.
    std::string t;
    // Whole numbered records are appended until the text reaches kBytes, so the last one usually
    // overshoots.
    for (int k = 0; t.size() < kBytes; k++)
      t += "record " + std::to_string(k) + " x=" + std::to_string(k * 7919 % 320) +
           " y=" + std::to_string(k * 104729 % 200) + " name=enemy" + std::to_string(k % 37) + "\n";
    // Cuts the overshoot so the input is exactly 10 MB (10 << 20 bytes).
    t.resize(kBytes);
    plain.assign(t.begin(), t.end());
    char d[] = "/tmp/bench_files_XXXXXX";
    // The working directory becomes the scratch directory, so "big.txt" below always means the
    // file inside it; on failure ready stays false and the benchmark is skipped.
    if (!mkdtemp(d) || chdir(d) != 0) return;
    dir = d;
    qor::runtime_reset();
    if (!qor::arena_create(kImemMax + qor::kExtraWords)) return;
    qor::imem_max = kImemMax;
    // The name is copied with its terminating zero (8 bytes for 7 characters) to byte 4 *
    // kNameWord; the benchmark passes kNameWord as the built-in's argument.
    std::memcpy(qor::memb + 4 * kNameWord, "big.txt", 8);
    ready = true;
  }
  ~Setup() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  void write_plain() const {
    std::FILE* f = std::fopen("big.txt", "wb");
    if (!f) return;
    std::fwrite(plain.data(), 1, plain.size(), f);
    std::fclose(f);
  }
};

Setup& setup() {
  // A function-local static, built on first use and shared by both benchmarks; its destructor
  // removes the scratch directory at exit.
  static Setup s;
  return s;
}

std::map<std::string, double> compression;

void BM_CompressFile10MB(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("no scratch directory");
  qor::BuiltinFn compress_file = qor::builtin_implementation(161);
  // Flushing first keeps buffered output from going to /dev/null, and the dup of descriptor 1 lets
  // it be restored after the loop.
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return state.SkipWithError("no /dev/null");
  for (auto _ : state) {
    // compress_file leaves the compressed data in big.txt, so the plain text is rewritten outside
    // the timed part.
    state.PauseTiming();
    s.write_plain();
    state.ResumeTiming();
    int32_t a[1] = {kNameWord};
    benchmark::DoNotOptimize(compress_file(a));
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // After the loop big.txt holds the output of the last iteration.
  const double packed = double(std::filesystem::file_size("big.txt"));
  compression["compress_file"] = double(s.plain.size()) / packed;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_ZlibCompress2_10MB(benchmark::State& state) {
  Setup& s = setup();
  std::vector<uint8_t> out(compressBound(uLong(s.plain.size())));
  uLongf n = 0;
  for (auto _ : state) {
    // The length is in and out: the buffer's capacity going in, the compressed size coming back,
    // so it is reset each iteration.
    n = uLongf(out.size());
    benchmark::DoNotOptimize(compress2(out.data(), &n, s.plain.data(), uLong(s.plain.size()), Z_DEFAULT_COMPRESSION));
  }
  // Adds the 12 bytes that the printed line counts as header bytes.
  compression["compress2"] = double(s.plain.size()) / double(n + 12);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

BENCHMARK(BM_CompressFile10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress2_10MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qorbench::run_with_ratios(argc, argv, [](qorbench::Times& t) {
    const auto ours = t.find("BM_CompressFile10MB"), zlib = t.find("BM_ZlibCompress2_10MB");
    if (ours != t.end() && zlib != t.end() && zlib->second > 0)
      std::printf("compress_file %.1f ms, compress2 %.1f ms: ratio %.2f (compress_file/compress2)\n",
                  ours->second, zlib->second, ours->second / zlib->second);
    // A ratio reads as 0 when its benchmark was skipped or filtered out, since operator[] inserts
    // 0.
    std::printf("size ratio (plain/compressed): compress_file %.2f, compress2 %.2f (+12 header bytes)\n",
                compression["compress_file"], compression["compress2"]);
  });
}
