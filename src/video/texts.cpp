// Painting text: text objects each frame, plug-in text and text made into a map.
#include "video/texts.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "resources/fonts.h"
#include "resources/graphics.h"
#include "video/video.h"

namespace qor {

namespace {

constexpr int32_t kMaxMapSide = 32768;  // control points are 16-bit

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The bytes a text record shows now. Strings are cut at the end of the data
// area; an address outside it shows nothing.
size_t text_bytes(const Texto& t, char (&buf)[12], const uint8_t*& s) {
  if (t.kind == 0) {
    if (uint32_t(t.value) >= mem_words) return 0;
    s = memb + 4u * uint32_t(t.value);
    return strnlen(reinterpret_cast<const char*>(s), 4u * (mem_words - uint32_t(t.value)));
  }
  if (uint32_t(t.value) >= mem_words) return 0;
  int64_t v = mem[t.value];
  bool negative = v < 0;
  if (negative) v = -v;  // in 64 bits: the most negative value prints whole
  size_t at = sizeof buf;
  do {
    buf[--at] = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) buf[--at] = '-';
  s = reinterpret_cast<const uint8_t*>(buf + at);
  return sizeof buf - at;
}

// Draws a string from pen column x at top row y into the target, walking past
// what lies left of its clip and stopping at its right edge.
void draw_string(const Target& t, const Font& f, int32_t space, const uint8_t* s, size_t len,
                 int64_t pen, int64_t top) {
  size_t i = 0;
  for (; i < len; i++) {
    const Glyph& gl = f.glyphs[s[i]];
    int64_t advance = gl.width ? gl.width : space;
    if (pen + advance > t.x0) break;
    pen += advance;
  }
  for (; i < len && pen < t.x1; i++) {
    const Glyph& gl = f.glyphs[s[i]];
    if (gl.width == 0) {
      pen += space;
      continue;
    }
    if (gl.pixels) texc(t, gl.pixels, pen, top + gl.voffset, gl.width & 255, gl.height);
    pen += gl.width;
  }
}

// Left and top edges of a w x h box anchored at (x, y). Codes outside 0..8
// (only negative ones can be stored) anchor at the top-left.
void align_box(int32_t alignment, int64_t x, int64_t y, int64_t w, int64_t h, int64_t& left, int64_t& top) {
  int32_t code = alignment >= 0 && alignment <= 8 ? alignment : 0;
  int col = code % 3, row = code / 3;
  left = col == 0 ? x : col == 1 ? x - (w >> 1) : x - w;
  top = row == 0 ? y : row == 1 ? y - (h >> 1) : y - h;
}

}  // namespace

void texc(const Target& t, const uint8_t* pixels, int64_t x, int64_t y, int32_t w, int32_t h) {
  int64_t x0 = std::max<int64_t>(x, t.x0), x1 = std::min<int64_t>(x + w, t.x1);
  int64_t y0 = std::max<int64_t>(y, t.y0), y1 = std::min<int64_t>(y + h, t.y1);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t row = y0; row < y1; row++) {
    const uint8_t* src = pixels + (row - y) * w + (x0 - x);
    uint8_t* out = t.row(row) + x0;
    for (int64_t col = 0; col < x1 - x0; col++)
      if (src[col]) out[col] = src[col];
  }
}

void pinta_textos(int32_t first) {
  for (int32_t k = std::max(first, 0); k < kTexts; k++) {
    Texto& t = texto[k];
    if (!t.font) continue;
    char buf[12];
    const uint8_t* s = nullptr;
    size_t len = text_bytes(t, buf, s);
    t.drawn_w = 0;
    int32_t n = font_number(t.font);
    if (n < 0) continue;
    checkpal_font(n);
    int64_t w = text_width(n, s, len), h = f_i[n].alto;
    int64_t left, top;
    align_box(t.alignment, t.x, t.y, w, h, left, top);
    if (top >= vga_al || top + h < 1) continue;
    t.drawn_x = saturate(left), t.drawn_y = saturate(top);
    t.drawn_w = saturate(w), t.drawn_h = saturate(h);
    draw_string(screen_target(), fonts[n], f_i[n].espacio, s, len, left, top);
  }
}

void text_out(const char* string, int32_t x, int32_t y) {
  Font* f = font_at(0);
  if (!f || !string) return;
  draw_string(screen_target(), *f, f_i[0].espacio, reinterpret_cast<const uint8_t*>(string),
              std::strlen(string), x, y);
}

int32_t bi_write_in_map(int32_t* a) {
  int32_t n = a[0], alignment = a[2];
  const uint8_t* s = reinterpret_cast<const uint8_t*>(string_arg(a[1]));
  size_t len = std::strlen(reinterpret_cast<const char*>(s));
  if (!font_at(n)) {
    e(116);
    return 0;
  }
  if (alignment > 8) {
    e(117);
    return 0;
  }
  checkpal_font(n);
  const Font& f = fonts[n];
  int64_t w = text_width(n, s, len), h = f_i[n].alto;
  // Sizes that no map can have: no memory for them.
  if (w < 0 || h < 0 || w > kMaxMapSide || h > kMaxMapSide) {
    e(100);
    return 0;
  }
  // An empty text (or a font without height) still gets a graph the game can
  // draw and query: one transparent pixel each way at the least.
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);
  if (free_map_code() == 0) {
    e(100);
    return 0;
  }
  const size_t header = kSeparateHeaderOffset;
  const size_t pixels_at = header + kMapHeaderBytes + 4;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[pixels_at + size_t(w * h)]());
  if (!block) {
    e(100);
    return 0;
  }
  uint8_t* m = block.get() + header;
  map_set_i32(m, 52, int32_t(w));
  map_set_i32(m, 56, int32_t(h));
  map_set_i32(m, 60, 1);
  // The control point sits where the alignment anchors the text.
  int32_t code = alignment >= 0 ? alignment : 0;
  auto anchor = [](int part, int64_t size) { return part == 0 ? 0 : part == 1 ? size / 2 : size - 1; };
  int16_t px = int16_t(anchor(code % 3, w)), py = int16_t(anchor(code / 3, h));
  std::memcpy(m + kMapHeaderBytes, &px, 2);
  std::memcpy(m + kMapHeaderBytes + 2, &py, 2);
  uint8_t* pixels = block.get() + pixels_at;
  int64_t pen = 0;
  for (size_t i = 0; i < len; i++) {
    const Glyph& gl = f.glyphs[s[i]];
    if (gl.width == 0) {
      pen += f_i[n].espacio;
      continue;
    }
    if (pen + gl.width > w) break;
    if (gl.pixels)
      texc(whole_target(pixels, int32_t(w), int32_t(h)), gl.pixels, pen, gl.voffset, gl.width & 255,
           gl.height);
    pen += gl.width;
  }
  return register_map(std::move(block), header);
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {152, "write_in_map", 3, bi_write_in_map},
};
}  // namespace

const BuiltinRows text_paint_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
