// Rebuilding the transparency table, as installing a palette does, with the
// default palette and with a random one. For reference, the same table built
// by an exact search over all 256 colours for every pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/runtime.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace {

// Times two ways of building a 256 x 256 table that maps each pair of palette colours to one
// colour. Each benchmark first installs either the default palette or a random palette from a
// fixed seed. BM_GhostRebuild times the runtime's init_ghost and crear_ghost between runtime
// resets. BM_ExactTable times an exhaustive search for the colour nearest each pair's average.
enum class Pal { system, random };

void load_palette(Pal which) {
  if (which == Pal::system) {
    // 768 bytes: 256 colours of three components.
    std::memcpy(qor::paleta, qor::system_dac, 768);
    return;
  }
  uint32_t seed = 2024;
  for (uint8_t& v : qor::paleta) {
    seed = seed * 1664525u + 1013904223u;
    // The fixed seed gives the same palette every run, with components from 0 to 63.
    v = static_cast<uint8_t>((seed >> 24) & 63);
  }
}

void BM_GhostRebuild(benchmark::State& state, Pal which) {
  qor::runtime_reset();
  if (!qor::alloc_transparency_tables()) {
    state.SkipWithError("out of memory");
    return;
  }
  load_palette(which);
  for (auto _ : state) {
    qor::init_ghost();
    qor::crear_ghost();
    benchmark::DoNotOptimize(qor::ghost);
    benchmark::ClobberMemory();
  }
  qor::runtime_reset();
}

void BM_ExactTable(benchmark::State& state, Pal which) {
  qor::runtime_reset();
  load_palette(which);
  std::vector<uint8_t> table(65536);
  const uint8_t* p = qor::paleta;
  for (auto _ : state) {
    // Only pairs with b < a are computed, each stored in both mirrored cells, so the diagonal is
    // never written and stays zero.
    for (int a = 1; a < 256; a++)
      for (int b = 0; b < a; b++) {
        int r = (p[3 * a] + p[3 * b]) >> 1, g = (p[3 * a + 1] + p[3 * b + 1]) >> 1,
            bl = (p[3 * a + 2] + p[3 * b + 2]) >> 1;
        int best = 0, best_d = 1 << 30;
        for (int c = 0; c < 256; c++) {
          int dr = r - p[3 * c], dg = g - p[3 * c + 1], db = bl - p[3 * c + 2];
          int d = dr * dr + dg * dg + db * db;
          // The strict comparison keeps the lowest index among equally near colours.
          if (d < best_d) best_d = d, best = c;
        }
        table[size_t(a * 256 + b)] = table[size_t(b * 256 + a)] = static_cast<uint8_t>(best);
      }
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_GhostRebuild, system_palette, Pal::system)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GhostRebuild, random_palette, Pal::random)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExactTable, system_palette, Pal::system)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExactTable, random_palette, Pal::random)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
