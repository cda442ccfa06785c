// Collision and out_region: sprites placed by hand whose overlaps and boxes
// are worked out from the pixels, the scan cursor shared with get_id, the
// scroll planes, the mouse pointer and the errors; and the test twins of the
// blitters checked against the drawing itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "collision/collision.h"
#include "core/data_area.h"
#include "graphics_fixture.h"
#include "sprites_canvas.h"
#include "video/scroll.h"
#include "video/sprites.h"

namespace qor::gfxtest {
namespace {

using spritetest::Graphic;
using spritetest::register_graphic;

enum : int { kOutRegion = 6, kCollision = 8, kGetId = 9 };

constexpr int32_t kRecordWords = 40;
constexpr int32_t kRoot = 5001;
constexpr int32_t kTable = 7000;  // a direction table

// A w x h graphic of one colour with its centre at (cx, cy); `holes` are
// pixels of colour 0.
Graphic solid(int32_t w, int32_t h, int32_t cx = 0, int32_t cy = 0,
              std::vector<std::pair<int, int>> holes = {}) {
  Graphic gr{w, h, cx, cy, std::vector<uint8_t>(size_t(w) * size_t(h), 9)};
  for (auto [i, j] : holes) gr.px[size_t(j * w + i)] = 0;
  return gr;
}

// Column i of a w x h graphic, every pixel of it.
std::vector<std::pair<int, int>> column(int32_t i, int32_t h) {
  std::vector<std::pair<int, int>> c;
  for (int32_t j = 0; j < h; j++) c.push_back({i, j});
  return c;
}

class CollisionTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    iloc_len = kRecordWords;
    id_init = kRoot;
    id_start = id_end = kRoot + kRecordWords;
    std::memset(mem + kRoot, 0, kRecordWords * 4);
    mem[kRoot] = kRoot;
  }

  // A live process of `type` showing graphic `code` at (x, y), at the end of
  // the records.
  int32_t add(int32_t type, int32_t code, int32_t x, int32_t y) {
    const int32_t r = records_ == 0 ? id_start : id_end + kRecordWords;
    records_++;
    id_end = r;
    std::memset(mem + r, 0, kRecordWords * 4);
    mem[r + f::id] = r;
    mem[r + f::status] = st_alive;
    mem[r + f::process_type] = type;
    mem[r + f::graphic] = code;
    mem[r + f::x] = x;
    mem[r + f::y] = y;
    mem[r + f::size] = 100;
    return r;
  }
  // No process but the root, no scroll plane.
  void fresh() {
    records_ = 0;
    id_end = id_start;
    for (IScroll& p : iscroll) p.on = 0;
  }
  static int32_t& rec(int32_t r, int32_t field) { return mem[r + field]; }

  // collision(type) called by process `caller`.
  static Call collide(int32_t caller, int32_t type) {
    id = caller;
    return call(kCollision, {type});
  }
  static Call out_region(int32_t process, int32_t n) { return call(kOutRegion, {process, n}); }
  // A call whose error is ignored, as a game that ignores it sees it.
  template <class F>
  static Call ignoring(int error, F f) {
    omitidos[nomitidos++] = error;
    Call c = f();
    nomitidos--;
    return c;
  }
  // What the interpreter does when a process finishes its frame.
  static void next_frame(int32_t r) { rec(r, f::scan_position) = rec(r, f::scan_type) = 0; }

  static void plane(int32_t n, int32_t wx, int32_t wy, int32_t wan, int32_t wal, int32_t sx,
                    int32_t sy) {
    IScroll& p = iscroll[n];
    p.on = 1;
    p.x = wx, p.y = wy, p.an = wan, p.al = wal;
    p.front.x = sx, p.front.y = sy;
  }

 private:
  int records_ = 0;
};

