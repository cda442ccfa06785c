// The four blitters: the pixel rule, every mirror and translucency
// combination, clipping at every edge, scaling and rotation, and extreme
// positions, sizes and angles that must never write outside the clip.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "sprites_canvas.h"
#include "video/palette.h"

namespace qor {
namespace {

using namespace spritetest;

using SpriteBlitTest = SpriteFixture;

// ---- Unscaled ------------------------------------------------------------------

// What an unscaled blit must leave: each destination pixel (x0 + i, y0 + j)
// inside the clip takes source column w-1-i / row h-1-j when mirrored.
std::vector<uint8_t> unscaled_reference(const std::vector<uint8_t>& before, int32_t W,
                                        const Graphic& gr, int32_t x0, int32_t y0,
                                        int32_t flags, Rect clip) {
  // Starts from a copy of the destination, so pixels the graphic does not cover, and those clipped
  // away, keep their prior value.
  std::vector<uint8_t> out = before;
  for (int32_t j = 0; j < gr.h; j++)
    for (int32_t i = 0; i < gr.w; i++) {
      int32_t x = x0 + i, y = y0 + j;
      // The clip is half-open, as in Rect: x1 and y1 are the first excluded column and row.
      if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) continue;
      // Bit 0 of flags mirrors horizontally and bit 1 vertically; for example with w = 7, i = 0
      // reads source column 6.
      uint8_t s = gr.at(flags & 1 ? gr.w - 1 - i : i, flags & 2 ? gr.h - 1 - j : j);
      uint8_t& d = out[size_t(y * W + x)];
      // Bit 2 sends the pixel through ghost; otherwise colour 0 leaves d as it was, the same rule
      // the blend helper encodes.
      d = spritetest::blend(s, d, flags);
    }
  return out;
}

// Crosses ten positions, two clips and all eight flag values, so every mirror and translucency
// combination is checked wholly inside, cut at each edge and corner, just outside and far away.
TEST_F(SpriteBlitTest, UnscaledEveryFlagCombinationAtEveryEdge) {
  // The holes put colour 0 at two corners, the middle and the bottom row, so transparency is
  // checked where mirroring moves those pixels.
  const Graphic gr = numbered(7, 5, {{0, 0}, {3, 2}, {6, 4}, {2, 4}});
  struct Pos {
    const char* name;
    int32_t x0, y0;
  };
  const Pos positions[] = {
      {"inside", 8, 6},          {"cut at the left", 1, 6},   {"cut at the right", 17, 6},
      {"cut at the top", 8, 0},  {"cut at the bottom", 8, 15}, {"top-left corner", -1, -2},
      {"bottom-right corner", 19, 16}, {"just left of the clip", -3, 6},
      {"just below the clip", 8, 17},  {"far away", -1000, 5000},
  };
  // The first clip is the whole 24 x 20 canvas; the second is an inner window, so the cuts happen
  // at clip edges rather than buffer edges.
  const Rect clips[] = {{0, 24, 0, 20}, {4, 21, 3, 17}};
  for (const Rect& cl : clips) {
    for (const Pos& p : positions) {
      for (int32_t flags = 0; flags < 8; flags++) {
        Canvas cv(24, 20);
        // A varied destination, so that translucency shows what it blends with.
        for (int32_t i = 0; i < 24 * 20; i++) cv.target()[i] = uint8_t(20 + i % 7);
        // Taken after the fill and before the clip is set; the reference is built on it.
        const std::vector<uint8_t> before = cv.pixels();
        Canvas::clip(cl.x0, cl.x1, cl.y0, cl.y1);
        // sp_normal is called only when the graphic fits wholly in the clip; any overlap or miss
        // goes to sp_cortado. For example "cut at the right" at x0 17 with w 7 reaches 24, which
        // fits the whole canvas but not the window ending at 21.
        const bool inside = p.x0 >= cl.x0 && p.y0 >= cl.y0 && p.x0 + gr.w <= cl.x1 &&
                            p.y0 + gr.h <= cl.y1;
        if (inside)
          sp_normal(Canvas::drawing_target(), gr.data(), p.x0, p.y0, gr.w, gr.h, flags);
        else
          sp_cortado(Canvas::drawing_target(), gr.data(), p.x0, p.y0, gr.w, gr.h, flags);
        // cv.text() renders the canvas, so a failure shows where the pixels differ.
        EXPECT_EQ(cv.pixels(), unscaled_reference(before, 24, gr, p.x0, p.y0, flags, cl))
            << p.name << ", flags " << flags << ", clip x " << cl.x0 << ".." << cl.x1 << "\n"
            << cv.text();
        // The guard rows catch writes above or below the buffer that the pixel comparison cannot
        // see.
        EXPECT_TRUE(cv.guards_intact()) << p.name;
      }
    }
  }
}

// No clip call is made, so the clip set up by the Canvas constructor applies; the 6 x 6 graphic at
// (5, 4) fits in 16 x 16, so sp_cortado must match sp_normal byte for byte.
TEST_F(SpriteBlitTest, ClippedAndUnclippedUnscaledAgreeInsideTheClip) {
  const Graphic gr = numbered(6, 6, {{1, 1}});
  for (int32_t flags = 0; flags < 8; flags++) {
    Canvas a(16, 16);
    sp_normal(Canvas::drawing_target(), gr.data(), 5, 4, gr.w, gr.h, flags);
    const std::vector<uint8_t> normal = a.pixels();
    // Resetting to the background makes both blits draw over the same destination.
    a.clear();
    sp_cortado(Canvas::drawing_target(), gr.data(), 5, 4, gr.w, gr.h, flags);
    EXPECT_EQ(a.pixels(), normal) << "flags " << flags;
  }
}

// Sums such as x + w overflow int32 at these values; -9 and 16 lie just off the canvas. None of
// these positions touches the 16 x 16 canvas, so nothing may change.
TEST_F(SpriteBlitTest, ClippedUnscaledSurvivesExtremePositions) {
  const Graphic gr = numbered(9, 7);
  const int32_t far[] = {INT_MIN, INT_MIN + 3, -9, 16, INT_MAX - 3, INT_MAX};
  for (int32_t x : far)
    for (int32_t y : far) {
      Canvas cv(16, 16);
      // Flags 5 is the horizontal mirror plus translucency.
      sp_cortado(Canvas::drawing_target(), gr.data(), x, y, gr.w, gr.h, 5);
      // An empty rectangle excludes nothing, so changed_outside(0, 0, 0, 0) counts every pixel
      // that is no longer the background.
      EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0) << x << ", " << y;
      EXPECT_TRUE(cv.guards_intact());
    }
}

