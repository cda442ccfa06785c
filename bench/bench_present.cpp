// Presentation cost: palette conversion, texture upload and render of one
// frame, at 320x200 and 640x480, with SDL's software renderer on a window of
// the dummy video driver (no screen needed). memcpy of the 8-bit frame is the
// physical floor printed beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t argb[256];
  Frame(int w, int h) : pixels(size_t(w) * h) {
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 2654435761u >> 24);
    for (int c = 0; c < 256; c++) argb[c] = 0xFF000000u | uint32_t(c) * 0x010203u;
  }
};

bool open_window(int w, int h) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  qor::platform::init();
  if (!qor::platform::display_init()) return false;
  qor::platform::DisplaySettings s;
  s.scale = 1;
  return qor::platform::open_display(w, h, s);
}

void BM_Present(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  if (!open_window(w, h)) {
    state.SkipWithError("no SDL window (dummy driver)");
    return;
  }
  Frame f(w, h);
  for (auto _ : state) {
    qor::platform::present(f.pixels.data(), w, h, f.argb);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_Present)->Args({320, 200})->Args({640, 480})->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  const size_t n = size_t(state.range(0)) * size_t(state.range(1));
  std::vector<uint8_t> a(n, 1), b(n);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Args({320, 200})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
