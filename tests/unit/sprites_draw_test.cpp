// Drawing whole graphics: put_sprite into any buffer (centre, mirrors,
// regions, the errors of the lookup) and pinta_sprite for processes
// (direction tables, resolution, regions, the drawn box, the plug-in hook).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "vm_harness.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/interpreter.h"
#include "runtime/runtime.h"
#include "core/termination.h"
#include "sprites_canvas.h"
#include "video/palette.h"

namespace qor {
namespace {

using namespace spritetest;

using qortest::RunEnded;
using qortest::throw_on_exit;

constexpr int32_t kRecord = 5001;  // a process record, odd like every id
constexpr int32_t kTable = 6000;   // a direction table

// Sets up a runtime with a data area, the system palette, the graphics table and one live process
// record at kRecord, which each test then adjusts.
class SpriteDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime_reset();
    sprites_reset();
    // With this hook, an error that ends the run throws RunEnded, which put catches.
    set_exit_hook(throw_on_exit);
    ASSERT_TRUE(arena_create(8000));
    ASSERT_TRUE(alloc_transparency_tables());
    std::memcpy(paleta, system_dac, 768);
    nueva_paleta();
    init_graphics_table();
    ide = kRecord;
    rec(f::status) = st_alive;
    rec(f::size) = 100;
    rec(f::region) = 0;
    // box_x1 = -1 is the "nothing stored" value that the tests compare against after drawing.
    rec(f::box_x1) = -1;
  }
  void TearDown() override {
    sprites_reset();
    runtime_reset();
  }

  // Each field is an offset from the record's id in mem.
  static int32_t& rec(int32_t field) { return mem[kRecord + field]; }

  // Calls put_sprite as a built-in would and returns the error it reported (0: none).
  static int put(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                 int32_t flags, int32_t region_n, Canvas& cv) {
    v_function = 1;
    // The error is reported as text, so output is captured and the number after "Error " is parsed
    // with atoi.
    testing::internal::CaptureStdout();
    try {
      put_sprite(file, graph, x, y, angle, size, flags, region_n, cv.as_target());
    } catch (const RunEnded&) {
    }
    std::string out = testing::internal::GetCapturedStdout();
    size_t at = out.find("Error ");
    // Returns 0 when no "Error " appears.
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
  }
};

// ---- put_sprite ----------------------------------------------------------------

TEST_F(SpriteDrawTest, GraphicsWithoutACentreAreCentredOnTheirMiddle) {
  Graphic gr = numbered(5, 4);
  gr.cx = -1;  // point 0 with x = 0xFFFF counts as no centre
  // The first map has no points at all; the second stores the -1 centre as point 0. Both must be
  // centred the same way.
  const int32_t codes[] = {register_graphic(gr, true), register_graphic(gr)};
  for (int32_t code : codes) {
    Canvas cv(32, 32);
    ASSERT_EQ(put(0, code, 10, 10, 0, 100, 0, -1, cv), 0);
    // The middle of 5 x 4 is (2, 2), so at (10, 10) the box runs from 8 to 12 across and from 8 to
    // 11 down.
    EXPECT_EQ(drawn_box(), (Box{8, 8, 12, 11}));
    EXPECT_EQ(cv.changed_outside(8, 13, 8, 12), 0) << cv.text();
    EXPECT_EQ(cv.at(8, 8), gr.at(0, 0));
    EXPECT_EQ(cv.at(12, 11), gr.at(4, 3));
  }
}

