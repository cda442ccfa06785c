// Scroll planes: what a plane shows after any sequence of moves (the window
// rule written out per pixel), the limits and wrap-around at the graphic's
// edges, following a process, parallax, the plane's processes, the removal
// of processes no plane shows, and the errors of the built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/termination.h"
#include "runtime/interpreter.h"
#include "runtime/runtime.h"
#include "sprites_canvas.h"
#include "video/layers.h"
#include "video/scroll.h"
#include "vm_harness.h"

namespace qor {
namespace {

using namespace spritetest;
using qortest::RunEnded;
using qortest::throw_on_exit;

constexpr int32_t kFirst = 5001;  // first process record
constexpr int32_t kLen = 40;      // words per record
constexpr int32_t kRecords = 8;

// A graphic whose pixel (x, y) is rule(x, y).
template <class Rule>
Graphic graphic(int32_t w, int32_t h, Rule rule) {
  Graphic gr{w, h, 0, 0, std::vector<uint8_t>(size_t(w) * size_t(h))};
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) gr.px[size_t(y) * size_t(w) + size_t(x)] = uint8_t(rule(x, y));
  return gr;
}

// A front graphic with see-through runs of several lengths, and every
// seventh row alternating colour 0 and not at each pixel (more runs than
// the run table holds).
Graphic front_graphic(int32_t w, int32_t h) {
  return graphic(w, h, [](int32_t x, int32_t y) -> int {
    if (y % 7 == 3) return x % 2 ? 0 : 200 + x % 50;
    if ((x / (1 + y % 5) + y) % 3 == 0) return 0;
    return 1 + (x * 7 + y * 3) % 150;
  });
}
Graphic back_graphic(int32_t w, int32_t h) {
  return graphic(w, h, [](int32_t x, int32_t y) { return 1 + (x * 11 + y * 5) % 250; });
}

int64_t wrap_mod(int64_t v, int64_t m) { return ((v % m) + m) % m; }

int32_t& block(int32_t n, int32_t word) { return mem[scroll_block(n) + word]; }
int32_t& rec(int32_t k, int32_t field) { return mem[kFirst + k * kLen + field]; }
int32_t id_of(int32_t k) { return kFirst + k * kLen; }

class ScrollTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime_reset();
    set_exit_hook(throw_on_exit);
    ASSERT_TRUE(arena_create(kFirst + kLen * kRecords + 100));
    init_graphics_table();
    for (int32_t n = 0; n < kPlanes; n++) {
      block(n, scroll_word::depth) = 512;
      block(n, scroll_word::back_ratio) = 200;
      block(n, scroll_word::inner_region) = -1;
      block(n, scroll_word::outer_region) = -1;
    }
    iloc_len = kLen;
    id_start = kFirst;
    id_end = kFirst + kLen * (kRecords - 1);
    for (int32_t k = 0; k < kRecords; k++) {
      rec(k, f::id) = id_of(k);
      rec(k, f::size) = 100;
      rec(k, f::region) = -1;
    }
    id = ide = 0;
  }
  void TearDown() override { runtime_reset(); }

  // Calls a built-in; returns the error it reported (0 for none) and its result.
  static int call(BuiltinFn fn, std::vector<int32_t> args, int32_t* result = nullptr) {
    v_function = 4;
    testing::internal::CaptureStdout();
    int err = 0;
    try {
      int32_t r = fn(args.data());
      if (result) *result = r;
    } catch (const RunEnded&) {
      err = -1;
    }
    std::string out = testing::internal::GetCapturedStdout();
    size_t at = out.find("Error ");
    if (at != std::string::npos) err = std::atoi(out.c_str() + at + 6);
    return err;
  }
  static void start(int32_t n, int32_t g1, int32_t g2, int32_t reg, int32_t wrap) {
    ASSERT_EQ(call(bi_start_scroll, {n, 0, g1, g2, reg, wrap}), 0);
  }
  static void live(int32_t k, int32_t type, int32_t mask) {
    rec(k, f::status) = st_alive;
    rec(k, f::coordinate_type) = type;
    rec(k, f::plane_mask) = mask;
  }
};

