// Fonts and text objects.
//
// A text record names its font by a reference that changes at every load,
// so a text left behind by unload_fnt stays hidden even when a new font is
// loaded under the same number.
//
// Palettes are compared byte for byte (see palette_files.cpp): the
// checksums of f_i are kept as defined, but a font counts as in line with
// the screen only when the palette its glyphs were chosen for equals the
// current one.
//
// Glossary (besides the header's):
//   next_ref        the reference the next loaded font gets
//   system_block    the system font block slot 0 was built from
#include "resources/fonts.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "resources/lookup.h"
#include "resources/palette_files.h"
#include "resources/system_font.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "video/palette.h"
#include "video/video.h"

namespace qor {

Font fonts[kFonts];
FontInfo f_i[kFonts];
Texto texto[kTexts];
ImageHook process_fnt = nullptr;

namespace {

constexpr uint32_t kSystemRef = 1;
constexpr int32_t kMaxMapSide = 32768;  // control points are 16-bit

uint32_t next_ref = 2;
const uint8_t* system_block = nullptr;

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Reads the character table; glyphs whose pixels would leave the image are
// kept for their advance but never drawn.
void build_glyphs(Font& f, const uint8_t* image, size_t size) {
  for (int c = 0; c < 256; c++) {
    Glyph& gl = f.glyphs[c];
    const uint8_t* entry = image + kFntTableOffset + 16 * c;
    int32_t off;
    std::memcpy(&gl.width, entry, 4);
    std::memcpy(&gl.height, entry + 4, 4);
    std::memcpy(&gl.voffset, entry + 8, 4);
    std::memcpy(&off, entry + 12, 4);
    int64_t bytes = int64_t(gl.width & 255) * gl.height;
    bool inside = gl.height > 0 && bytes > 0 && off >= 0 && off + bytes <= int64_t(size);
    gl.pixels = inside ? image + off : nullptr;
  }
}

// Average and space widths and the height, from the character table. A
// font without any character present has widths 0.
void compute_info(const Font& f, FontInfo& info) {
  int64_t sum = 0, present = 0, tallest = INT64_MIN;
  for (const Glyph& gl : f.glyphs) {
    if (gl.width != 0) sum += gl.width, present++;
    if (gl.height != 0) tallest = std::max(tallest, int64_t(gl.height) + gl.voffset);
  }
  info.ancho = present ? int32_t(sum / present) : 0;
  info.espacio = info.ancho / 2;
  info.reserved = 0;
  info.alto = tallest == INT64_MIN ? 0 : saturate(tallest);
}

void attach_system_font() {
  Font& f = fonts[0];
  f.ref = kSystemRef;
  build_glyphs(f, font0, size_t(kFontBlockBytes));
  f_i[0] = FontInfo{};
  f_i[0].ancho = font0_info[0];
  f_i[0].espacio = font0_info[1];
  f_i[0].reserved = font0_info[2];
  f_i[0].alto = font0_info[3];
  system_block = font0;
}

int32_t font_number(uint32_t ref) {
  if (ref == kSystemRef) return font_at(0) ? 0 : -1;
  for (int32_t n = 1; n < kFonts; n++)
    if (fonts[n].ref == ref) return n;
  return -1;
}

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

int32_t place_text(const int32_t* a, int32_t kind) {
  int32_t n = a[0], x = a[1], y = a[2], alignment = a[3], value = a[4];
  if (kind == 0)
    string_length_at(value);
  else
    word_at(value);
  Font* f = font_at(n);
  if (!f) {
    e(116);
    f = font_at(0);
  }
  int32_t k = 1;
  if (texto[1].font) {
    for (k = 2; k < kTexts; k++) {
      const Texto& t = texto[k];
      if (t.x == x && t.y == y && t.alignment == alignment) break;
      if (!t.font) break;
    }
    if (k == kTexts) {
      e(118);
      return 0;
    }
  }
  Texto& t = texto[k];
  t.kind = kind;
  t.value = value;
  if (alignment > 8) {
    e(117);
    alignment = 0;
  }
  t.alignment = alignment;
  t.y = y;
  t.x = x;
  t.font = f ? f->ref : 0;
  return k;
}

// Left and top edges of a w x h box anchored at (x, y). Codes outside 0..8
// (only negative ones can be stored) anchor at the top-left.
void align_box(int32_t alignment, int64_t x, int64_t y, int64_t w, int64_t h, int64_t& left, int64_t& top) {
  int32_t code = alignment >= 0 && alignment <= 8 ? alignment : 0;
  int col = code % 3, row = code / 3;
  left = col == 0 ? x : col == 1 ? x - (w >> 1) : x - w;
  top = row == 0 ? y : row == 1 ? y - (h >> 1) : y - h;
}

// Reads a font file again into its slot; false when it is gone or its
// length changed.
bool reload_font(int32_t n) {
  char name[80];
  std::memcpy(name, f_i[n].name, sizeof name);
  if (!name[0]) return false;
  std::vector<uint8_t> bytes;
  if (fetch_resource(name, bytes) != Fetch::ok) return false;
  if (int64_t(bytes.size()) != f_i[n].length) return false;
  Font& f = fonts[n];
  f.image = std::move(bytes);
  if (process_fnt) process_fnt(f.image.data(), f_i[n].length);
  build_glyphs(f, f.image.data(), f.image.size());
  return true;
}

void mark_adapted(int32_t n) {
  std::memcpy(fonts[n].adapted_palette, paleta, 768);
  f_i[n].adapted_crc = palcrc;
}

}  // namespace

Font* font_at(int32_t n) {
  if (n == 0) {
    if (!font0) return nullptr;
    if (system_block != font0 || fonts[0].ref != kSystemRef) attach_system_font();
    return &fonts[0];
  }
  if (n < 1 || n >= kFonts || !fonts[n].ref) return nullptr;
  return &fonts[n];
}

int64_t text_width(int32_t n, const uint8_t* s, size_t len) {
  const Font& f = fonts[n];
  int32_t space = f_i[n].espacio;
  int64_t w = 0;
  for (size_t i = 0; i < len; i++) {
    int32_t cw = f.glyphs[s[i]].width;
    w += cw ? cw : space;
  }
  return w;
}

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

bool any_text_in_use() {
  for (const Texto& t : texto)
    if (t.font) return true;
  return false;
}

void checkpal_font(int32_t n) {
  if (n < 1 || n >= kFonts || !fonts[n].ref) return;
  Font& f = fonts[n];
  if (same_as_installed(f.adapted_palette)) return;
  if (std::memcmp(f.adapted_palette, f.file_palette, 768) != 0) {
    if (!reload_font(n)) return;
    if (same_as_installed(f.file_palette)) {
      std::memcpy(f.adapted_palette, f.file_palette, 768);
      f_i[n].adapted_crc = f_i[n].crc;
      return;
    }
  }
  adaptar(f.image.data() + kFontPixelsOffset, int64_t(f.image.size()) - kFontPixelsOffset, f.file_palette,
          nullptr);
  mark_adapted(n);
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

int32_t bi_load_fnt(int32_t* a) {
  int32_t n = 1;
  while (n < kFonts && fonts[n].ref) n++;
  if (n == kFonts) {
    e(113);
    return 0;
  }
  char* name = string_arg(a[0]);
  std::vector<uint8_t> bytes;
  switch (fetch_resource(name, bytes)) {
    case Fetch::ok: break;
    case Fetch::not_found: e(114); return 0;
    case Fetch::no_memory: e(100); return 0;
    case Fetch::empty_entry: e(200); return 0;
  }
  // A file too short to hold its character table is no font either.
  if (bytes.size() < size_t(kFontPixelsOffset) || bytes.size() > size_t(INT32_MAX) ||
      std::memcmp(bytes.data(), kFntMagic, 7) != 0) {
    e(115);
    return 0;
  }
  Font& f = fonts[n];
  FontInfo& info = f_i[n];
  f.image = std::move(bytes);
  info = FontInfo{};
  info.length = int32_t(f.image.size());
  if (process_fnt) process_fnt(f.image.data(), info.length);
  build_glyphs(f, f.image.data(), f.image.size());
  compute_info(f, info);
  std::memcpy(f.file_palette, f.image.data() + 8, 768);
  std::memcpy(f.adapted_palette, f.file_palette, 768);
  info.crc = info.adapted_crc = palette_crc(f.file_palette);
  size_t name_len = std::strlen(name);
  if (name_len < sizeof info.name) std::memcpy(info.name, name, name_len + 1);
  f.ref = next_ref++;
  if (adaptar_paleta) {
    adaptar(f.image.data() + kFontPixelsOffset, int64_t(f.image.size()) - kFontPixelsOffset, f.file_palette,
            nullptr);
    mark_adapted(n);
  }
  return n;
}

int32_t bi_unload_fnt(int32_t* a) {
  int32_t n = a[0];
  if (n >= 1 && n < kFonts && fonts[n].ref) {
    fonts[n].ref = 0;
    std::vector<uint8_t>().swap(fonts[n].image);
  }
  return n;
}

int32_t bi_write(int32_t* a) { return place_text(a, 0); }
int32_t bi_write_int(int32_t* a) { return place_text(a, 1); }

int32_t bi_delete_text(int32_t* a) {
  int32_t k = a[0];
  if (k == 0) {
    for (int32_t i = 1; i < kTexts; i++) texto[i].font = 0;
  } else if (k >= 1 && k < kTexts) {
    texto[k].font = 0;
  } else {
    e(119);
    return 0;
  }
  return k;
}

int32_t bi_move_text(int32_t* a) {
  int32_t k = a[0];
  if (k < 1 || k >= kTexts) {
    e(119);
    return 0;
  }
  texto[k].x = a[1];
  texto[k].y = a[2];
  return k;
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

void fonts_reset() {
  for (Font& f : fonts) f = Font{};
  for (FontInfo& info : f_i) info = FontInfo{};
  for (Texto& t : texto) t = Texto{};
  process_fnt = nullptr;
  next_ref = 2;
  system_block = nullptr;
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {15, "load_fnt", 1, bi_load_fnt},
    {16, "write", 5, bi_write},
    {17, "write_int", 5, bi_write_int},
    {18, "delete_text", 1, bi_delete_text},
    {19, "move_text", 3, bi_move_text},
    {76, "unload_fnt", 1, bi_unload_fnt},
    {152, "write_in_map", 3, bi_write_in_map},
};
static_assert(rows_agree(kBuiltinRows), "a built-in row disagrees with the list of built-ins");
}  // namespace

const BuiltinRows font_builtins{kBuiltinRows, std::size(kBuiltinRows)};

}  // namespace qor