// ---- Scaled --------------------------------------------------------------------

TEST_F(SpriteBlitTest, ScaledBoxFollowsTheCentreAndSize) {
  struct Case {
    const char* name;
    int32_t w, h, cx, cy, size, flags;
    // The box ends are inclusive; x1 below x0 means nothing was drawn.
    Box want;  // drawn at (10, 10)
  };
  // The expected boxes follow x0 = 10 - cx * size / 100 and x1 = x0 + w * size / 100 - 1,
  // truncating: at size 150, w is 7 and cx is 3, giving 7..13. Mirrored, the centre counts as w -
  // 1 - cx, so cx 1 becomes 3, doubled to 6, and x0 = 4. Negative sizes invert the box, for
  // example x0 12 and x1 6.
  const Case cases[] = {
      {"size 50 of a 5-wide graphic is 2 wide", 5, 4, 2, 2, 50, 0, {9, 9, 10, 10}},
      {"size 200", 5, 4, 2, 2, 200, 0, {6, 6, 15, 13}},
      {"size 150 truncates", 5, 4, 2, 2, 150, 0, {7, 7, 13, 12}},
      {"centre (1, 1)", 5, 4, 1, 1, 200, 0, {8, 8, 17, 15}},
      {"mirrored: the centre counts from the right", 5, 4, 1, 1, 200, 1, {4, 8, 13, 15}},
      {"mirrored vertically: from the bottom", 5, 4, 1, 1, 200, 2, {8, 6, 17, 13}},
      {"size 0: empty", 5, 4, 2, 2, 0, 0, {10, 10, 9, 9}},
      {"negative size: empty", 5, 4, 2, 2, -100, 0, {12, 12, 6, 7}},
  };
  for (const Case& c : cases) {
    Canvas cv(32, 32);
    const Graphic gr = numbered(c.w, c.h);
    sp_escalado(Canvas::drawing_target(), gr.data(), 10, 10, c.w, c.h, c.cx, c.cy, c.size, c.flags);
    EXPECT_EQ(drawn_box(), c.want) << c.name;
    // For the empty boxes the drawn box is still set, but no pixel may change.
    if (c.want.x1 < c.want.x0) {
      EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0) << c.name;
    }
  }
}

