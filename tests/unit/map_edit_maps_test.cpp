// Maps as the game edits and queries them: sizes, centres, control points,
// the screen position of a control point of the calling process, pixels read
// and written inside a map, blocks copied between maps, the screen copied
// into a map, and the results and errors of the drawing built-ins.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "core/data_area.h"
#include "runtime/interpreter.h"

namespace qor::gfxtest {
namespace {

// Built-in numbers that every test below hands to call() as its first argument.
enum : int {
  kGraphicInfo = 7,
  kMapPutPixel = 30,
  kMapGetPixel = 31,
  kGetPoint = 32,
  kGetRealPoint = 69,
  kXput = 23,
  kPut = 24,
  kPutScreen = 25,
  kMapXput = 26,
  kMapPut = 27,
  kMapBlockCopy = 63,
  kScreenCopy = 111,
};

using Points = std::vector<std::pair<int, int>>;

// Fixture helpers that build maps in memory, read them back as rows of digits, and run one call
// with a given error ignored. All of them are static, so they work through the fixture's global
// state rather than through an instance.
class MapQueryTest : public GraphicsTest {
 protected:
  // Registers a separate map of w x h with the given control points (raw
  // 16-bit values) and pixel k = k % 251 + 1; returns its code.
  static int32_t add_map(int32_t w, int32_t h, const Points &points) {
    // The block begins with kSeparateHeaderOffset bytes before the map itself, and register_map is
    // given the same offset.
    const size_t header = kSeparateHeaderOffset;
    // The size is the leading offset, plus the fixed map header, plus 4 bytes per control point,
    // plus one byte per pixel. For example, a 5 x 3 map with two points needs header +
    // kMapHeaderBytes + 8 + 15 bytes.
    const size_t size = header + kMapHeaderBytes + 4 * points.size() + size_t(w) * size_t(h);
    // The () value-initialises every byte to zero, so any header field not set below reads as 0.
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]());
    uint8_t *m = block.get() + header;
    // Width, height and point count sit at byte offsets 52, 56 and 60 of the map, and the points
    // follow from offset 64, four bytes each.
    map_set_i32(m, 52, w);
    map_set_i32(m, 56, h);
    map_set_i32(m, 60, int32_t(points.size()));
    for (size_t k = 0; k < points.size(); k++) {
      // Each point is stored as two 16-bit halves, and the cast wraps negatives: -1 is stored as
      // 65535 and -2 as 65534. This lets the tests probe both the unsigned and the signed reading
      // of the same bytes.
      const uint16_t px = uint16_t(points[k].first), py = uint16_t(points[k].second);
      std::memcpy(m + 64 + 4 * k, &px, 2);
      std::memcpy(m + 66 + 4 * k, &py, 2);
    }
    // Pixel k gets k % 251 + 1. The value is never 0 and repeats only every 251 pixels, so a pixel
    // that was moved or left unwritten shows up.
    uint8_t *pixels = map_pixels(m);
    for (int32_t k = 0; k < w * h; k++) pixels[k] = uint8_t(k % 251 + 1);
    // Ownership of the block passes to register_map, and the code it returns is what the built-ins
    // take as the graph argument.
    return register_map(std::move(block), header);
  }

  // A map without points whose rows are given as digits ('.' is colour 0).
  static int32_t add_picture(const std::vector<std::string> &rows) {
    // The width comes from the first row, so rows must be non-empty and every row as long as
    // rows[0].
    const int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
    // add_map fills in its counting pattern first, and the loop below overwrites every pixel of
    // it.
    const int32_t code = add_map(w, h, {});
    uint8_t *p = map_pixels(g[0].codes[size_t(code)]);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        p[y * w + x] =
            rows[size_t(y)][size_t(x)] == '.' ? 0 : uint8_t(rows[size_t(y)][size_t(x)] - '0');
    return code;
  }

