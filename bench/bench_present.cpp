// Presentation cost: palette conversion, texture upload and render of one
// frame, at 320x200 and 640x480, with SDL's software renderer on a window of
// the dummy video driver (no screen needed). In the same run the same path
// written directly on SDL2 (a streaming texture in the window's own pixel
// format, filled through a 256-entry table while locked, copied without a
// clear) is the peer, and memcpy of the 8-bit frame the physical floor; the
// ratios are printed at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "times_reporter.h"

namespace {

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t argb[256];
  Frame(int w, int h) : pixels(size_t(w) * h) {
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 2654435761u >> 24);
    for (int c = 0; c < 256; c++) argb[c] = 0xFF000000u | uint32_t(c) * 0x010203u;
  }
};

void use_dummy_video() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
}

bool open_window(int w, int h) {
  use_dummy_video();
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

// The peer: a window of its own, set up the way SDL2's documentation
// suggests for an 8-bit picture.
void BM_SdlDirect(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  use_dummy_video();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* win = SDL_CreateWindow("peer", 0, 0, w, h, 0);
  SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  Uint32 format = win ? SDL_GetWindowPixelFormat(win) : 0;
  if (SDL_BITSPERPIXEL(format) != 32) format = SDL_PIXELFORMAT_ARGB8888;
  SDL_Texture* tex =
      ren ? SDL_CreateTexture(ren, format, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
  if (!tex) {
    state.SkipWithError(SDL_GetError());
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    return;
  }
  SDL_PixelFormat* pf = SDL_AllocFormat(format);
  Frame f(w, h);
  uint32_t table[256];
  for (int c = 0; c < 256; c++)
    table[c] = SDL_MapRGB(pf, uint8_t(f.argb[c] >> 16), uint8_t(f.argb[c] >> 8), uint8_t(f.argb[c]));
  for (auto _ : state) {
    void* out;
    int pitch;
    if (SDL_LockTexture(tex, nullptr, &out, &pitch) == 0) {
      for (int y = 0; y < h; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + size_t(y) * pitch);
        const uint8_t* src = f.pixels.data() + size_t(y) * w;
        for (int x = 0; x < w; x++) row[x] = table[src[x]];
      }
      SDL_UnlockTexture(tex);
    }
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h);
  SDL_FreeFormat(pf);
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
}
BENCHMARK(BM_SdlDirect)->Args({320, 200})->Args({640, 480})->Unit(benchmark::kMicrosecond);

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

void print_ratios(qorbench::Times& times) {
  for (const char* size : {"320/200", "640/480"}) {
    std::string suffix = std::string("/") + size;
    double ours = times["BM_Present" + suffix], peer = times["BM_SdlDirect" + suffix];
    if (ours > 0 && peer > 0)
      std::printf("present %s: %.1f us, SDL2 directly %.1f us: ratio %.2f (qorlune/SDL2)\n", size,
                  ours, peer, ours / peer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return qorbench::run_with_ratios(argc, argv, print_ratios, qorbench::Clock::cpu);
}
