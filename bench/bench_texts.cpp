// Drawing texts: a frame of 256 texts of 20 characters each (pinta_textos on
// a 320 x 200 screen) in a loaded 7 x 8 font, wholly on screen and cut at
// the screen's edges. Items are characters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/unit/fonts_fnt.h"
#include "resources/fonts.h"
#include "video/texts.h"
#include "core/data_area.h"
#include "runtime/runtime.h"
#include "video/video.h"

namespace {

constexpr int32_t kImemMax = 8192;
constexpr int32_t kNameWord = 100;
constexpr int32_t kStringWords = 1000;  // 256 strings of 6 words from here
constexpr int kLength = 20;

struct Scene {
  int32_t font = 0;

  Scene() {
    char dir[] = "/tmp/bench_texts_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return;
    std::vector<qortest::fnt::Char> chars;
    for (int c = 33; c < 127; c++) chars.push_back({c, 7, 8, 0, uint8_t(c)});
    std::vector<uint8_t> image = qortest::fnt::font(chars);
    // Letters have holes: every other pixel of each glyph transparent.
    for (int c = 33; c < 127; c++) {
      int32_t off;
      std::memcpy(&off, &image[size_t(qor::kFntTableOffset + 16 * c + 12)], 4);
      for (int k = 0; k < 7 * 8; k += 2) image[size_t(off + k)] = 0;
    }
    std::FILE* f = std::fopen("bench.fnt", "wb");
    if (!f) return;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);

    qor::runtime_reset();
    if (!qor::arena_create(kImemMax + qor::kExtraWords)) return;
    qor::imem_max = kImemMax;
    qor::vga_an = 320;
    qor::vga_al = 200;
    qor::alloc_frame_buffers(320, 200);
    std::memcpy(qor::memb + 4 * kNameWord, "bench.fnt", 10);
    int32_t a[1] = {kNameWord};
    font = qor::bi_load_fnt(a);
    std::remove("bench.fnt");
    rmdir(dir);
    for (int k = 0; k < qor::kTexts; k++) {
      uint8_t* s = qor::memb + 4 * (kStringWords + 6 * k);
      for (int i = 0; i < kLength; i++) s[i] = uint8_t(33 + (k * 7 + i * 11) % 94);
      s[kLength] = 0;
    }
  }

  // Every record in use; `place` gives each text's anchor.
  template <typename Place>
  void set_texts(Place place) {
    for (int k = 0; k < qor::kTexts; k++) {
      qor::Texto& t = qor::texto[k];
      t = qor::Texto{};
      t.font = qor::fonts[font].ref;
      t.value = kStringWords + 6 * k;
      place(k, t);
    }
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void run(benchmark::State& state) {
  for (auto _ : state) {
    qor::pinta_textos(0);
    benchmark::DoNotOptimize(qor::copia[0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * qor::kTexts * kLength);
}

// 140 x 8 boxes spread over the screen, none touching an edge.
void BM_TextsOnScreen(benchmark::State& state) {
  Scene& s = scene();
  if (s.font <= 0) return state.SkipWithError("font not loaded");
  s.set_texts([](int k, qor::Texto& t) {
    t.x = (k * 37) % 180;
    t.y = (k * 13) % 192;
  });
  run(state);
}
BENCHMARK(BM_TextsOnScreen);

// Centred on the four edges: every text is cut by the screen, half of them
// across the top or bottom rows.
void BM_TextsAtTheEdges(benchmark::State& state) {
  Scene& s = scene();
  if (s.font <= 0) return state.SkipWithError("font not loaded");
  s.set_texts([](int k, qor::Texto& t) {
    t.alignment = 4;
    const int along = (k * 29) % 320;
    switch (k % 4) {
      case 0: t.x = along, t.y = 0; break;
      case 1: t.x = along, t.y = 199; break;
      case 2: t.x = 0, t.y = along % 200; break;
      default: t.x = 319, t.y = along % 200; break;
    }
  });
  run(state);
}
BENCHMARK(BM_TextsAtTheEdges);

}  // namespace

BENCHMARK_MAIN();