TEST_F(SpriteDrawTest, MirroredSpritesStayAnchoredAtTheCentre) {
  Graphic gr = numbered(5, 4);
  gr.cx = 1, gr.cy = 1;
  const int32_t code = register_graphic(gr);
  struct Case {
    int32_t flags;
    Box box;
  };
  // With centre (1, 1), a horizontal mirror measures it from the right: 5 - 1 - 1 = 3, so x0 = 10
  // - 3 = 7. A vertical mirror gives 4 - 1 - 1 = 2, so y0 = 8.
  const Case cases[] = {{0, {9, 9, 13, 12}},
                        {1, {7, 9, 11, 12}},
                        {2, {9, 8, 13, 11}},
                        {3, {7, 8, 11, 11}}};
  for (const Case& c : cases) {
    Canvas cv(24, 24);
    put(0, code, 10, 10, 0, 100, c.flags, -1, cv);
    EXPECT_EQ(drawn_box(), c.box) << c.flags;
    // Whatever the mirror, source pixel (1, 1) lands on the position.
    EXPECT_EQ(cv.at(10, 10), gr.at(1, 1)) << c.flags;
  }
}

TEST_F(SpriteDrawTest, PutSpriteReportsLookupErrorsInOrder) {
  const int32_t code = register_graphic(numbered(4, 4));
  region[3] = {50, 60, 0, 10};  // empty once limited to a 16-wide buffer
  struct Case {
    const char* name;
    int32_t file, graph, region_n;
    int error;
  };
  // The cases follow the order of the lookup's checks. File 0 accepts codes up to 1999 and other
  // files up to 999. The empty-region case passes a code with no map yet reports nothing, because
  // the empty region returns first.
  const Case cases[] = {
      {"file below 0", -1, code, 0, 109},
      {"file above 63", 64, code, 0, 109},
      {"graph 0", 0, 0, 0, 110},
      {"file 0 ends at 1999", 0, 2000, 0, 110},
      {"other files end at 999", 1, 1000, 0, 110},
      {"a file without a code table", 1, 5, 0, 111},
      {"no map at that code", 0, 1500, 0, 121},
      {"the code table is checked before the region", 7, 5, 3, 111},
      {"an empty region draws nothing before the map is looked at", 0, 1500, 3, 0},
      {"a valid graphic", 0, code, 0, 0},
  };
  for (const Case& c : cases) {
    Canvas cv(16, 16);
    // 12345 is a marker: whenever the graph is not the valid one, the drawn box must keep it.
    x1s = 12345;
    EXPECT_EQ(put(c.file, c.graph, 8, 8, 0, 100, 0, c.region_n, cv), c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0) << c.name;
    }
    // Only the valid graphic may set the box; the empty-region case leaves it too.
    if (c.graph != code) {
      EXPECT_EQ(x1s, 12345) << c.name << ": the drawn box is left alone";
    }
  }
}

TEST_F(SpriteDrawTest, PutSpriteClipsToTheBufferAndRestoresTheScreen) {
  const int32_t code = register_graphic(numbered(10, 10));
  uint8_t screen[4] = {};
  // copia points at a small array with screen sizes 320 x 200; put must draw into the canvas
  // target and then restore all three globals.
  copia = screen, vga_an = 320, vga_al = 200;
  region[0] = {0, 320, 0, 200};
  region[9] = {-5, 500, -5, 500};
  // Regions 0 and 9 exceed the 16 x 16 buffer, and 31, 32, -1 and INT_MAX are numbers not set
  // here; in every case the drawing must be clipped to the buffer.
  for (int32_t region_n : {0, 9, 31, 32, -1, INT_MAX}) {
    Canvas cv(16, 16);
    // Set again after the Canvas constructor, which pointed copia at its own target.
    copia = screen, vga_an = 320, vga_al = 200;
    put(0, code, 12, 12, 0, 100, 0, region_n, cv);
    EXPECT_EQ(copia, screen);
    EXPECT_EQ(vga_an, 320);
    EXPECT_EQ(vga_al, 200);
    EXPECT_TRUE(cv.guards_intact()) << region_n;
    // The 10 x 10 graphic centred at (12, 12) spans 7..16, so the last canvas pixel (15, 15) must
    // be drawn while the overhang is clipped away.
    EXPECT_NE(cv.at(15, 15), kBackground) << region_n;
    EXPECT_EQ(cv.changed_outside(7, 16, 7, 16), 0) << region_n;
    // The box keeps column and row 16, past the buffer: it is not clipped.
    EXPECT_EQ(drawn_box(), (Box{7, 7, 16, 16}));
  }
  // Keeps the global from pointing at the local array after the test.
  copia = nullptr;
}

