// Mode-7 planes in-process: the trigonometric tables, the checks of
// start_mode7 and stop_mode7, which outer graphics are used, the angle a
// followed process is left with, which sprites are drawn, the hook between
// floor and sprites, and hostile block values that must never write outside
// the plane's window.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "graphics_fixture.h"
#include "runtime/processes.h"
#include "video/mode7.h"
#include "video/target.h"

namespace qor::gfxtest {
namespace {

enum : int { kStartMode7 = 54, kStopMode7 = 55 };
constexpr int32_t kRecordWords = 40;
constexpr int32_t kFirstRecord = 5001;
constexpr uint8_t kSentinel = 77;

class Mode7Test : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    init_sin_cos();
    iloc_len = kRecordWords;
    id_init = kFirstRecord;
    id_start = id_end = kFirstRecord + kRecordWords;
    floor_ = new_map(16, 16, 0, 0, 9).result;
    camera_ = add_process(0);
    for (int32_t i = 0; i < kPlanes; i++) {
      int32_t* b = mem + m7_block(i);
      b[m7_word::depth] = 256, b[m7_word::eye_height] = 32, b[m7_word::eye_distance] = 64;
      b[m7_word::focal_width] = 256;
    }
  }

  // A live record of the given coordinate type, at the end of the scan range.
  int32_t add_process(int32_t coordinate_type, int32_t mask = 0) {
    const int32_t id = records_ == 0 ? id_start : id_end + kRecordWords;
    records_++;
    id_end = id;
    std::memset(mem + id, 0, kRecordWords * 4);
    mem[id + f::id] = id;
    mem[id + f::status] = st_alive;
    mem[id + f::coordinate_type] = coordinate_type;
    mem[id + f::plane_mask] = mask;
    mem[id + f::size] = 100;
    procesos++;
    return id;
  }

  Call start(int32_t n, int32_t file, int32_t g1, int32_t g2, int32_t rg, int32_t horizon) {
    return call(kStartMode7, {n, file, g1, g2, rg, horizon});
  }

  int32_t floor_ = 0, camera_ = 0, records_ = 0;
};

TEST_F(Mode7Test, SineAndCosineTablesInFourThousandNinetySixths) {
  struct Exact {
    int i;
    int32_t sin, cos;
  };
  const Exact exact[] = {{0, 0, 16777216},          {1024, 16777216, 0}, {2048, 0, -16777216},
                         {3072, -16777216, 0},      {4096, 0, 16777216}};
  for (const Exact& x : exact) {
    EXPECT_EQ(seno[x.i], x.sin) << x.i;
    EXPECT_EQ(coseno[x.i], x.cos) << x.i;
  }
  for (int i = 0; i <= 4096; i++) {
    const double turn = i * 2 * M_PI / 4096;
    // The table's step, 1131 / 737280, is 2.3e-5 of itself above a 4096th
    // of a turn: over a quarter turn the angle drifts by under 4e-5.
    EXPECT_NEAR(seno[i], std::sin(turn) * 16777216, 700) << i;
    EXPECT_NEAR(coseno[i], std::cos(turn) * 16777216, 700) << i;
    EXPECT_EQ(seno[i], coseno[(5120 - i) % 4096]) << i;
  }
}

TEST_F(Mode7Test, StartRefusesBadPlanesRegionsAndGraphics) {
  region[5] = {10, 10, 0, 50};  // no width
  struct Case {
    int32_t n, file, g1, g2, rg;
    int error;
  };
  const Case cases[] = {
      {-1, 0, floor_, 0, 0, 131}, {10, 0, floor_, 0, 0, 131}, {0, 0, floor_, 0, 32, 108},
      {0, 0, floor_, 0, -1, 108}, {0, 0, floor_, 0, 5, 146},  {0, 64, floor_, 0, 0, 109},
      {0, -1, floor_, 0, 0, 109}, {0, 0, 2000, 0, 0, 110},    {0, 0, floor_, -1, 0, 110},
      {0, 1, 1000, 0, 0, 110},    {0, 1, 5, 0, 0, 111},       {0, 0, 1500, 0, 0, 132},
      {0, 0, 0, 0, 0, 132},       {9, 0, floor_, 0, 0, 0},    {0, 0, 0, floor_, 0, 0},
  };
  for (const Case& c : cases) {
    mode7_reset();
    const Call r = start(c.n, c.file, c.g1, c.g2, c.rg, 100);
    EXPECT_EQ(r.error, c.error) << c.n << " " << c.file << " " << c.g1 << " " << c.g2 << " " << c.rg;
    EXPECT_EQ(mode7_active(c.n), c.error == 0) << c.error;
    if (c.error == 0) {
      EXPECT_EQ(r.result, 0);
    }
  }
  EXPECT_EQ(call(kStopMode7, {10}).error, 131);
  EXPECT_EQ(call(kStopMode7, {-1}).error, 131);
  EXPECT_EQ(call(kStopMode7, {9}).result, 9);
  EXPECT_FALSE(mode7_active(9));
}