// Scaling by two in each direction must repeat every source pixel as a 2 x 2 block; the hole at
// (1, 0) checks colour 0 under every flag.
TEST_F(SpriteBlitTest, DoubleSizeRepeatsEachPixelTwiceEveryWay) {
  const Graphic gr = numbered(3, 2, {{1, 0}});
  for (int32_t flags = 0; flags < 8; flags++) {
    Canvas cv(12, 10);
    // With centre (0, 0) the unmirrored box starts at (4, 4); mirrored cases start elsewhere, so
    // the loop reads the corner from drawn_box.
    sp_escalado(Canvas::drawing_target(), gr.data(), 4, 4, gr.w, gr.h, 0, 0, 200, flags);
    const Box b = drawn_box();
    // A 3 x 2 graphic at size 200 must give exactly 6 x 4; the ASSERT stops this flag value before
    // the pixel loop uses a wrong box.
    ASSERT_EQ(b.x1 - b.x0 + 1, 6);
    ASSERT_EQ(b.y1 - b.y0 + 1, 4);
    for (int32_t y = 0; y < 10; y++)
      for (int32_t x = 0; x < 12; x++) {
        uint8_t want = kBackground;
        if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) {
          // Halving the offset inside the box gives the source column and row that each
          // destination pixel repeats.
          int32_t i = (x - b.x0) / 2, j = (y - b.y0) / 2;
          uint8_t s = gr.at(flags & 1 ? 2 - i : i, flags & 2 ? 1 - j : j);
          // The background is uniform, so blending with kBackground gives the expected value for
          // translucent flags too.
          want = spritetest::blend(s, kBackground, flags);
        }
        EXPECT_EQ(cv.at(x, y), want) << "flags " << flags << " at " << x << ", " << y;
      }
  }
}

// Only the four mirror settings are used, so translucency is off and the pixels compare directly
// with the source.
TEST_F(SpriteBlitTest, HalfSizePicksColumnsByTheEightEightSteps) {
  // 4 x 4 at size 50: step 512, so columns 0 and 2 (rows likewise); mirrored,
  // the walk starts at 4 * 256 - 1 and takes columns 3 and 1.
  const Graphic gr = numbered(4, 4);
  struct Case {
    int32_t flags;
    int cols[2], rows[2];
  };
  const Case cases[] = {{0, {0, 2}, {0, 2}}, {1, {3, 1}, {0, 2}}, {2, {0, 2}, {3, 1}},
                        {3, {3, 1}, {3, 1}}};
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    sp_escalado(Canvas::drawing_target(), gr.data(), 3, 3, gr.w, gr.h, 0, 0, 50, c.flags);
    const Box b = drawn_box();
    // A difference of 1 means two columns, the 4 x 4 graphic halved.
    ASSERT_EQ(b.x1 - b.x0, 1);
    ASSERT_EQ(b.y1 - b.y0, 1);
    for (int j = 0; j < 2; j++)
      for (int i = 0; i < 2; i++)
        EXPECT_EQ(cv.at(b.x0 + i, b.y0 + j), gr.at(c.cols[i], c.rows[j])) << "flags " << c.flags;
    // Nothing beyond the 2 x 2 block may be touched.
    EXPECT_EQ(cv.changed_outside(b.x0, b.x1 + 1, b.y0, b.y1 + 1), 0);
  }
}