// What window pixel (i, j) must show: the front graphic at the front
// position, where it is colour 0 the back graphic at the back position.
uint8_t rule(const Graphic& fr, int64_t fx, int64_t fy, const Graphic* bk, int64_t bx, int64_t by,
             int32_t i, int32_t j) {
  uint8_t v = fr.at(int32_t(wrap_mod(fx + i, fr.w)), int32_t(wrap_mod(fy + j, fr.h)));
  if (v || !bk) return v;
  return bk->at(int32_t(wrap_mod(bx + i, bk->w)), int32_t(wrap_mod(by + j, bk->h)));
}

// Counts the canvas pixels that break the rule for plane n (inside its
// window) or were touched (outside it).
int wrong_pixels(const Canvas& cv, int32_t n, const Graphic& fr, const Graphic* bk, std::string* first) {
  const IScroll& s = iscroll[n];
  const int64_t fx = block(n, scroll_word::front_x), fy = block(n, scroll_word::front_y);
  const int64_t bx = block(n, scroll_word::back_x), by = block(n, scroll_word::back_y);
  int wrong = 0;
  for (int32_t y = 0; y < cv.height(); y++)
    for (int32_t x = 0; x < cv.width(); x++) {
      const int32_t i = x - s.x, j = y - s.y;
      const bool inside = i >= 0 && i < s.an && j >= 0 && j < s.al;
      const uint8_t want = inside ? rule(fr, fx, fy, bk, bx, by, i, j) : kBackground;
      if (cv.at(x, y) != want && wrong++ == 0 && first)
        *first = "pixel " + std::to_string(x) + ", " + std::to_string(y) + " is " +
                 std::to_string(cv.at(x, y)) + ", want " + std::to_string(want);
    }
  return wrong;
}

// ---- The window after moves ------------------------------------------------------

// A sequence of requested positions (short moves one column or row at a
// time, long ones refilled, both directions, across the graphic's edges):
// after each, the picture of a one-layer and of a two-layer plane follows
// the rule at every pixel, and nothing outside the window is touched.
TEST_F(ScrollTest, EveryPictureFollowsTheWindowRuleAfterAnySequenceOfMoves) {
  const Graphic fr = front_graphic(50, 30), bk = back_graphic(41, 29);
  const int32_t f_code = register_graphic(fr, true), b_code = register_graphic(bk, true);
  struct Window {
    const char* name;
    Region r;
  };
  const Window windows[] = {
      {"inside the screen", {5, 42, 7, 30}},
      {"one pixel", {3, 4, 3, 4}},
      {"one row", {0, 64, 10, 11}},
      {"past every edge", {-9, 80, -6, 60}},
  };
  struct Pos {
    int32_t fx, fy, bx, by;
  };
  const Pos moves[] = {{1, 0, 0, 1},     {5, 3, -2, -1},   {-3, -2, 7, 4},   {-3, 9, 7, -5},
                       {100, 7, 3, 3},   {99, 6, 2, 2},    {-40, 20, 60, 1}, {-41, 21, 59, 0},
                       {-29, 41, 65, 8}, {10, 10, 10, 10}, {11, 9, 9, 11},   {INT32_MAX, 0, 0, INT32_MIN}};
  for (const Window& w : windows)
    for (bool two : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (two ? ", two layers" : ", one layer"));
      region[5] = w.r;
      Canvas cv(64, 48);
      start(2, f_code, two ? b_code : 0, 5, 15);
      for (const Pos& p : moves) {
        SCOPED_TRACE(std::to_string(p.fx) + ", " + std::to_string(p.fy));
        cv.clear();
        block(2, scroll_word::front_x) = p.fx, block(2, scroll_word::front_y) = p.fy;
        block(2, scroll_word::back_x) = p.bx, block(2, scroll_word::back_y) = p.by;
        pinta_scroll(2, cv.as_target());
        EXPECT_EQ(block(2, scroll_word::front_x), p.fx);
        EXPECT_EQ(block(2, scroll_word::back_y), p.by);
        std::string first;
        EXPECT_EQ(wrong_pixels(cv, 2, fr, two ? &bk : nullptr, &first), 0) << first;
        EXPECT_TRUE(cv.guards_intact());
      }
      ASSERT_EQ(call(bi_stop_scroll, {2}), 0);
    }
}

