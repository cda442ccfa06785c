// Text objects: which record a text takes, the alignment boxes, clipping at
// the screen's edges, live strings and integers, and the errors.
#include <array>
#include <climits>
#include <string>

#include "fonts_fnt.h"
#include "graphics_fixture.h"
#include "resources/fonts.h"
#include "video/texts.h"
#include "resources/system_font.h"

namespace qor::gfxtest {
namespace {

using qortest::fnt::Char;

// Builtin numbers passed to call().
enum : int {
  kLoadFnt = 15,
  kWrite = 16,
  kWriteInt = 17,
  kDeleteText = 18,
  kMoveText = 19,
  kUnloadFnt = 76,
};

// SetUp builds the system font as font 0 and clears copia, the frame buffer that pinta_textos and
// text_out draw into.
class Texts : public GraphicsTest {
 protected:
  // These are word indices into memb, at byte offset 4 * word. The string the texts show lives at
  // kStringWord; the integer shown by kWriteInt lives at kVarWord.
  static constexpr int32_t kStringWord = 4000;
  static constexpr int32_t kVarWord = 4500;

  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_TRUE(build_system_font());
    std::memset(copia, 0, size_t(vga_an) * size_t(vga_al));
  }

  // Clears s.size() + 4 bytes first, so the copied string always ends in a zero byte. Returns the
  // word, which write and the map builtin take as their string argument.
  static int32_t text(const std::string& s, int32_t word = kStringWord) {
    std::memset(memb + 4 * word, 0, s.size() + 4);
    std::memcpy(memb + 4 * word, s.data(), s.size());
    return word;
  }
  // The arguments of write, in order: font, x, y, alignment, string word.
  static Call write_text(int32_t font, int32_t x, int32_t y, int32_t alignment, int32_t word = kStringWord) {
    return call(kWrite, {font, x, y, alignment, word});
  }
  static Call load_fnt(const std::string& file) { return call(kLoadFnt, {name(file)}); }

  static void clear_screen() { std::memset(copia, 0, size_t(vga_an) * size_t(vga_al)); }
  static std::vector<uint8_t> screen() { return {copia, copia + size_t(vga_an) * size_t(vga_al)}; }
  // copia is row-major, with rows vga_an bytes long.
  static uint8_t at(int x, int y) { return copia[y * vga_an + x]; }
};

TEST_F(Texts, RecordChoiceAndReuseAtTheSamePlace) {
  text("hi");
  struct Step {
    int32_t x, y, alignment;
    int32_t want;
    int32_t deleted;  // delete_text before the write (-1: none)
  };
  const Step steps[] = {
      {10, 10, 0, 1, -1},
      {10, 10, 0, 2, -1},   // record 1 at the same place is not replaced
      {10, 10, 0, 2, -1},   // record 2 is
      {20, 10, 0, 3, -1},
      {10, 10, 1, 4, -1},   // another alignment is another place
      {99, 99, 0, 2, 2},    // a freed record is taken again
      {10, 10, 0, 3, 3},    // stale place of a freed record: taken as free
      {20, 10, 0, 5, -1},
  };
  // A step with `deleted` set deletes that record first; delete returns the number it was given.
  for (const Step& s : steps) {
    if (s.deleted >= 0) {
      ASSERT_EQ(call(kDeleteText, {s.deleted}).result, s.deleted);
    }
    Call c = write_text(0, s.x, s.y, s.alignment);
    EXPECT_EQ(c.error, 0) << c.out;
    EXPECT_EQ(c.result, s.want) << s.x << "," << s.y << " alignment " << s.alignment;
  }
}

TEST_F(Texts, AFreeRecordIsTakenBeforeALaterStalePlace) {
  text("a");
  ASSERT_EQ(write_text(0, 1, 1, 0).result, 1);
  ASSERT_EQ(write_text(0, 2, 2, 0).result, 2);
  ASSERT_EQ(write_text(0, 3, 3, 0).result, 3);
  ASSERT_EQ(call(kDeleteText, {2}).result, 2);
  ASSERT_EQ(call(kDeleteText, {3}).result, 3);
  // Record 2 is free and comes first: taken before the stale place of 3.
  EXPECT_EQ(write_text(0, 3, 3, 0).result, 2);
  // A second write at the same place again gets record 2.
  EXPECT_EQ(write_text(0, 3, 3, 0).result, 2);
}

TEST_F(Texts, AllRecordsInUse) {
  text("a");
  // Records 1..255 are taken in order, one per x. Record 0 is never handed out, so the next write
  // at a new place finds none and fails with 118.
  for (int32_t k = 1; k < 256; k++) ASSERT_EQ(write_text(0, k, 0, 0).result, k);
  Call c = write_text(0, 1000, 0, 0);
  EXPECT_EQ(c.error, 118);
  EXPECT_EQ(write_text(0, 200, 0, 0).result, 200) << "the same place still reuses";
  // Deleting 0 frees every record: each font goes back to 0 while the record's place is kept.
  ASSERT_EQ(call(kDeleteText, {0}).result, 0);
  for (int32_t k = 1; k < 256; k++) EXPECT_EQ(texto[k].font, 0u) << k;
  EXPECT_EQ(texto[7].x, 7) << "a freed record keeps its place";
}

TEST_F(Texts, Errors) {
  text("a");
  ASSERT_EQ(write_text(0, 5, 5, 0).result, 1);
  struct Case {
    int builtin;
    std::vector<int32_t> args;
    int error;
  };
  // Font numbers 32 and -1 are out of range, and 3 and 31 hold no font. Alignment 9 is past 0..8.
  // Text numbers 256 and -1 are refused by delete, and 0 and 256 by move. A missing file gives
  // 114.
  const Case cases[] = {
      {kWrite, {32, 0, 0, 0, kStringWord}, 116},
      {kWrite, {-1, 0, 0, 0, kStringWord}, 116},
      {kWrite, {3, 0, 0, 0, kStringWord}, 116},  // number in range, no font there
      {kWriteInt, {31, 0, 0, 0, kVarWord}, 116},
      {kWrite, {0, 0, 0, 9, kStringWord}, 117},
      {kDeleteText, {256}, 119},
      {kDeleteText, {-1}, 119},
      {kMoveText, {0, 1, 1}, 119},
      {kMoveText, {256, 1, 1}, 119},
      {kLoadFnt, {name("nowhere.fnt")}, 114},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.builtin, c.args).error, c.error) << c.builtin << " " << c.args[0];
}