// Draws once on the whole canvas, then clipped to several windows: inside
// each window the pixels must be those of the whole drawing, outside nothing
// may change, and the drawn box must not depend on the clip.
void expect_clipping_consistent(const std::function<void()>& draw, const std::string& what) {
  // Only this whole-canvas draw sets full and full_box; each windowed draw must reproduce them.
  constexpr int32_t W = 40, H = 36;
  Canvas whole(W, H);
  draw();
  const std::vector<uint8_t> full = whole.pixels();
  // Captured before the windowed draws overwrite the drawn-box globals.
  const Box full_box = drawn_box();
  // The windows are the whole canvas, an inner rectangle, left, right, top and bottom parts, a
  // single pixel at (18, 17), a thin strip along the top, the bottom-right corner and an empty one
  // with x0 == x1.
  const Rect windows[] = {{0, W, 0, H},   {7, 33, 6, 29}, {0, 13, 0, H},  {21, W, 0, H},
                          {0, W, 0, 11},  {0, W, 19, H},  {18, 19, 17, 18}, {15, 25, 0, 3},
                          {30, 40, 30, 36}, {5, 5, 5, 20}};
  for (const Rect& win : windows) {
    Canvas cv(W, H);
    Canvas::clip(win.x0, win.x1, win.y0, win.y1);
    draw();
    // The box describes the whole graphic, so clipping must not change it.
    EXPECT_EQ(drawn_box(), full_box) << what;
    int wrong = 0;
    for (int32_t y = 0; y < H; y++)
      for (int32_t x = 0; x < W; x++) {
        bool in = x >= win.x0 && x < win.x1 && y >= win.y0 && y < win.y1;
        // Inside the window each pixel equals the unclipped drawing, and outside it stays
        // background; counting mismatches gives one failure message per window.
        wrong += cv.at(x, y) != (in ? full[size_t(y * W + x)] : kBackground);
      }
    EXPECT_EQ(wrong, 0) << what << ", window x " << win.x0 << ".." << win.x1 << " y " << win.y0
                        << ".." << win.y1 << "\n"
                        << cv.text();
    EXPECT_TRUE(cv.guards_intact()) << what;
  }
}

TEST_F(SpriteBlitTest, ScaledClippingKeepsTheUnclippedPixels) {
  const Graphic gr = numbered(7, 5, {{2, 2}, {6, 0}});
  // Sizes such as 37 and 233 give fractional steps. The places put the drawing at the centre and
  // make it overhang the top-left and bottom-right edges, with centre (3, 2) throughout.
  const int32_t sizes[] = {37, 50, 100, 150, 233, 410};
  struct At {
    int32_t x, y;
  };
  const At places[] = {{20, 18}, {2, 3}, {38, 34}};
  for (int32_t size : sizes)
    for (At at : places)
      for (int32_t flags = 0; flags < 8; flags++)
        expect_clipping_consistent(
            [&] { sp_escalado(Canvas::drawing_target(), gr.data(), at.x, at.y, gr.w, gr.h, 3, 2, size, flags); },
            "size " + std::to_string(size) + " at " + std::to_string(at.x) + "," +
                std::to_string(at.y) + " flags " + std::to_string(flags));
}

// ---- Rotated -------------------------------------------------------------------

TEST_F(SpriteBlitTest, QuarterTurnPutsTheTopRowUpTheLeftSide) {
  const Graphic gr = numbered(9, 5);  // colour c is source (c - 1) % 9, (c - 1) / 9
  Canvas cv(32, 32);
  // 90000 is the quarter turn the test name refers to; size 100 and flags 0 leave the graphic
  // unscaled and unmirrored.
  sp_rotado(Canvas::drawing_target(), gr.data(), 16, 16, gr.w, gr.h, gr.cx, gr.cy, 90000, 100, 0);
  const Box b = drawn_box();
  // Turned: about 5 wide and 9 high (corners truncate towards the centre).
  EXPECT_NEAR(b.x1 - b.x0 + 1, 5, 1);
  EXPECT_NEAR(b.y1 - b.y0 + 1, 9, 1);
  // Each row starts with a pixel of the top row and ends with one of the
  // bottom row; going up the screen the top row's columns increase.
  int rows = 0, last_column = -1;
  // Scans from the bottom row upwards, so the top row's column must grow as y decreases.
  for (int32_t y = 31; y >= 0; y--) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < 32; x++)
      if (cv.at(x, y) != kBackground) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    rows++;
    // Subtracting 1 undoes the offset in numbered; / 9 then gives the source row and % 9 the
    // column.
    const int left = cv.at(first, y) - 1, right = cv.at(last, y) - 1;
    EXPECT_EQ(left / 9, 0) << "row " << y << "\n" << cv.text();
    EXPECT_EQ(right / 9, 4) << "row " << y << "\n" << cv.text();
    EXPECT_GT(left % 9, last_column) << "row " << y << "\n" << cv.text();
    last_column = left % 9;
  }
  // At least 8 of the expected 9 rows, allowing the one-pixel truncation that the box check
  // tolerates.
  EXPECT_GE(rows, 8) << cv.text();
}