// The expected output comes from calling a blitter directly on a fresh canvas. A non-zero angle
// selects sp_rotado even at size 100, a size other than 100 selects sp_escalado, and only angle 0
// with size 100 copies plainly, at the position minus the centre (3, 2).
TEST_F(SpriteDrawTest, PutSpriteChoosesRotationThenScalingThenThePlainCopy) {
  const Graphic gr = numbered(7, 5, {{3, 2}});
  const int32_t code = register_graphic(gr);
  struct Case {
    const char* name;
    int32_t angle, size;
    void (*direct)(const Graphic&, int32_t angle, int32_t size);
  };
  const Case cases[] = {
      {"rotated", 40000, 100,
       [](const Graphic& g, int32_t a, int32_t s) {
         sp_rotado(Canvas::drawing_target(), g.data(), 12, 11, g.w, g.h, g.cx, g.cy, a, s, 1);
       }},
      {"rotated and scaled", -20000, 180,
       [](const Graphic& g, int32_t a, int32_t s) {
         sp_rotado(Canvas::drawing_target(), g.data(), 12, 11, g.w, g.h, g.cx, g.cy, a, s, 1);
       }},
      {"scaled", 0, 180,
       [](const Graphic& g, int32_t, int32_t s) {
         sp_escalado(Canvas::drawing_target(), g.data(), 12, 11, g.w, g.h, g.cx, g.cy, s, 1);
       }},
      {"plain", 0, 100,
       [](const Graphic& g, int32_t, int32_t) { sp_cortado(Canvas::drawing_target(), g.data(), 12 - 3, 11 - 2, g.w, g.h, 1); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> want;
    Box want_box;
    {
      Canvas cv(24, 22);
      // The inner scope destroys the first canvas before the second is made, so each draw goes to
      // a fresh target as the newest canvas.
      c.direct(gr, c.angle, c.size);
      want = cv.pixels();
      want_box = drawn_box();
    }
    Canvas cv(24, 22);
    put(0, code, 12, 11, c.angle, c.size, 1, -1, cv);
    EXPECT_EQ(cv.pixels(), want) << c.name;
    // The box is not compared in the plain case.
    if (c.size != 100 || c.angle != 0) {
      EXPECT_EQ(drawn_box(), want_box) << c.name;
    }
  }
}

TEST_F(SpriteDrawTest, SpritesWhollyOutsideStillSetTheBox) {
  const int32_t code = register_graphic(numbered(4, 4));
  Canvas cv(16, 16);
  put(0, code, -100, 50, 0, 100, 0, -1, cv);
  // A 4 x 4 graphic centred at (2, 2) and placed at (-100, 50) spans -102..-99 across and 48..51
  // down, all off the canvas, yet the box is still stored.
  EXPECT_EQ(drawn_box(), (Box{-102, 48, -99, 51}));
  EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0);
  // Positions at INT_MIN and INT_MAX must draw nothing and leave the guards intact.
  put(0, code, INT_MIN, INT_MAX, 0, 100, 0, -1, cv);
  EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0);
  EXPECT_TRUE(cv.guards_intact());
}

// ---- pinta_sprite --------------------------------------------------------------

// Four one-pixel graphics of colours 31..34 and the direction table
// {n, entries...} at kTable.
class DirectionTableTest : public SpriteDrawTest {
 protected:
  // Each graph is 2 x 1, with colour 31 + k on the left and 41 + k on the right; centre (0, 0)
  // puts the left pixel on the position.
  void SetUp() override {
    SpriteDrawTest::SetUp();
    for (int k = 0; k < 4; k++) {
      Graphic gr{2, 1, 0, 0, {uint8_t(31 + k), uint8_t(41 + k)}};
      codes[k] = register_graphic(gr);
    }
  }
  int32_t codes[4] = {};
};