TEST_F(Texts, IgnoredErrorsFallBack) {
  text("a");
  // Codes added to omitidos are ignored. Write then falls back to font 0 and alignment 0 instead
  // of failing, and still takes record 1.
  omitidos[nomitidos++] = 116;
  omitidos[nomitidos++] = 117;
  Call c = write_text(9, 10, 20, 12);
  ASSERT_EQ(c.error, 0);
  ASSERT_EQ(c.result, 1);
  EXPECT_EQ(texto[1].font, font_at(0)->ref) << "the system font stands in";
  EXPECT_EQ(texto[1].alignment, 0);
  EXPECT_EQ(texto[1].x, 10);
  EXPECT_EQ(texto[1].y, 20);
  // With 119 ignored, move and delete of the unknown text 300 return 0 without an error.
  omitidos[nomitidos++] = 119;
  EXPECT_EQ(call(kMoveText, {300, 1, 1}).result, 0);
  EXPECT_EQ(call(kDeleteText, {300}).result, 0);
}

TEST_F(Texts, MoveKeepsEverythingButThePlace) {
  text("abc");
  // Move changes only x and y; the alignment, the string word and the kind (0 for a string) stay.
  ASSERT_EQ(write_text(0, 5, 6, 4).result, 1);
  EXPECT_EQ(call(kMoveText, {1, 70, 80}).result, 1);
  EXPECT_EQ(texto[1].x, 70);
  EXPECT_EQ(texto[1].y, 80);
  EXPECT_EQ(texto[1].alignment, 4);
  EXPECT_EQ(texto[1].value, kStringWord);
  EXPECT_EQ(texto[1].kind, 0);
}

