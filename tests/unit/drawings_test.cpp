// Drawing primitives in-process: handles and their reuse, the checks of
// draw, move_draw and delete_draw, the full table, opacities 15 and 7, a
// one-pixel line against its clip, and the tallest ellipses.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "graphics_fixture.h"
#include "video/drawings.h"
#include "video/transparency.h"

namespace qor::gfxtest {
namespace {

// The built-in numbers that call() takes for draw, delete_draw and move_draw; each test passes
// them as the first argument.
enum : int { kDraw = 148, kDeleteDraw = 149, kMoveDraw = 150 };

// Every test runs on fresh transparency tables: SetUp stops the test at once if they cannot be
// allocated, and only then runs init_ghost and crear_ghost, whose ghost table
// OpacityFifteenAndSeven reads.
class DrawingsTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_TRUE(alloc_transparency_tables());
    init_ghost();
    crear_ghost();
  }
  // The arguments go to the draw built-in in this order; move_draw takes the same list without
  // type and region, with the handle first.
  static Call draw(int32_t type, int32_t colour, int32_t opacity, int32_t rg, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) {
    return call(kDraw, {type, colour, opacity, rg, x0, y0, x1, y1});
  }
  // An entry whose type is 0 counts as free, so this is the number of live drawings.
  static int in_use() {
    int n = 0;
    for (const Drawing& d : drawing) n += d.type != 0;
    return n;
  }
  // Paints the drawings over a screen of colour `d` and counts pixels of colour `c`.
  static int paint_and_count(uint8_t d, uint8_t c) {
    // The whole 320x200 screen is filled with `d` first, so every counted pixel comes from a
    // drawing unless `d` equals `c`; the tests use d = 0 with a nonzero colour.
    std::memset(copia, d, 320 * 200);
    pinta_drawings(screen_target());
    int n = 0;
    for (int i = 0; i < 320 * 200; i++) n += copia[i] == c;
    return n;
  }
};

// A drawing's handle is 2 * entry + 1. Deleting 1 and 3 frees entries 0 and 1, so the next two
// draws get 1 and 3 again, and the third skips the live 5 and gets 7.
TEST_F(DrawingsTest, HandlesAreOddAndTheLowestFreeOneIsReused) {
  EXPECT_EQ(draw(1, 1, 15, 0, 0, 0, 1, 1).result, 1);
  EXPECT_EQ(draw(1, 1, 15, 0, 0, 0, 1, 1).result, 3);
  EXPECT_EQ(draw(1, 1, 15, 0, 0, 0, 1, 1).result, 5);
  EXPECT_EQ(call(kDeleteDraw, {1}).result, 1);
  EXPECT_EQ(call(kDeleteDraw, {3}).result, 3);
  EXPECT_EQ(draw(2, 1, 15, 0, 0, 0, 1, 1).result, 1);
  EXPECT_EQ(draw(2, 1, 15, 0, 0, 0, 1, 1).result, 3);
  EXPECT_EQ(draw(2, 1, 15, 0, 0, 0, 1, 1).result, 7);
  // Handle -1 deletes every drawing and returns -1.
  EXPECT_EQ(call(kDeleteDraw, {-1}).result, -1);
  EXPECT_EQ(in_use(), 0);
  // Handles run from 1 to 2 * kDrawings - 1 when the table is filled from empty.
  for (int i = 0; i < kDrawings; i++) ASSERT_EQ(draw(3, 1, 15, 0, 0, 0, 1, 1).result, 2 * i + 1);
  // A full table: nothing is created, and nothing is overwritten.
  EXPECT_EQ(draw(4, 9, 15, 0, 5, 5, 9, 9).result, 0);
  EXPECT_EQ(in_use(), kDrawings);
  for (const Drawing& d : drawing) EXPECT_EQ(d.type, 3);
}

TEST_F(DrawingsTest, BadHandlesAreRefused) {
  ASSERT_EQ(draw(1, 1, 15, 0, 0, 0, 1, 1).result, 1);
  const int32_t bad[] = {0, 2, 3, 511, 513, -3, INT32_MIN, INT32_MAX};
  for (int32_t h : bad) {
    const Call del = call(kDeleteDraw, {h});
    EXPECT_EQ(del.error, 175) << h;
    const Call mv = call(kMoveDraw, {h, 1, 15, 0, 0, 1, 1});
    EXPECT_EQ(mv.error, 175) << h;
  }
  EXPECT_EQ(in_use(), 1);
}

// The checks run in the order type (1 to 5), colour (0 to 255), opacity (0 to 15), region (0 to
// 31). In the case {9, 300, 20, 40}, all four values are bad and only 173, the type error, is
// reported.
TEST_F(DrawingsTest, DrawChecksEveryValueAndFreesTheEntryOnAnyFault) {
  struct Case {
    int32_t type, colour, opacity, rg;
    int error;  // the first reported
  };
  const Case cases[] = {
      {0, 1, 15, 0, 173},    {6, 1, 15, 0, 173},   {1, -1, 15, 0, 154}, {1, 256, 15, 0, 154},
      {1, 1, -1, 0, 174},    {1, 1, 16, 0, 174},   {1, 1, 15, -1, 108}, {1, 1, 15, 32, 108},
      {9, 300, 20, 40, 173}, {5, 255, 0, 31, 0},   {1, 0, 15, 0, 0},
  };
  for (const Case& c : cases) {
    call(kDeleteDraw, {-1});
    const Call r = draw(c.type, c.colour, c.opacity, c.rg, 0, 0, 5, 5);
    EXPECT_EQ(r.error, c.error) << c.type << " " << c.colour << " " << c.opacity << " " << c.rg;
    // With the errors ignored the call finishes: no entry is left.
    for (int n : {173, 154, 174, 108}) omitidos[nomitidos++] = n;
    const Call again = draw(c.type, c.colour, c.opacity, c.rg, 0, 0, 5, 5);
    // This drops the four numbers pushed just before, so the next case reports its errors again.
    nomitidos -= 4;
    // For a valid case, the first draw still holds handle 1, so the second gets 3 and two entries
    // are live. For a faulty case, the result is 0 and no entry is left.
    EXPECT_EQ(again.result, c.error ? 0 : (r.error ? 1 : 3));
    EXPECT_EQ(in_use(), c.error ? 0 : 2);
  }
}