// Two 10 x 10 sprites whose boxes share exactly the column x = 9.
TEST_F(CollisionTest, ASharedColumnCollidesOnlyWhereBothAreOpaque) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> caller_holes, other_holes;
    int32_t other_x;
    bool hit;
  };
  const Case cases[] = {
      {"both opaque in the shared column", {}, {}, 9, true},
      {"the caller's last column transparent", column(9, 10), {}, 9, false},
      {"the other's first column transparent", {}, column(0, 10), 9, false},
      {"one opaque pixel each, on the same row", [] {
         auto h = column(9, 10);
         h.erase(h.begin() + 4);
         return h;
       }(), [] {
         auto h = column(0, 10);
         h.erase(h.begin() + 4);
         return h;
       }(), 9, true},
      {"one opaque pixel each, on different rows", [] {
         auto h = column(9, 10);
         h.erase(h.begin() + 4);
         return h;
       }(), [] {
         auto h = column(0, 10);
         h.erase(h.begin() + 5);
         return h;
       }(), 9, false},
      {"boxes side by side", {}, {}, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    const int32_t me = add(1, register_graphic(solid(10, 10, 0, 0, c.caller_holes)), 0, 0);
    const int32_t other = add(7, register_graphic(solid(10, 10, 0, 0, c.other_holes)), c.other_x, 0);
    const Call r = collide(me, 7);
    EXPECT_EQ(r.error, 0) << r.out;
    EXPECT_EQ(r.result, c.hit ? other : 0);
  }
}

// The caller covers rows 20..29 and columns 0..9.
TEST_F(CollisionTest, ScaledAndRotatedCandidatesTouchingByOneRow) {
  struct Case {
    const char* what;
    int32_t size, angle, x, y;
    bool hit;
  };
  // Scaled to 200 % with its centre at (0, 0), the 10 x 10 graphic covers
  // rows y..y+19. Turned a quarter counter-clockwise around (0, 0), its top
  // row runs up from (x, y): it covers rows y-9..y and columns x..x+9, its
  // left column lying along row y.
  const Case cases[] = {
      {"scaled, last row on the caller's first", 200, 0, 5, 1, true},
      {"scaled, one row above", 200, 0, 5, 0, false},
      {"halved, last row on the caller's first", 50, 0, 9, 16, true},
      {"halved, one row above", 50, 0, 9, 15, false},
      {"rotated, last row on the caller's first", 100, 90000, 3, 20, true},
      {"rotated, one row above", 100, 90000, 3, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    const int32_t me = add(1, register_graphic(solid(10, 10)), 0, 20);
    const int32_t other = add(7, register_graphic(solid(10, 10)), c.x, c.y);
    rec(other, f::size) = c.size;
    rec(other, f::angle) = c.angle;
    const Call r = collide(me, 7);
    EXPECT_EQ(r.error, 0) << r.out;
    EXPECT_EQ(r.result, c.hit ? other : 0);
  }
}

TEST_F(CollisionTest, ACallerScaledOrRotatedIsTestedWithItsDrawnPixels) {
  // A 4 x 4 caller at 300 % covers 12 x 12 from its centre (0, 0).
  const int32_t me = add(1, register_graphic(solid(4, 4)), 50, 50);
  rec(me, f::size) = 300;
  const int32_t code = register_graphic(solid(1, 1));
  const int32_t inside = add(7, code, 61, 61);
  const int32_t outside = add(7, code, 62, 50);
  EXPECT_EQ(collide(me, 7).result, inside);
  EXPECT_EQ(collide(me, 7).result, 0);
  (void)outside;
  // Turned half a turn around (0, 0), the 4 x 4 caller covers x 47..50, y 47..50.
  next_frame(me);
  rec(me, f::size) = 100;
  rec(me, f::angle) = 180000;
  rec(inside, f::x) = 48, rec(inside, f::y) = 48;
  rec(outside, f::x) = 51, rec(outside, f::y) = 48;
  EXPECT_EQ(collide(me, 7).result, inside);
  EXPECT_EQ(collide(me, 7).result, 0);
}

TEST_F(CollisionTest, RepeatedCallsGiveEachCollidingProcessThenZeroUntilTheNextFrame) {
  const int32_t code = register_graphic(solid(10, 10));
  const int32_t me = add(1, code, 50, 50);
  const int32_t far = add(7, code, 150, 150);
  const int32_t first = add(7, code, 55, 55);
  const int32_t other_type = add(8, code, 50, 50);
  const int32_t second = add(7, code, 45, 45);
  (void)far, (void)other_type;
  EXPECT_EQ(collide(me, 7).result, first);
  EXPECT_EQ(rec(me, f::scan_position), first + kRecordWords);
  EXPECT_EQ(rec(me, f::scan_type), 7);
  EXPECT_EQ(collide(me, 7).result, second);
  EXPECT_EQ(collide(me, 7).result, 0);
  EXPECT_EQ(rec(me, f::scan_position), second + kRecordWords);  // first index past the last record
  EXPECT_EQ(collide(me, 7).result, 0);
  next_frame(me);
  EXPECT_EQ(collide(me, 7).result, first);
  // Another type restarts the scan.
  EXPECT_EQ(collide(me, 8).result, other_type);
  EXPECT_EQ(collide(me, 7).result, first);
}

TEST_F(CollisionTest, CollisionAndGetIdRestartEachOther) {
  const int32_t code = register_graphic(solid(10, 10));
  const int32_t me = add(1, code, 50, 50);
  const int32_t first = add(7, code, 55, 55);
  const int32_t second = add(7, code, 45, 45);
  (void)second;
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(collide(me, 7).result, first);
    EXPECT_EQ(rec(me, f::scan_type), 7);
    EXPECT_EQ(call(kGetId, {7}).result, first);
    EXPECT_EQ(rec(me, f::scan_type), -7);
  }
}