// The system font is 6 x 8, so "abc" is 18 x 8.
TEST_F(Texts, AlignmentBoxes) {
  text("abc");
  struct Case {
    int32_t alignment, left, top;
  };
  // Alignment a picks column a % 3 and row a / 3. Left, centre and right shift x by 0, 18 / 2 = 9
  // and 18; top, middle and bottom shift y by 0, 4 and 8.
  const Case cases[] = {
      {0, 160, 100}, {1, 151, 100}, {2, 142, 100}, {3, 160, 96}, {4, 151, 96},
      {5, 142, 96},  {6, 160, 92},  {7, 151, 92},  {8, 142, 92},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(call(kDeleteText, {0}).error, 0);
    ASSERT_EQ(write_text(0, 160, 100, c.alignment).result, 1);
    pinta_textos(0);
    EXPECT_EQ(texto[1].drawn_x, c.left) << c.alignment;
    EXPECT_EQ(texto[1].drawn_y, c.top) << c.alignment;
    EXPECT_EQ(texto[1].drawn_w, 18);
    EXPECT_EQ(texto[1].drawn_h, 8);
  }
}

TEST_F(Texts, OddSizesHalveWithArithmeticShift) {
  // A 7-wide text: the centre is x - 3, and for a -7 wide one x + 4.
  qortest::fnt::Bytes f = qortest::fnt::font({{'a', 7, 5, 0, 3}, {'n', -7, 5, 0, 3}});
  write("odd.fnt", f);
  ASSERT_EQ(load_fnt("odd.fnt").result, 1);
  struct Case {
    std::string s;
    int32_t alignment, left, top;
  };
  // 'a' is 7 x 5. Alignment 4 gives 50 - (7 >> 1) = 47 and 50 - (5 >> 1) = 48; alignment 8 gives
  // 50 - 7 and 50 - 5. 'n' is -7 wide, so alignment 1 gives 50 - (-7 >> 1) = 50 + 4 = 54.
  const Case cases[] = {{"a", 4, 47, 48}, {"a", 8, 43, 45}, {"n", 1, 54, 50}};
  for (const Case& c : cases) {
    text(c.s);
    ASSERT_EQ(call(kDeleteText, {0}).error, 0);
    ASSERT_EQ(write_text(1, 50, 50, c.alignment).result, 1);
    pinta_textos(0);
    EXPECT_EQ(texto[1].drawn_x, c.left) << c.s << " " << c.alignment;
    EXPECT_EQ(texto[1].drawn_y, c.top) << c.s << " " << c.alignment;
  }
}

// What write draws is what text_out draws at the same top-left corner.
TEST_F(Texts, WriteDrawsAsTextOut) {
  const std::string samples[] = {"Hello, world", "x", "", "edge of the screen is here at last"};
  // The places include negative coordinates and points near the right and bottom edges, so
  // clipping must match too. The empty string must draw nothing either way.
  const int32_t places[][2] = {{0, 0}, {100, 50}, {-7, 10}, {300, 195}, {-3, -5}, {317, -2}};
  for (const std::string& s : samples) {
    for (const auto& p : places) {
      clear_screen();
      text_out(s.c_str(), p[0], p[1]);
      std::vector<uint8_t> want = screen();
      clear_screen();
      text(s);
      // Deleting every text first leaves record 1 as the only text painted.
      ASSERT_EQ(call(kDeleteText, {0}).error, 0);
      ASSERT_EQ(write_text(0, p[0], p[1], 0).result, 1);
      pinta_textos(0);
      EXPECT_EQ(screen(), want) << s << " at " << p[0] << "," << p[1];
    }
  }
}

