// The transparency table, checked against a plain re-statement of the
// colour-cube search and against the properties the table must have.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace qor {
namespace {

using Palette = std::array<uint8_t, 768>;

// ---- The search rules, written out independently --------------------------

struct Rgb {
  int r, g, b;
};

// Each component is masked to its low 6 bits, so even bytes above 63 land in 0..63, the range both
// the grid and the distances use.
Rgb colour(const Palette& p, int c) { return {p[3 * c] & 63, p[3 * c + 1] & 63, p[3 * c + 2] & 63}; }

struct Grid {
  // Each cube lists its colours from the highest number to the lowest.
  std::vector<int> cubes[8][8][8];
  // Colours are bucketed into an 8x8x8 grid by component >> 3. Walking from 255 down puts each
  // cube's highest number first, and because a later equal distance never replaces a strict
  // minimum, ties go to the higher number.
  explicit Grid(const Palette& p) {
    for (int c = 255; c >= 0; c--) {
      Rgb k = colour(p, c);
      cubes[k.r >> 3][k.g >> 3][k.b >> 3].push_back(c);
    }
  }
};

// Squared Euclidean distance; the largest possible value is 3*63*63 = 11907, well below the 65536
// sentinel.
int distance(Rgb a, Rgb b) { return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b); }

// Restates the blend of s over d. The truncated componentwise average is matched against colours
// in widening neighbourhoods of its cube, and each stage returns as soon as it has seen enough
// candidates. For example, components 63 and 0 average to 31, which falls in cube 3.
int expected_blend(const Palette& p, const Grid& grid, int s, int d) {
  Rgb x = colour(p, s), y = colour(p, d);
  Rgb avg{(x.r + y.r) / 2, (x.g + y.g) / 2, (x.b + y.b) / 2};
  int best = 65536, taken = 0, looked = 0;
  auto look = [&](int cr, int cg, int cb) {
    for (int c : grid.cubes[cr][cg][cb]) {
      looked++;
      int dist = distance(avg, colour(p, c));
      if (dist < best) best = dist, taken = c;
    }
  };
  int cr = avg.r / 8, cg = avg.g / 8, cb = avg.b / 8;
  look(cr, cg, cb);
  // The home cube alone decides only if it held at least two colours.
  if (looked >= 2) return taken;
  // Otherwise the face-adjacent cubes that lie inside the grid are added. The result then stands
  // once more than two colours have been looked at in total.
  const int faces[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (const auto& f : faces) {
    int r = cr + f[0], g = cg + f[1], b = cb + f[2];
    if (r >= 0 && r < 8 && g >= 0 && g < 8 && b >= 0 && b < 8) look(r, g, b);
  }
  if (looked > 2) return taken;
  // Next come three diagonal cubes. Each steps +1 on an axis whose cube index is 0 and -1
  // otherwise, so cube indices 0..7 always stay inside the grid.
  int sr = cr == 0 ? 1 : -1, sg = cg == 0 ? 1 : -1, sb = cb == 0 ? 1 : -1;
  look(cr + sr, cg + sg, cb);
  look(cr + sr, cg, cb + sb);
  look(cr, cg + sg, cb + sb);
  // Any colour looked at gives a distance below the sentinel, so this returns whenever the
  // diagonals found something.
  if (best < 65536) return taken;
  // As a last resort only the even colours are scanned, from 0 upward, so ties go to the lowest
  // number.
  for (int c = 0; c < 256; c += 2) {
    int dist = distance(avg, colour(p, c));
    if (dist < best) best = dist, taken = c;
  }
  return taken;
}

// ---- Palettes ---------------------------------------------------------------

Palette from_system() {
  Palette p;
  std::memcpy(p.data(), system_dac, 768);
  return p;
}

// A linear congruential generator supplies each of the 768 bytes from the top byte of its state,
// masked. A mask of 63 gives 6-bit components, 15 gives dark ones, and 255 gives values that
// colour() must mask.
Palette random_palette(uint32_t seed, int mask) {
  Palette p;
  for (uint8_t& v : p) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<uint8_t>((seed >> 24) & mask);
  }
  return p;
}

Palette one_cube() {
  Palette p = random_palette(7, 7);
  for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<uint8_t>(p[i] + (i % 3 == 1 ? 40 : 16));
  return p;
}

// Every colour is (20, 50, 50), so every distance ties.
Palette identical() {
  Palette p;
  for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<uint8_t>(i % 3 == 0 ? 20 : 50);
  return p;
}

// All black but colour 7 white and a few pure colours: averages land in
// empty cubes, so the neighbour, diagonal and even-colour rules all run.
Palette sparse() {
  Palette p{};
  auto set = [&p](int c, int r, int g, int b) {
    p[3 * c] = uint8_t(r), p[3 * c + 1] = uint8_t(g), p[3 * c + 2] = uint8_t(b);
  };
  set(7, 63, 63, 63);
  set(9, 63, 0, 0);
  set(12, 0, 63, 0);
  set(200, 0, 0, 63);
  set(201, 40, 40, 8);
  set(203, 20, 28, 12);
  return p;
}

struct PaletteCase {
  std::string name;
  // Builds the palette when a test needs it, so each parameterised test gets its own copy.
  std::function<Palette()> make;
};

// Every GhostTable test runs once per palette here, named by its first field.
const PaletteCase kPalettes[] = {
    {"system", from_system},
    {"random", [] { return random_palette(1, 63); }},
    {"random_other", [] { return random_palette(99, 63); }},
    {"dark", [] { return random_palette(5, 15); }},
    {"components_above_63", [] { return random_palette(3, 255); }},
    {"one_cube", one_cube},
    {"identical", identical},
    {"sparse", sparse},
};