  // The rows of a map as digits, '.' for colour 0 and '#' for anything above 9.
  static std::vector<std::string> picture(int32_t code) {
    const uint8_t *m = g[0].codes[size_t(code)];
    const uint8_t *p = map_pixels(m);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < map_height(m); y++) {
      std::string row;
      for (int32_t x = 0; x < map_width(m); x++) {
        const uint8_t c = p[y * map_width(m) + x];
        // Colours above 9 print as '#', so the counting pattern of add_map shows as '#' from
        // colour 10 on.
        row += c == 0 ? '.' : c > 9 ? '#' : char('0' + c);
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The result of a call whose error is ignored.
  static Call ignoring(int error, int number, std::vector<int32_t> args) {
    // The error is pushed onto omitidos for this one call and popped right after it, so later
    // calls in the same test see the error reported again.
    omitidos[nomitidos++] = error;
    Call c = call(number, std::move(args));
    nomitidos--;
    return c;
  }
};

// Each map is queried with what = 0 to 3, which must give width, height, centre x and centre y in
// that order.
TEST_F(MapQueryTest, GraphicInfoGivesSizeAndCentre) {
  struct Case {
    const char *what;
    int32_t w, h;
    Points points;
    int32_t cx, cy;
  };
  // With no points the centre is half the size, truncated: 7 x 5 gives (3, 2). A first point whose
  // x is 65535 (stored from -1) counts as no centre, so 9 x 3 falls back to (4, 1). Other values
  // are read unsigned, so 65534 stays 65534 rather than becoming -2.
  const Case cases[] = {
      {"no points: half the size, truncated", 7, 5, {}, 3, 2},
      {"point 0 is the centre", 7, 5, {{1, 4}, {6, 0}}, 1, 4},
      {"x of 65535 means no centre", 9, 3, {{-1, 2}}, 4, 1},
      {"read as unsigned", 7, 5, {{40000, 65534}}, 40000, 65534},
  };
  for (const Case &c : cases) {
    const int32_t code = add_map(c.w, c.h, c.points);
    const int32_t want[4] = {c.w, c.h, c.cx, c.cy};
    for (int32_t what = 0; what < 4; what++) {
      Call r = call(kGraphicInfo, {0, code, what});
      EXPECT_EQ(r.error, 0) << c.what;
      EXPECT_EQ(r.result, want[what]) << c.what << ", what " << what;
    }
  }
}

// Each case runs twice. The first time the error ends the run and the result is -1; the second
// time the same error is ignored and the result must be 0.
TEST_F(MapQueryTest, QueriesReportTheLookupAndTheirOwnErrors) {
  const int32_t code = add_map(4, 4, {{1, 2}});
  struct Case {
    int number;
    std::vector<int32_t> args;
    int error;
  };
  // Here code + 1 is a code under which no map was added, so it reaches a lookup that finds
  // nothing. The remaining cases give numbers that are rejected outright.
  const Case cases[] = {
      {kGraphicInfo, {0, code, 4}, 138},           {kGraphicInfo, {0, code, -1}, 138},
      {kGraphicInfo, {64, code, 0}, 109},          {kGraphicInfo, {0, 0, 0}, 110},
      {kGraphicInfo, {0, 2000, 0}, 110},           {kGraphicInfo, {3, 5, 0}, 111},
      {kGraphicInfo, {0, code + 1, 0}, 121},       {kMapPutPixel, {-1, code, 0, 0, 9}, 109},
      {kMapPutPixel, {0, code + 1, 0, 0, 9}, 121}, {kMapGetPixel, {0, 0, 0, 0}, 110},
      {kMapGetPixel, {7, 1, 0, 0}, 111},           {kGetPoint, {0, code + 1, 0, 100, 101}, 121},
  };
  for (const Case &c : cases) {
    Call r = call(c.number, c.args);
    EXPECT_EQ(r.error, c.error) << c.number << " " << r.out;
    EXPECT_EQ(r.result, -1) << c.number << ": the run ends";
    EXPECT_EQ(ignoring(c.error, c.number, c.args).result, 0) << c.number << ": ignored, result 0";
  }
  // Pixel 0 still holds add_map's value 1, so none of the failed map_put_pixel calls, ignored or
  // not, wrote anything.
  EXPECT_EQ(map_pixels(g[0].codes[size_t(code)])[0], 1) << "no pixel written after an error";
}

TEST_F(MapQueryTest, MapPixelsOnlyInsideTheMap) {
  const int32_t code = add_map(5, 3, {});
  struct Case {
    int32_t x, y, colour;
    bool inside;
  };
  // The colours 0x1F7 and -1 check that only the low byte is kept (0xF7 and 0xFF). The INT32
  // extremes must count as outside, like the coordinates just past each edge.
  const Case cases[] = {
      {0, 0, 200, true}, {4, 2, 0x1F7, true},      {2, 1, -1, true},
      {5, 0, 9, false},  {0, 3, 9, false},         {-1, 1, 9, false},
      {1, -1, 9, false}, {INT32_MIN, 0, 9, false}, {0, INT32_MAX, 9, false},
  };
  // The before vector starts as the initial pixels and gets each inside write applied. The final
  // comparison therefore catches any stray write, whether outside the map or to the wrong index.
  std::vector<uint8_t> before = pixels_of(g[0].codes[size_t(code)]);
  for (const Case &c : cases) {
    Call put = call(kMapPutPixel, {0, code, c.x, c.y, c.colour});
    EXPECT_EQ(put.result, 0) << "the result is the file argument";
    // With width 5, the index is y * 5 + x, so (4, 2) is pixel 14, the last one.
    if (c.inside) before[size_t(c.y * 5 + c.x)] = uint8_t(c.colour);
    Call get = call(kMapGetPixel, {0, code, c.x, c.y});
    // Outside the map, a read gives 0 and reports no error.
    EXPECT_EQ(get.result, c.inside ? (c.colour & 0xFF) : 0) << c.x << ", " << c.y;
  }
  EXPECT_EQ(pixels_of(g[0].codes[size_t(code)]), before) << "nothing else changed";
}

TEST_F(MapQueryTest, GetPointWritesSignedPointsToTheVariables) {
  // The point (-2, 70) is stored as 65534, 70 and (65535, 32768) is stored as given. Read as
  // signed 16-bit values they come back as -2, 70 and -1, -32768.
  const int32_t code = add_map(8, 8, {{3, 4}, {-2, 70}, {65535, 32768}});
  struct Case {
    int32_t p;
    bool written;
    int32_t x, y;
  };
  // Points 3 and -1 do not exist. The call still reports no error and returns 0, and both
  // variables keep their sentinel values.
  const Case cases[] = {
      {0, true, 3, 4},  {1, true, -2, 70}, {2, true, -1, -32768},
      {3, false, 0, 0}, {-1, false, 0, 0},
  };
  for (const Case &c : cases) {
    // The sentinels are reset for every case, so a value written by an earlier case cannot make a
    // later one pass.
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
    // The values -1, mem_words and INT32_MAX are each tried first as the y address and then as the
    // x address, while the other address stays valid.
    mem[100] = 555;
    Call r = call(kGetPoint, {0, code, 0, 100, bad});
    EXPECT_EQ(r.result, -1) << bad;
    EXPECT_EQ(call(kGetPoint, {0, code, 0, bad, 101}).result, -1) << bad;
  }
}

// The calling process: a record at an odd word with the fields a test sets.
class RealPointTest : public MapQueryTest {
 protected:
  // The record sits at word 5001, and rec(offset) returns a reference into mem, so the tests write
  // the caller's fields in place.
  static constexpr int32_t kRecord = 5001;
  // SetUp points id at kRecord and gives the record file 0 and size 100. These are the defaults
  // the cases rely on unless they set their own.
  void SetUp() override {
    MapQueryTest::SetUp();
    id = kRecord;
    rec(f::file) = 0;
    rec(f::size) = 100;
  }
  static int32_t &rec(int32_t field_offset) { return mem[kRecord + field_offset]; }
};

TEST_F(RealPointTest, PointsFollowPositionSizeAngleMirrorAndResolution) {
  // A 21 x 21 map centred at (10, 10), points as offsets from the centre.
  const int32_t code = add_map(21, 21, {{10, 10}, {13, 7}, {7, 13}, {20, 10}, {10, 20}});
  struct Case {
    const char *what;
    int32_t p, x, y, angle, size, flags, resolution;
    int32_t want_x, want_y;
  };
  // In the plain case, point 1 at (13, 7) minus the centre (10, 10) gives (3, -3); added to (100,
  // 50) that makes (103, 47). At size 150 the offset becomes 4.5, -4.5, truncated to 4, -4. With
  // resolution 10, the position 1005, 509 is divided to 100, 50, offset to 103, 47, and multiplied
  // back to 1030, 470. Angles are in thousandths of a degree.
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
  // Every field the computation reads is rewritten for each case, so no case inherits another
  // case's angle, flags or resolution.
  for (const Case &c : cases) {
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
    // The result is the number of the point asked for.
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
  // Points 2 and -1 lie past the map's two points and give 133. The file and graph cases expect
  // the same codes as the lookup errors of the other queries.
  const Case cases[] = {
      {0, code, 2, 133}, {0, code, -1, 133}, {64, code, 0, 109},
      {0, 0, 0, 110},    {2, 1, 0, 111},     {0, code + 1, 0, 121},
  };
  for (const Case &c : cases) {
    rec(f::file) = c.file;
    rec(f::graphic) = c.graphic;
    mem[100] = mem[101] = 12345;
    EXPECT_EQ(call(kGetRealPoint, {c.p, 100, 101}).error, c.error) << c.p;
    EXPECT_EQ(ignoring(c.error, kGetRealPoint, {c.p, 100, 101}).result, 0);
    // Neither variable may be written after an error, whether the error ends the run or is
    // ignored.
    EXPECT_EQ(mem[100], 12345) << "nothing written";
    EXPECT_EQ(mem[101], 12345) << "nothing written";
  }
  rec(f::file) = 0;
  rec(f::graphic) = code;
  // Here -7 is passed as the y address, with a valid point 1 and a valid graph.
  EXPECT_EQ(call(kGetRealPoint, {1, -7, 101}).result, -1)
      << "an address outside the data area ends the run";
}

TEST_F(MapQueryTest, BlockCopyClipsToBothMapsAndSkipsColourZero) {
  const std::vector<std::string> source = {"123", "4.5", "678"};
  const std::vector<std::string> blank = {"999999", "999999", "999999", "999999"};
  struct Case {
    const char *what;
    int32_t tx, ty, x, y, w, h;
    std::vector<std::string> want;
  };
  // Copying the whole source to (1, 1) fills columns and rows 1 to 3, and its '.' pixel leaves the
  // 9 beneath it. Clipping moves both rectangles together. From (-1, -1), source (0, 0) still
  // lands at (1, 1). With the target at (4, -1), source row 0 is dropped, and row 1 lands at x 4
  // and 5 of row 0.
  const Case cases[] = {
      {"the whole source", 1, 1, 0, 0, 3, 3, {"999999", "912399", "949599", "967899"}},
      {"source rectangle starting above and left of the source",
       0,
       0,
       -1,
       -1,
       3,
       3,
       {"999999", "912999", "949999", "999999"}},
      {"source rectangle running past the source",
       0,
       0,
       1,
       1,
       5,
       5,
       {"959999", "789999", "999999", "999999"}},
      {"target rectangle partly outside the target",
       4,
       -1,
       0,
       0,
       3,
       3,
       {"999949", "999967", "999999", "999999"}},
      {"only part of the source", 2, 0, 1, 0, 1, 3, {"992999", "999999", "997999", "999999"}},
      {"width 0", 0, 0, 0, 0, 0, 3, blank},
      {"negative height", 0, 0, 0, 0, 3, -2, blank},
      {"right of the target", 6, 0, 0, 0, 3, 3, blank},
      {"source far away", 0, 0, 50, 50, 6, 4, blank},
      {"extreme target position", INT32_MIN, INT32_MIN, 0, 0, INT32_MAX, INT32_MAX, blank},
      {"extreme source position", 0, 0, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, blank},
      {"extreme on both", INT32_MAX, 0, INT32_MIN, 0, 6, 4, blank},
  };
  // The source is built once and must stay unchanged, while the target is rebuilt for every case
  // so that cases cannot affect each other.
  const int32_t from = add_picture(source);
  for (const Case &c : cases) {
    const int32_t to = add_picture(blank);
    // The arguments are, in order: file, target code, target x and y, source code, source x and y,
    // width and height.
    Call r = call(kMapBlockCopy, {0, to, c.tx, c.ty, from, c.x, c.y, c.w, c.h});
    EXPECT_EQ(r.error, 0) << c.what << r.out;
    EXPECT_EQ(r.result, 0) << c.what << ": the result is the file";
    EXPECT_EQ(picture(to), c.want) << c.what;
    EXPECT_EQ(picture(from), source) << c.what << ": the source is untouched";
  }
}

TEST_F(MapQueryTest, BlockCopyReportsCodesBeforeTableBeforeMissingMaps) {
  const int32_t a = add_picture({"12", "34"});
  struct Case {
    int32_t file, target, graph;
    int error;
  };
  // A file of 64 or -1 is reported whatever the codes are. A code out of range (0, 2000 or 1000)
  // is reported before file 5's 111 and before a missing target such as a + 1. The 121 appears
  // only when everything else is valid.
  const Case cases[] = {
      {64, a, a, 109},   {-1, a, a, 109},    {0, 0, a, 110},
      {0, a, 2000, 110}, {0, a + 1, 0, 110}, {5, 1, 1, 111},
      {5, 1, 1000, 110}, {0, a + 1, a, 121}, {0, a, a + 1, 121},
  };
  for (const Case &c : cases) {
    std::vector<int32_t> args = {c.file, c.target, 0, 0, c.graph, 0, 0, 2, 2};
    EXPECT_EQ(call(kMapBlockCopy, args).error, c.error)
        << c.file << " " << c.target << " " << c.graph;
    EXPECT_EQ(ignoring(c.error, kMapBlockCopy, args).result, 0);
  }
}

TEST_F(MapQueryTest, ScreenCopyScalesARegionIntoTheMapRectangle) {
  // The pattern (x * 7 + y * 13) % 255 + 1 is never 0 and differs between neighbours, so a pixel
  // read from the wrong place shows up.
  for (int32_t y = 0; y < vga_al; y++)
    for (int32_t x = 0; x < vga_an; x++)
      copia[y * vga_an + x] = uint8_t((x * 7 + y * 13) % 255 + 1);
  region[1] = {10, 14, 20, 23};      // 4 x 3
  region[2] = {30, 30, 0, 10};       // empty
  region[3] = {300, 400, 190, 260};  // runs past the screen: only 20 x 10 of it is read
  struct Case {
    const char *what;
    int32_t n, x, y, w, h;
    // Target pixel (left + i, top + j) = copia(sx + i * kx / 2, sy + j * ky /
    // 2) over the cols x rows that change.
    int32_t left, top, cols, rows, sx, sy, kx, ky;
  };
  // With twice the size, the 4 x 3 region fills 8 x 6 at (1, 1) with kx = ky = 1, so pixel (1 + i,
  // 1 + j) reads copia(10 + i / 2, 20 + j / 2): each source pixel is used twice. With half the
  // size, kx = 4 and ky = 6 give steps of 2 and 3 source pixels. At the map's edge, only a 4 x 3
  // target fits, and the whole region is scaled into it.
  const Case cases[] = {
      {"twice the size doubles every pixel", 1, 1, 1, 8, 6, 1, 1, 8, 6, 10, 20, 1, 1},
      {"the same size", 1, 0, 0, 4, 3, 0, 0, 4, 3, 10, 20, 2, 2},
      {"half the size", 1, 3, 2, 2, 1, 3, 2, 2, 1, 10, 20, 4, 6},
      {"cut at the map's edge: squeezed, not cut", 1, 6, 5, 8, 6, 6, 5, 4, 3, 10, 20, 2, 2},
      {"negative x keeps the width", 1, -3, 0, 4, 3, 0, 0, 4, 3, 10, 20, 2, 2},
      {"region larger than the screen", 3, 0, 0, 10, 5, 0, 0, 10, 5, 300, 190, 4, 4},
      {"empty region", 2, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
      {"width 0", 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
      {"at the map's right edge", 1, 10, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0},
      {"extreme size", 1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  // Each case gets a fresh 10 x 8 map, zeroed so that every pixel the call does not touch reads 0.
  for (const Case &c : cases) {
    const int32_t code = add_map(10, 8, {});
    uint8_t *p = map_pixels(g[0].codes[size_t(code)]);
    std::memset(p, 0, 80);
    Call r = call(kScreenCopy, {c.n, 0, code, c.x, c.y, c.w, c.h});
    EXPECT_EQ(r.error, 0) << c.what << r.out;
    // The call's result is the region number it was given.
    EXPECT_EQ(r.result, c.n) << c.what << ": the result is the region";
    int wrong = 0;
    for (int32_t y = 0; y < 8; y++)
      for (int32_t x = 0; x < 10; x++) {
        // Here i and j give the place inside the changed rectangle, and the source step is i * kx
        // / 2. This lets kx = 1 express half a pixel: i = 0, 1, 2, 3 reads offsets 0, 0, 1, 1.
        const int32_t i = x - c.left, j = y - c.top;
        const bool inside = i >= 0 && i < c.cols && j >= 0 && j < c.rows;
        const uint8_t want =
            inside ? copia[(c.sy + j * c.ky / 2) * vga_an + c.sx + i * c.kx / 2] : 0;
        // Only the first four wrong pixels of a case are reported, which keeps the output short.
        if (p[y * 10 + x] != want && wrong++ < 4)
          ADD_FAILURE() << c.what << ": pixel " << x << ", " << y << " is " << int(p[y * 10 + x])
                        << ", want " << int(want);
      }
  }
}

// The drawing built-ins answer with their first argument, or 0 after an
// error they (or put_sprite) reported.
TEST_F(MapQueryTest, DrawingResultsAndErrors) {
  // The same file is loaded twice, and the two loads must answer 0 and then 1. The cases use file
  // 1.
  write("two.fpg", qortest::gfx::fpg({qortest::gfx::graph(1, 3, 2)}));
  ASSERT_EQ(load_fpg("two.fpg").result, 0);
  ASSERT_EQ(load_fpg("two.fpg").result, 1);
  region[4] = {50, 50, 0, 10};  // empty
  struct Case {
    int number;
    std::vector<int32_t> args;
    int error;
    int32_t result;
  };
  // On success, each drawing built-in answers with its first argument: file 1, or region 0 for
  // screen_copy. After an ignored error the result is 0. Regions 32 and -1 give 108 for
  // screen_copy.
  const Case cases[] = {
      {kPut, {1, 1, 10, 10}, 0, 1},
      {kPut, {1, 2, 10, 10}, 121, 0},
      {kPut, {64, 1, 10, 10}, 109, 0},
      {kXput, {1, 1, 10, 10, 9000, 50, 7, 99}, 0, 1},
      {kXput, {1, 1000, 0, 0, 0, 100, 0, 0}, 110, 0},
      {kXput, {9, 1, 0, 0, 0, 100, 0, 0}, 111, 0},
      // A missing graph in an empty region is never looked up.
      {kXput, {1, 2, 0, 0, 0, 100, 0, 4}, 0, 1},
      {kXput, {1, 2, 0, 0, 0, 100, 0, -1}, 121, 0},
      {kPutScreen, {1, 1}, 0, 1},
      {kPutScreen, {1, 0}, 110, 0},
      {kMapPut, {1, 1, 1, 0, 0}, 0, 1},
      {kMapPut, {1, 2, 1, 0, 0}, 121, 0},
      {kMapPut, {1, 1, 2, 0, 0}, 121, 0},
      {kMapXput, {1, 1, 1, 1, 1, 45000, 150, 3}, 0, 1},
      {kMapXput, {1, 1, 0, 1, 1, 0, 100, 0}, 110, 0},
      {kScreenCopy, {32, 1, 1, 0, 0, 3, 2}, 108, 0},
      {kScreenCopy, {-1, 1, 1, 0, 0, 3, 2}, 108, 0},
      {kScreenCopy, {0, 1, 2, 0, 0, 3, 2}, 121, 0},
      {kScreenCopy, {0, 1, 1, 0, 0, 3, 2}, 0, 0},
  };
  for (const Case &c : cases) {
    Call r = call(c.number, c.args);
    EXPECT_EQ(r.error, c.error) << c.number << " " << r.out;
    // An error ends the run, so the expected result is checked only in the run where that error is
    // ignored.
    if (c.error == 0) {
      EXPECT_EQ(r.result, c.result) << c.number;
    } else {
      EXPECT_EQ(ignoring(c.error, c.number, c.args).result, c.result) << c.number;
    }
  }
}

TEST_F(MapQueryTest, PutScreenClearsTheBackgroundEvenWhenTheMapIsMissing) {
  // 4 x 3 centred at (3, 2): the top-left corner still lands at (0, 0).
  const int32_t code = add_map(4, 3, {{3, 2}});
  // The copia2 buffer is filled with 77, so both the drawn pixels and the cleared pixels must
  // differ from that starting value.
  std::memset(copia2, 77, size_t(vga_an) * size_t(vga_al));
  EXPECT_EQ(call(kPutScreen, {0, code}).error, 0);
  const uint8_t *p = map_pixels(g[0].codes[size_t(code)]);
  for (int32_t y = 0; y < vga_al; y++)
    for (int32_t x = 0; x < vga_an; x++) {
      // The map's 4 x 3 pixels must appear at the top left, and every other pixel must be 0, which
      // shows the rest was cleared.
      const uint8_t want = x < 4 && y < 3 ? p[y * 4 + x] : 0;
      ASSERT_EQ(copia2[y * vga_an + x], want) << x << ", " << y;
    }
  // The buffer is refilled with 77 first, so the zeros checked below come from the failing call
  // alone.
  std::memset(copia2, 77, size_t(vga_an) * size_t(vga_al));
  EXPECT_EQ(ignoring(121, kPutScreen, {0, code + 1}).result, 0);
  for (int32_t k = 0; k < vga_an * vga_al; k++) ASSERT_EQ(copia2[k], 0) << k;
}

}  // namespace
}  // namespace qor::gfxtest