TEST_F(Texts, GlyphPixelsLandAtThePenAndAreClipped) {
  // 'a': 3 x 2 of colour 7 at vertical offset 1; 'b': 2 x 3 of colour 9.
  write("ab.fnt", qortest::fnt::font({{'a', 3, 2, 1, 7}, {'b', 2, 3, 0, 9}}));
  ASSERT_EQ(load_fnt("ab.fnt").result, 1);
  // ancho is the integer average of the present widths, (3 + 2) / 2 = 2, and espacio is half of
  // that. alto is 3.
  EXPECT_EQ(f_i[1].ancho, 2);
  EXPECT_EQ(f_i[1].espacio, 1);
  EXPECT_EQ(f_i[1].alto, 3);
  struct Case {
    int32_t x, y;
    std::vector<std::array<int, 3>> pixels;  // x, y, colour
  };
  // At (10, 20), 'a' fills columns 10..12 of rows 21..22; its offset of 1 leaves row 20 at 0. 'b'
  // starts at column 13 and covers rows 20..22. At (-3, 0), 'a' is wholly off screen and 'b'
  // starts at column 0.
  const Case cases[] = {
      {10, 20, {{10, 21, 7}, {12, 22, 7}, {10, 20, 0}, {13, 20, 9}, {14, 22, 9}, {15, 20, 0}}},
      {-3, 0, {{0, 0, 9}, {1, 2, 9}, {2, 0, 0}}},   // 'a' ends at column 0: only advances
      {-2, 0, {{0, 1, 7}, {1, 0, 9}, {2, 2, 9}}},   // 'a' cut to its last column
      {318, 197, {{318, 198, 7}, {319, 199, 7}}},   // cut at the right and bottom
      {10, -2, {{10, 0, 7}, {13, 0, 9}, {10, 1, 0}}},
  };
  text("ab");
  for (const Case& c : cases) {
    clear_screen();
    ASSERT_EQ(call(kDeleteText, {0}).error, 0);
    ASSERT_EQ(write_text(1, c.x, c.y, 0).result, 1);
    pinta_textos(0);
    for (const auto& p : c.pixels) EXPECT_EQ(at(p[0], p[1]), p[2]) << c.x << "," << c.y << " pixel " << p[0] << "," << p[1];
  }
}

TEST_F(Texts, CutAtTheTopEdge) {
  text("H");
  struct Case {
    int32_t y;
    bool drawn;
  };
  // One row shows at y = -7 and at 199, and none at -8 or 200; INT_MIN checks the top clip on the
  // most negative value.
  const Case cases[] = {{-5, true}, {-7, true}, {-8, false}, {-100, false}, {199, true}, {200, false}, {INT_MIN, false}};
  const Glyph& h = font_at(0)->glyphs['H'];
  for (const Case& c : cases) {
    clear_screen();
    ASSERT_EQ(call(kDeleteText, {0}).error, 0);
    ASSERT_EQ(write_text(0, 40, c.y, 0).result, 1);
    // Preset to 77, so a text that is not drawn must reset drawn_w to 0 rather than leave it.
    texto[1].drawn_w = 77;
    pinta_textos(0);
    EXPECT_EQ(texto[1].drawn_w, c.drawn ? 6 : 0) << c.y;
    if (c.drawn) {
      EXPECT_EQ(texto[1].drawn_y, c.y);
    }
    // Screen row r shows glyph row r - y.
    for (int32_t r = 0; r < 8; r++) {
      // Computed in 64 bits so that subtracting INT_MIN cannot overflow.
      int64_t glyph_row = int64_t(r) - c.y;
      for (int32_t col = 0; col < 6; col++) {
        uint8_t want = glyph_row >= 0 && glyph_row < 8 ? h.pixels[glyph_row * 6 + col] : 0;
        ASSERT_EQ(at(40 + col, r), want) << c.y << " row " << r;
      }
    }
  }
}

TEST_F(Texts, WidthZeroCharactersAdvanceBySpaceWidth) {
  // Widths 4 and 8 present: average 6, space 3; the blank has width 0.
  write("sp.fnt", qortest::fnt::font({{'a', 4, 1, 0, 5}, {'b', 8, 1, 0, 6}}));
  ASSERT_EQ(load_fnt("sp.fnt").result, 1);
  ASSERT_EQ(f_i[1].espacio, 3);
  struct Case {
    std::string s;
    int32_t width;
    int32_t b_at;  // column where 'b' starts
  };
  // "a b" is 4 + 3 + 8 = 15 wide, with 'b' at 7. " b" is 3 + 8. The two 0xFF bytes have no glyph
  // and advance by the space width: 4 + 3 + 3 + 8 = 18, with 'b' at 10.
  const Case cases[] = {{"a b", 15, 7}, {" b", 11, 3}, {"a\xff\xff" "b", 18, 10}, {"  ", 6, -1}};
  for (const Case& c : cases) {
    clear_screen();
    text(c.s);
    ASSERT_EQ(call(kDeleteText, {0}).error, 0);
    ASSERT_EQ(write_text(1, 0, 0, 0).result, 1);
    pinta_textos(0);
    EXPECT_EQ(texto[1].drawn_w, c.width) << c.s;
    if (c.b_at >= 0) {
      EXPECT_EQ(at(c.b_at, 0), 6) << c.s;
      // The column just before 'b' is 0, so 'b' starts exactly there.
      EXPECT_EQ(at(c.b_at - 1, 0), 0) << c.s;
    }
  }
}

