// Path finding on obstacle maps: the checks and errors shared by the three
// built-ins, the free-cell and line tests, and routes whose way points are
// worked out by hand from the search and trace rules.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "collision/path_find.h"
#include "core/data_area.h"
#include "graphics_fixture.h"

namespace qor::gfxtest {
namespace {

enum : int { kPathFind = 84, kPathLine = 85, kPathFree = 86 };

constexpr int32_t kRecord = 5001;  // the calling process
constexpr int32_t kArray = 6001;   // where the way points go

using Points = std::vector<std::pair<int32_t, int32_t>>;

class PathFindTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    id = kRecord;
  }

  // A separate map from rows of '.' (free, colour 0) and '#' (colour 7).
  static int32_t add_grid(const std::vector<std::string>& rows) {
    const int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
    std::unique_ptr<uint8_t[]> block(new uint8_t[kSeparateHeaderOffset + kMapHeaderBytes + size_t(w * h)]());
    uint8_t* m = block.get() + kSeparateHeaderOffset;
    map_set_i32(m, 52, w);
    map_set_i32(m, 56, h);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) map_pixels(m)[y * w + x] = rows[size_t(y)][size_t(x)] == '#' ? 7 : 0;
    return register_map(std::move(block), kSeparateHeaderOffset);
  }
  // The result of a call whose error is ignored.
  static Call ignoring(int error, int number, std::vector<int32_t> args) {
    omitidos[nomitidos++] = error;
    Call c = call(number, std::move(args));
    nomitidos--;
    return c;
  }
  static std::vector<uint8_t> cells(int32_t code) { return pixels_of(g[0].codes[size_t(code)]); }

  static void place(int32_t x, int32_t y) {
    mem[kRecord + f::x] = x;
    mem[kRecord + f::y] = y;
  }
  // path_find from the process at (x, y); the way points written.
  static Points find(int32_t mode, int32_t code, int32_t tile, int32_t tx, int32_t ty, int32_t length,
                     int32_t* result = nullptr) {
    for (int32_t k = 0; k < 64; k++) mem[kArray + k] = -7;
    Call c = call(kPathFind, {mode, 0, code, tile, tx, ty, kArray, length});
    EXPECT_EQ(c.error, 0) << c.out;
    if (result) *result = c.result;
    Points p;
    for (int32_t k = 0; k < c.result; k++) p.push_back({mem[kArray + 2 * k], mem[kArray + 2 * k + 1]});
    return p;
  }
};

// With cell size 10, the centre of cell (i, j) is (10 i + 5, 10 j + 5).
TEST_F(PathFindTest, RoutesWorkedOutByHand) {
  struct Case {
    const char* what;
    std::vector<std::string> grid;
    int32_t px, py, tx, ty;
    Points want;
  };
  const Case cases[] = {
      {"target in the start cell: the target itself",
       {"....", "....", "...."}, 12, 13, 17, 11, {{17, 11}}},
      {"straight clear line: one way point, the target",
       {"......", "......", "......"}, 5, 15, 55, 15, {{55, 15}}},
      {"diagonal clear line: one way point, the target",
       {"....", "....", "....", "...."}, 5, 5, 35, 35, {{35, 35}}},
      // Start left of and above the blocked target cell (3, 3): its left
      // neighbour (2, 3) is free, so the target becomes (10*3 - 1, 10*3 + 5),
      // in plain sight of the start.
      {"blocked target moves to its free left neighbour",
       {".....", ".....", ".....", "...#.", "....."}, 5, 5, 35, 35, {{29, 35}}},
      // Start right of and below: the order is right, down, left, up; right
      // is blocked too, down (3, 4) is free: (10*3 + 5, 10*(3 + 1)).
      {"blocked target, start right and below: the lower neighbour",
       {".....", ".....", ".....", "...##", "....."}, 45, 45, 35, 35, {{35, 40}}},
      // Start above and not left: right, up, down, left; the right
      // neighbour (3, 1) is free: (10*(2 + 1), 10*1 + 5). No diagonal past
      // the blocked cell, so the route turns at (3, 0), whose centre is kept
      // because the line from the target to the start's cell crosses (2, 1).
      {"blocked target, start above and not left: the right neighbour",
       {"....", "..#.", "...."}, 25, 5, 25, 15, {{35, 5}, {30, 15}}},
  };
  for (const Case& c : cases) {
    for (int32_t mode : {0, 1}) {
      const int32_t code = add_grid(c.grid);
      const std::vector<uint8_t> before = cells(code);
      place(c.px, c.py);
      EXPECT_EQ(find(mode, code, 10, c.tx, c.ty, 16), c.want) << c.what << ", mode " << mode;
      EXPECT_EQ(cells(code), before) << c.what << ": the map is as it was";
    }
  }
}