// The angles include the smallest non-zero one, 359999 just short of a turn, a negative one, and
// exact quarter and half turns. With four sizes and eight flags, each combination goes through the
// clip-consistency check around (19, 17).
TEST_F(SpriteBlitTest, RotatedClippingKeepsTheUnclippedPixels) {
  const Graphic gr = numbered(9, 6, {{4, 3}, {0, 5}});
  const int32_t angles[] = {1, 30000, 45000, 90000, 135000, 180000, 200000, 270000, -60000, 359999};
  const int32_t sizes[] = {100, 60, 180, 310};
  for (int32_t angle : angles)
    for (int32_t size : sizes)
      for (int32_t flags = 0; flags < 8; flags++)
        expect_clipping_consistent(
            [&] { sp_rotado(Canvas::drawing_target(), gr.data(), 19, 17, gr.w, gr.h, 3, 2, angle, size, flags); },
            "angle " + std::to_string(angle) + " size " + std::to_string(size) + " flags " +
                std::to_string(flags));
}

TEST_F(SpriteBlitTest, RotatedBoxIsLimitedToSixteenBits) {
  const Graphic gr = numbered(8, 8);
  Canvas cv(16, 16);
  // Size 2000000 scales the 8 x 8 graphic by 20000, far beyond 16-bit range; the box must saturate
  // at -32768 and 32767.
  sp_rotado(Canvas::drawing_target(), gr.data(), 8, 8, gr.w, gr.h, 4, 4, 45000, 2000000, 0);
  EXPECT_EQ(drawn_box(), (Box{-32768, -32768, 32767, 32767}));
  // The whole canvas lies inside the turned square: every pixel is drawn.
  EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 16 * 16) << cv.text();
}

// Every combination of extreme coordinate, size and angle must leave the pixels outside the clip
// and the guard rows untouched; ASSERT stops at the first failure instead of repeating it
// thousands of times.
TEST_F(SpriteBlitTest, NothingOutsideTheClipWhateverTheArguments) {
  const Graphic gr = numbered(11, 7, {{5, 3}});
  const int32_t coords[] = {INT_MIN, -40000, -3, 12, 40000, INT_MAX};
  const int32_t sizes[] = {INT_MIN, -250, 0, 1, 100, 99999, INT_MAX};
  const int32_t angles[] = {INT_MIN, -1, 12345, 90000, INT_MAX};
  const Rect clip{3, 21, 2, 17};
  for (int32_t x : coords)
    for (int32_t y : coords)
      for (int32_t size : sizes) {
        for (int32_t angle : angles) {
          Canvas cv(24, 20);
          Canvas::clip(clip.x0, clip.x1, clip.y0, clip.y1);
          // Flags 6 is the vertical mirror with translucency.
          sp_rotado(Canvas::drawing_target(), gr.data(), x, y, gr.w, gr.h, gr.cx, gr.cy, angle, size, 6);
          ASSERT_EQ(cv.changed_outside(clip.x0, clip.x1, clip.y0, clip.y1), 0)
              << "rotated " << x << "," << y << " size " << size << " angle " << angle;
          ASSERT_TRUE(cv.guards_intact());
        }
        // The scaled blitter is checked once per position and size, after all the angles, on a
        // fresh canvas and clip.
        Canvas cv(24, 20);
        Canvas::clip(clip.x0, clip.x1, clip.y0, clip.y1);
        // Flags 3 mirrors both ways.
        sp_escalado(Canvas::drawing_target(), gr.data(), x, y, gr.w, gr.h, gr.cx, gr.cy, size, 3);
        ASSERT_EQ(cv.changed_outside(clip.x0, clip.x1, clip.y0, clip.y1), 0)
            << "scaled " << x << "," << y << " size " << size;
        ASSERT_TRUE(cv.guards_intact());
      }
}