class GhostTable : public testing::TestWithParam<PaletteCase> {
 protected:
  // The table is built from paleta by init_ghost followed by crear_ghost, the same order every
  // fixture here uses.
  void SetUp() override {
    runtime_reset();
    ASSERT_TRUE(alloc_transparency_tables());
    pal = GetParam().make();
    std::memcpy(paleta, pal.data(), 768);
    init_ghost();
    crear_ghost();
  }
  void TearDown() override { runtime_reset(); }
  // ghost is a 256-by-256 table indexed by source colour s (row) and destination d (column).
  static int at(int s, int d) { return ghost[s * 256 + d]; }
  Palette pal;
};

TEST_P(GhostTable, RowZeroKeepsTheDestination) {
  for (int d = 0; d < 256; d++) ASSERT_EQ(at(0, d), d);
}

TEST_P(GhostTable, DiagonalKeepsTheColour) {
  for (int i = 0; i < 256; i++) ASSERT_EQ(at(i, i), i);
}

// Symmetry is claimed only outside row 0. Column 0 still blends, as
// EmptyNeighbourhoodFallsBackToEvenColours shows.
TEST_P(GhostTable, SymmetricOutsideRowZero) {
  for (int s = 1; s < 256; s++)
    for (int d = 1; d < 256; d++) ASSERT_EQ(at(s, d), at(d, s)) << s << " over " << d;
}

// Every off-diagonal pair with s at least 1 must equal the restated search, and that includes d =
// 0.
TEST_P(GhostTable, EveryPairFollowsTheSearchRules) {
  Grid grid(pal);
  for (int s = 1; s < 256; s++)
    for (int d = 0; d < 256; d++)
      if (s != d) {
        ASSERT_EQ(at(s, d), expected_blend(pal, grid, s, d)) << s << " over " << d;
      }
}

// dac4 holds each component masked to 6 bits, then times 4; for example 255 becomes 63*4 = 252.
TEST_P(GhostTable, ScaledPaletteIsSixBits) {
  for (int i = 0; i < 768; i++) ASSERT_EQ(dac4[i], (pal[size_t(i)] & 63) * 4) << i;
}

INSTANTIATE_TEST_SUITE_P(Transparency, GhostTable, testing::ValuesIn(kPalettes),
                         [](const testing::TestParamInfo<PaletteCase>& p) { return p.param.name; });

class Transparency : public testing::Test {
 protected:
  void SetUp() override {
    runtime_reset();
    ASSERT_TRUE(alloc_transparency_tables());
  }
  void TearDown() override { runtime_reset(); }
  static void build(const Palette& p) {
    std::memcpy(paleta, p.data(), 768);
    init_ghost();
    crear_ghost();
  }
};

// cuad is a 64-by-64 table of squared differences; for example cuad[3*64+5] = 4.
TEST_F(Transparency, Storage) {
  EXPECT_EQ(ghost, ghost_inicial + 512);
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) ASSERT_EQ(cuad[a * 64 + b], (a - b) * (a - b));
}

// With every colour the same, all distances are 0 and the highest number, 255, wins each pair.
TEST_F(Transparency, IdenticalColoursTakeTheHighestNumber) {
  build(identical());
  for (int s = 1; s < 256; s++)
    for (int d = 0; d < 256; d++)
      if (s != d) {
        ASSERT_EQ(ghost[s * 256 + d], 255) << s << " over " << d;
      }
}

// With every colour in the home cube, the grid search must match a brute-force nearest search.
// That search scans from 254 down with a strict comparison, so it also breaks ties toward the
// higher number.
TEST_F(Transparency, OneCubeGivesTheTrueNearestColour) {
  Palette p = one_cube();
  build(p);
  for (int s = 1; s < 256; s++)
    for (int d = 0; d < s; d++) {
      Rgb x = colour(p, s), y = colour(p, d);
      Rgb avg{(x.r + y.r) / 2, (x.g + y.g) / 2, (x.b + y.b) / 2};
      int best = 255;
      for (int c = 254; c >= 0; c--)
        if (distance(avg, colour(p, c)) < distance(avg, colour(p, best))) best = c;
      ASSERT_EQ(ghost[s * 256 + d], best) << s << " over " << d;
    }
}

TEST_F(Transparency, EmptyNeighbourhoodFallsBackToEvenColours) {
  build(sparse());
  // White over black averages to mid grey, far from every colour: the
  // search falls back to the even colours, where black 0 comes first,
  // although the odd colour 201 is nearer.
  EXPECT_EQ(ghost[7 * 256 + 1], 0);
  EXPECT_EQ(ghost[1 * 256 + 7], 0);
  // Column 0 blends too: only row 0 is left alone.
  EXPECT_EQ(ghost[7 * 256 + 0], 0);
}

// Red (63,0,0) and green (0,63,0) average to (31,31,0), which is cube (3,3,0). Colour 203 is
// (20,28,12), which is cube (2,3,1).
TEST_F(Transparency, DiagonalNeighbourFound) {
  build(sparse());
  // Red over green averages into an empty cube with empty faces; colour 203
  // sits in the cube diagonal to it (one less red, one more blue).
  EXPECT_EQ(ghost[9 * 256 + 12], 203);
}

// Rebuilding writes into the same buffer, and the table depends only on the palette. The system
// table built after an intermediate build is byte-for-byte the first one.
TEST_F(Transparency, RebuildOverwritesInPlace) {
  uint8_t* before = ghost;
  build(from_system());
  std::vector<uint8_t> first(ghost, ghost + 65536);
  build(identical());
  build(from_system());
  EXPECT_EQ(ghost, before);
  EXPECT_EQ(0, std::memcmp(first.data(), ghost, 65536));
}

}  // namespace
}  // namespace qor
