// qorkit's fonts: a picture of glyphs cut into characters, and the FNT file
// written from them read back field by field.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qorkit.h"
#include "qorkit_bytes.h"

namespace {

using qorkit::Bytes;
using qortest::kit::i32;

// A picture drawn as text, one character per pixel: '.' is transparent
// (index 0), a digit is that index.
struct Sketch {
  int32_t width = 0, height = 0;
  Bytes indexes;
};
Sketch sketch(const std::vector<std::string>& rows) {
  Sketch s;
  s.height = int32_t(rows.size());
  s.width = int32_t(rows[0].size());
  for (const std::string& r : rows)
    for (char c : r) s.indexes.push_back(c == '.' ? 0 : uint8_t(c - '0'));
  return s;
}
Bytes rows_bytes(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& r : rows) all += r;
  return sketch({all}).indexes;
}

// Cells of 4x3, three to a row: ' ', '!', '"' above '#', '$', '%'.
const std::vector<std::string> kGrid = {
    "....1.......",
    "....1.......",
    "............",
    "22.2....7...",
    "............",
    "3..3..5..9..",
};
struct Want {
  int code;
  int32_t width;
  std::vector<std::string> rows;  // the glyph's pixels; none when it has no ink
};
const std::vector<Want> kWanted = {
    {' ', 2, {}},                          // a blank space is half a cell wide
    {'!', 1, {"1", "1", "."}},             // trimmed to its one column of ink
    {'"', 0, {}},                          // other blank cells are absent
    {'#', 4, {"22.2", "....", "3..3"}},    // ink in the last column keeps all
    {'$', 3, {"...", "...", "..5"}},       // blank columns left of the ink stay
    {'%', 2, {"7.", "..", ".9"}},          // the rightmost ink of any row counts
    {'&', 0, {}},                          // past the grid
};

qorkit::FontGrid cells(int32_t w, int32_t h, int32_t first) {
  qorkit::FontGrid g;
  g.cell_width = w;
  g.cell_height = h;
  g.first = first;
  return g;
}

TEST(QorkitFnt, GridCellsBecomeGlyphsTrimmedOnTheRight) {
  Sketch pic = sketch(kGrid);
  qorkit::FntGlyphs glyphs;
  std::string error;
  ASSERT_TRUE(qorkit::glyphs_from_grid(pic.indexes, pic.width, pic.height, cells(4, 3, 32), &glyphs, &error))
      << error;
  for (const Want& w : kWanted) {
    const qorkit::FntGlyph& gl = glyphs[size_t(w.code)];
    EXPECT_EQ(gl.width, w.width) << char(w.code);
    EXPECT_EQ(gl.height, w.rows.empty() ? 0 : 3) << char(w.code);
    EXPECT_EQ(gl.voffset, 0) << char(w.code);
    EXPECT_EQ(gl.pixels, rows_bytes(w.rows)) << char(w.code);
  }
  int present = 0;
  for (const qorkit::FntGlyph& gl : glyphs) present += gl.width != 0;
  EXPECT_EQ(present, 5);
}

TEST(QorkitFnt, FirstCharacterShiftsTheCodes) {
  Sketch pic = sketch(kGrid);
  qorkit::FntGlyphs glyphs;
  std::string error;
  ASSERT_TRUE(qorkit::glyphs_from_grid(pic.indexes, pic.width, pic.height, cells(4, 3, 'A'), &glyphs, &error));
  // The blank first cell is not the space here: absent.
  EXPECT_EQ(glyphs['A'].width, 0);
  EXPECT_EQ(glyphs['B'].width, 1);
  EXPECT_EQ(glyphs['D'].pixels, rows_bytes({"22.2", "....", "3..3"}));
  EXPECT_EQ(glyphs[' '].width, 0);
}