TEST_F(Texts, LiveStringsAndIntegers) {
  // Word kVarWord of mem holds the integer shown. kWriteInt takes font, x, y, alignment and word,
  // like write.
  mem[kVarWord] = -42;
  text("one");
  ASSERT_EQ(write_text(0, 0, 0, 0).result, 1);
  ASSERT_EQ(call(kWriteInt, {0, 0, 20, 0, kVarWord}).result, 2);
  struct Frame {
    std::string s;
    int32_t value;
    std::string shown;
  };
  const Frame frames[] = {
      {"one", -42, "-42"}, {"three", 0, "0"}, {"", 1234567, "1234567"},
      {"x", INT_MAX, "2147483647"}, {"y", INT_MIN, "-2147483648"},
  };
  // The records are written once. Each frame only changes the string and the integer, and the next
  // paint must show the new values: widths of 6 per character, and INT_MIN in full.
  for (const Frame& f : frames) {
    text(f.s);
    mem[kVarWord] = f.value;
    clear_screen();
    pinta_textos(0);
    EXPECT_EQ(texto[1].drawn_w, int32_t(6 * f.s.size())) << f.s;
    EXPECT_EQ(texto[2].drawn_w, int32_t(6 * f.shown.size())) << f.value;
    std::vector<uint8_t> shown = screen();
    clear_screen();
    text_out(f.s.c_str(), 0, 0);
    text_out(f.shown.c_str(), 0, 20);
    EXPECT_EQ(shown, screen()) << f.value;
  }
}

TEST_F(Texts, FontNames) {
  write("f.fnt", qortest::fnt::font({{'a', 4, 1, 0, 5}}));
  struct Case {
    size_t length;  // "./" and "/" in front, so that the name finds the same file
    bool kept;
  };
  const Case cases[] = {{5, true}, {79, true}, {80, false}, {101, false}};
  for (const Case& c : cases) {
    std::string file;
    while (file.size() + 5 < c.length) file += file.size() + 6 < c.length ? "./" : "/";
    file += "f.fnt";
    ASSERT_EQ(file.size(), c.length);
    Call l = load_fnt(file);
    ASSERT_EQ(l.error, 0) << file.size();
    ASSERT_GT(l.result, 0);
    // Names of up to 79 characters are kept in f_i and longer ones are stored empty; the font
    // loads either way.
    EXPECT_EQ(std::string(f_i[l.result].name), c.kept ? file : "") << file.size();
    // 5452 bytes of magic, palette and table, plus the 4 pixels of 'a'.
    EXPECT_EQ(f_i[l.result].length, 5456);
    EXPECT_EQ(call(kUnloadFnt, {l.result}).result, l.result);
  }
}

TEST_F(Texts, LoadErrors) {
  qortest::fnt::Bytes good = qortest::fnt::font({{'a', 4, 1, 0, 5}});
  qortest::fnt::Bytes bad_magic = good;
  bad_magic[3] = 0;
  // 5000 bytes stop inside the character table.
  qortest::fnt::Bytes short_table(good.begin(), good.begin() + 5000);
  write("bad.fnt", bad_magic);
  write("short.fnt", short_table);
  write("good.fnt", good);
  write("empty.fnt", {});
  EXPECT_EQ(load_fnt("bad.fnt").error, 115);
  EXPECT_EQ(load_fnt("short.fnt").error, 115);
  EXPECT_EQ(load_fnt("empty.fnt").error, 115);
  // Numbers 1..31 are handed out in turn; a 32nd load fails with 113.
  for (int32_t n = 1; n < 32; n++) ASSERT_EQ(load_fnt("good.fnt").result, n);
  EXPECT_EQ(load_fnt("good.fnt").error, 113);
  ASSERT_EQ(call(kUnloadFnt, {5}).result, 5);
  EXPECT_EQ(load_fnt("good.fnt").result, 5) << "numbers are reused";
  const int32_t not_loaded[] = {0, -1, 32, 1000};
  // Unloading 0, -1, 32 or 1000 returns the number given.
  for (int32_t n : not_loaded) EXPECT_EQ(call(kUnloadFnt, {n}).result, n);
  EXPECT_NE(font_at(0), nullptr) << "the system font stays";
}