TEST_F(DirectionTableTest, TheAngleChoosesTheGraphicBySector) {
  struct Case {
    const char* name;
    int32_t n;
    std::vector<int32_t> entries;  // indexes into codes; negative: mirrored
    int32_t angle, flags;
    int32_t want_entry;  // -1: not drawn
    int32_t want_angle, want_flags;
  };
  // With n = 4 each sector spans 90000 and sector 0 is centred on 0, so 44999 picks entry 0, 45000
  // picks entry 1 and 315000 wraps to entry 0. INT_MIN normalises to 276352: 2147483648 = 5965 *
  // 360000 + 83648, and 360000 - 83648 = 276352, which falls in sector 3. An entry ~1 stores
  // -codes[1] and draws graph 1 mirrored, with bit 0 set in the written-back flags.
  const Case cases[] = {
      {"sector 0 ends just before 45000", 4, {0, 1, 2, 3}, 44999, 0, 0, 44999, 0},
      {"sector 1 starts at 45000", 4, {0, 1, 2, 3}, 45000, 0, 1, 45000, 0},
      {"the last sector", 4, {0, 1, 2, 3}, 314999, 0, 3, 314999, 0},
      {"past the last sector wraps to 0", 4, {0, 1, 2, 3}, 315000, 0, 0, 315000, 0},
      {"negative angles are normalised and written back", 4, {0, 1, 2, 3}, -90000, 0, 3, 270000, 0},
      {"whole turns are taken off", 4, {0, 1, 2, 3}, 810000, 0, 1, 90000, 0},
      {"the most negative angle", 4, {0, 1, 2, 3}, INT_MIN, 0, 3, 276352, 0},
      {"flags lose bit 0 and everything above bit 7", 4, {0, 1, 2, 3}, 0, 0x1FF, 0, 0, 0xFE},
      {"a negative entry is that graph mirrored", 4, {0, ~1, 2, 3}, 90000, 4, 1, 90000, 5},
      {"one sector", 1, {2}, 200000, 0, 2, 200000, 0},
      {"n = 0 is not drawn", 0, {0}, 90000, 1, -1, 90000, 1},
      {"n = 257 is not drawn", 257, {0}, 90000, 1, -1, 90000, 1},
  };
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    // mem[kTable] holds n, and the entries follow from kTable + 1; a negative entry is stored as
    // the negated code.
    mem[kTable] = c.n;
    for (size_t k = 0; k < c.entries.size(); k++) {
      int32_t e = c.entries[k];
      mem[kTable + 1 + int32_t(k)] = e >= 0 ? codes[e] : -codes[~e];
    }
    rec(f::direction_table) = kTable;
    // 999 shows that the graphic field is left unchanged when nothing is drawn.
    rec(f::graphic) = 999;
    rec(f::angle) = c.angle;
    rec(f::flags) = c.flags;
    rec(f::x) = 4, rec(f::y) = 4;
    rec(f::box_x1) = -1;
    pinta_sprite(kRecord);
    // The written-back angle and flags are checked even when nothing is drawn.
    EXPECT_EQ(rec(f::angle), c.want_angle) << c.name;
    EXPECT_EQ(rec(f::flags), c.want_flags) << c.name;
    if (c.want_entry < 0) {
      EXPECT_EQ(rec(f::graphic), 999) << c.name;
      EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0) << c.name;
      EXPECT_EQ(rec(f::box_x1), -1) << c.name;
      continue;
    }
    // The chosen code is written back into the record's graphic field.
    EXPECT_EQ(rec(f::graphic), codes[c.want_entry]) << c.name;
    // Unrotated whatever the angle; mirrored graphs swap their two pixels.
    const bool mirrored = c.want_flags & 1;
    // The expected pixels use the written-back flags, which covers both the mirroring from a
    // negative entry and the translucency.
    EXPECT_EQ(cv.at(4, 4), spritetest::blend(uint8_t(31 + c.want_entry), kBackground, c.want_flags))
        << c.name << "\n" << cv.text();
    EXPECT_EQ(cv.at(mirrored ? 3 : 5, 4),
              spritetest::blend(uint8_t(41 + c.want_entry), kBackground, c.want_flags))
        << c.name << "\n" << cv.text();
    // Only the three pixels from x 3 to 5 on row 4 may change.
    EXPECT_EQ(cv.changed_outside(3, 6, 4, 5), 0) << c.name;
  }
}