// move_draw replaces colour, opacity and both corners, and keeps type and region. A refused colour
// or opacity deletes the drawing instead of leaving it unchanged.
TEST_F(DrawingsTest, MoveDrawKeepsTypeAndRegionAndFreesOnABadColourOrOpacity) {
  region[3] = {10, 20, 10, 20};
  ASSERT_EQ(draw(3, 1, 15, 3, 0, 0, 1, 1).result, 1);
  EXPECT_EQ(call(kMoveDraw, {1, 40, 7, 100, 90, 5, 6}).result, 0);
  const Drawing& d = drawing[0];
  EXPECT_EQ(d.type, 3);
  EXPECT_EQ(d.region, 3);
  EXPECT_EQ(d.colour, 40);
  EXPECT_EQ(d.opacity, 7);
  EXPECT_EQ(d.x0, 100);
  EXPECT_EQ(d.y0, 90);
  EXPECT_EQ(d.x1, 5);
  EXPECT_EQ(d.y1, 6);
  EXPECT_EQ(call(kMoveDraw, {1, 256, 7, 0, 0, 1, 1}).error, 154);
  EXPECT_EQ(in_use(), 0);
  ASSERT_EQ(draw(3, 1, 15, 3, 0, 0, 1, 1).result, 1);
  EXPECT_EQ(call(kMoveDraw, {1, 1, 16, 0, 0, 1, 1}).error, 174);
  EXPECT_EQ(in_use(), 0);
}

// Opacity 15 is the plain colour; 7 is ghost[d * 256 + c], or c where that
// would leave d unchanged.
TEST_F(DrawingsTest, OpacityFifteenAndSeven) {
  // The pairs include equal colours (40, 40), the extremes 0 and 255, and neighbouring values.
  const uint8_t pairs[][2] = {{0, 40}, {40, 0}, {40, 40}, {20, 200}, {255, 1}, {100, 101}, {7, 250}};
  for (const auto& p : pairs) {
    const uint8_t d = p[0], c = p[1];
    for (int level : {15, 7}) {
      call(kDeleteDraw, {-1});
      ASSERT_EQ(draw(1, c, level, 0, 10, 10, 10, 10).result, 1);
      std::memset(copia, d, 320 * 200);
      pinta_drawings(screen_target());
      uint8_t want = c;
      if (level == 7 && ghost[d * 256 + c] != d) want = ghost[d * 256 + c];
      EXPECT_EQ(copia[10 * 320 + 10], want) << int(d) << " " << int(c) << " level " << level;
      // The next pixel keeps the background, so a line from (10, 10) to (10, 10) covers exactly
      // one pixel.
      EXPECT_EQ(copia[10 * 320 + 11], d);
    }
  }
}

// The cases show which edges of region {100, 110, 50, 60} are drawn: x 100 to 109 and y 50 to 59
// are, while 110 and 60 are not. The INT32 extremes must draw nothing.
TEST_F(DrawingsTest, AOnePixelLineIsDrawnOnlyInsideItsClip) {
  region[2] = {100, 110, 50, 60};
  struct Case {
    int32_t x, y;
    bool drawn;
  };
  const Case cases[] = {{100, 50, true}, {109, 59, true}, {110, 55, false}, {99, 55, false},
                        {105, 60, false}, {105, 49, false}, {INT32_MIN, INT32_MAX, false}};
  for (const Case& c : cases) {
    call(kDeleteDraw, {-1});
    ASSERT_EQ(draw(1, 33, 15, 2, c.x, c.y, c.x, c.y).result, 1);
    EXPECT_EQ(paint_and_count(0, 33), c.drawn ? 1 : 0) << c.x << "," << c.y;
  }
}

TEST_F(DrawingsTest, EllipsesOfHeightTwoAndAboveTheLimit) {
  struct Case {
    int32_t type, x0, y0, x1, y1;
    int pixels;
  };
  // Both types at height 2 fill x 10 to 40, so 2 rows of 31 give 62 pixels. A span of 4001 rows
  // gives none.
  const Case cases[] = {
      {5, 10, 10, 40, 11, 62},      // height 2: two full rows of 31
      {4, 10, 10, 40, 11, 62},
      {5, 0, 0, 300, 1023, -1},     // 1024 rows: drawn (count not fixed here)
      {5, 0, 0, 300, 1024, 0},      // 1025 rows: nothing
      {4, -5, -2000, 5, 2000, 0},
  };
  for (const Case& c : cases) {
    call(kDeleteDraw, {-1});
    ASSERT_EQ(draw(c.type, 50, 15, 0, c.x0, c.y0, c.x1, c.y1).result, 1);
    const int n = paint_and_count(0, 50);
    // A negative count means only that something must appear.
    if (c.pixels >= 0) {
      EXPECT_EQ(n, c.pixels) << c.y1;
    } else {
      EXPECT_GT(n, 0) << c.y1;
    }
    // The second row is checked pixel by pixel, so 62 cannot come from some other shape.
    if (c.pixels == 62) {
      for (int x = 10; x <= 40; x++) EXPECT_EQ(copia[11 * 320 + x], 50) << x;
    }
  }
}

}  // namespace
}  // namespace qor::gfxtest