TEST_F(Texts, TextsOfAnUnloadedFontAreSkipped) {
  write("f.fnt", qortest::fnt::font({{'a', 4, 2, 0, 5}}));
  ASSERT_EQ(load_fnt("f.fnt").result, 1);
  text("aa");
  ASSERT_EQ(write_text(1, 0, 0, 0).result, 1);
  pinta_textos(0);
  ASSERT_EQ(texto[1].drawn_w, 8);
  // Once its font is unloaded, the text is skipped and drawn_w drops to 0.
  ASSERT_EQ(call(kUnloadFnt, {1}).result, 1);
  clear_screen();
  pinta_textos(0);
  EXPECT_EQ(texto[1].drawn_w, 0);
  // The reload takes number 1 again, yet the text stays blank: it is bound to the font it was
  // written with, not to the number.
  ASSERT_EQ(load_fnt("f.fnt").result, 1);
  pinta_textos(0);
  EXPECT_EQ(texto[1].drawn_w, 0) << "a new font under the same number is another font";
  EXPECT_EQ(at(0, 0), 0);
}

TEST_F(Texts, HostileGlyphsAreNotDrawn) {
  qortest::fnt::Bytes f = qortest::fnt::font({{'a', 2, 2, 0, 5}, {'b', 2, 2, 0, 6}, {'c', 2, 2, 0, 7}});
  // In the 16-byte entry at 1356 + 16 * code, field 0 is the width, 1 the height, 2 the vertical
  // offset and 3 the pixel data offset, each 4 bytes.
  auto entry = [&](int c, int field, int32_t v) { qortest::fnt::put32(f, 1356 + 16 * size_t(c) + 4 * size_t(field), v); };
  entry('a', 3, int32_t(f.size()) - 3);  // runs past the end
  entry('b', 3, -4);                     // before the start
  entry('c', 1, -2);                     // negative height
  entry('d', 0, 3);                      // present without rows
  entry('e', 0, 0x7FFFFFFF);
  entry('e', 1, 0x7FFFFFFF);
  entry('e', 3, 0x7FFFFFFF);
  write("h.fnt", f);
  ASSERT_EQ(load_fnt("h.fnt").result, 1);
  text("abcde");
  ASSERT_EQ(write_text(1, 0, 10, 0).result, 1);
  pinta_textos(0);
  // None of the bad glyphs may draw, so the columns where 'a' and 'b' would land stay 0.
  for (int x = 0; x < 6; x++)
    for (int y = 10; y < 12; y++) EXPECT_EQ(at(x, y), 0) << x << "," << y;
}

}  // namespace
}  // namespace qor::gfxtest