TEST_F(DirectionTableTest, TablesOutsideTheDataAreaAreNotDrawn) {
  // mem_words and INT_MAX lie past the data area; at mem_words - 2 the count itself fits, but its
  // 200 entries do not.
  const int32_t far[] = {int32_t(mem_words), INT_MAX, int32_t(mem_words) - 2};
  for (int32_t at : far) {
    Canvas cv(8, 8);
    if (at == int32_t(mem_words) - 2) mem[at] = 200;  // entry 199 lies past the end
    rec(f::direction_table) = at;
    rec(f::graphic) = codes[0];
    // 359000 would pick a sector if the table were read.
    rec(f::angle) = 359000;
    pinta_sprite(kRecord);
    EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0) << at;
  }
}

TEST_F(SpriteDrawTest, ProcessesDrawAtTheirPositionInTheirRegion) {
  const Graphic gr = numbered(6, 6);
  const int32_t code = register_graphic(gr);
  region[2] = {4, 12, 3, 14};
  region[5] = {0, 320, 0, 200};  // beyond this small screen: limited to it
  struct Case {
    const char* name;
    int32_t x, y, resolution, region_n;
    int32_t left, top;  // where the graphic's top-left lands
    Rect clip;
    Box stored;  // box_x1 = -1: nothing stored
  };
  // The 6 x 6 graphic is centred at (3, 3), so at x 8 its left edge is 5. The position is divided
  // by the resolution, truncating toward zero: -3 / 2 = -1 gives left -4, and 13 / 2 = 6 gives top
  // 3. The stored box is limited to the clip: at x 12 in region 2, its right edge 14 becomes 12,
  // the region's exclusive edge. In the last case the box keeps the values set before drawing.
  const Case cases[] = {
      {"whole pixels", 8, 8, 0, 0, 5, 5, {0, 16, 0, 16}, {5, 5, 10, 10}},
      {"resolution 1", 8, 8, 1, 0, 5, 5, {0, 16, 0, 16}, {5, 5, 10, 10}},
      {"resolution 10", 80, 89, 10, 0, 5, 5, {0, 16, 0, 16}, {5, 5, 10, 10}},
      {"resolution truncates towards zero", -3, 13, 2, 0, -4, 3, {0, 16, 0, 16}, {0, 3, 1, 8}},
      {"a region clips", 8, 8, 0, 2, 5, 5, {4, 12, 3, 14}, {5, 5, 10, 10}},
      {"the box is limited by the region's exclusive edge", 12, 6, 0, 2, 9, 3, {4, 12, 3, 14},
       {9, 3, 12, 8}},
      {"a region beyond the screen is limited to it", 14, 14, 0, 5, 11, 11, {0, 16, 0, 16},
       {11, 11, 16, 16}},
      {"any other region number: the whole screen", 14, 2, 0, 77, 11, -1, {0, 16, 0, 16},
       {11, 0, 16, 4}},
      {"wholly outside its region: drawn nowhere, nothing stored", 1, 8, 0, 2, -2, 5,
       {4, 12, 3, 14}, {0, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    Canvas cv(16, 16);
    rec(f::graphic) = code;
    rec(f::x) = c.x, rec(f::y) = c.y;
    rec(f::resolution) = c.resolution;
    rec(f::region) = c.region_n;
    rec(f::box_x0) = rec(f::box_y0) = rec(f::box_y1) = 0;
    rec(f::box_x1) = -1;
    pinta_sprite(kRecord);
    // The clip globals left by pinta_sprite show which region was used.
    EXPECT_EQ(clipx0, c.clip.x0) << c.name;
    EXPECT_EQ(clipx1, c.clip.x1) << c.name;
    EXPECT_EQ(clipy0, c.clip.y0) << c.name;
    EXPECT_EQ(clipy1, c.clip.y1) << c.name;
    EXPECT_EQ((Box{rec(f::box_x0), rec(f::box_y0), rec(f::box_x1), rec(f::box_y1)}), c.stored)
        << c.name;
    int wrong = 0;
    for (int32_t y = 0; y < 16; y++)
      for (int32_t x = 0; x < 16; x++) {
        int32_t i = x - c.left, j = y - c.top;
        bool in = i >= 0 && i < 6 && j >= 0 && j < 6 && x >= c.clip.x0 && x < c.clip.x1 &&
                  y >= c.clip.y0 && y < c.clip.y1;
        // Each pixel is either its source pixel, when inside both the graphic and the clip, or the
        // background.
        wrong += cv.at(x, y) != (in ? gr.at(i, j) : kBackground);
      }
    EXPECT_EQ(wrong, 0) << c.name << "\n" << cv.text();
  }
}

TEST_F(SpriteDrawTest, BadGraphicsAreSilentlySkipped) {
  const int32_t code = register_graphic(numbered(3, 3));
  struct Case {
    const char* name;
    int32_t file, graphic;
  };
  // Each case fails a different lookup step, as put_sprite's errors do, but here nothing is
  // printed, nothing is drawn and no box is stored.
  const Case cases[] = {{"file -1", -1, code},   {"file 64", 64, code},
                        {"graph 2000", 0, 2000}, {"no code table", 3, 5},
                        {"no map there", 0, 1999}, {"graph 0", 0, 0}};
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    rec(f::file) = c.file, rec(f::graphic) = c.graphic;
    rec(f::x) = rec(f::y) = 4;
    rec(f::box_x1) = -1;
    v_function = 1;
    testing::internal::CaptureStdout();
    pinta_sprite(kRecord);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0) << c.name;
    EXPECT_EQ(rec(f::box_x1), -1) << c.name;
  }
}

