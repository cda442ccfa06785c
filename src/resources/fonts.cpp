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

#include "resources/lookup.h"
#include "resources/palette_files.h"
#include "resources/system_font.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "video/palette.h"

namespace qor {

Font fonts[kFonts];
FontInfo f_i[kFonts];
Texto texto[kTexts];
ImageHook process_fnt = nullptr;

namespace {

constexpr uint32_t kSystemRef = 1;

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

int32_t font_number(uint32_t ref) {
  if (ref == kSystemRef) return font_at(0) ? 0 : -1;
  for (int32_t n = 1; n < kFonts; n++)
    if (fonts[n].ref == ref) return n;
  return -1;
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

int32_t bi_load_fnt(int32_t* a) {
  int32_t n = 1;
  while (n < kFonts && fonts[n].ref) n++;
  if (n == kFonts) {
    e(113);
    return 0;
  }
  char* name = string_arg(a[0]);
  std::vector<uint8_t> bytes;
  // Memory running out is 100 in the pack file and 118 on the disk.
  const std::string as_given = name;
  Fetch got = fetch_from_pack(name, bytes);
  const bool from_disk = got == Fetch::not_found;
  if (from_disk) got = fetch_from_disk(name, bytes, as_given.c_str());
  switch (got) {
    case Fetch::ok: break;
    case Fetch::not_found: e(114); return 0;
    case Fetch::no_memory: e(from_disk ? 118 : 100); return 0;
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
};
}  // namespace

const BuiltinRows font_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