namespace qor::gfxtest {
namespace {

// Reuses the Texts fixture for the builtin that turns a text into a map.
class TextMaps : public Texts {};

TEST_F(TextMaps, ControlPointFollowsTheAlignmentAndGlyphsAreCopied) {
  // 'a' 3 x 2 colour 7 at offset 1, 'b' 2 x 3 colour 9: "ab" is 5 x 3.
  write("ab.fnt", qortest::fnt::font({{'a', 3, 2, 1, 7}, {'b', 2, 3, 0, 9}}));
  ASSERT_EQ(load_fnt("ab.fnt").result, 1);
  const int32_t s = text("ab");
  // The control point is column 0, 2 or 4 (the last column, not the width) and row 0, 1 or 2,
  // chosen as alignment % 3 and alignment / 3.
  const int16_t want[9][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 1}, {2, 1}, {4, 1}, {0, 2}, {2, 2}, {4, 2}};
  for (int32_t alignment = 0; alignment < 9; alignment++) {
    // Builtin 152 takes font, string word and alignment, and returns a map code of at least 1000
    // in file 0.
    Call c = call(152, {1, s, alignment});
    ASSERT_EQ(c.error, 0) << c.out;
    ASSERT_GE(c.result, 1000);
    const uint8_t* m = map_lookup(0, c.result);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(map_width(m), 5);
    EXPECT_EQ(map_height(m), 3);
    ASSERT_EQ(map_points(m), 1);
    int16_t px, py;
    map_point(m, 0, px, py);
    EXPECT_EQ(px, want[alignment][0]) << alignment;
    EXPECT_EQ(py, want[alignment][1]) << alignment;
    // Pixels are row-major. Row 0 holds only 'b', since 'a' starts one row down; rows 1 and 2 are
    // 7, 7, 7 then 9, 9.
    EXPECT_EQ(pixels_of(m), (std::vector<uint8_t>{0, 0, 0, 9, 9, 7, 7, 7, 9, 9, 7, 7, 7, 9, 9}));
  }
  // Font 2 is not loaded (116), and alignment 9 is out of range (117).
  EXPECT_EQ(call(152, {2, s, 0}).error, 116);
  EXPECT_EQ(call(152, {0, s, 9}).error, 117);
}

TEST_F(TextMaps, EmptyTextGivesOneTransparentColumn) {
  write("ab.fnt", qortest::fnt::font({{'a', 3, 2, 1, 7}, {'b', 2, 3, 0, 9}}));
  ASSERT_EQ(load_fnt("ab.fnt").result, 1);
  const int32_t s = text("");
  for (int32_t alignment : {0, 4, 8}) {
    Call c = call(152, {1, s, alignment});
    ASSERT_EQ(c.error, 0) << c.out;
    const uint8_t* m = map_lookup(0, c.result);
    ASSERT_NE(m, nullptr);
    // An empty text still gives a map of the font's height, one column wide and all 0; the point's
    // row follows alignment / 3.
    EXPECT_EQ(map_width(m), 1);
    EXPECT_EQ(map_height(m), 3);
    int16_t px, py;
    map_point(m, 0, px, py);
    EXPECT_EQ(px, 0) << "the only column, whatever the alignment";
    EXPECT_EQ(py, alignment / 3) << alignment;
    EXPECT_EQ(pixels_of(m), (std::vector<uint8_t>{0, 0, 0}));
  }
}

TEST_F(TextMaps, SystemFontCentreIsTheMiddleOfTheText) {
  Call c = call(152, {0, text("abcd"), 4});
  ASSERT_EQ(c.error, 0) << c.out;
  int32_t cx, cy;
  map_centre(map_lookup(0, c.result), cx, cy);
  // "abcd" in the 6 x 8 system font is 24 x 8, so centre alignment puts the map centre at 24 / 2
  // and 8 / 2.
  EXPECT_EQ(cx, 12);
  EXPECT_EQ(cy, 4);
}

// Under palette forcing the glyphs are remapped to the current palette at
// load, and again from the file when the palette changes.
TEST_F(TextMaps, ForcedPaletteRemapsGlyphs) {
  qortest::fnt::Bytes pal(768, 0);
  pal[3 * 5] = pal[3 * 5 + 1] = pal[3 * 5 + 2] = 63;  // colour 5 white in the file
  write("w.fnt", qortest::fnt::font({{'a', 1, 1, 0, 5}}, pal));
  // With adaptar_paleta set before the load, glyph colours are remapped to the current palette's
  // index for the same RGB, as found by find_color. White must sit at an index other than 5 for
  // the remap to show.
  adaptar_paleta = 1;
  ASSERT_EQ(load_fnt("w.fnt").result, 1);
  const uint8_t white = find_color(63, 63, 63);
  ASSERT_NE(white, 5);
  EXPECT_EQ(*fonts[1].glyphs['a'].pixels, white);
  // Another palette where colour 5 is the white one: the file's values fit.
  uint8_t next[768];
  std::memcpy(next, paleta, 768);
  next[3 * 5] = next[3 * 5 + 1] = next[3 * 5 + 2] = 63;
  // The new palette makes 5 white and turns the old white index black, so remapping from the
  // file's values must now give a different index.
  next[3 * white] = next[3 * white + 1] = next[3 * white + 2] = 0;
  install_palette(next);
  checkpal_font(1);
  EXPECT_EQ(*fonts[1].glyphs['a'].pixels, find_color(63, 63, 63));
  // adapted_crc records the palette the glyphs were last remapped for.
  EXPECT_EQ(f_i[1].adapted_crc, palcrc);
}

}  // namespace
}  // namespace qor::gfxtest
