// The system font: its block layout, its glyphs, and how installing a
// palette recolours it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "resources/system_font.h"
#include "core/data_area.h"
#include "runtime/runtime.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace qor {
namespace {

// Assembles a signed 32-bit value from four bytes, least significant first. The shifts are done in
// uint32_t so they stay defined before the final cast. For example, the bytes 76, 21, 0, 0 give 76
// + 21*256 = 5452.
int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

class SystemFont : public testing::Test {
 protected:
  // Each test starts from a reset runtime and a freshly built font, so any edits a test makes to
  // font0 or last_c1 cannot leak into the next test.
  void SetUp() override {
    runtime_reset();
    ASSERT_TRUE(build_system_font());
  }
  void TearDown() override { runtime_reset(); }
  // Each glyph takes 48 bytes in the pixel area, one byte per pixel in 8 rows of 6. Character 2
  // therefore starts 96 bytes past kFontPixelsOffset.
  static const uint8_t* glyph(int c) { return font0 + kFontPixelsOffset + 48 * c; }
  // Reads the packed source bit for pixel (x, y). Each character owns 6 bytes (48 bits) of _06x08,
  // read most significant bit first. For example, x=3, y=2 is bit 15: byte 6*c+1, shifted by
  // 7-7=0, which is the low bit of that byte.
  static bool ink(int c, int x, int y) {
    int bit = y * 6 + x;
    return (_06x08[6 * c + bit / 8] >> (7 - bit % 8)) & 1;
  }
};

TEST_F(SystemFont, BlockLayout) {
  // The header is all zero up to byte 1356. It is followed by 256 entries of 16 bytes, each
  // holding four little-endian words: 6, 8, 0 and the character's pixel offset. Pixels start at
  // 5452 = 1356 + 16*256, right after the last entry.
  for (int i = 0; i < 1356; i++) ASSERT_EQ(font0[i], 0) << "header byte " << i;
  for (int c = 0; c < 256; c++) {
    const uint8_t* e = font0 + 1356 + 16 * c;
    EXPECT_EQ((std::array<int32_t, 4>{le32(e), le32(e + 4), le32(e + 8), le32(e + 12)}),
              (std::array<int32_t, 4>{6, 8, 0, 5452 + 48 * c}))
        << "character " << c;
  }
  // The block ends exactly where the last glyph's pixels end, with nothing after them.
  EXPECT_EQ(5452 + kSysFontPixels, kFontBlockBytes);
  EXPECT_EQ((std::array<int32_t, 4>{font0_info[0], font0_info[1], font0_info[2], font0_info[3]}),
            (std::array<int32_t, 4>{6, 3, 0, 8}));
  // Building sets last_c1 to 1, the value every inked glyph pixel holds; the recolouring tests
  // depend on that.
  EXPECT_EQ(last_c1, 1);
}

TEST_F(SystemFont, PixelsExpandTheBitTable) {
  for (int c = 0; c < 256; c++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 6; x++)
        ASSERT_EQ(glyph(c)[y * 6 + x], ink(c, x, y) ? 1 : 0) << "character " << c << " at " << x << "," << y;
}

// Only characters 33 to 126 are checked. Each needs at least two inked pixels, and its 48-byte
// pattern must not already be in the set.
TEST_F(SystemFont, PrintableGlyphsAreDrawnAndDistinct) {
  std::set<std::vector<uint8_t>> shapes;
  for (int c = 33; c <= 126; c++) {
    std::vector<uint8_t> shape(glyph(c), glyph(c) + 48);
    int inked = 0;
    for (uint8_t v : shape) inked += v;
    EXPECT_GE(inked, 2) << "character " << c << " is blank";
    EXPECT_TRUE(shapes.insert(shape).second) << "character " << c << " looks like another";
  }
  for (int i = 0; i < 48; i++) EXPECT_EQ(glyph(' ')[i], 0) << "space is blank";
}

// Column 5 is never inked in the bit table, so characters placed 6 pixels apart never touch.
TEST_F(SystemFont, GlyphsLeaveTheLastColumnAsTheGap) {
  for (int c = 0; c < 256; c++)
    for (int y = 0; y < 8; y++) ASSERT_FALSE(ink(c, 5, y)) << "character " << c << " row " << y;
}

// Rebuilding keeps the same font0 buffer but rewrites its pixels, so the 77 planted in character
// 0's first pixel returns to 0.
TEST_F(SystemFont, RebuildKeepsTheBlock) {
  uint8_t* block = font0;
  font0[kFontPixelsOffset] = 77;
  ASSERT_TRUE(build_system_font());
  EXPECT_EQ(font0, block);
  EXPECT_EQ(font0[kFontPixelsOffset], 0);
}

// ---- Recolouring ------------------------------------------------------------

// Rows of 8 pixels: 'i' the old ink (last_c1), '.' background 0, 'x' some
// other colour. Expected: 'W' white, 'B' black shadow, others unchanged.
struct RecolourCase {
  std::string name;
  // Each string has 8 characters, read left to right as one row.
  std::string row, want;
};

// The cases pin down the rule: every ink pixel turns white, and the pixel just right of it turns
// black unless that pixel was itself ink or the ink sits at index 7, the row's end. Colours other
// than the ink are kept unless a shadow lands on them.
const RecolourCase kRecolours[] = {
    {"shadow_to_the_right", "i.......", "WB......"},
    {"run_of_ink_shadows_its_end", "iii.....", "WWWB...."},
    {"no_shadow_past_the_row", ".......i", ".......W"},
    {"shadow_over_other_colour", "ix......", "WB......"},
    {"shadow_skips_a_pixel", "i.i.i.i.", "WBWBWBWB"},
    {"ink_at_end_after_gap", "i.....ii", "WB....WW"},
    {"empty_row", "........", "........"},
    {"other_colours_kept", "x.x.x..x", "x.x.x..x"},
};

class FontRecolour : public testing::TestWithParam<RecolourCase> {
 protected:
  void SetUp() override {
    runtime_reset();
    ASSERT_TRUE(arena_create(8192));
    ASSERT_TRUE(alloc_transparency_tables());
    ASSERT_TRUE(build_system_font());
    std::memcpy(paleta, system_dac, 768);
  }
  void TearDown() override { runtime_reset(); }
};

constexpr uint8_t kOther = 99;

TEST_P(FontRecolour, Row) {
  const RecolourCase& c = GetParam();
  // Character 0 is blank: its 48 pixels hold six test rows.
  uint8_t* px = font0 + kFontPixelsOffset;
  // The same 8-pixel row is written six times to fill character 0's 48 bytes. That lines each test
  // row up with the 8-pixel row boundary the rule uses.
  for (int r = 0; r < 6; r++)
    for (int i = 0; i < 8; i++) px[8 * r + i] = c.row[i] == 'i' ? 1 : c.row[i] == 'x' ? kOther : 0;
  // Set explicitly so that the pixels written as 1 are the ink that nueva_paleta replaces.
  last_c1 = 1;
  nueva_paleta();
  // These are the values nueva_paleta is expected to choose for white and shadow under the system
  // palette.
  const uint8_t white = 15, black = 240;
  for (int r = 0; r < 6; r++)
    for (int i = 0; i < 8; i++) {
      char w = c.want[i];
      uint8_t want = w == 'W' ? white : w == 'B' ? black : w == 'x' ? kOther : 0;
      EXPECT_EQ(px[8 * r + i], want) << "row " << r << " pixel " << i;
    }
  // After recolouring, last_c1 holds the new ink, so the next call treats white as the ink.
  EXPECT_EQ(last_c1, white);
}

INSTANTIATE_TEST_SUITE_P(SystemFont, FontRecolour, testing::ValuesIn(kRecolours),
                         [](const testing::TestParamInfo<RecolourCase>& p) { return p.param.name; });

// The rule written out once more, over a whole glyph block.
std::vector<uint8_t> recoloured(std::vector<uint8_t> px, uint8_t old_ink, uint8_t white, uint8_t black) {
  // Ink is recorded from the untouched input first. A pixel just turned black is then never
  // mistaken for ink, and an ink pixel after ink is not shaded over. For example, "iii....."
  // becomes "WWWB....".
  std::vector<bool> was_ink(px.size());
  for (size_t i = 0; i < px.size(); i++) was_ink[i] = px[i] == old_ink;
  for (size_t i = 0; i < px.size(); i++) {
    if (!was_ink[i]) continue;
    px[i] = white;
    // A shadow never crosses into the next 8-pixel row, because index 7 has no right neighbour in
    // its own row.
    bool row_end = i % 8 == 7;
    if (!row_end && !was_ink[i + 1]) px[i + 1] = black;
  }
  return px;
}

TEST_F(SystemFont, InstallingPalettesRecoloursTheWholeFont) {
  ASSERT_TRUE(arena_create(8192));
  ASSERT_TRUE(alloc_transparency_tables());
  uint8_t* px = font0 + kFontPixelsOffset;
  std::vector<uint8_t> before(px, px + kSysFontPixels);

  std::memcpy(paleta, system_dac, 768);
  nueva_paleta();
  std::vector<uint8_t> first = recoloured(before, 1, 15, 240);
  EXPECT_EQ(std::vector<uint8_t>(px, px + kSysFontPixels), first);

  // Again with the same palette: the ink is 15 now, so white is searched
  // without it; the old shadows keep their colour.
  nueva_paleta();
  // On the second call the ink is 15. White is chosen without it and comes out as 63, while black
  // stays 240, so the earlier shadows are untouched.
  EXPECT_EQ(last_c1, 63);
  EXPECT_EQ(std::vector<uint8_t>(px, px + kSysFontPixels), recoloured(first, 15, 63, 240));
}

}  // namespace
}  // namespace qor
