// The system font: 6 x 8 glyphs of our own design, drawn below as text art
// (16 glyphs side by side, 5 columns each, the sixth column is the gap),
// packed at compile time, and expanded at start-up into font 0.
//
// Glossary (besides system_font.h):
//   last_c1   the ink colour of the system font's pixels (palette.h)
#include "resources/system_font.h"

#include <cstring>
#include <new>

#include "video/palette.h"

namespace qor {

namespace {

constexpr int kFirstDrawn = 32;   // codes below and from 128 on are blank
// Each sheet holds 16 consecutive codes, so the six sheets cover the 96 drawn codes 32..127.
constexpr int kSheetCodes = 16;
constexpr int kGlyphCols = 5;
// An art line is 16 glyph rows of 5 characters joined by single spaces, so 16 × 6 − 1 = 95
// characters, because no space follows the last glyph.
constexpr int kSheetLineLength = kSheetCodes * (kGlyphCols + 1) - 1;

// Codes 32..127, '#' ink.
constexpr const char* kSheets[6][8] = {
    // 32..47
    {
        "..... ..#.. .#.#. .#.#. ..#.. ##... .##.. ..#.. ...#. .#... ..... ..... ..... ..... ..... .....",
        "..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#.. ..#.. ..#.. ..#.. ..#.. ..... ..... ..... ....#",
        "..... ..#.. .#.#. ##### #.#.. ...#. #.#.. .#... .#... ...#. #.#.# ..#.. ..... ..... ..... ...#.",
        "..... ..#.. ..... .#.#. .###. ..#.. .#... ..... .#... ...#. .###. ##### ..... ##### ..... ..#..",
        "..... ..#.. ..... ##### ..#.# .#... #.#.# ..... .#... ...#. #.#.# ..#.. ..... ..... ..... .#...",
        "..... ..... ..... .#.#. ####. #..## #..#. ..... ..#.. ..#.. ..#.. ..#.. .##.. ..... .##.. #....",
        "..... ..#.. ..... .#.#. ..#.. ...## .##.# ..... ...#. .#... ..... ..... ..#.. ..... .##.. .....",
        "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .#... ..... ..... .....",
    },
    // 48..63
    {
        ".###. ..#.. .###. ##### ...#. ##### ..##. ##### .###. .###. ..... ..... ...#. ..... .#... .###.",
        "#...# .##.. #...# ...#. ..##. #.... .#... ....# #...# #...# .##.. .##.. ..#.. ..... ..#.. #...#",
        "#..## ..#.. ....# ..#.. .#.#. ####. #.... ...#. #...# #...# .##.. .##.. .#... ##### ...#. ....#",
        "#.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#.. .###. .#### ..... ..... #.... ..... ....# ...#.",
        "##..# ..#.. ..#.. ....# ##### ....# #...# .#... #...# ....# .##.. .##.. .#... ##### ...#. ..#..",
        "#...# ..#.. .#... #...# ...#. #...# #...# .#... #...# ...#. .##.. ..#.. ..#.. ..... ..#.. .....",
        ".###. .###. ##### .###. ...#. .###. .###. .#... .###. .##.. ..... .#... ...#. ..... .#... ..#..",
        "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....",
    },
    // 64..79
    {
        ".###. .###. ####. .###. ###.. ##### ##### .###. #...# .###. ..### #...# #.... #...# #...# .###.",
        "#...# #...# #...# #...# #..#. #.... #.... #...# #...# ..#.. ...#. #..#. #.... ##.## #...# #...#",
        "....# #...# #...# #.... #...# #.... #.... #.... #...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...#",
        ".##.# ##### ####. #.... #...# ####. ####. #.### ##### ..#.. ...#. ##... #.... #.#.# #.#.# #...#",
        "#.#.# #...# #...# #.... #...# #.... #.... #...# #...# ..#.. ...#. #.#.. #.... #...# #..## #...#",
        "#.#.# #...# #...# #...# #..#. #.... #.... #...# #...# ..#.. #..#. #..#. #.... #...# #...# #...#",
        ".###. #...# ####. .###. ###.. ##### #.... .#### #...# .###. .##.. #...# ##### #...# #...# .###.",
        "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....",
    },
    // 80..95
    {
        "####. .###. ####. .#### ##### #...# #...# #...# #...# #...# ##### .###. ..... .###. ..#.. .....",
        "#...# #...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....# .#... #.... ...#. .#.#. .....",
        "#...# #...# #...# #.... ..#.. #...# #...# #...# .#.#. .#.#. ...#. .#... .#... ...#. #...# .....",
        "####. #...# ####. .###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#.. .#... ..#.. ...#. ..... .....",
        "#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... .#... ...#. ...#. ..... .....",
        "#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...# ..#.. #.... .#... ....# ...#. ..... .....",
        "#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#. #...# ..#.. ##### .###. ..... .###. ..... .....",
        "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... #####",
    },
    // 96..111
    {
        ".#... ..... #.... ..... ....# ..... ..##. ..... #.... ..#.. ...#. #.... .##.. ..... ..... .....",
        "..#.. ..... #.... ..... ....# ..... .#..# ..... #.... ..... ..... #.... ..#.. ..... ..... .....",
        "...#. .###. #.##. .###. .##.# .###. .#... .#### #.##. .##.. ..##. #..#. ..#.. ##.#. #.##. .###.",
        "..... ....# ##..# #.... #..## #...# ###.. #...# ##..# ..#.. ...#. #.#.. ..#.. #.#.# ##..# #...#",
        "..... .#### #...# #.... #...# ##### .#... #...# #...# ..#.. ...#. ##... ..#.. #.#.# #...# #...#",
        "..... #...# #...# #...# #...# #.... .#... .#### #...# ..#.. ...#. #.#.. ..#.. #.#.# #...# #...#",
        "..... .#### ####. .###. .#### .###. .#... ....# #...# .###. #..#. #..#. .###. #.#.# #...# .###.",
        "..... ..... ..... ..... ..... ..... ..... .###. ..... ..... .##.. ..... ..... ..... ..... .....",
    },
    // 112..127
    {
        "..... ..... ..... ..... .#... ..... ..... ..... ..... ..... ..... ...## ..#.. ##... ..... .....",
        "..... ..... ..... ..... .#... ..... ..... ..... ..... ..... ..... ..#.. ..#.. ..#.. ..... .....",
        "####. .#### #.##. .#### ###.. #...# #...# #...# #...# #...# ##### ..#.. ..#.. ..#.. .#... .....",
        "#...# #...# ##..# #.... .#... #...# #...# #...# .#.#. #...# ...#. .#... ..#.. ...#. #.#.# .....",
        "#...# #...# #.... .###. .#... #...# #...# #.#.# ..#.. #...# ..#.. ..#.. ..#.. ..#.. ...#. .....",
        "####. .#### #.... ....# .#..# #..## .#.#. #.#.# .#.#. .#### .#... ..#.. ..#.. ..#.. ..... .....",
        "#.... ....# #.... ####. ..##. .##.# ..#.. .#.#. #...# ....# ##### ...## ..#.. ##... ..... .....",
        "#.... ....# ..... ..... ..... ..... ..... ..... ..... .###. ..... ..... ..... ..... ..... .....",
    },
};

// Evaluated at compile time. Every line must have a space at each position where n % 6 == 5, only
// '#' or '.' everywhere else, and exactly 95 characters. A stray character or a wrong-length line
// stops the build instead of shifting every later glyph on that sheet.
constexpr bool sheets_well_formed() {
  for (const auto& sheet : kSheets)
    for (const char* line : sheet) {
      int n = 0;
      for (; line[n]; n++) {
        char c = line[n];
        bool gap = n % (kGlyphCols + 1) == kGlyphCols;
        if (gap ? c != ' ' : c != '#' && c != '.') return false;
      }
      if (n != kSheetLineLength) return false;
    }
  return true;
}
static_assert(sheets_well_formed(), "every art line holds 16 glyph rows of 5 columns");

// Byte k (0..5) of glyph `code`: its 48 pixels, row after row, most
// significant bit first.
constexpr uint8_t glyph_byte(int code, int k) {
  // Codes outside 32..127 have no art, so all six of their bytes are zero.
  if (code < kFirstDrawn || code >= kFirstDrawn + 6 * kSheetCodes) return 0;
  const auto& sheet = kSheets[(code - kFirstDrawn) / kSheetCodes];
  // Worked case: code 65 is in sheet (65 − 32) / 16 = 2 and starts at column 33 % 16 × 6 = 6, the
  // second group of five on that sheet.
  int col0 = (code - kFirstDrawn) % kSheetCodes * (kGlyphCols + 1);
  unsigned v = 0;
  for (int bit = 0; bit < 8; bit++) {
    // Bit pos of the glyph lies at row pos / 6 and column pos % 6. Column 5 is the gap and always
    // gives 0. Byte 1, for instance, covers pos 8..15: row 1 columns 2..5, then row 2 columns
    // 0..3.
    int pos = k * 8 + bit, row = pos / 6, x = pos % 6;
    v = v << 1 | (x < kGlyphCols && sheet[row][col0 + x] == '#' ? 1u : 0u);
  }
  return static_cast<uint8_t>(v);
}

}  // namespace

// Six bytes per glyph. QOR_GLYPHS16 gives 16 glyphs, and sixteen of those fill the 256 × 6 = 1536
// bytes of _06x08.
#define QOR_GLYPH(c) \
  glyph_byte(c, 0), glyph_byte(c, 1), glyph_byte(c, 2), glyph_byte(c, 3), glyph_byte(c, 4), glyph_byte(c, 5)
#define QOR_GLYPHS4(c) QOR_GLYPH(c), QOR_GLYPH(c + 1), QOR_GLYPH(c + 2), QOR_GLYPH(c + 3)
#define QOR_GLYPHS16(c) QOR_GLYPHS4(c), QOR_GLYPHS4(c + 4), QOR_GLYPHS4(c + 8), QOR_GLYPHS4(c + 12)

// Glyph c occupies bytes 6c..6c+5, so the order of the QOR_GLYPHS16 arguments follows the
// character codes 0..255.
const uint8_t _06x08[1536] = {
    QOR_GLYPHS16(0),   QOR_GLYPHS16(16),  QOR_GLYPHS16(32),  QOR_GLYPHS16(48),
    QOR_GLYPHS16(64),  QOR_GLYPHS16(80),  QOR_GLYPHS16(96),  QOR_GLYPHS16(112),
    QOR_GLYPHS16(128), QOR_GLYPHS16(144), QOR_GLYPHS16(160), QOR_GLYPHS16(176),
    QOR_GLYPHS16(192), QOR_GLYPHS16(208), QOR_GLYPHS16(224), QOR_GLYPHS16(240),
};

#undef QOR_GLYPHS16
#undef QOR_GLYPHS4
#undef QOR_GLYPH

uint8_t* font0 = nullptr;
int32_t font0_info[4] = {};

namespace {

// The block's layout: bytes before 1356 stay zero. The 256 entries of 16 bytes end at 1356 + 4096
// = 5452, where the pixels start. The 256 × 48 pixel bytes then end at 17740, the whole block.
constexpr int32_t kCharTableOffset = 1356;
constexpr int32_t kCharEntryBytes = 16;
constexpr int32_t kGlyphPixels = 48;

// Stores v as four bytes, lowest first. The cast to unsigned keeps the shifts defined for negative
// values.
void put_le32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

bool build_system_font() {
  // Font 0 keeps one block for the whole run; a rebuild overwrites it.
  if (!font0) font0 = new (std::nothrow) uint8_t[kFontBlockBytes];
  if (!font0) return false;
  // Zeroing first sets the header bytes before the character table to 0, along with anything left
  // from an earlier build.
  std::memset(font0, 0, kFontBlockBytes);
  uint8_t* sys06x08 = font0 + kFontPixelsOffset;
  // Pixel i is bit 7 − i % 8 of byte i / 8, read most significant bit first. This puts glyph c's
  // 48 pixels at sys06x08 + 48c, in row order, six per row.
  for (int32_t i = 0; i < kSysFontPixels; i++) sys06x08[i] = (_06x08[i >> 3] >> (7 - (i & 7))) & 1;
  for (int32_t c = 0; c < 256; c++) {
    // Every code gets an entry, blank ones included: width 6, height 8, a zero word, and the
    // offset of its pixels from the block's start. For example, code 65 gives 5452 + 48 × 65 =
    // 8572.
    uint8_t* entry = font0 + kCharTableOffset + kCharEntryBytes * c;
    put_le32(entry, 6);
    put_le32(entry + 4, 8);
    put_le32(entry + 8, 0);
    put_le32(entry + 12, kFontPixelsOffset + kGlyphPixels * c);
  }
  font0_info[0] = 6;
  font0_info[1] = 3;
  font0_info[2] = 0;
  font0_info[3] = 8;
  // Set to 1, the value each ink pixel was given above.
  last_c1 = 1;
  return true;
}

// Frees the block, so the next build_system_font allocates a fresh one. delete[] of a null pointer
// does nothing, so a reset without a build only clears font0_info.
void system_font_reset() {
  delete[] font0;
  font0 = nullptr;
  std::memset(font0_info, 0, sizeof font0_info);
}

}  // namespace qor
