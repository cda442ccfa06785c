// Mode-7 floors in pixels per second, at 320 x 200 and 640 x 480, turning a
// little every frame over a 256 x 256 floor with an 8 x 8 outer graphic; and
// 256 filled translucent ellipses per frame at 320 x 200. A memset of the
// same pixels is measured beside the floor as the physical reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/data_area.h"
#include "runtime/runtime.h"
#include "video/drawings.h"
#include "video/mode7.h"
#include "video/palette.h"
#include "video/target.h"
#include "video/transparency.h"

namespace {

using namespace qor;

std::vector<uint8_t> pattern(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p[size_t(y) * size_t(w) + size_t(x)] = uint8_t(1 + ((x ^ y) & 127));
  return p;
}

void BM_Mode7Floor(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  init_sin_cos();
  std::vector<uint8_t> screen(size_t(w) * size_t(h));
  const Target t = whole_target(screen.data(), w, h);
  const std::vector<uint8_t> floor = pattern(256, 256), outer = pattern(8, 8);
  int32_t block[kM7BlockWords] = {};
  block[m7_word::eye_height] = 32;
  block[m7_word::horizon_row] = h / 5;
  block[m7_word::focal_width] = 256;
  const int64_t drawn_rows = h - h / 5;
  int32_t turn = 0;
  for (auto _ : state) {
    Camera cam;
    cam.a = turn++ & 4095;
    cam.cx = 128 * 65536 - seno[cam.a] / 256 * 64;
    cam.cy = -128 * 65536;
    pinta_modo7(t, 0, 0, w, h, block, {floor.data(), 256, 256}, {outer.data(), 8, 8}, cam);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * drawn_rows * w);
  state.counters["px/s"] =
      benchmark::Counter(double(state.iterations()) * double(drawn_rows * w), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mode7Floor)->Args({320, 200})->Args({640, 480});

// The reference: the same number of pixels written with memset, row by row.
void BM_Mode7Reference(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint8_t> screen(size_t(w) * size_t(h));
  const int64_t drawn_rows = h - h / 5;
  uint8_t c = 0;
  for (auto _ : state) {
    for (int64_t j = h / 5; j < h; j++) std::memset(screen.data() + size_t(j) * size_t(w), c, size_t(w));
    c++;
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.counters["px/s"] =
      benchmark::Counter(double(state.iterations()) * double(drawn_rows * w), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mode7Reference)->Args({320, 200})->Args({640, 480});

// 256 filled ellipses at opacity 7, scattered over and across the screen.
void BM_TranslucentEllipses(benchmark::State& state) {
  runtime_reset();
  alloc_transparency_tables();
  std::memcpy(paleta, system_dac, sizeof paleta);
  init_ghost();
  crear_ghost();
  std::vector<uint8_t> screen(320 * 200, 20);
  const Target t = whole_target(screen.data(), 320, 200);
  uint32_t seed = 7;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < kDrawings; i++) {
    const int32_t x = next(360) - 20, y = next(240) - 20;
    drawing[i] = {draw_filled_ellipse, 1 + next(255), 7, 0, x, y, x + 8 + next(40), y + 8 + next(30)};
  }
  for (auto _ : state) {
    pinta_drawings(t);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  drawings_reset();
}
BENCHMARK(BM_TranslucentEllipses);

}  // namespace

BENCHMARK_MAIN();
