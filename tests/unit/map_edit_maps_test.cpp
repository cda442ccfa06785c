// Queries about maps and their pixels: sizes, centres, control points, the
// screen position of a control point of the calling process, and pixels read
// and written inside a map.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "runtime/data_area.h"
#include "runtime/interpreter.h"

namespace qor::gfxtest {
namespace {

enum : int {
  kGraphicInfo = 7,
  kMapPutPixel = 30,
  kMapGetPixel = 31,
  kGetPoint = 32,
  kGetRealPoint = 69,
};

using Points = std::vector<std::pair<int, int>>;

class MapQueryTest : public GraphicsTest {
 protected:
  // Registers a separate map of w x h with the given control points (raw
  // 16-bit values) and pixel k = k % 251 + 1; returns its code.
  static int32_t add_map(int32_t w, int32_t h, const Points& points) {
    const size_t header = kSeparateHeaderOffset;
    const size_t size = header + kMapHeaderBytes + 4 * points.size() + size_t(w) * size_t(h);
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]());
    uint8_t* m = block.get() + header;
    map_set_i32(m, 52, w);
    map_set_i32(m, 56, h);
    map_set_i32(m, 60, int32_t(points.size()));
    for (size_t k = 0; k < points.size(); k++) {
      const uint16_t px = uint16_t(points[k].first), py = uint16_t(points[k].second);
      std::memcpy(m + 64 + 4 * k, &px, 2);
      std::memcpy(m + 66 + 4 * k, &py, 2);
    }
    uint8_t* pixels = map_pixels(m);
    for (int32_t k = 0; k < w * h; k++) pixels[k] = uint8_t(k % 251 + 1);
    return register_map(std::move(block), header);
  }

  // The result of a call whose error is ignored.
  static Call ignoring(int error, int number, std::vector<int32_t> args) {
    omitidos[nomitidos++] = error;
    Call c = call(number, std::move(args));
    nomitidos--;
    return c;
  }
};

TEST_F(MapQueryTest, GraphicInfoGivesSizeAndCentre) {
  struct Case {
    const char* what;
    int32_t w, h;
    Points points;
    int32_t cx, cy;
  };
  const Case cases[] = {
      {"no points: half the size, truncated", 7, 5, {}, 3, 2},
      {"point 0 is the centre", 7, 5, {{1, 4}, {6, 0}}, 1, 4},
      {"x of 65535 means no centre", 9, 3, {{-1, 2}}, 4, 1},
      {"read as unsigned", 7, 5, {{40000, 65534}}, 40000, 65534},
  };
  for (const Case& c : cases) {
    const int32_t code = add_map(c.w, c.h, c.points);
    const int32_t want[4] = {c.w, c.h, c.cx, c.cy};
    for (int32_t what = 0; what < 4; what++) {
      Call r = call(kGraphicInfo, {0, code, what});
      EXPECT_EQ(r.error, 0) << c.what;
      EXPECT_EQ(r.result, want[what]) << c.what << ", what " << what;
    }
  }
}

TEST_F(MapQueryTest, QueriesReportTheLookupAndTheirOwnErrors) {
  const int32_t code = add_map(4, 4, {{1, 2}});
  struct Case {
    int number;
    std::vector<int32_t> args;
    int error;
  };
  const Case cases[] = {
      {kGraphicInfo, {0, code, 4}, 138},
      {kGraphicInfo, {0, code, -1}, 138},
      {kGraphicInfo, {64, code, 0}, 109},
      {kGraphicInfo, {0, 0, 0}, 110},
      {kGraphicInfo, {0, 2000, 0}, 110},
      {kGraphicInfo, {3, 5, 0}, 111},
      {kGraphicInfo, {0, code + 1, 0}, 121},
      {kMapPutPixel, {-1, code, 0, 0, 9}, 109},
      {kMapPutPixel, {0, code + 1, 0, 0, 9}, 121},
      {kMapGetPixel, {0, 0, 0, 0}, 110},
      {kMapGetPixel, {7, 1, 0, 0}, 111},
      {kGetPoint, {0, code + 1, 0, 100, 101}, 121},
  };
  for (const Case& c : cases) {
    Call r = call(c.number, c.args);
    EXPECT_EQ(r.error, c.error) << c.number << " " << r.out;
    EXPECT_EQ(r.result, -1) << c.number << ": the run ends";
    EXPECT_EQ(ignoring(c.error, c.number, c.args).result, 0) << c.number << ": ignored, result 0";
  }
  EXPECT_EQ(map_pixels(g[0].codes[size_t(code)])[0], 1) << "no pixel written after an error";
}

