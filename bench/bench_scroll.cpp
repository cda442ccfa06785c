// A full-screen two-layer scroll plane following a process that moves
// (3, 1) pixels a frame, with parallax, per frame at 320 x 200 and
// 640 x 480; in the same run a memcpy of the window, the physical limit.
// The ratio scroll / memcpy is printed beside each size (vs_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/data_area.h"
#include "resources/graphics.h"
#include "runtime/runtime.h"
#include "video/scroll.h"
#include "video/target.h"
#include "video/video.h"

namespace {

constexpr int32_t kRecord = 2001;  // the followed process
constexpr int32_t kRecordWords = 40;

// A separate map of file 0 with pixel (x, y) = rule(x, y); returns its code.
template <class Rule>
int32_t add_graphic(int32_t w, int32_t h, Rule rule) {
  const size_t bytes = size_t(qor::kMapHeaderBytes) + size_t(w) * size_t(h);
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
  uint8_t* m = block.get();
  qor::map_set_i32(m, 52, w);
  qor::map_set_i32(m, 56, h);
  qor::map_set_i32(m, 60, 0);
  uint8_t* px = qor::map_pixels(m);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) px[size_t(y) * size_t(w) + size_t(x)] = uint8_t(rule(x, y));
  return qor::register_map(std::move(block), 0);
}

struct Scene {
  std::vector<uint8_t> screen;
  qor::Target target;
  Scene(int32_t w, int32_t h) : screen(size_t(w) * size_t(h)) {
    using namespace qor;
    runtime_reset();
    arena_create(kRecord + 2 * kRecordWords);
    init_graphics_table();
    copia = screen.data();
    vga_an = w, vga_al = h;
    region[0] = {0, w, 0, h};
    target = whole_target(screen.data(), w, h);
    iloc_len = kRecordWords;
    id_start = id_end = kRecord;
    mem[kRecord + f::id] = kRecord;
    mem[kRecord + f::status] = st_alive;
    mem[kRecord + f::x] = w / 2, mem[kRecord + f::y] = h / 2;
    int32_t* b = mem + scroll_block(0);
    b[scroll_word::back_ratio] = 200;
    b[scroll_word::inner_region] = b[scroll_word::outer_region] = -1;
    b[scroll_word::follow] = kRecord;
    // The front: tiles of 24 x 16 with a clear gap between them and a
    // clear sky band, a few runs per row like a platform level.
    const int32_t front = add_graphic(2048, 1024, [](int32_t x, int32_t y) {
      if (y % 256 < 64 || x % 24 < 6 || y % 16 < 2) return 0;
      return 1 + (x / 24 + y / 16) % 200;
    });
    const int32_t back = add_graphic(1024, 512, [](int32_t x, int32_t y) { return 1 + (x + 3 * y) % 250; });
    int32_t args[6] = {0, 0, front, back, 0, 15};
    bi_start_scroll(args);
  }
  ~Scene() {
    qor::copia = nullptr;
    qor::runtime_reset();
  }
};

// Each frame the process moves and the plane follows it; after the frames,
// as many memcpy of the window, timed the same way, for the ratio.
void BM_ScrollFrame(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  Scene scene(w, h);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  for (auto _ : state) {
    qor::mem[kRecord + qor::f::x] += 3;
    qor::mem[kRecord + qor::f::y] += 1;
    qor::pinta_scroll(0, scene.target);
    benchmark::DoNotOptimize(scene.screen.data());
    benchmark::ClobberMemory();
  }
  const Clock::time_point t1 = Clock::now();
  std::vector<uint8_t> copy(scene.screen.size());
  for (int64_t k = 0; k < int64_t(state.iterations()); k++) {
    std::memcpy(copy.data(), scene.screen.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  const Clock::time_point t2 = Clock::now();
  const double frame = std::chrono::duration<double, std::micro>(t1 - t0).count();
  const double memcpy_us = std::chrono::duration<double, std::micro>(t2 - t1).count();
  const double n = double(state.iterations());
  state.counters["memcpy_us"] = memcpy_us / n;
  state.counters["vs_memcpy"] = memcpy_us > 0 ? frame / memcpy_us : 0;
}
BENCHMARK(BM_ScrollFrame)->Args({320, 200})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