TEST(QorkitFnt, FileLayoutReadBackFieldByField) {
  Sketch pic = sketch(kGrid);
  qorkit::FntGlyphs glyphs;
  std::string error;
  ASSERT_TRUE(qorkit::glyphs_from_grid(pic.indexes, pic.width, pic.height, cells(4, 3, 32), &glyphs, &error));
  qorkit::Palette pal{};
  for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 5) % 64);
  Bytes f = qorkit::build_fnt(pal, glyphs);

  const uint8_t magic[8] = {'f', 'n', 't', 0x1A, 0x0D, 0x0A, 0x00, 0x00};
  ASSERT_GE(f.size(), 5452u);
  EXPECT_EQ(0, std::memcmp(f.data(), magic, 8)) << "magic and version 0";
  // Palette and the 576 bytes after it, as every other file of the tool.
  Bytes pal_file = qorkit::build_pal(pal);
  ASSERT_EQ(pal_file.size(), 8u + 768 + 576);
  EXPECT_TRUE(std::equal(pal_file.begin() + 8, pal_file.end(), f.begin() + 8));
  EXPECT_EQ(i32(f, 1352), 0);

  std::map<int, const Want*> wanted;
  for (const Want& w : kWanted) wanted[w.code] = &w;
  int32_t next = 5452;  // pixels follow the table in character order
  for (int c = 0; c < 256; c++) {
    size_t e = 1356 + 16 * size_t(c);
    const Want* w = wanted.count(c) ? wanted[c] : nullptr;
    Bytes pixels = w ? rows_bytes(w->rows) : Bytes{};
    EXPECT_EQ(i32(f, e), w ? w->width : 0) << "width of " << c;
    EXPECT_EQ(i32(f, e + 4), pixels.empty() ? 0 : 3) << "height of " << c;
    EXPECT_EQ(i32(f, e + 8), 0) << "vertical offset of " << c;
    if (pixels.empty()) {
      EXPECT_EQ(i32(f, e + 12), 0) << "data offset of " << c;
      continue;
    }
    ASSERT_EQ(i32(f, e + 12), next) << "data offset of " << c;
    ASSERT_LE(size_t(next) + pixels.size(), f.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), f.begin() + next)) << "pixels of " << c;
    next += int32_t(pixels.size());
  }
  EXPECT_EQ(f.size(), size_t(next));
}

TEST(QorkitFnt, GridsThatCannotBeCutAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    qorkit::FontGrid grid;
    const char* message;  // part of the error
  } cases[] = {
      {"width not a whole number of cells", {"....."}, cells(2, 1, 32), "whole number"},
      {"height not a whole number of cells", {"..", "..", ".."}, cells(2, 2, 32), "whole number"},
      {"smaller than a cell", {".."}, cells(4, 1, 32), "whole number"},
      {"ink past character 255", {".....1"}, cells(1, 1, 251), "past 255"},
      {"first code above 255", {"1"}, cells(1, 1, 256), "first character"},
  };
  for (const Case& c : cases) {
    Sketch pic = sketch(c.rows);
    qorkit::FntGlyphs glyphs;
    std::string error;
    EXPECT_FALSE(qorkit::glyphs_from_grid(pic.indexes, pic.width, pic.height, c.grid, &glyphs, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  // Blank cells past 255 are padding, not an error.
  Sketch pic = sketch({"1...."});
  qorkit::FntGlyphs glyphs;
  std::string error;
  EXPECT_TRUE(qorkit::glyphs_from_grid(pic.indexes, pic.width, pic.height, cells(1, 1, 255), &glyphs, &error))
      << error;
  EXPECT_EQ(glyphs[255].width, 1);
}

TEST(QorkitFnt, CellAndFirstArguments) {
  struct Case {
    const char* text;
    bool ok;
    int32_t w, h;
  } cell_cases[] = {
      {"8x8", true, 8, 8},       {"1x4096", true, 1, 4096}, {"255x1", true, 255, 1},
      {"256x8", false, 0, 0},    {"0x8", false, 0, 0},      {"8x0", false, 0, 0},
      {"8x4097", false, 0, 0},   {"8", false, 0, 0},        {"8X8", false, 0, 0},
      {"x8", false, 0, 0},       {"8x", false, 0, 0},       {"-8x8", false, 0, 0},
  };
  for (const Case& c : cell_cases) {
    qorkit::FontGrid g;
    std::string error;
    EXPECT_EQ(qorkit::parse_cell(c.text, &g, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(g.cell_width, c.w) << c.text;
      EXPECT_EQ(g.cell_height, c.h) << c.text;
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
  struct First {
    const char* text;
    bool ok;
    int32_t want;
  } first_cases[] = {{"0", true, 0}, {"65", true, 65}, {"255", true, 255},
                     {"256", false, 0}, {"-1", false, 0}, {"A", false, 0}, {"", false, 0}};
  for (const First& c : first_cases) {
    qorkit::FontGrid g;
    std::string error;
    EXPECT_EQ(qorkit::parse_first(c.text, &g, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(g.first, c.want);
    }
  }
}

}  // namespace