// A wall in column 3 with one gap, in the bottom row. Cheapest first, the
// costs are the shortest ones (no corner cutting: the gap (3, 2) is reached
// only straight from (2, 2)), and the trace from the target (6, 0) runs
// (5, 1), (4, 2), (3, 2), all in sight of the target point; the line to
// (2, 2)'s centre crosses the wall at (37, 19), so the gap's centre (35, 25)
// is kept; from there the start is in sight. Nearest first takes another
// order: its route must still go round the wall through the gap.
TEST_F(PathFindTest, AWallWithOneGap) {
  const std::vector<std::string> grid = {
      "...#...",
      "...#...",
      ".......",
  };
  const int32_t code = add_grid(grid);
  place(5, 5);
  EXPECT_EQ(find(1, code, 10, 65, 5, 16), (Points{{35, 25}, {65, 5}}));

  Points p = find(0, code, 10, 65, 5, 16);
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p.back(), std::make_pair(65, 5));
  int32_t x = 5, y = 5;
  bool below_wall = false;
  for (auto [wx, wy] : p) {
    EXPECT_TRUE(puede_ir(map_pixels(g[0].codes[size_t(code)]), 7, 3, 10, x, y, wx, wy))
        << "leg to " << wx << "," << wy;
    below_wall |= wy >= 20;
    x = wx, y = wy;
  }
  EXPECT_TRUE(below_wall);
  for (size_t k = 0; k + 1 < p.size(); k++)
    EXPECT_TRUE(p[k].first % 10 == 5 && p[k].second % 10 == 5) << "a cell centre: " << p[k].first;
}

// A wall between start (2, 0) and target (2, 2), with equal routes round
// both ends. Tracing back from the target, left (1, 2) and right (3, 2) cost
// the same and the later one in the order, right, wins: the route goes round
// the right end. The line from (25, 25) to (4, 1)'s centre meets the wall at
// (37, 19), keeping (45, 25); the line from there to (3, 0)'s centre meets
// it at y = 10, keeping (45, 5); the start is in sight from there.
TEST_F(PathFindTest, EqualCostsGoToTheLaterNeighbour) {
  const int32_t code = add_grid({".....", ".###.", "....."});
  place(25, 5);
  EXPECT_EQ(find(1, code, 10, 25, 25, 16), (Points{{45, 5}, {45, 25}, {25, 25}}));
}

TEST_F(PathFindTest, NoRouteCornersAndSmallArrays) {
  const int32_t wall = add_grid({"...#...", "...#...", "......."});
  const int32_t corner = add_grid({".#", "#."});
  const int32_t closed = add_grid({"..#..", "..#..", "..#.."});
  struct Case {
    const char* what;
    int32_t code, px, py, tx, ty, length;
    int32_t want;
  };
  const Case cases[] = {
      {"no diagonal step between two blocked cells", corner, 5, 5, 15, 15, 16, 0},
      {"a closed wall: no route", closed, 5, 5, 45, 25, 16, 0},
      {"two points wanted, room for one", wall, 5, 5, 65, 5, 2, 0},
      {"two points wanted, room for one and a half", wall, 5, 5, 65, 5, 3, 0},
      {"two points wanted, room for two", wall, 5, 5, 65, 5, 4, 2},
      {"target in the start cell, room for half a point", wall, 5, 5, 6, 6, 1, 0},
      {"negative length", wall, 5, 5, 65, 5, -4, 0},
      {"target outside the map", wall, 5, 5, 70, 5, 16, 0},
      {"target at -1", wall, 5, 5, -1, 5, 16, 0},
      {"process outside the map", wall, 5, 30, 65, 5, 16, 0},
  };
  for (const Case& c : cases) {
    for (int32_t mode : {0, 1}) {
      place(c.px, c.py);
      int32_t n = -1;
      find(mode, c.code, 10, c.tx, c.ty, c.length, &n);
      EXPECT_EQ(n, c.want) << c.what << ", mode " << mode;
    }
  }
}

TEST_F(PathFindTest, AProcessOnABlockedCellStillGetsARouteAndTheCellKeepsItsColour) {
  const int32_t code = add_grid({"#....", "....."});
  for (int32_t mode : {0, 1}) {
    place(5, 5);
    EXPECT_EQ(find(mode, code, 10, 45, 5, 16), (Points{{45, 5}})) << mode;
    EXPECT_EQ(cells(code)[0], 7) << mode;
  }
}