TEST_F(MapQueryTest, MapPixelsOnlyInsideTheMap) {
  const int32_t code = add_map(5, 3, {});
  struct Case {
    int32_t x, y, colour;
    bool inside;
  };
  const Case cases[] = {
      {0, 0, 200, true},     {4, 2, 0x1F7, true},    {2, 1, -1, true},  {5, 0, 9, false},
      {0, 3, 9, false},      {-1, 1, 9, false},      {1, -1, 9, false}, {INT32_MIN, 0, 9, false},
      {0, INT32_MAX, 9, false},
  };
  std::vector<uint8_t> before = pixels_of(g[0].codes[size_t(code)]);
  for (const Case& c : cases) {
    Call put = call(kMapPutPixel, {0, code, c.x, c.y, c.colour});
    EXPECT_EQ(put.result, 0) << "the result is the file argument";
    if (c.inside) before[size_t(c.y * 5 + c.x)] = uint8_t(c.colour);
    Call get = call(kMapGetPixel, {0, code, c.x, c.y});
    EXPECT_EQ(get.result, c.inside ? (c.colour & 0xFF) : 0) << c.x << ", " << c.y;
  }
  EXPECT_EQ(pixels_of(g[0].codes[size_t(code)]), before) << "nothing else changed";
}

TEST_F(MapQueryTest, GetPointWritesSignedPointsToTheVariables) {
  const int32_t code = add_map(8, 8, {{3, 4}, {-2, 70}, {65535, 32768}});
  struct Case {
    int32_t p;
    bool written;
    int32_t x, y;
  };
  const Case cases[] = {
      {0, true, 3, 4}, {1, true, -2, 70}, {2, true, -1, -32768}, {3, false, 0, 0}, {-1, false, 0, 0},
  };
  for (const Case& c : cases) {
    mem[100] = 555;
    mem[101] = 666;
    Call r = call(kGetPoint, {0, code, c.p, 100, 101});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.result, 0) << c.p;
    EXPECT_EQ(mem[100], c.written ? c.x : 555) << c.p;
    EXPECT_EQ(mem[101], c.written ? c.y : 666) << c.p;
  }
  // A variable address outside the data area ends the run.
  for (int32_t bad : {-1, int32_t(mem_words), INT32_MAX}) {
    mem[100] = 555;
    Call r = call(kGetPoint, {0, code, 0, 100, bad});
    EXPECT_EQ(r.result, -1) << bad;
    EXPECT_EQ(call(kGetPoint, {0, code, 0, bad, 101}).result, -1) << bad;
  }
}

// The calling process: a record at an odd word with the fields a test sets.
class RealPointTest : public MapQueryTest {
 protected:
  static constexpr int32_t kRecord = 5001;
  void SetUp() override {
    MapQueryTest::SetUp();
    id = kRecord;
    rec(f::file) = 0;
    rec(f::size) = 100;
  }
  static int32_t& rec(int32_t field_offset) { return mem[kRecord + field_offset]; }
};

