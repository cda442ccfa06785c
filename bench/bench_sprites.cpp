// Sprites per second into a 320 x 200 frame buffer, 32 x 32 and 64 x 64
// graphics with a transparent surround: plain, clipped, mirrored,
// translucent, scaled and rotated blits. In the same run, SDL2's own blit of
// an 8-bit colour-keyed surface (with and without RLE) and SDL2_gfx's
// rotate-and-zoom followed by a blit; the ratios are printed at the end.
#include <SDL.h>
#include <SDL2_rotozoom.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "video/palette.h"
#include "video/sprites.h"
#include "video/transparency.h"
#include "video/video.h"

namespace {

// Both the runtime's frame buffer and the SDL destination surface use this size, so every
// benchmark draws into the same 320 x 200 area.
constexpr int kScreenW = 320, kScreenH = 200;
// Each position list holds this many entries, and items processed counts them, so items_per_second
// reads as sprites per second.
constexpr int kSprites = 64;  // sprites drawn per iteration

// An s x s disc of colours 1..255 on colour 0.
std::vector<uint8_t> disc(int s) {
  std::vector<uint8_t> px(size_t(s) * size_t(s));
  // A pixel is inside when its centre lies within radius s / 2. For s = 32, corner (0, 0) has dx =
  // dy = -15.5, giving 480.5 > 256, so it is colour 0; pixel (16, 16) is inside with colour 1 +
  // (112 + 48) % 255 = 161.
  const double r = s / 2.0;
  for (int y = 0; y < s; y++)
    for (int x = 0; x < s; x++) {
      double dx = x + 0.5 - r, dy = y + 0.5 - r;
      // Inside colours run 1..255 and never reach 0, so only the surround carries the transparent
      // colour 0.
      px[size_t(y * s + x)] = dx * dx + dy * dy < r * r ? uint8_t(1 + (x * 7 + y * 3) % 255) : 0;
    }
  return px;
}

struct Pos {
  int x, y;
};

// Positions for the sprites' top-left corners: wholly inside the screen, or
// straddling its edges.
std::vector<Pos> positions(int s, bool straddle) {
  std::vector<Pos> out;
  // The fixed seed gives the same positions on every call with the same size and mode, so Qorlune
  // and SDL draw at identical places.
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    // Returns a value in 0..n-1 taken from the bits above the lowest eight.
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < kSprites; i++) {
    if (straddle) {
      // Sprites cycle through left, right, top and bottom edges, each half off screen. With s = 32
      // and side 1, x = 304, so columns 320..335 fall outside.
      int side = i % 4;
      int x = side == 0 ? -s / 2 : side == 1 ? kScreenW - s / 2 : next(kScreenW - s);
      int y = side == 2 ? -s / 2 : side == 3 ? kScreenH - s / 2 : next(kScreenH - s);
      out.push_back({x, y});
    } else {
      // next(kScreenW - s) is at most kScreenW - s - 1, so the whole sprite stays on screen.
      out.push_back({next(kScreenW - s), next(kScreenH - s)});
    }
  }
  return out;
}

struct Runtime {
  std::vector<uint8_t> screen = std::vector<uint8_t>(size_t(kScreenW) * kScreenH, 0);
  Runtime() {
    qor::runtime_reset();
    qor::alloc_transparency_tables();
    std::memcpy(qor::paleta, qor::system_dac, 768);
    qor::nueva_paleta();
    // The blitters draw through copia into this vector.
    qor::copia = screen.data();
    qor::vga_an = kScreenW;
    qor::vga_al = kScreenH;
  }
  ~Runtime() {
    // Cleared first because the vector it points at is freed after this body.
    qor::copia = nullptr;
    qor::runtime_reset();
  }
};

enum class Kind { plain, clipped, mirrored, translucent, scaled, rotated, rotated_zoomed };