TEST_F(SpriteBlitTest, StepsBelowOneTwoHundredFiftySixthStandStill) {
  // Size 10^9 of a 3 x 3 graphic: the 8.8 steps truncate to 0, so the whole
  // clip shows the first source pixel, or the last one when mirrored.
  const Graphic gr = numbered(3, 3);
  struct Case {
    int32_t flags;
    int i, j;
  };
  // Unmirrored it reads (0, 0); bit 0 picks column 2 and bit 1 picks row 2 of the 3 x 3 graphic.
  const Case cases[] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 2}, {3, 2, 2}};
  for (const Case& c : cases) {
    Canvas cv(16, 16);
    sp_escalado(Canvas::drawing_target(), gr.data(), 8, 8, gr.w, gr.h, 1, 1, 1000000000, c.flags);
    for (int32_t y = 0; y < 16; y++)
      for (int32_t x = 0; x < 16; x++) ASSERT_EQ(cv.at(x, y), gr.at(c.i, c.j)) << c.flags;
  }
}

TEST_F(SpriteBlitTest, GraphicsWithoutPixelsDrawNothing) {
  // A single byte stands for the pixels; with w or h zero or negative, no blitter may draw it.
  const uint8_t none[1] = {7};
  struct Case {
    int32_t w, h;
  };
  const Case cases[] = {{0, 5}, {5, 0}, {0, 0}, {-3, 4}, {4, -3}};
  for (const Case& c : cases) {
    Canvas cv(16, 16);
    sp_normal(Canvas::drawing_target(), none, 4, 4, c.w, c.h, 0);
    sp_cortado(Canvas::drawing_target(), none, -2, -2, c.w, c.h, 1);
    // Negative sizes here and below also cover scaling of graphics without pixels.
    sp_escalado(Canvas::drawing_target(), none, 8, 8, c.w, c.h, 0, 0, -300, 0);
    sp_rotado(Canvas::drawing_target(), none, 8, 8, c.w, c.h, 0, 0, 30000, 100, 0);
    sp_rotado(Canvas::drawing_target(), none, 8, 8, c.w, c.h, 0, 0, 30000, -100, 0);
    EXPECT_EQ(cv.changed_outside(0, 0, 0, 0), 0) << c.w << " x " << c.h;
  }
}

TEST_F(SpriteBlitTest, TranslucentColourZeroLeavesTheDestination) {
  // An all-zero graphic drawn translucently by every blitter, over a varied
  // destination: row 0 of the table is the identity.
  const Graphic zero{6, 6, 3, 3, std::vector<uint8_t>(36, 0)};
  // Every call sets bit 2 (flags 4, 7, 5 and 6) and mixes in each mirror setting.
  const std::vector<std::pair<const char*, std::function<void()>>> draws = {
      {"normal", [&] { sp_normal(Canvas::drawing_target(), zero.data(), 2, 2, 6, 6, 4); }},
      {"clipped", [&] { sp_cortado(Canvas::drawing_target(), zero.data(), -2, 5, 6, 6, 7); }},
      {"scaled", [&] { sp_escalado(Canvas::drawing_target(), zero.data(), 8, 8, 6, 6, 3, 3, 170, 5); }},
      {"rotated", [&] { sp_rotado(Canvas::drawing_target(), zero.data(), 8, 8, 6, 6, 3, 3, 33000, 140, 6); }},
  };
  for (const auto& [name, draw] : draws) {
    Canvas cv(16, 16);
    // The 256 pixels get distinct values, so ghost row 0 is checked against every destination
    // colour.
    for (int32_t i = 0; i < 256; i++) cv.target()[i] = uint8_t(i);
    draw();
    for (int32_t i = 0; i < 256; i++) ASSERT_EQ(cv.target()[i], uint8_t(i)) << name;
  }
  // A non-zero translucent pixel does blend, with the destination under it.
  Canvas cv(4, 4);
  const uint8_t one[1] = {0x2F};
  sp_normal(Canvas::drawing_target(), one, 1, 1, 1, 1, 4);
  // The expected value is looked up as s * 256 + d, the same indexing that blend uses.
  EXPECT_EQ(cv.at(1, 1), ghost[0x2F * 256 + kBackground]);
  EXPECT_NE(cv.at(1, 1), kBackground);
}

}  // namespace
}  // namespace qor