TEST_F(Mode7Test, TheOuterGraphicMustBeAPowerOfTwoEachWay) {
  struct Case {
    int32_t w, h;
    bool kept;
  };
  const Case cases[] = {{100, 64, false}, {128, 64, true},  {1, 1, true},     {8192, 2, true},
                        {16384, 1, false}, {64, 48, false}, {3, 4, false},    {2, 8192, true}};
  for (const Case& c : cases) {
    const int32_t outer = new_map(c.w, c.h, 0, 0, 5).result;
    ASSERT_GT(outer, 0);
    ASSERT_EQ(start(2, 0, floor_, outer, 0, 100).error, 0);
    EXPECT_EQ(im7[2].floor_code, floor_);
    EXPECT_EQ(im7[2].outer_code, c.kept ? outer : 0) << c.w << " x " << c.h;
    call(75, {0, outer});  // unload_map
  }
  // A second graphic alone is the floor, with nothing outside it.
  ASSERT_EQ(start(3, 0, 0, floor_, 0, 100).error, 0);
  EXPECT_EQ(im7[3].floor_code, floor_);
  EXPECT_EQ(im7[3].outer_code, 0);
}

TEST_F(Mode7Test, StoppingRemovesTheProcessesNoActivePlaneShows) {
  ASSERT_EQ(start(0, 0, floor_, 0, 0, 100).error, 0);
  ASSERT_EQ(start(1, 0, floor_, 0, 0, 100).error, 0);
  struct Case {
    int32_t type, mask;
    bool stays;  // after plane 0 stops while plane 1 stays active
  };
  // Stopping a mode-7 plane runs the same removal as stopping a scroll
  // plane: a scroll process goes too when no scroll plane is active.
  const Case cases[] = {{2, 0, true},  {2, 1 << 0, false}, {2, 1 << 1, true}, {2, 3, true},
                        {2, 1 << 5, false}, {0, 1, true},   {1, 1 << 0, false}};
  std::vector<int32_t> ids;
  for (const Case& c : cases) ids.push_back(add_process(c.type, c.mask));
  // Starting plane 0 again keeps everything.
  ASSERT_EQ(start(0, 0, floor_, 0, 0, 100).error, 0);
  for (int32_t id : ids) EXPECT_NE(mem[id + f::status], st_free);
  EXPECT_EQ(call(kStopMode7, {0}).result, 0);
  for (size_t k = 0; k < ids.size(); k++)
    EXPECT_EQ(mem[ids[k] + f::status] != st_free, cases[k].stays) << k;
  call(kStopMode7, {1});
  for (size_t k = 0; k < ids.size(); k++)
    EXPECT_EQ(mem[ids[k] + f::status] != st_free, cases[k].type == 0) << k;
}

TEST_F(Mode7Test, TheFollowedProcessIsLeftWithANormalisedAngle) {
  ASSERT_EQ(start(0, 0, floor_, 0, 0, 100).error, 0);
  mem[m7_block(0) + m7_word::follow] = camera_;
  const int32_t angles[] = {0, 359999, 360000, 360001, 720000, 720001, -1, -360000, -360001,
                            INT32_MAX, INT32_MIN};
  for (int32_t angle : angles) {
    int64_t want = angle;
    while (want > 360000) want -= 360000;
    while (want < 0) want += 360000;
    mem[camera_ + f::angle] = angle;
    pinta_m7(0, screen_target());
    EXPECT_EQ(mem[camera_ + f::angle], want) << angle;
  }
}

int hook_calls = 0;
uint8_t hook_saw = 0;

TEST_F(Mode7Test, TheHookRunsAfterTheFloorAndOnlyWhenThePlaneIsDrawn) {
  ASSERT_EQ(start(0, 0, floor_, 0, 0, 100).error, 0);
  hook_calls = 0;
  post_process_m7 = [] {
    hook_calls++;
    hook_saw = copia[199 * 320 + 160];  // a floor row below the horizon
  };
  pinta_m7(0, screen_target());  // follows nobody
  EXPECT_EQ(hook_calls, 0);
  mem[m7_block(0) + m7_word::follow] = camera_ + 2;  // not a process
  pinta_m7(0, screen_target());
  EXPECT_EQ(hook_calls, 0);
  mem[m7_block(0) + m7_word::follow] = camera_;
  mem[camera_ + f::x] = 8, mem[camera_ + f::y] = 8;
  mem[m7_block(0) + m7_word::eye_distance] = 0;
  mem[m7_block(0) + m7_word::fill_colour] = 3;
  pinta_m7(0, screen_target());
  EXPECT_EQ(hook_calls, 1);
  EXPECT_TRUE(hook_saw == 9 || hook_saw == 3) << int(hook_saw);
}