// `level` picks the blitters' inner loops (by default the best this machine runs).
void BM_Qorlune(benchmark::State& state, Kind kind, int level = -1) {
  const int s = int(state.range(0));
  Runtime rt;
  // A level of -1 keeps the runtime's own choice; otherwise an unsupported level skips the
  // benchmark.
  if (level >= 0 && !qor::use_span_level(qor::SpanLevel(level))) {
    state.SkipWithError("this machine lacks that instruction set");
    return;
  }
  const std::vector<uint8_t> px = disc(s);
  // Only the clipped kind gets edge-straddling positions.
  const std::vector<Pos> at = positions(s, kind == Kind::clipped);
  // Scaled and rotated calls take a centre point, so p + c places them where the plain sprite's
  // box would sit.
  const int c = s / 2;
  const qor::Target t = qor::screen_target();
  for (auto _ : state) {
    for (const Pos& p : at) {
      switch (kind) {
        case Kind::plain: qor::sp_normal(t, px.data(), p.x, p.y, s, s, 0); break;
        case Kind::clipped: qor::sp_cortado(t, px.data(), p.x, p.y, s, s, 0); break;
        // The last argument selects the mode per case label: 0 plain, 3 mirrored, 4 translucent.
        case Kind::mirrored: qor::sp_normal(t, px.data(), p.x, p.y, s, s, 3); break;
        case Kind::translucent: qor::sp_normal(t, px.data(), p.x, p.y, s, s, 4); break;
        case Kind::scaled:
          qor::sp_escalado(t, px.data(), p.x + c, p.y + c, s, s, c, c, 150, 0);
          break;
        case Kind::rotated:
          // The 30000 angle and the 100 / 150 zoom are paired in main with SDL2_gfx's 30 degrees
          // at 1.0 / 1.5.
          qor::sp_rotado(t, px.data(), p.x + c, p.y + c, s, s, c, c, 30000, 100, 0);
          break;
        case Kind::rotated_zoomed:
          qor::sp_rotado(t, px.data(), p.x + c, p.y + c, s, s, c, c, 30000, 150, 0);
          break;
      }
    }
    // Makes the frame-buffer writes observable, so the blits cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

struct SdlSurfaces {
  SDL_Surface* dst = nullptr;
  SDL_Surface* src = nullptr;
  SdlSurfaces(int s, bool rle) {
    dst = SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, 8, SDL_PIXELFORMAT_INDEX8);
    src = SDL_CreateRGBSurfaceWithFormat(0, s, s, 8, SDL_PIXELFORMAT_INDEX8);
    // On failure the surfaces stay null; sdl_loop detects that and skips the benchmark.
    if (!dst || !src) return;
    // One palette for both, so the blit copies indexes without remapping.
    SDL_Color colours[256];
    for (int i = 0; i < 256; i++)
      colours[i] = {uint8_t(qor::system_dac[3 * i] * 4), uint8_t(qor::system_dac[3 * i + 1] * 4),
                    uint8_t(qor::system_dac[3 * i + 2] * 4), 255};
    SDL_SetPaletteColors(dst->format->palette, colours, 0, 256);
    SDL_SetPaletteColors(src->format->palette, colours, 0, 256);
    const std::vector<uint8_t> px = disc(s);
    for (int y = 0; y < s; y++)
      std::memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, px.data() + y * s, size_t(s));
    // Key 0 matches the disc's surround, just as colour 0 is left unpainted in the Qorlune blits.
    SDL_SetColorKey(src, SDL_TRUE, 0);
    // With RLE, SDL encodes the keyed runs so its blits can skip them.
    if (rle) SDL_SetSurfaceRLE(src, 1);
  }
  ~SdlSurfaces() {
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
  }
};

