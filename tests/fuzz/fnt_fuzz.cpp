// Fuzzes FNT files end to end: load_fnt on the input, then texts in that font
// drawn onto the screen at places that cut them on every side, an integer
// text, and write_in_map, so that any character table (sizes, offsets,
// heights) is drawn from and measured.
//
// The version byte (offset 7) is ignored by the loader; here it picks the
// first character of the string written into a map, so the fuzzer can steer
// which glyphs that map holds while the map stays small.
#include "graphics_fuzz.h"
#include "resources/fonts.h"
#include "video/texts.h"

namespace {

constexpr int32_t kNameWord = 100;
constexpr int32_t kAllCodesWord = 200;  // bytes 1..255, then 0
constexpr int32_t kMapStringWord = 300;
constexpr int32_t kVarWord = 400;
constexpr size_t kMapStringLength = 6;
constexpr int64_t kLargestMap = 1 << 20;

// Each text is anchored so that some side of it leaves the screen.
struct Place {
  int32_t x, y, alignment;
};
constexpr Place kPlaces[] = {
    {0, 0, 0}, {160, 100, 4}, {-40, -3, 0}, {330, 205, 8}, {319, 199, 0}, {-100000, 100, 2}, {5, 100, 6},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace qor;
  fuzz::graphics_fuzz_init("fnt_fuzz");
  ignore_errors = 1;  // every error path runs on to its fallback
  std::memcpy(memb + 4 * kNameWord, "in.fnt", 7);
  for (int c = 1; c < 256; c++) memb[4 * kAllCodesWord + c - 1] = uint8_t(c);
  memb[4 * kAllCodesWord + 255] = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  std::FILE* f = std::fopen("in.fnt", "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  uint8_t first = size > 7 && data[7] ? data[7] : 'A';
  for (size_t i = 0; i < kMapStringLength; i++) {
    uint8_t c = uint8_t(first + i);
    memb[4 * kMapStringWord + i] = c ? c : 1;
  }
  memb[4 * kMapStringWord + kMapStringLength] = 0;
  mem[kVarWord] = INT32_MIN;

  try {
    int32_t load[1] = {kNameWord};
    int32_t n = bi_load_fnt(load);
    if (n > 0) {
      for (const Place& p : kPlaces) {
        int32_t w[5] = {n, p.x, p.y, p.alignment, kAllCodesWord};
        bi_write(w);
      }
      int32_t wi[5] = {n, 300, 190, 4, kVarWord};
      bi_write_int(wi);
      pinta_textos(0);
      // A map of many megabytes takes the same path as a small one, only
      // slower (tall glyphs need no pixels in the file): leave those out so
      // that each input stays fast. Sizes no map may have are still tried.
      int64_t w = text_width(n, memb + 4 * kMapStringWord, kMapStringLength), h = f_i[n].alto;
      bool huge = w > 0 && h > 0 && w <= 32768 && h <= 32768 && w * h > kLargestMap;
      for (int32_t alignment : {0, 4, 8}) {
        if (huge) break;
        int32_t wm[3] = {n, kMapStringWord, alignment};
        bi_write_in_map(wm);
      }
    }
  } catch (const fuzz::RunEnded&) {
  }
  int32_t all[1] = {0};
  bi_delete_text(all);
  for (int32_t k = 1; k < kFonts; k++) {
    int32_t un[1] = {k};
    bi_unload_fnt(un);
  }
  static volatile uint32_t sink;
  sink = fuzz::touch_all_maps();  // the maps write_in_map made, read whole
  graphics_reset();
  return 0;
}