TEST_F(CollisionTest, StatusTypeAndGraphicDecideWhoIsACandidate) {
  const int32_t code = register_graphic(solid(10, 10));
  const int32_t me = add(1, code, 50, 50);
  struct Case {
    const char* what;
    int32_t status, graphic, file;
    bool found;
  };
  const Case cases[] = {
      {"alive", st_alive, code, 0, true},
      {"frozen", st_frozen, code, 0, true},
      {"sleeping", st_sleeping, code, 0, false},
      {"killed", st_killed, code, 0, false},
      {"free", st_free, code, 0, false},
      {"graphic 0", st_alive, 0, 0, false},
      {"no such graphic", st_alive, 1999, 0, false},
      {"file out of range", st_alive, code, 64, false},
      {"file without graphics", st_alive, code, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_frame(me);
    const int32_t other = add(7, c.graphic, 52, 52);
    rec(other, f::status) = c.status;
    rec(other, f::file) = c.file;
    const Call r = collide(me, 7);
    EXPECT_EQ(r.error, 0) << r.out;  // candidates never report
    EXPECT_EQ(r.result, c.found ? other : 0);
    rec(other, f::status) = st_free;
  }
  // The caller never finds itself.
  next_frame(me);
  rec(me, f::process_type) = 7;
  EXPECT_EQ(collide(me, 7).result, 0);
}

TEST_F(CollisionTest, CallerErrors) {
  const int32_t code = register_graphic(solid(10, 10));
  struct Case {
    const char* what;
    int32_t graphic, file, coordinate_type, size;
    int error;
  };
  const Case cases[] = {
      {"graphic 0", 0, 0, 0, 100, 110},
      {"graphic 2000", 2000, 0, 0, 100, 110},
      {"file 64", code, 64, 0, 100, 109},
      {"file -1", code, -1, 0, 100, 109},
      {"file without graphics", 5, 3, 0, 100, 111},
      {"missing graphic", 1999, 0, 0, 100, 121},
      {"mode 7", code, 0, 2, 100, 139},
      {"a mask beyond memory", code, 0, 0, 1000000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    const int32_t me = add(1, c.graphic, 50, 50);
    rec(me, f::file) = c.file;
    rec(me, f::coordinate_type) = c.coordinate_type;
    rec(me, f::size) = c.size;
    add(7, code, 50, 50);
    const Call r = collide(me, 7);
    EXPECT_EQ(r.error, c.error) << r.out;
    next_frame(me);
    EXPECT_EQ(ignoring(c.error, [&] { return collide(me, 7); }).result, 0);
  }
}

// A graphic 0 pixels wide has an empty box: its mask has no pixel.
TEST_F(CollisionTest, AnEmptyGraphicMeetsNothing) {
  const int32_t empty = register_graphic(Graphic{0, 10, 0, 0, {}});
  const int32_t me = add(1, empty, 50, 50);
  add(7, register_graphic(solid(10, 10)), 45, 45);
  const Call r = collide(me, 7);
  EXPECT_EQ(r.error, 0) << r.out;
  EXPECT_EQ(r.result, 0);
  mem[w::mouse + mouse_word::x] = 50;
  mem[w::mouse + mouse_word::y] = 50;
  EXPECT_EQ(collide(me, 0).result, 0);
  region[0] = Region{0, 320, 0, 200};
  // out_region compares the box's edges only: 50 < 320 and 50 + 0 > 0.
  EXPECT_EQ(out_region(me, 0).result, 0);
  rec(me, f::x) = 320;
  EXPECT_EQ(out_region(me, 0).result, 1);
}

TEST_F(CollisionTest, ModeSevenCandidatesAreNeverFound) {
  const int32_t code = register_graphic(solid(10, 10));
  const int32_t me = add(1, code, 50, 50);
  const int32_t other = add(7, code, 50, 50);
  rec(other, f::coordinate_type) = 2;
  EXPECT_EQ(collide(me, 7).result, 0);
}

TEST_F(CollisionTest, DirectionTablesPickTheGraphicAndMirrorIt) {
  // Only the left column is opaque. With its centre at (5, 0) drawn at
  // (100, 50) it covers x 95..104 with the opaque column at 95; mirrored the
  // centre moves to column 4, so it covers x 96..105 with the opaque column at 105.
  const int32_t left_column = register_graphic(solid(10, 10, 5, 0, [] {
    std::vector<std::pair<int, int>> h;
    for (int i = 1; i < 10; i++)
      for (auto p : column(i, 10)) h.push_back(p);
    return h;
  }()));
  const int32_t me = add(1, register_graphic(solid(1, 10)), 105, 50);  // a 1 x 10 bar
  const int32_t other = add(7, 0, 100, 50);
  rec(other, f::direction_table) = kTable;
  rec(other, f::flags) = 0x106;
  mem[kTable] = 2;
  mem[kTable + 1] = -left_column;  // angles around 0
  mem[kTable + 2] = left_column;   // angles around 180000
  rec(other, f::angle) = 10000;
  EXPECT_EQ(collide(me, 7).result, other);
  EXPECT_EQ(rec(other, f::flags), 7);  // & 254, then the mirror bit
  next_frame(me);
  rec(other, f::angle) = 180000 - 360000;
  EXPECT_EQ(collide(me, 7).result, 0);
  EXPECT_EQ(rec(other, f::flags), 6);
  next_frame(me);
  rec(me, f::x) = 95;
  EXPECT_EQ(collide(me, 7).result, other);
  // A table whose size is out of range: not a candidate.
  next_frame(me);
  mem[kTable] = 257;
  EXPECT_EQ(collide(me, 7).result, 0);
  // The caller's own table out of range ends the call with 0 and no error.
  next_frame(me);
  rec(me, f::direction_table) = kTable;
  mem[kTable] = 0;
  const Call r = collide(me, 7);
  EXPECT_EQ(r.error, 0) << r.out;
  EXPECT_EQ(r.result, 0);
}

TEST_F(CollisionTest, ResolutionDividesThePositions) {
  const int32_t code = register_graphic(solid(10, 10));
  const int32_t me = add(1, code, 500, 500);
  rec(me, f::resolution) = 10;  // at (50, 50)
  const int32_t near = add(7, code, 59, 59);
  EXPECT_EQ(collide(me, 7).result, near);
  next_frame(me);
  rec(near, f::resolution) = 2;  // now at (29, 29)
  EXPECT_EQ(collide(me, 7).result, 0);
}

TEST_F(CollisionTest, ACallerInAScrollPlaneMeetsScreenProcessesWhereTheyAreDrawn) {
  const int32_t code = register_graphic(solid(10, 10));
  // Plane 2: window at (20, 10), scrolled to (5, 7): plane point (40, 40)
  // is screen point (55, 43).
  plane(2, 20, 10, 100, 100, 5, 7);
  const int32_t me = add(1, code, 40, 40);
  rec(me, f::coordinate_type) = 1;
  const int32_t screen_there = add(7, code, 64, 52);
  const int32_t screen_at_plane_position = add(8, code, 40, 40);
  EXPECT_EQ(collide(me, 7).result, screen_there);
  EXPECT_EQ(collide(me, 8).result, 0);
  (void)screen_at_plane_position;
  // Another process of the same plane meets it in plane coordinates.
  const int32_t same_plane = add(9, code, 49, 31);
  rec(same_plane, f::coordinate_type) = 1;
  EXPECT_EQ(collide(me, 9).result, same_plane);
  // ... unless its mask leaves that plane out.
  next_frame(me);
  rec(same_plane, f::plane_mask) = 1 << 3;
  EXPECT_EQ(collide(me, 9).result, 0);
  // A caller whose mask selects no active plane finds nothing.
  next_frame(me);
  rec(me, f::plane_mask) = 1 << 4;
  EXPECT_EQ(collide(me, 7).result, 0);
}

TEST_F(CollisionTest, AScreenCallerMeetsScrollProcessesThroughTheirFirstPlane) {
  const int32_t code = register_graphic(solid(10, 10));
  plane(1, 0, 0, 100, 100, 100, 0);   // plane point (150, 20) is screen (50, 20)
  plane(4, 0, 0, 100, 100, 0, 0);
  const int32_t me = add(1, code, 50, 20);
  const int32_t scrolled = add(7, code, 150, 20);
  rec(scrolled, f::coordinate_type) = 1;
  EXPECT_EQ(collide(me, 7).result, scrolled);
  next_frame(me);
  rec(scrolled, f::plane_mask) = 1 << 4;  // in plane 4 it is at screen (150, 20)
  EXPECT_EQ(collide(me, 7).result, 0);
  next_frame(me);
  rec(scrolled, f::plane_mask) = 1 << 5;  // no such plane
  EXPECT_EQ(collide(me, 7).result, 0);
}

TEST_F(CollisionTest, TheMousePointerOnOpaqueAndTransparentPixels) {
  // A 10 x 10 caller at (100, 100) with its centre at (0, 0) and a hole at
  // graphic pixel (3, 4).
  const int32_t me = add(1, register_graphic(solid(10, 10, 0, 0, {{3, 4}})), 100, 100);
  struct Case {
    int32_t mx, my;
    bool hit;
  };
  const Case cases[] = {{102, 104, true}, {103, 104, false}, {100, 100, true}, {109, 109, true},
                        {110, 109, false}, {99, 100, false}, {200, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mx) + "," + std::to_string(c.my));
    mem[w::mouse + mouse_word::x] = c.mx;
    mem[w::mouse + mouse_word::y] = c.my;
    EXPECT_EQ(collide(me, 0).result, c.hit ? me : 0);
    EXPECT_EQ(collide(me, 0).result, c.hit ? me : 0);  // the same answer again
  }
}

TEST_F(CollisionTest, OutRegionAtTheEdgesOfARegion) {
  region[1] = Region{0, 100, 0, 80};  // x 0..99, y 0..79
  const int32_t code = register_graphic(solid(10, 10));
  const int32_t p = add(1, code, 0, 0);
  struct Case {
    int32_t x, y;
    int32_t out;
  };
  const Case cases[] = {
      {100, 10, 1},  // left = the region's right
      {99, 10, 0},   {-10, 10, 1}, {-9, 10, 0}, {10, 80, 1}, {10, 79, 0}, {10, -10, 1}, {10, -9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    rec(p, f::x) = c.x, rec(p, f::y) = c.y;
    const Call r = out_region(p, 1);
    EXPECT_EQ(r.error, 0) << r.out;
    EXPECT_EQ(r.result, c.out);
  }
  // Scaled to 50 % its box is 5 x 5; at size 0 it still counts one pixel.
  rec(p, f::size) = 50;
  rec(p, f::x) = -5, rec(p, f::y) = 0;
  EXPECT_EQ(out_region(p, 1).result, 1);
  rec(p, f::x) = -4;
  EXPECT_EQ(out_region(p, 1).result, 0);
  rec(p, f::size) = 0;
  rec(p, f::x) = 99;
  EXPECT_EQ(out_region(p, 1).result, 0);
  rec(p, f::x) = 100;
  EXPECT_EQ(out_region(p, 1).result, 1);
}

TEST_F(CollisionTest, OutRegionOfScrollProcessesGoesThroughEveryPlaneTheyAreIn) {
  region[2] = Region{0, 50, 0, 50};
  const int32_t code = register_graphic(solid(10, 10));
  // Plane 0's window lies at x 100..199: nothing of it is in the region.
  plane(0, 100, 0, 100, 100, 0, 0);
  // Plane 3's window lies at x 40..59, scrolled by 200.
  plane(3, 40, 0, 20, 100, 200, 0);
  const int32_t p = add(1, code, 195, 10);
  rec(p, f::coordinate_type) = 1;
  // In plane 3 the box is at screen x 35..44, clipped to 40..44: inside.
  EXPECT_EQ(out_region(p, 2).result, 0);
  rec(p, f::plane_mask) = 1;  // plane 0 only
  EXPECT_EQ(out_region(p, 2).result, 1);
  rec(p, f::plane_mask) = 1 << 3;
  rec(p, f::x) = 190;  // screen 30..39: wholly left of the window
  EXPECT_EQ(out_region(p, 2).result, 1);
  rec(p, f::coordinate_type) = 3;  // no such coordinate type
  EXPECT_EQ(out_region(p, 2).result, 1);
}

TEST_F(CollisionTest, OutRegionErrorsAndBadIds) {
  const int32_t code = register_graphic(solid(10, 10));
  const int32_t p = add(1, code, 10, 10);
  struct Case {
    const char* what;
    int32_t id, region, graphic, coordinate_type;
    int error;
  };
  const Case cases[] = {
      {"region 32", p, 32, code, 0, 108},
      {"region -1", p, -1, code, 0, 108},
      {"mode 7", p, 0, code, 2, 137},
      {"graphic 0", p, 0, 0, 0, 110},
      {"missing graphic", p, 0, 1998, 0, 121},
      {"an id between records", p + 1, 0, code, 0, 0},
      {"an id past the records", p + kRecordWords, 0, code, 0, 0},
      {"an id far outside the data", 2000000001, 0, code, 0, 0},
      {"a negative id", -39, 0, code, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec(p, f::graphic) = c.graphic;
    rec(p, f::coordinate_type) = c.coordinate_type;
    const Call r = out_region(c.id, c.region);
    EXPECT_EQ(r.error, c.error) << r.out;
    EXPECT_EQ(r.result, c.error ? -1 : 1);  // -1: the error ended the process
    EXPECT_EQ(ignoring(c.error, [&] { return out_region(c.id, c.region); }).result, 1);
  }
  // A direction table of a bad size: outside, without an error.
  rec(p, f::graphic) = code;
  rec(p, f::coordinate_type) = 0;
  rec(p, f::direction_table) = kTable;
  mem[kTable] = 0;
  const Call r = out_region(p, 0);
  EXPECT_EQ(r.error, 0) << r.out;
  EXPECT_EQ(r.result, 1);
}

// ---- The test twins against the drawing ---------------------------------------------

// For random graphics with holes drawn every way the blitters draw, the
// pixels the drawing writes are exactly those where a one-pixel mask makes
// the twin report an overlap.
TEST(CollisionTwins, TestTwinsVisitExactlyThePixelsTheDrawingWrites) {
  std::mt19937 rng(20261213);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  constexpr int32_t kW = 24, kH = 20;
  int rounds_drawing = 0;  // rounds where the drawing wrote some pixels
  for (int round = 0; round < 800; round++) {
    const int32_t w = pick(1, 9), h = pick(1, 9);
    std::vector<uint8_t> gr(size_t(w * h));
    for (auto& px : gr) px = pick(0, 3) == 0 ? 0 : uint8_t(pick(1, 255));
    const int32_t cx = pick(-2, w + 1), cy = pick(-2, h + 1);
    const int32_t x = pick(-4, kW + 4), y = pick(-4, kH + 4);
    const int32_t flags = pick(0, 3);
    const int kind = round % 4;  // normal, clipped, scaled, rotated
    const int32_t size = kind == 2 ? pick(10, 400) : 100;
    const int32_t angle = kind == 3 ? pick(-400000, 400000) : 0;
    Target clip{nullptr, kW, kH, kW, pick(0, 6), kW - pick(0, 6), pick(0, 6), kH - pick(0, 6)};
    SCOPED_TRACE("round " + std::to_string(round));

    std::vector<uint8_t> drawn(kW * kH, 0);
    Target t = clip;
    t.pixels = drawn.data();
    const SpriteBox flat = unscaled_box(x, y, w, h, cx, cy, flags);
    const SpriteBox scaled = scaled_box(x, y, w, h, cx, cy, size, flags);
    SpriteCorners corners;
    rotated_corners(x, y, w, h, cx, cy, angle, size, flags, corners);
    const int64_t x0 = flat.x0, y0 = flat.y0;
    const bool whole = x0 >= t.x0 && y0 >= t.y0 && x0 + w <= t.x1 && y0 + h <= t.y1;
    switch (kind) {
      case 0:
        if (!whole) continue;
        sp_normal(t, gr.data(), int32_t(x0), int32_t(y0), w, h, flags);
        break;
      case 1: sp_cortado(t, gr.data(), int32_t(x0), int32_t(y0), w, h, flags); break;
      case 2: sp_escalado(t, gr.data(), x, y, w, h, cx, cy, size, flags); break;
      default: sp_rotado(t, gr.data(), x, y, w, h, cx, cy, angle, size, flags); break;
    }
    rounds_drawing += std::count(drawn.begin(), drawn.end(), 0) < kW * kH;
    for (int32_t py = 0; py < kH; py++) {
      for (int32_t px = 0; px < kW; px++) {
        std::vector<uint8_t> mask(kW * kH, 0);
        mask[size_t(py * kW + px)] = 1;
        Target m = clip;
        m.pixels = mask.data();
        bool hit;
        switch (kind) {
          case 0: hit = test_normal(m, gr.data(), x0, y0, w, h, flags); break;
          case 1: hit = test_cortado(m, gr.data(), x0, y0, w, h, flags); break;
          case 2: hit = test_escalado(m, gr.data(), scaled, w, h, flags); break;
          default: hit = test_rotado(m, gr.data(), w, h, corners, flags); break;
        }
        ASSERT_EQ(hit, drawn[size_t(py * kW + px)] != 0) << "pixel " << px << "," << py;
      }
    }
  }
  EXPECT_GT(rounds_drawing, 200);
}

}  // namespace
}  // namespace qor::gfxtest