// Long routes through a maze go through the look-ahead of the trace (costs
// of 113 and more) and along every edge of the map; each leg must be clear.
TEST_F(PathFindTest, ASerpentineMazeAlongEveryEdge) {
  std::vector<std::string> grid;
  for (int32_t y = 0; y < 15; y++) {
    std::string row(20, '.');
    if (y % 4 == 1) row.replace(0, 19, 19, '#');   // open at the right end
    if (y % 4 == 3) row.replace(1, 19, 19, '#');   // open at the left end
    grid.push_back(row);
  }
  const int32_t code = add_grid(grid);
  for (int32_t mode : {0, 1}) {
    place(3, 3);
    int32_t n = 0;
    Points p = find(mode, code, 8, 155, 115, 64, &n);
    ASSERT_GT(n, 0) << mode;
    EXPECT_EQ(p.back(), std::make_pair(155, 115));
    int32_t x = 3, y = 3;
    for (auto [wx, wy] : p) {
      EXPECT_TRUE(puede_ir(map_pixels(g[0].codes[size_t(code)]), 20, 15, 8, x, y, wx, wy))
          << "mode " << mode << " leg to " << wx << "," << wy;
      x = wx, y = wy;
    }
    // Each of the seven walls is passed at its open end, so at least one way
    // point lies in each corridor between two walls.
    EXPECT_GE(n, 7) << mode;
  }
}

TEST_F(PathFindTest, ErrorsAndTheirOrder) {
  const int32_t code = add_grid({"....", "...."});
  const int32_t wide = add_grid({std::string(255, '.')});
  const int32_t tall = add_grid(std::vector<std::string>(255, "."));
  place(5, 5);
  struct Case {
    const char* what;
    std::vector<int32_t> args;  // path_find's; the others take args[1..5]
    int error_find, error_others;
  };
  const Case cases[] = {
      {"array at word 0", {0, 0, code, 10, 15, 5, 0, 8}, 122, 0},
      {"array ends past the data", {0, 0, code, 10, 15, 5, kImemMax - 4, 8}, 122, 0},
      {"array past the data", {0, 0, code, 10, 15, 5, kImemMax + 1, 8}, 122, 0},
      {"cell size 0", {0, 0, code, 0, 15, 5, kArray, 8}, 151, 151},
      {"cell size 257", {0, 0, code, 257, 15, 5, kArray, 8}, 151, 151},
      {"cell size before the graphic", {0, 64, code, 0, 15, 5, kArray, 8}, 151, 151},
      {"file 64", {0, 64, code, 10, 15, 5, kArray, 8}, 109, 109},
      {"graphic 0", {0, 0, 0, 10, 15, 5, kArray, 8}, 110, 110},
      {"no file 3", {0, 3, 1, 10, 15, 5, kArray, 8}, 111, 111},
      {"no such map", {0, 0, 1999, 10, 15, 5, kArray, 8}, 121, 121},
      {"255 cells wide", {0, 0, wide, 1, 15, 0, kArray, 8}, 152, 152},
      {"255 cells tall", {0, 0, tall, 1, 0, 15, kArray, 8}, 152, 152},
  };
  for (const Case& c : cases) {
    Call r = call(kPathFind, c.args);
    EXPECT_EQ(r.error, c.error_find) << c.what << " " << r.out;
    std::vector<int32_t> rest(c.args.begin() + 1, c.args.begin() + 6);
    for (int number : {kPathLine, kPathFree}) {
      Call o = call(number, rest);
      EXPECT_EQ(o.error, c.error_others) << c.what << ", built-in " << number << " " << o.out;
      if (c.error_others) {
        EXPECT_EQ(ignoring(c.error_others, number, rest).result, 0) << c.what;
      }
    }
    EXPECT_EQ(ignoring(c.error_find, kPathFind, c.args).result, 0) << c.what;
  }
}

TEST_F(PathFindTest, FreeCellsAndClearLines) {
  const int32_t code = add_grid({"#...", "..#.", "...."});
  struct Case {
    const char* what;
    int32_t px, py, x, y;
    int32_t line, free;
  };
  const Case cases[] = {
      {"own position in a blocked cell", 5, 5, 5, 5, 1, 0},
      {"out of a blocked cell: the start is never tested, the rest of its cell is", 5, 5, 15, 5, 0, 1},
      {"straight past the blocked cell", 15, 25, 35, 25, 1, 1},
      {"through the blocked cell (2, 1)", 15, 15, 35, 15, 0, 1},
      {"backwards through it: walked from the end", 35, 15, 15, 15, 0, 1},
      {"ending in it", 35, 5, 25, 15, 0, 0},
      {"the last point of the map", 15, 25, 39, 29, 1, 1},
      {"x one past the map", 15, 25, 40, 25, 0, 0},
      {"x = -1", 15, 25, -1, 25, 0, 0},
      {"y one past the map", 15, 25, 15, 30, 0, 0},
      {"process outside the map", 15, 30, 15, 25, 0, 1},
  };
  for (const Case& c : cases) {
    place(c.px, c.py);
    EXPECT_EQ(call(kPathLine, {0, code, 10, c.x, c.y}).result, c.line) << c.what;
    EXPECT_EQ(call(kPathFree, {0, code, 10, c.x, c.y}).result, c.free) << c.what;
  }
}

}  // namespace
}  // namespace qor::gfxtest
