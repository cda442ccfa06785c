// The palette: the game's colours, the displayed colours after the fade
// levels, fades one step per frame, the nearest-colour search and the palette
// built-ins. Installing a palette also rebuilds the transparency table and
// recolours the system font so that its text stays white on a black shadow.
//
// Glossary: see palette.h; `fading` is the data-area word the game watches.
#include "video/palette.h"

#include <climits>
#include <cstring>

#include "resources/graphics.h"
#include "resources/system_font.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "video/transparency.h"
#include "video/video.h"

namespace qor {

// paleta is what the builtins edit; dac is recomputed from it by set_paleta and is what set_dac
// uploads. dac4 is only cleared in this file, by palette_reset.
uint8_t paleta[768], dac[768], dac4[768];
int32_t now_dacout_r, now_dacout_g, now_dacout_b;
// dacout_speed is read through magnitude() modulo 65536 by set_paleta, so its sign is ignored and
// 0 freezes the fade where it stands.
int32_t dacout_r, dacout_g, dacout_b, dacout_speed;
int32_t activar_paleta, palcrc, hacer_fade;
// last_c1 is left out of find_color's search, and recolour_system_font treats pixels of that value
// as ink. After palette_reset it is 0, so the next install takes colour-0 font pixels as ink.
uint8_t last_c1, find_col;

// 16 ramps of 16 colours.
const uint8_t system_dac[768] = {
    0,  0,  0,  4,  4,  4,  8,  8,  8,  12, 12, 12, 16, 16, 16, 21, 21, 21, 25, 25, 25, 29, 29, 29,
    33, 33, 33, 37, 37, 37, 42, 42, 42, 46, 46, 46, 50, 50, 50, 54, 54, 54, 58, 58, 58, 63, 63, 63,
    10, 0,  0,  18, 0,  0,  27, 0,  0,  36, 0,  0,  45, 0,  0,  54, 0,  0,  63, 0,  0,  63, 8,  0,
    63, 16, 0,  63, 24, 0,  63, 32, 0,  63, 40, 0,  63, 45, 14, 63, 50, 28, 63, 55, 42, 63, 60, 56,
    0,  10, 0,  0,  15, 0,  0,  21, 0,  0,  27, 0,  0,  33, 0,  0,  39, 0,  0,  45, 0,  0,  51, 0,
    0,  57, 0,  0,  63, 0,  12, 63, 8,  24, 63, 16, 36, 63, 24, 48, 63, 33, 54, 63, 44, 60, 63, 55,
    0,  0,  10, 0,  0,  18, 0,  0,  26, 0,  0,  35, 0,  0,  43, 0,  0,  52, 0,  0,  63, 0,  12, 63,
    0,  25, 63, 0,  37, 63, 0,  50, 63, 0,  63, 63, 14, 63, 63, 28, 63, 63, 42, 63, 63, 56, 63, 63,
    7,  7,  0,  13, 13, 0,  19, 19, 0,  25, 25, 0,  31, 31, 0,  38, 38, 0,  44, 44, 0,  50, 50, 0,
    56, 56, 0,  63, 63, 0,  63, 63, 9,  63, 63, 18, 63, 63, 27, 63, 63, 36, 63, 63, 45, 63, 63, 55,
    7,  0,  7,  13, 0,  13, 19, 0,  19, 25, 0,  25, 31, 0,  31, 38, 0,  38, 44, 0,  44, 50, 0,  50,
    56, 0,  56, 63, 0,  63, 63, 9,  63, 63, 18, 63, 63, 28, 63, 63, 37, 63, 63, 46, 63, 63, 56, 63,
    0,  5,  5,  0,  10, 10, 0,  15, 15, 0,  20, 20, 0,  26, 25, 0,  31, 30, 0,  36, 36, 0,  41, 41,
    0,  47, 46, 0,  52, 51, 0,  57, 56, 0,  63, 62, 11, 63, 62, 23, 63, 62, 35, 63, 62, 47, 63, 62,
    6,  3,  0,  11, 6,  0,  16, 9,  0,  21, 12, 0,  27, 15, 0,  32, 18, 0,  37, 21, 0,  42, 24, 0,
    48, 28, 0,  49, 32, 7,  51, 36, 15, 53, 40, 23, 54, 45, 30, 56, 49, 38, 58, 53, 46, 60, 58, 54,
    6,  3,  3,  10, 5,  5,  15, 8,  8,  20, 11, 11, 24, 13, 13, 29, 16, 16, 34, 19, 19, 39, 22, 22,
    44, 26, 26, 49, 30, 30, 54, 34, 34, 60, 38, 38, 60, 42, 42, 61, 47, 47, 61, 51, 51, 62, 56, 56,
    6,  5,  3,  11, 9,  6,  17, 13, 9,  22, 18, 12, 28, 22, 15, 33, 26, 18, 39, 31, 22, 43, 35, 25,
    47, 39, 28, 51, 44, 31, 55, 48, 34, 60, 53, 38, 60, 54, 42, 61, 56, 47, 61, 58, 51, 62, 60, 56,
    8,  2,  0,  15, 4,  0,  22, 7,  0,  30, 9,  0,  37, 12, 0,  44, 14, 0,  52, 17, 0,  54, 22, 0,
    56, 28, 0,  58, 34, 0,  60, 40, 0,  63, 46, 0,  63, 50, 14, 63, 54, 28, 63, 58, 42, 63, 63, 56,
    5,  3,  3,  9,  6,  6,  14, 9,  9,  18, 12, 12, 23, 16, 16, 27, 19, 19, 32, 22, 22, 36, 25, 25,
    41, 29, 29, 43, 33, 33, 46, 37, 37, 48, 41, 41, 51, 45, 45, 53, 49, 49, 56, 53, 53, 59, 58, 58,
    3,  5,  3,  6,  9,  6,  9,  14, 9,  12, 18, 12, 16, 23, 16, 19, 27, 19, 22, 32, 22, 25, 36, 25,
    29, 41, 29, 33, 43, 33, 37, 46, 37, 41, 48, 41, 45, 51, 45, 49, 53, 49, 53, 56, 53, 58, 59, 58,
    3,  3,  4,  6,  6,  8,  9,  9,  12, 12, 12, 16, 16, 16, 20, 19, 19, 24, 22, 22, 28, 25, 25, 32,
    29, 29, 37, 33, 33, 40, 37, 37, 43, 41, 41, 46, 45, 45, 49, 49, 49, 52, 53, 53, 55, 58, 58, 59,
    10, 0,  0,  20, 0,  0,  31, 0,  0,  41, 0,  0,  52, 0,  0,  63, 0,  0,  63, 10, 0,  63, 21, 0,
    63, 31, 0,  63, 42, 0,  63, 52, 0,  63, 63, 0,  63, 63, 11, 63, 63, 23, 63, 63, 35, 63, 63, 47,
    0,  0,  0,  0,  0,  22, 0,  0,  32, 0,  0,  42, 0,  0,  52, 0,  0,  62, 10, 0,  62, 21, 0,  62,
    31, 0,  62, 42, 0,  62, 52, 0,  62, 63, 0,  63, 63, 13, 63, 63, 27, 63, 63, 41, 63, 63, 55, 63,
};

namespace {

// |v|, without overflow for the most negative value.
uint32_t magnitude(int32_t v) {
  // Example: INT32_MIN gives 0u - 2147483648u = 2147483648, which fits in uint32_t, whereas
  // negating the int32_t would overflow.
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Moves level toward target by step and clamps, so it never overshoots. Example: level 0, target
// 64, step 48 gives 48, then 64. A step of 0 leaves level unchanged.
void step_level(int32_t& level, int32_t target, int32_t step) {
  if (level < target) {
    level += step;
    if (level >= target) level = target;
  } else if (level > target) {
    level -= step;
    if (level <= target) level = target;
  }
}

// Lets the fade builtins skip raising the fading word when the current levels already equal the
// requested targets.
bool levels_at(int32_t r, int32_t g, int32_t b) {
  return now_dacout_r == r && now_dacout_g == g && now_dacout_b == b;
}

// Only sets the word to 1; nothing in this file clears it.
void set_fading() { word_at(w::fading) = 1; }

// Percent (clamped to 0..200) to a fade level: 100 normal, 0 black, 200 white.
int32_t fade_level(int32_t percent) {
  if (percent < 0) percent = 0;
  if (percent > 200) percent = 200;
  // Integer division truncates. 100 gives 0, 0 gives 64, 200 gives -64, 50 gives 32, and 1 still
  // gives 64 because 1*64/100 is 0.
  return 64 - percent * 64 / 100;
}

// The font's ink becomes white and gets a black shadow to its right; the
// glyph pixels are walked as rows of 8.
void recolour_system_font() {
  if (!font0) return;
  // Both searches run while last_c1 is still the old ink, so neither result can be the old ink
  // colour.
  uint8_t black = find_color(0, 0, 0);
  uint8_t white = find_color(63, 63, 63);
  uint8_t* px = font0 + kFontPixelsOffset;
  for (int32_t i = 0; i < kSysFontPixels; i++) {
    if (px[i] != last_c1) continue;
    px[i] = white;
    // The shadow goes only on a non-ink pixel inside the same 8-pixel row, never across into the
    // next row. ++i skips the new black pixel so it is not tested again.
    if ((i & 7) != 7 && px[i + 1] != last_c1) px[++i] = black;
  }
  // The font's ink is now white, so the next install looks for white pixels.
  last_c1 = white;
}

}  // namespace

void (*process_palette)() = nullptr;
void (*process_active_palette)() = nullptr;

void set_paleta() {
  // Example: a speed of -8 or of 65544 both give a step of 8.
  int32_t step = static_cast<int32_t>(magnitude(dacout_speed) % 65536u);
  step_level(now_dacout_r, dacout_r, step);
  step_level(now_dacout_g, dacout_g, step);
  step_level(now_dacout_b, dacout_b, step);
  const int32_t level[3] = {now_dacout_r, now_dacout_g, now_dacout_b};
  for (int i = 0; i < 768; i++) {
    // The level is subtracted: a positive level darkens, a negative one brightens, and the result
    // is clamped to 0..63. Example: component 40 with level 32 gives 8; with level -64 it gives
    // 104, clamped to 63. At level 64 every component is 0.
    int32_t v = paleta[i] - level[i % 3];
    dac[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 63 ? 63 : v);
  }
  // The hook sees the finished dac for this step.
  if (process_active_palette) process_active_palette();
}

void set_dac() {
  if (splash_on_display()) return;
  upload_palette(dac);
}

void set_presented_colour(int index, uint8_t r, uint8_t g, uint8_t b) {
  if (index < 0 || index > 255) return;
  // The index is range-checked and alpha is forced opaque; paleta and dac are untouched.
  screen_argb[index] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

uint8_t find_color(int32_t r, int32_t g, int32_t b) {
  // The search uses squared RGB distance against paleta (not dac). Colour 0 is never a candidate
  // and last_c1 is skipped. Because the test is strict, ties keep the lower index. The result is
  // also left in find_col.
  int32_t best = INT32_MAX;
  find_col = 0;
  for (int c = 1; c < 256; c++) {
    if (c == last_c1) continue;
    int32_t dr = r - paleta[c * 3], dg = g - paleta[c * 3 + 1], db = b - paleta[c * 3 + 2];
    int32_t d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      find_col = static_cast<uint8_t>(c);
    }
  }
  return find_col;
}

void start_fade_on() {
  dacout_r = dacout_g = dacout_b = 0;
  // From full black (level 64), eight calls to set_paleta reach normal.
  dacout_speed = 8;
  if (!levels_at(0, 0, 0)) set_fading();
}

void nueva_paleta() {
  // The hook runs first so that whatever it does to paleta is included in the checksum, the copy
  // and the font search.
  if (process_palette) process_palette();
  uint32_t crc = 0;
  // Each byte is added and the sum doubled, with unsigned wraparound. Example: leading bytes 1, 2
  // give (0+1)*2 = 2, then (2+2)*2 = 8.
  for (uint8_t v : paleta) crc = (crc + v) * 2u;
  palcrc = static_cast<int32_t>(crc);
  // dac is seeded from paleta before the transparency table is rebuilt and before set_paleta
  // applies the current levels.
  std::memcpy(dac, paleta, sizeof dac);
  init_ghost();
  crear_ghost();
  recolour_system_font();
  set_paleta();
  // hacer_fade is one-shot: it is cleared here before the fade-in starts.
  if (hacer_fade) {
    hacer_fade = 0;
    start_fade_on();
  }
}

int32_t bi_fade(int32_t* a) {
  // a[0..2] are per-channel percentages and a[3] is the speed.
  dacout_r = fade_level(a[0]);
  dacout_g = fade_level(a[1]);
  dacout_b = fade_level(a[2]);
  dacout_speed = a[3];
  if (!levels_at(dacout_r, dacout_g, dacout_b)) set_fading();
  return 0;
}

int32_t bi_fade_on(int32_t*) {
  start_fade_on();
  return 0;
}

int32_t bi_fade_off(int32_t*) {
  dacout_r = dacout_g = dacout_b = 64;
  dacout_speed = 8;
  if (!levels_at(64, 64, 64)) set_fading();
  return 0;
}

int32_t bi_roll_palette(int32_t* a) {
  int32_t first = static_cast<int32_t>(magnitude(a[0]) & 255u);
  // count is clipped so the range ends at colour 255. Example: first 250 with count 10 becomes
  // count 6.
  int64_t count = magnitude(a[1]);
  if (first + count > 256) count = 256 - first;
  if (count > 0) {
    uint8_t moved[768];
    // The slice is copied out first because the destination positions overlap the source.
    std::memcpy(moved, paleta + first * 3, size_t(count) * 3);
    for (int64_t k = 0; k < count; k++) {
      // Entry k moves to (k + a[2]) mod count, normalised to non-negative. Example: count 4 and
      // shift 1 send entries 0, 1, 2, 3 to 1, 2, 3, 0; a shift of -1 sends them to 3, 0, 1, 2.
      int64_t to = (k + a[2]) % count;
      if (to < 0) to += count;
      std::memcpy(paleta + (first + to) * 3, moved + k * 3, 3);
    }
  }
  // activar_paleta is only raised from 0, so a larger pending value is kept. The unmasked a[0] is
  // returned.
  if (activar_paleta == 0) activar_paleta = 1;
  return a[0];
}

int32_t bi_convert_palette(int32_t* a) {
  int64_t table = a[2];
  // table is a word index into mem and needs room for 256 entries from it. Otherwise the error is
  // reported and nothing is converted.
  if (table < 1 || table + 256 > imem_max) {
    e(136);
    return a[0];
  }
  uint8_t* m = map_lookup(a[0], a[1]);
  if (!m) return a[0];
  uint8_t* pixels = map_pixels(m);
  const int64_t count = int64_t(map_width(m)) * map_height(m);
  const int32_t* t = mem + table;
  // Each pixel value indexes the table, and the table word is truncated to its low 8 bits.
  for (int64_t i = 0; i < count; i++) pixels[i] = static_cast<uint8_t>(t[pixels[i]]);
  return a[0];
}

int32_t bi_set_color(int32_t* a) {
  // The index and components are magnitudes masked to 8 and 6 bits respectively. Example: 70 gives
  // 6 and -5 gives 5. Only paleta changes; dac is not recomputed here.
  uint8_t* c = paleta + (magnitude(a[0]) & 255u) * 3;
  c[0] = static_cast<uint8_t>(magnitude(a[1]) & 63u);
  c[1] = static_cast<uint8_t>(magnitude(a[2]) & 63u);
  c[2] = static_cast<uint8_t>(magnitude(a[3]) & 63u);
  if (activar_paleta == 0) activar_paleta = 1;
  return a[0];
}

int32_t bi_find_color(int32_t* a) {
  return find_color(int32_t(magnitude(a[0]) & 63u), int32_t(magnitude(a[1]) & 63u),
                    int32_t(magnitude(a[2]) & 63u));
}

void palette_reset() {
  std::memset(paleta, 0, sizeof paleta);
  std::memset(dac, 0, sizeof dac);
  std::memset(dac4, 0, sizeof dac4);
  now_dacout_r = now_dacout_g = now_dacout_b = 0;
  dacout_r = dacout_g = dacout_b = dacout_speed = 0;
  activar_paleta = palcrc = hacer_fade = 0;
  last_c1 = find_col = 0;
  // The hooks are cleared along with the state, so a plug-in must install them again after a
  // reset.
  process_palette = process_active_palette = nullptr;
}

namespace {
// Each row gives the argument count, which matches the a[] slots its handler reads. For example,
// fade reads a[0]..a[3] and find_color reads a[0]..a[2].
constexpr BuiltinRow kBuiltinRows[] = {
    {14, "fade", 4, bi_fade},
    {58, "fade_on", 0, bi_fade_on},
    {59, "fade_off", 0, bi_fade_off},
    {68, "roll_palette", 3, bi_roll_palette},
    {72, "convert_palette", 3, bi_convert_palette},
    {78, "set_color", 4, bi_set_color},
    {163, "find_color", 3, bi_find_color},
};
}  // namespace

const BuiltinRows palette_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