TEST_F(SpriteDrawTest, ProcessesRotateAndScaleLikeTheBlitters) {
  const Graphic gr = numbered(7, 5, {{1, 1}});
  const int32_t code = register_graphic(gr);
  struct Case {
    int32_t angle, size, flags;
  };
  // The cases cover rotation alone, rotation with scaling and both mirrors, scaling with a mirror,
  // and the plain path with translucency; the plain expectation uses sp_normal at the position
  // minus the centre.
  const Case cases[] = {{30000, 100, 0}, {-150000, 70, 3}, {0, 250, 1}, {0, 100, 6}};
  for (const Case& c : cases) {
    std::vector<uint8_t> want;
    {
      Canvas cv(20, 20);
      if (c.angle)
        sp_rotado(Canvas::drawing_target(), gr.data(), 9, 10, gr.w, gr.h, gr.cx, gr.cy, c.angle, c.size, c.flags);
      else if (c.size != 100)
        sp_escalado(Canvas::drawing_target(), gr.data(), 9, 10, gr.w, gr.h, gr.cx, gr.cy, c.size, c.flags);
      else
        sp_normal(Canvas::drawing_target(), gr.data(), 9 - gr.cx, 10 - gr.cy, gr.w, gr.h, c.flags);
      want = cv.pixels();
    }
    Canvas cv(20, 20);
    rec(f::graphic) = code;
    rec(f::x) = 9, rec(f::y) = 10;
    rec(f::angle) = c.angle, rec(f::size) = c.size, rec(f::flags) = c.flags;
    pinta_sprite(kRecord);
    EXPECT_EQ(cv.pixels(), want) << c.angle << " " << c.size;
  }
}