// Draws kSprites sprites per iteration with `draw(surfaces, position, size)`.
template <typename Draw>
void sdl_loop(benchmark::State& state, bool rle, bool straddle, Draw draw) {
  const int s = int(state.range(0));
  SdlSurfaces sf(s, rle);
  if (!sf.dst || !sf.src) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  // These match the Qorlune positions for the same size and straddle mode.
  const std::vector<Pos> at = positions(s, straddle);
  for (auto _ : state) {
    for (const Pos& p : at) draw(sf, p, s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

void BM_SdlBlit(benchmark::State& state, bool rle, bool straddle) {
  sdl_loop(state, rle, straddle, [](SdlSurfaces& sf, Pos p, int s) {
    SDL_Rect r{p.x, p.y, s, s};
    // SDL reads only x and y of the rectangle as the destination and clips to the surface.
    SDL_BlitSurface(sf.src, nullptr, sf.dst, &r);
  });
}

void BM_SdlGfxRotozoom(benchmark::State& state, double zoom) {
  sdl_loop(state, false, false, [zoom](SdlSurfaces& sf, Pos p, int s) {
    // A new surface is allocated for each sprite, so allocation and freeing count in the timing.
    SDL_Surface* turned = rotozoomSurface(sf.src, 30.0, zoom, SMOOTHING_OFF);
    if (!turned) return;
    // The key is set on the new surface so that its 0 surround is skipped like the source's.
    SDL_SetColorKey(turned, SDL_TRUE, 0);
    // The rotated surface is larger than s, so it is centred on the sprite box's centre.
    SDL_Rect r{p.x + s / 2 - turned->w / 2, p.y + s / 2 - turned->h / 2, turned->w, turned->h};
    SDL_BlitSurface(turned, nullptr, sf.dst, &r);
    SDL_FreeSurface(turned);
  });
}

// Every benchmark runs at 32 and 64, so run names end in /32 or /64, the suffixes main appends.
#define SIZES ->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond)
BENCHMARK_CAPTURE(BM_Qorlune, plain, Kind::plain) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, clipped, Kind::clipped) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, mirrored, Kind::mirrored) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, translucent, Kind::translucent) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, scaled, Kind::scaled) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, rotated, Kind::rotated) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, rotated_zoomed, Kind::rotated_zoomed) SIZES;
// The loops of each instruction-set level, for choosing between them.
BENCHMARK_CAPTURE(BM_Qorlune, mirrored_scalar, Kind::mirrored, int(qor::SpanLevel::scalar)) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, mirrored_sse2, Kind::mirrored, int(qor::SpanLevel::sse2)) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, mirrored_avx2, Kind::mirrored, int(qor::SpanLevel::avx2)) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, rotated_zoomed_scalar, Kind::rotated_zoomed, int(qor::SpanLevel::scalar)) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, rotated_zoomed_sse2, Kind::rotated_zoomed, int(qor::SpanLevel::sse2)) SIZES;
BENCHMARK_CAPTURE(BM_Qorlune, rotated_zoomed_avx2, Kind::rotated_zoomed, int(qor::SpanLevel::avx2)) SIZES;
BENCHMARK_CAPTURE(BM_SdlBlit, colour_key, false, false) SIZES;
BENCHMARK_CAPTURE(BM_SdlBlit, colour_key_clipped, false, true) SIZES;
BENCHMARK_CAPTURE(BM_SdlBlit, rle, true, false) SIZES;
BENCHMARK_CAPTURE(BM_SdlGfxRotozoom, natural, 1.0) SIZES;
BENCHMARK_CAPTURE(BM_SdlGfxRotozoom, zoomed, 1.5) SIZES;
#undef SIZES

// Keeps each benchmark's sprites per second, by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark.
    for (const Run& r : runs) {
      // Mean and other aggregates are dropped, so they cannot overwrite a name's stored rate.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      auto it = r.counters.find("items_per_second");
      // Skipped runs carry no items_per_second and so leave no entry.
      if (it != r.counters.end()) rate[r.run_name.str()] = it->second.value;
    }
    // The normal console table is still printed.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Every run passes through the reporter, which collects the rates.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Ratio {
    const char* ours;
    const char* theirs;
    const char* what;
  };
  // Each pair divides the first name's rate by the second's; translucent / plain compares two
  // Qorlune modes.
  const Ratio ratios[] = {
      {"BM_Qorlune/plain", "BM_SdlBlit/colour_key", "plain / SDL colour-keyed blit"},
      {"BM_Qorlune/plain", "BM_SdlBlit/rle", "plain / SDL RLE blit"},
      {"BM_Qorlune/clipped", "BM_SdlBlit/colour_key_clipped", "clipped / SDL clipped blit"},
      {"BM_Qorlune/mirrored", "BM_SdlBlit/rle", "mirrored / SDL RLE blit"},
      {"BM_Qorlune/translucent", "BM_Qorlune/plain", "translucent / plain"},
      {"BM_Qorlune/rotated", "BM_SdlGfxRotozoom/natural", "rotated / SDL2_gfx rotozoom + blit"},
      {"BM_Qorlune/rotated_zoomed", "BM_SdlGfxRotozoom/zoomed", "rotated x1.5 / SDL2_gfx x1.5"},
  };
  std::printf("\nSprites per second, Qorlune against SDL2 (above 1: Qorlune faster)\n");
  for (const Ratio& r : ratios)
    for (int s : {32, 64}) {
      std::string a = std::string(r.ours) + "/" + std::to_string(s);
      std::string b = std::string(r.theirs) + "/" + std::to_string(s);
      // Pairs with a missing rate, from a filtered or skipped run, or a zero divisor print
      // nothing.
      if (!reporter.rate.count(a) || !reporter.rate.count(b) || reporter.rate[b] <= 0) continue;
      // For example, 2e6 sprites per second against 1e6 prints 2.00.
      std::printf("  %-40s %2dx%-2d  %6.2f\n", r.what, s, s, reporter.rate[a] / reporter.rate[b]);
    }
  benchmark::Shutdown();
  return 0;
}
