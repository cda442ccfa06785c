// Fonts (the system font and FNT files) and text objects: strings and
// integer variables placed on screen and redrawn every frame from their
// current contents until they are moved or deleted. Painting them is
// video/texts' work.
//
// Glossary:
//   fonts          the font table, numbers 0..31; 0 is the system font
//   f_i            one information record per font number
//   texto          the text objects, numbers 0..255 (games get 1..255)
//   checkpal_font  brings a loaded font's glyphs in line with the palette
//   process_fnt    plug-in hook: sees (and may change) an FNT image as loaded
//
// FNT file: magic "fnt" 1A 0D 0A 00, version byte, palette at 8, character
// table at 1356 (256 x {width, height, vertical offset, data offset}, signed
// 32-bit), glyph pixels from 5452 on; data offsets count from the file start.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/graphics.h"
#include "core/builtin_registry.h"

namespace qor {

inline constexpr int kFonts = 32;
inline constexpr int kTexts = 256;
inline constexpr int32_t kFntTableOffset = 1356;

struct FontInfo {
  int32_t ancho = 0;        // average width of the characters present
  int32_t espacio = 0;      // advance of characters of width 0
  int32_t reserved = 0;
  int32_t alto = 0;         // largest height + vertical offset
  int32_t crc = 0;          // checksum of the file's palette
  int32_t adapted_crc = 0;  // checksum of the palette the glyphs now suit
  int32_t length = 0;       // length of the file image
  char name[80] = {};       // empty when the name did not fit
};

// One character, as the drawing code uses it. `pixels` is null when the
// glyph has nothing drawable or lies (even partly) outside the file image.
struct Glyph {
  int32_t width = 0;  // advance; 0 = absent
  int32_t height = 0;
  int32_t voffset = 0;
  const uint8_t* pixels = nullptr;
};

struct Font {
  uint32_t ref = 0;            // 0 = free; a new value at every load
  std::vector<uint8_t> image;  // the FNT image (font 0 lives in the system font's block)
  Glyph glyphs[256];
  uint8_t file_palette[768] = {};
  uint8_t adapted_palette[768] = {};  // what the glyph colours were chosen for
};

struct Texto {
  int32_t kind = 0;   // 0 string, 1 integer variable
  uint32_t font = 0;  // a font's ref; 0 = record free
  int32_t x = 0, y = 0;
  int32_t value = 0;  // word offset of the string, or word index of the variable
  int32_t alignment = 0;
  int32_t drawn_x = 0, drawn_y = 0, drawn_w = 0, drawn_h = 0;
};

extern Font fonts[kFonts];
extern FontInfo f_i[kFonts];
extern Texto texto[kTexts];
extern ImageHook process_fnt;

// The font of number n (0..31), or null when none is loaded there. Font 0
// is there once the system font is built.
Font* font_at(int32_t n);
// Width of `len` bytes of text in font n (space width for width-0 characters).
int64_t text_width(int32_t n, const uint8_t* s, size_t len);

// The font number a text's reference names, -1 when that font is gone.
int32_t font_number(uint32_t ref);

bool any_text_in_use();
void checkpal_font(int32_t n);

int32_t bi_load_fnt(int32_t* a);
int32_t bi_unload_fnt(int32_t* a);
int32_t bi_write(int32_t* a);
int32_t bi_write_int(int32_t* a);
int32_t bi_delete_text(int32_t* a);
int32_t bi_move_text(int32_t* a);

void fonts_reset();

extern const BuiltinRows font_builtins;

}  // namespace qor