TEST_F(RealPointTest, PointsFollowPositionSizeAngleMirrorAndResolution) {
  // A 21 x 21 map centred at (10, 10), points as offsets from the centre.
  const int32_t code = add_map(21, 21, {{10, 10}, {13, 7}, {7, 13}, {20, 10}, {10, 20}});
  struct Case {
    const char* what;
    int32_t p, x, y, angle, size, flags, resolution;
    int32_t want_x, want_y;
  };
  const Case cases[] = {
      {"plain: x + px - cx", 1, 100, 50, 0, 100, 0, 0, 103, 47},
      {"the centre itself", 0, 100, 50, 0, 100, 0, 0, 100, 50},
      {"mirrored in x", 1, 100, 50, 0, 100, 1, 0, 97, 47},
      {"mirrored in y", 1, 100, 50, 0, 100, 2, 0, 103, 53},
      {"mirrored both ways", 2, 100, 50, 0, 100, 3, 0, 103, 47},
      {"other flag bits ignored", 1, 100, 50, 0, 100, 4 | 8, 0, 103, 47},
      {"size 150 truncates toward zero", 1, 100, 50, 0, 150, 0, 0, 104, 46},
      {"size 150, negative differences", 2, 100, 50, 0, 150, 0, 0, 96, 54},
      {"size 0", 1, 100, 50, 0, 0, 0, 0, 100, 50},
      {"resolution divides then multiplies", 1, 1005, 509, 0, 100, 0, 10, 1030, 470},
      {"negative position with resolution", 1, -1005, -509, 0, 100, 0, 10, -970, -530},
      // 45 degrees: 10 * cos = 7.07 either way.
      {"turned 45 degrees", 3, 100, 50, 45000, 100, 0, 0, 107, 42},
      {"turned 45, mirrored in x", 3, 100, 50, 45000, 100, 1, 0, 92, 42},
      {"turned 45, mirrored in y", 3, 100, 50, 45000, 100, 2, 0, 107, 57},
      {"turned 45 at size 200", 3, 100, 50, 45000, 200, 0, 0, 114, 35},
      {"turned -45", 3, 100, 50, -45000, 100, 0, 0, 107, 57},
      {"turned: the centre stays", 0, 100, 50, 45000, 100, 0, 0, 100, 50},
      // Straight below: the base angle is the single-precision -1.5708, a
      // hair past -pi/2, so a quarter turn lands just short of x + 10.
      {"below the centre, a quarter turn", 4, 100, 50, 90000, 100, 0, 0, 109, 50},
      {"turned with resolution", 3, 1000, 500, 45000, 100, 0, 10, 1070, 420},
  };
  for (const Case& c : cases) {
    rec(f::graphic) = code;
    rec(f::x) = c.x;
    rec(f::y) = c.y;
    rec(f::angle) = c.angle;
    rec(f::size) = c.size;
    rec(f::flags) = c.flags;
    rec(f::resolution) = c.resolution;
    mem[100] = mem[101] = 12345;
    Call r = call(kGetRealPoint, {c.p, 100, 101});
    EXPECT_EQ(r.error, 0) << c.what << r.out;
    EXPECT_EQ(r.result, c.p) << c.what;
    EXPECT_EQ(mem[100], c.want_x) << c.what;
    EXPECT_EQ(mem[101], c.want_y) << c.what;
  }
}

TEST_F(RealPointTest, BadPointsAndGraphicsAreReported) {
  const int32_t code = add_map(4, 4, {{1, 1}, {2, 2}});
  struct Case {
    int32_t file, graphic, p;
    int error;
  };
  const Case cases[] = {
      {0, code, 2, 133}, {0, code, -1, 133}, {64, code, 0, 109},
      {0, 0, 0, 110},    {2, 1, 0, 111},     {0, code + 1, 0, 121},
  };
  for (const Case& c : cases) {
    rec(f::file) = c.file;
    rec(f::graphic) = c.graphic;
    mem[100] = mem[101] = 12345;
    EXPECT_EQ(call(kGetRealPoint, {c.p, 100, 101}).error, c.error) << c.p;
    EXPECT_EQ(ignoring(c.error, kGetRealPoint, {c.p, 100, 101}).result, 0);
    EXPECT_EQ(mem[100], 12345) << "nothing written";
    EXPECT_EQ(mem[101], 12345) << "nothing written";
  }
  rec(f::file) = 0;
  rec(f::graphic) = code;
  EXPECT_EQ(call(kGetRealPoint, {1, -7, 101}).result, -1) << "an address outside the data area ends the run";
}

}  // namespace
}  // namespace qor::gfxtest