// Following a process that moves a few pixels each frame in every direction
// keeps the picture exact frame after frame (the run table of the front
// layer is kept up to date column by column and row by row).
TEST_F(ScrollTest, AFollowedProcessKeepsThePictureExactFrameAfterFrame) {
  const Graphic fr = front_graphic(90, 70), bk = back_graphic(33, 45);
  const int32_t f_code = register_graphic(fr, true), b_code = register_graphic(bk, true);
  Canvas cv(64, 48);
  region[5] = {2, 62, 4, 44};
  start(0, f_code, b_code, 5, 15);
  live(0, 0, 0);
  block(0, scroll_word::follow) = id_of(0);
  block(0, scroll_word::back_ratio) = 150;
  const int32_t steps[][2] = {{3, 1}, {2, -2}, {-4, 3}, {-1, -1}, {0, 5}, {7, 0}, {-9, -8}, {25, 16}};
  int32_t x = 30, y = 20;
  for (int frame = 0; frame < 64; frame++) {
    x += steps[frame % 8][0], y += steps[frame % 8][1];
    rec(0, f::x) = x, rec(0, f::y) = y;
    cv.clear();
    pinta_scroll(0, cv.as_target());
    EXPECT_EQ(block(0, scroll_word::front_x), x - 30) << frame;  // centred in the 60 x 40 window
    EXPECT_EQ(block(0, scroll_word::front_y), y - 20) << frame;
    std::string first;
    ASSERT_EQ(wrong_pixels(cv, 0, fr, &bk, &first), 0) << "frame " << frame << ": " << first;
  }
}

// ---- Limits, wrap-around, incremental moves --------------------------------------