// Which sprites a camera at (0, 0) facing +x (eye distance 0, no floor)
// draws: in front and farther than 31 sixteenths of a pixel, within 44800 in
// |x| + |y| sixteenths, live, on this plane.
TEST_F(Mode7Test, SpritesAtTheCameraBehindItOrTooFarAreNotDrawn) {
  ASSERT_EQ(start(0, 0, floor_, 0, 0, 100).error, 0);
  int32_t* b = mem + m7_block(0);
  b[m7_word::follow] = camera_;
  b[m7_word::eye_distance] = 0;
  b[m7_word::eye_height] = 0;
  const int32_t solid = new_map(4, 4, 2, 3, 200).result;
  struct Case {
    int32_t x, y, status, mask;
    bool drawn;
  };
  const Case cases[] = {
      {0, 0, st_alive, 0, false},        // at the camera
      {-40, 0, st_alive, 0, false},      // behind it
      {1, 0, st_alive, 0, false},        // depth 16
      {2, 0, st_alive, 0, true},         // depth 32: close, so huge
      {100, 0, st_alive, 0, true},
      {2800, 0, st_alive, 0, false},     // 44800 sixteenths: counted, but scaled to nothing
      {2801, 0, st_alive, 0, false},     // beyond the limit
      {100, 0, st_sleeping, 0, false},
      {100, 0, st_frozen, 0, true},
      {100, 0, st_alive, 1 << 1, false}, // shown on plane 1 only
  };
  for (const Case& c : cases) {
    std::memset(copia, 0, 320 * 200);
    const int32_t id = add_process(2);
    mem[id + f::x] = c.x, mem[id + f::y] = c.y;
    mem[id + f::status] = c.status, mem[id + f::plane_mask] = c.mask;
    mem[id + f::graphic] = solid;
    pinta_m7(0, screen_target());
    int count = 0;
    for (int i = 0; i < 320 * 200; i++) count += copia[i] == 200;
    if (c.drawn) {
      EXPECT_GT(count, 0) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(count, 0) << c.x << "," << c.y;
    }
    const bool counted = c.status != st_sleeping && c.mask == 0 && !(c.x == 0 && c.y == 0) && c.x <= 2800;
    EXPECT_EQ(mem[id + f::m7_distance] != 0, counted) << c.x;
    if (counted) {
      // Behind, the single-precision turn of half a circle may lose one.
      EXPECT_NEAR(mem[id + f::m7_distance], c.x * 16, 1) << c.x;
    }
    EXPECT_EQ(mem[id + f::plane_drawn], counted ? 1 : 0) << c.x;
    mem[id + f::status] = st_free;
  }
}

// Values no game should use, in a window: every pixel outside it keeps the
// sentinel colour.
TEST_F(Mode7Test, HostileBlockValuesNeverDrawOutsideTheWindow) {
  region[1] = {50, 250, 40, 160};
  const int32_t outer = new_map(8, 8, 0, 0, 6).result;
  ASSERT_EQ(start(0, 0, floor_, outer, 1, 100).error, 0);
  int32_t* b = mem + m7_block(0);
  b[m7_word::follow] = camera_;
  const int32_t sprite_map = new_map(30, 30, 15, 29, 201).result;
  const int32_t sprite = add_process(2);
  mem[sprite + f::graphic] = sprite_map;
  const int32_t hostile[] = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 31, 32, 65536, INT32_MAX};
  for (int32_t v : hostile)
    for (int word : {m7_word::eye_height, m7_word::eye_distance, m7_word::horizon_row,
                     m7_word::focal_width}) {
      std::memset(copia, kSentinel, 320 * 200);
      b[word] = v;
      mem[camera_ + f::x] = v, mem[camera_ + f::angle] = v, mem[camera_ + f::resolution] = v % 7;
      mem[sprite + f::x] = v / 3, mem[sprite + f::height] = v, mem[sprite + f::size] = v;
      pinta_m7(0, screen_target());
      int outside = 0;
      for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
          if ((x < 50 || x >= 250 || y < 40 || y >= 160) && copia[y * 320 + x] != kSentinel) outside++;
      EXPECT_EQ(outside, 0) << "word " << word << " = " << v;
      b[word] = word == m7_word::horizon_row ? 100 : 64;
    }
}

}  // namespace
}  // namespace qor::gfxtest