TEST_F(SpriteDrawTest, OnlyScreenSpritesStoreTheirBox) {
  const int32_t code = register_graphic(numbered(3, 3));
  for (int32_t type : {0, 1, 2}) {
    Canvas cv(8, 8);
    rec(f::coordinate_type) = type;
    rec(f::graphic) = code;
    rec(f::x) = rec(f::y) = 4;
    rec(f::box_x1) = -1;
    pinta_sprite(kRecord);
    // A 3 x 3 graphic centred at (4, 4) ends at column 5; only coordinate type 0 stores that,
    // though every type draws.
    EXPECT_EQ(rec(f::box_x1), type == 0 ? 5 : -1) << type;
    EXPECT_NE(cv.at(4, 4), kBackground) << type;
  }
}

TEST_F(SpriteDrawTest, PlaneSpritesClipToTheWindowAndScrollWithIt) {
  const Graphic gr = numbered(4, 4);
  const int32_t code = register_graphic(gr);
  // The expectations treat the plane as a 10 x 8 window at (2, 3), scrolled to (100, 50): the clip
  // is 2..12 across and 3..11 down.
  sprite_plane = {true, 2, 3, 10, 8, 100, 50};
  Canvas cv(16, 16);
  rec(f::coordinate_type) = 1;
  rec(f::graphic) = code;
  rec(f::x) = 108, rec(f::y) = 59;  // 8 right of the window's left, 9 down
  pinta_sprite(kRecord);
  EXPECT_EQ(clipx0, 2);
  EXPECT_EQ(clipx1, 12);
  EXPECT_EQ(clipy0, 3);
  EXPECT_EQ(clipy1, 11);
  // The left edge is the window's x plus 8 minus centre 2, and the top is the window's y plus 9
  // minus 2.
  EXPECT_EQ(x0s, 2 + 8 - 2);
  EXPECT_EQ(y0s, 3 + 9 - 2);
  // Row 11 lies outside the clip, so only row 10 of the graphic, columns 8..11, shows.
  EXPECT_EQ(cv.changed_outside(8, 12, 10, 11), 0) << cv.text();
  EXPECT_EQ(cv.at(8, 10), gr.at(0, 0));
}

// A global, because the hook is a plain function pointer and cannot capture.
std::vector<int32_t> hook_args;
void recording_hook(uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx,
                    int32_t cy, int32_t angle, int32_t size, int32_t flags) {
  // Records the first source pixel rather than the pointer, so the test can check that this
  // graphic's pixels were passed.
  hook_args = {pixels[0], x, y, w, h, cx, cy, angle, size, flags};
}

TEST_F(SpriteDrawTest, ThePlugInHookDrawsInsteadOfTheBlitters) {
  Graphic gr = numbered(6, 4);
  gr.cx = 1, gr.cy = 3;
  const int32_t code = register_graphic(gr);
  putsprite = recording_hook;
  Canvas cv(16, 16);
  rec(f::graphic) = code;
  rec(f::x) = 70, rec(f::y) = -30, rec(f::resolution) = 10;
  rec(f::angle) = 1234, rec(f::size) = 55, rec(f::flags) = 6;
  x1s = 4321;
  pinta_sprite(kRecord);
  // The position is divided by resolution 10 (70 to 7, -30 to -3), while the size, centre, angle
  // and flags are passed unchanged.
  EXPECT_EQ(hook_args, (std::vector<int32_t>{gr.at(0, 0), 7, -3, 6, 4, 1, 3, 1234, 55, 6}));
  EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0);
  // The hook replaces the blitters entirely: nothing is drawn, and both x1s and the process box
  // stay untouched.
  EXPECT_EQ(x1s, 4321);
  EXPECT_EQ(rec(f::box_x1), -1);
}

}  // namespace
}  // namespace qor