TEST_F(ScrollTest, PositionsAreLimitedOrWrappedAtTheGraphicsEdges) {
  Canvas cv(320, 200);
  region[0] = {0, 320, 0, 200};
  struct Case {
    const char* name;
    int32_t w, wrap, requested, shown;
  };
  const Case cases[] = {
      {"x = -5 without wrap shows 0", 400, 0, -5, 0},
      {"x = W - width + 3 shows W - width", 400, 0, 83, 80},
      {"x = W - width stays", 400, 0, 80, 80},
      {"x = -1 with wrap shows the last column first", 400, 1, -1, -1},
      {"a narrow graphic wraps whatever the flags say", 100, 0, -30, -30},
      {"far right of a narrow graphic", 100, 0, 250, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Graphic gr = graphic(c.w, 200, [](int32_t x, int32_t y) { return 1 + (x + y) % 253; });
    const int32_t code = register_graphic(gr, true);
    start(1, code, 0, 0, c.wrap);
    block(1, scroll_word::front_x) = c.requested;
    pinta_scroll(1, cv.as_target());
    EXPECT_EQ(block(1, scroll_word::front_x), c.shown);
    for (int32_t i : {0, 1, 160, 319})
      EXPECT_EQ(cv.at(i, 5), gr.at(int32_t(wrap_mod(int64_t(c.shown) + i, c.w)), 5)) << i;
    ASSERT_EQ(call(bi_stop_scroll, {1}), 0);
    release_map(code);
  }
}

// A move of at most half the window fetches only the columns it uncovers;
// one pixel more refills the window. Seen by changing the graphic behind
// the plane's back: only fetched pixels show the change.
TEST_F(ScrollTest, HalfAWindowMovesIncrementallyAndMoreRefills) {
  Canvas cv(320, 200);
  region[0] = {0, 320, 0, 200};
  struct Case {
    int32_t by;
    bool refilled;
  };
  for (const Case& c : {Case{160, false}, Case{161, true}, Case{-160, false}}) {
    SCOPED_TRACE(c.by);
    const Graphic gr = graphic(1000, 200, [](int32_t x, int32_t) { return 1 + x % 200; });
    const int32_t code = register_graphic(gr, true);
    start(0, code, 0, 0, 0);
    block(0, scroll_word::front_x) = 400;
    pinta_scroll(0, cv.as_target());  // refilled at 400
    uint8_t* m = map_find(0, code);
    std::memset(map_pixels(m), 222, 1000 * 200);
    block(0, scroll_word::front_x) = 400 + c.by;
    pinta_scroll(0, cv.as_target());
    for (int32_t i = 0; i < 320; i++) {
      const bool fetched = c.refilled || (c.by > 0 ? i >= 320 - c.by : i < -c.by);
      const uint8_t want = fetched ? 222 : gr.at(400 + c.by + i, 0);
      ASSERT_EQ(cv.at(i, 0), want) << "column " << i;
      ASSERT_EQ(cv.at(i, 199), want) << "column " << i;
    }
    ASSERT_EQ(call(bi_stop_scroll, {0}), 0);
    release_map(code);
  }
}

// refresh_scroll shows what was drawn into the graphics since.
TEST_F(ScrollTest, RefreshShowsChangesToTheGraphics) {
  Canvas cv(64, 48);
  region[5] = {0, 64, 0, 48};
  Graphic fr = front_graphic(80, 60);
  const Graphic bk = back_graphic(70, 50);
  const int32_t f_code = register_graphic(fr, true), b_code = register_graphic(bk, true);
  start(4, f_code, b_code, 5, 0);
  block(4, scroll_word::front_x) = 3, block(4, scroll_word::back_x) = 5;
  pinta_scroll(4, cv.as_target());
  std::memset(map_pixels(map_find(0, f_code)), 0, 80 * 60);
  std::fill(fr.px.begin(), fr.px.end(), 0);
  EXPECT_EQ(call(bi_refresh_scroll, {4}), 0);
  cv.clear();
  pinta_scroll(4, cv.as_target());
  std::string first;
  EXPECT_EQ(wrong_pixels(cv, 4, fr, &bk, &first), 0) << first;
}

// Start positions come from control point 0 of each graphic.
TEST_F(ScrollTest, PlanesStartAtControlPointZero) {
  Canvas cv(64, 48);
  region[5] = {0, 20, 0, 10};
  Graphic fr = front_graphic(80, 60), bk = back_graphic(70, 50);
  fr.cx = 17, fr.cy = 9, bk.cx = 40, bk.cy = 33;
  start(0, register_graphic(fr), register_graphic(bk), 5, 0);
  EXPECT_EQ(block(0, scroll_word::front_x), 17);
  EXPECT_EQ(block(0, scroll_word::front_y), 9);
  EXPECT_EQ(block(0, scroll_word::back_x), 40);
  EXPECT_EQ(block(0, scroll_word::back_y), 33);
}

// ---- Following and parallax ------------------------------------------------------

// The front layer starts at (500, 500) in a 2000 x 2000 graphic; the window
// is the 320 x 200 screen. The process's window position is u = x - 500.
TEST_F(ScrollTest, FollowingMovesByTheInnerAndOuterRegionsAndMaxStep) {
  Canvas cv(320, 200);
  region[0] = {0, 320, 0, 200};
  region[1] = {100, 220, 50, 150};  // inner
  region[2] = {20, 300, 10, 190};   // outer
  Graphic gr = graphic(2000, 2000, [](int32_t x, int32_t y) { return 1 + (x ^ y) % 250; });
  gr.cx = gr.cy = 500;
  const int32_t code = register_graphic(gr);
  struct Case {
    const char* name;
    int32_t inner, outer, max_step, u, v, resolution;
    int32_t moved_x, moved_y;
  };
  const Case cases[] = {
      {"centred without an inner region", -1, -1, 0, 170, 90, 0, 170 - 160, 90 - 100},
      {"inside the inner region", 1, -1, 0, 150, 60, 0, 0, 0},
      {"right of and above the inner region", 1, -1, 0, 230, 40, 0, 230 - 220 + 1, 40 - 50},
      {"max_step without an outer region has no effect", 1, -1, 2, 230, 40, 0, 11, -10},
      {"max_step limits inside the outer region", 1, 2, 4, 250, 40, 0, 4, -4},
      {"outside the outer region it jumps", 1, 2, 4, 310, 5, 0, 310 - 300 + 1, 5 - 10},
      {"left of the outer region", 1, 2, 4, 3, 195, 0, 3 - 20, 195 - 190 + 1},
      {"an outer region alone with the process centred", -1, 2, 3, 200, 100, 0, 3, 0},
      {"resolution divides the coordinates", -1, -1, 0, 170, 90, 10, 10, -10},
      {"a region number out of range means none", 40, 99, 0, 170, 90, 0, 10, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(0, code, 0, 0, 0);
    live(0, 0, 0);
    block(0, scroll_word::follow) = id_of(0);
    block(0, scroll_word::inner_region) = c.inner;
    block(0, scroll_word::outer_region) = c.outer;
    block(0, scroll_word::max_step) = c.max_step;
    const int32_t res = c.resolution ? c.resolution : 1;
    rec(0, f::x) = (500 + c.u) * res, rec(0, f::y) = (500 + c.v) * res;
    rec(0, f::resolution) = c.resolution;
    ASSERT_EQ(call(bi_move_scroll, {0}), 0);
    EXPECT_EQ(block(0, scroll_word::front_x), 500 + c.moved_x);
    EXPECT_EQ(block(0, scroll_word::front_y), 500 + c.moved_y);
    ASSERT_EQ(call(bi_stop_scroll, {0}), 0);
  }
}

// The back layer moves by the front's movement x 100 / back_ratio,
// truncated each frame: at 200 a front moving one pixel a frame leaves it still.
TEST_F(ScrollTest, TheBackLayerMovesByTheRatio) {
  Canvas cv(320, 200);
  region[0] = {0, 320, 0, 200};
  const int32_t f_code = register_graphic(front_graphic(700, 300), true);
  const int32_t b_code = register_graphic(back_graphic(600, 300), true);
  struct Case {
    int32_t ratio, step, frames;
    int32_t back_moved;
  };
  const Case cases[] = {{200, 1, 10, 0}, {200, 2, 10, 10}, {200, 3, 10, 10}, {50, 1, 10, 20},
                        {100, 3, 5, 15}, {0, 4, 5, 0},     {-100, 2, 5, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ratio " + std::to_string(c.ratio) + " step " + std::to_string(c.step));
    start(0, f_code, b_code, 0, 15);
    live(0, 0, 0);
    block(0, scroll_word::follow) = id_of(0);
    block(0, scroll_word::back_ratio) = c.ratio;
    rec(0, f::x) = 160, rec(0, f::y) = 100;  // the front at 0, 0: no move
    for (int k = 0; k < c.frames; k++) {
      rec(0, f::x) += c.step;
      pinta_scroll(0, cv.as_target());
    }
    EXPECT_EQ(block(0, scroll_word::front_x), c.step * c.frames);
    EXPECT_EQ(block(0, scroll_word::back_x), c.back_moved);
    EXPECT_EQ(block(0, scroll_word::back_y), 0);
    ASSERT_EQ(call(bi_stop_scroll, {0}), 0);
  }
}

// A followed process that is gone leaves the plane where it is.
TEST_F(ScrollTest, AGoneProcessIsNotFollowed) {
  Canvas cv(320, 200);
  region[0] = {0, 320, 0, 200};
  const int32_t code = register_graphic(front_graphic(700, 300), true);
  struct Case {
    const char* name;
    int32_t follow;
    int32_t status;
  };
  const Case cases[] = {{"a free record", id_of(1), st_free},
                        {"an id between records", id_of(1) + 2, st_alive},
                        {"an id past the records", id_of(kRecords), st_alive},
                        {"a negative id", -7, st_alive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(0, code, 0, 0, 0);
    rec(1, f::status) = c.status;
    rec(1, f::x) = 400, rec(1, f::y) = 150;
    block(0, scroll_word::follow) = c.follow;
    pinta_scroll(0, cv.as_target());
    EXPECT_EQ(block(0, scroll_word::front_x), 0);
    EXPECT_EQ(block(0, scroll_word::front_y), 0);
    ASSERT_EQ(call(bi_stop_scroll, {0}), 0);
  }
}

// ---- The plane's processes ------------------------------------------------------

int hook_calls = 0;
uint8_t hook_saw = 0;
void hook() {
  hook_calls++;
  hook_saw = copia[10 * vga_an + 10];
}

// Processes of coordinate type 1 shown in the plane are drawn deepest
// first (ties in id order), in map coordinates, clipped to the window,
// after the plug-in hook.
TEST_F(ScrollTest, PlaneProcessesAreDrawnDeepestFirstInsideTheWindow) {
  Canvas cv(64, 48);
  region[5] = {4, 40, 6, 30};
  const Graphic fr = graphic(200, 200, [](int32_t, int32_t) { return 3; });
  start(6, register_graphic(fr, true), 0, 5, 0);
  block(6, scroll_word::front_x) = 100, block(6, scroll_word::front_y) = 50;
  const int32_t c1 = register_graphic(graphic(4, 4, [](int32_t, int32_t) { return 11; }), true);
  const int32_t c2 = register_graphic(graphic(4, 4, [](int32_t, int32_t) { return 22; }), true);
  struct Proc {
    int32_t type, mask, z, x, y, graph;
  };
  // Map (110, 56) is window pixel (10, 6), screen (14, 12).
  const Proc procs[] = {
      {1, 0, 5, 110, 56, c1},      // under the next two
      {1, 1 << 6, 9, 111, 56, c2}, // deepest
      {1, 0, 5, 112, 56, c2},      // same depth as the first, later id: on top
      {1, 1 << 2, 0, 130, 70, c1}, // another plane only
      {0, 0, 0, 130, 70, c1},      // screen process: not this layer's
      {1, 0, 0, 100, 50, c2},      // partly outside the window's top-left
  };
  for (int32_t k = 0; k < int32_t(std::size(procs)); k++) {
    const Proc& p = procs[k];
    live(k, p.type, p.mask);
    rec(k, f::z) = p.z, rec(k, f::x) = p.x, rec(k, f::y) = p.y, rec(k, f::graphic) = p.graph;
  }
  post_process_scroll = hook;
  ide = 12345;
  pinta_scroll(6, cv.as_target());
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(hook_saw, 3) << "the hook runs after the picture, before the processes";
  EXPECT_EQ(ide, 12345);
  // Centres at (2, 2): process k covers screen x from 4 + (x - 100) - 2.
  auto want = [&](int32_t sx, int32_t sy) -> uint8_t {
    if (sx < 4 || sx >= 40 || sy < 6 || sy >= 30) return kBackground;
    const int32_t mx = sx - 4 + 100, my = sy - 6 + 50;
    uint8_t v = 3;
    const int order[] = {1, 0, 2, 5};  // painting order: z 9, then z 5 by id, then z 0
    for (int k : order) {
      const Proc& p = procs[k];
      if (mx >= p.x - 2 && mx < p.x + 2 && my >= p.y - 2 && my < p.y + 2) v = k == 0 ? 11 : 22;
    }
    return v;
  };
  for (int32_t y = 0; y < 48; y++)
    for (int32_t x = 0; x < 64; x++) ASSERT_EQ(cv.at(x, y), want(x, y)) << x << ", " << y;
  for (int32_t k = 0; k < 6; k++) EXPECT_EQ(rec(k, f::plane_drawn), k == 3 || k == 4 ? 0 : 1) << k;
}

// ---- Removing what no plane shows --------------------------------------------------

TEST_F(ScrollTest, StoppingAPlaneRemovesTheProcessesOnlyItShowed) {
  Canvas cv(64, 48);
  region[5] = {0, 10, 0, 10};
  const int32_t code = register_graphic(front_graphic(20, 20), true);
  start(0, code, 0, 5, 0);
  start(3, code, 0, 5, 0);
  struct Proc {
    const char* name;
    int32_t status, type, mask;
    bool stays;
  };
  const Proc procs[] = {
      {"only plane 3", st_alive, 1, 1 << 3, false},
      {"planes 3 and 0", st_sleeping, 1, (1 << 3) | 1, true},
      {"every plane", st_frozen, 1, 0, true},
      {"a screen process naming plane 3", st_alive, 0, 1 << 3, true},
      {"a mode-7 process while no mode-7 plane is active", st_alive, 2, 0, false},
      {"a free record", st_free, 1, 1 << 3, true},
      {"only plane 5, not active", st_killed, 1, 1 << 5, false},
  };
  for (int32_t k = 0; k < int32_t(std::size(procs)); k++) {
    rec(k, f::status) = procs[k].status;
    rec(k, f::coordinate_type) = procs[k].type;
    rec(k, f::plane_mask) = procs[k].mask;
  }
  procesos = 7;
  block(3, scroll_word::front_x) = 4;
  int32_t result = 0;
  ASSERT_EQ(call(bi_stop_scroll, {3}, &result), 0);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(iscroll[3].on, 0);
  EXPECT_EQ(block(3, scroll_word::front_x), 0);
  for (int32_t k = 0; k < int32_t(std::size(procs)); k++)
    EXPECT_EQ(rec(k, f::status), procs[k].stays ? procs[k].status : st_free) << procs[k].name;
}

// The running process is not taken from under itself: it is killed and
// goes at the next frame's removal.
TEST_F(ScrollTest, TheRunningProcessIsKilledRatherThanRemoved) {
  region[5] = {0, 10, 0, 10};
  start(3, register_graphic(front_graphic(20, 20), true), 0, 5, 0);
  live(2, 1, 1 << 3);
  id = id_of(2);
  ASSERT_EQ(call(bi_stop_scroll, {3}), 0);
  EXPECT_EQ(rec(2, f::status), st_killed);
}

// ---- Errors ---------------------------------------------------------------------------

TEST_F(ScrollTest, BadArgumentsReportTheirErrors) {
  const int32_t code = register_graphic(front_graphic(20, 20), true);
  region[5] = {0, 10, 0, 10};
  region[6] = {5, 5, 0, 10};
  region[7] = {0, 10, 8, 3};
  region[8] = {0, 40000, 0, 2};
  region[9] = {0, 2, INT32_MIN, INT32_MAX};
  struct Case {
    const char* name;
    BuiltinFn fn;
    std::vector<int32_t> args;
    int error;
  };
  const Case cases[] = {
      {"start plane -1", bi_start_scroll, {-1, 0, code, 0, 5, 0}, 107},
      {"start plane 10", bi_start_scroll, {10, 0, code, 0, 5, 0}, 107},
      {"stop plane 10", bi_stop_scroll, {10}, 107},
      {"move plane -1", bi_move_scroll, {-1}, 107},
      {"region -1", bi_start_scroll, {0, 0, code, 0, -1, 0}, 108},
      {"region 32", bi_start_scroll, {0, 0, code, 0, 32, 0}, 108},
      {"empty width", bi_start_scroll, {0, 0, code, 0, 6, 0}, 146},
      {"inverted height", bi_start_scroll, {0, 0, code, 0, 7, 0}, 146},
      {"file -1", bi_start_scroll, {0, -1, code, 0, 5, 0}, 109},
      {"file 64", bi_start_scroll, {0, 64, code, 0, 5, 0}, 109},
      {"front graph -1", bi_start_scroll, {0, 0, -1, 0, 5, 0}, 110},
      {"back graph 2000 of file 0", bi_start_scroll, {0, 0, code, 2000, 5, 0}, 110},
      {"graph 1000 of file 1", bi_start_scroll, {0, 1, 1000, 0, 5, 0}, 110},
      {"file without graphics", bi_start_scroll, {0, 1, 1, 0, 5, 0}, 111},
      {"neither graphic", bi_start_scroll, {0, 0, 0, 0, 5, 0}, 112},
      {"graphics that do not exist", bi_start_scroll, {0, 0, 1999, 1998, 5, 0}, 112},
      {"a window too wide to keep", bi_start_scroll, {0, 0, code, 0, 8, 0}, 100},
      {"a window too tall to keep", bi_start_scroll, {0, 0, code, code, 9, 0}, 100},
      {"refresh plane 10 is no error", bi_refresh_scroll, {10}, 0},
      {"stop an inactive plane", bi_stop_scroll, {9}, 0},
      {"move an inactive plane", bi_move_scroll, {9}, 0},
      {"only a back graph", bi_start_scroll, {0, 0, 0, code, 5, 0}, 0},
  };
  for (const Case& c : cases) {
    int32_t result = -99;
    EXPECT_EQ(call(c.fn, c.args, &result), c.error) << c.name;
    if (c.error > 0) {
      EXPECT_EQ(iscroll[0].on, 0) << c.name;
    }
  }
  EXPECT_EQ(iscroll[0].on, 1) << "a back graph alone becomes the front";
}

// Setting the video mode stops every plane.
TEST_F(ScrollTest, SettingTheVideoModeStopsThePlanes) {
  region[5] = {0, 10, 0, 10};
  const int32_t code = register_graphic(front_graphic(20, 20), true);
  start(0, code, 0, 5, 0);
  start(7, code, code, 5, 0);
  live(0, 1, 1 << 7);
  block(7, scroll_word::front_x) = 5;
  ASSERT_EQ(call(bi_set_mode, {320200}), 0);
  for (int32_t n = 0; n < kPlanes; n++) EXPECT_EQ(iscroll[n].on, 0) << n;
  EXPECT_EQ(block(7, scroll_word::front_x), 0);
  EXPECT_EQ(rec(0, f::status), st_free);
}

// The painter asks for the planes by depth; scroll plane 0 covering the
// screen spares the background restore.
TEST_F(ScrollTest, PlaneZeroCoveringTheScreenIsNoticed) {
  vga_an = 320, vga_al = 200;
  const int32_t code = register_graphic(front_graphic(20, 20), true);
  struct Case {
    Region r;
    int32_t plane;
    bool covers;
  };
  for (const Case& c : {Case{{0, 320, 0, 200}, 0, true}, Case{{0, 320, 0, 199}, 0, false},
                        Case{{1, 320, 0, 200}, 0, false}, Case{{0, 320, 0, 200}, 1, false}}) {
    region[5] = c.r;
    start(c.plane, code, 0, 5, 0);
    EXPECT_EQ(scroll0_covers_screen(), c.covers);
    ASSERT_EQ(call(bi_stop_scroll, {c.plane}), 0);
  }
}

}  // namespace
}  // namespace qor
