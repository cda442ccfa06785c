// The unscaled blitters against the pixel rule written out pixel by pixel,
// over random graphics (long runs of colour 0 among visible pixels, widths
// that do and do not fill whole groups of 8, 16 and 32), random clips,
// positions and all eight flag combinations; and their collision twins
// against the same rule. The wide spans of every instruction-set level
// (mirrored ones reversed in registers, translucent ones gathered from the
// table and skipping colour 0) must give exactly the pixels of the plain loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/runtime.h"
#include "sprites_canvas.h"
#include "video/palette.h"

namespace qor {
namespace {

using namespace spritetest;

using SpriteSpansTest = SpriteFixture;

// A w x h graphic of runs: transparent runs and visible runs of random lengths.
Graphic runs_graphic(std::mt19937& rng, int32_t w, int32_t h) {
  Graphic gr{w, h, w / 2, h / 2, std::vector<uint8_t>(size_t(w) * size_t(h))};
  std::uniform_int_distribution<int> run_len(1, 40), colour(1, 255), coin(0, 2);
  size_t i = 0;
  while (i < gr.px.size()) {
    const bool visible = coin(rng) != 0;
    for (int n = run_len(rng); n > 0 && i < gr.px.size(); n--, i++)
      gr.px[i] = visible ? uint8_t(colour(rng)) : 0;
  }
  return gr;
}

struct Draw {
  int32_t w, h, x0, y0, flags;
  Rect clip;
};

// The pixels the rule gives, and whether a visible pixel lands on a non-zero one.
std::vector<uint8_t> expected(const std::vector<uint8_t>& before, int32_t W, const Graphic& gr,
                              const Draw& d, bool* meets) {
  std::vector<uint8_t> out = before;
  *meets = false;
  for (int32_t j = 0; j < gr.h; j++)
    for (int32_t i = 0; i < gr.w; i++) {
      const int32_t x = d.x0 + i, y = d.y0 + j;
      if (x < d.clip.x0 || x >= d.clip.x1 || y < d.clip.y0 || y >= d.clip.y1) continue;
      const uint8_t s = gr.at(d.flags & 1 ? gr.w - 1 - i : i, d.flags & 2 ? gr.h - 1 - j : j);
      uint8_t& px = out[size_t(y) * size_t(W) + size_t(x)];
      *meets = *meets || (s != 0 && px != 0);
      px = blend(s, px, d.flags);
    }
  return out;
}

void compare_random_draws(uint32_t seed, int rounds) {
  std::mt19937 rng(seed);
  constexpr int32_t W = 160, H = 90;
  std::uniform_int_distribution<int32_t> size(1, 80), colour(0, 255), flags(0, 7);
  for (int round = 0; round < rounds; round++) {
    Draw d{};
    d.w = size(rng), d.h = std::uniform_int_distribution<int32_t>(1, 40)(rng);
    const Graphic gr = runs_graphic(rng, d.w, d.h);
    d.flags = flags(rng);
    std::uniform_int_distribution<int32_t> cx(0, W - 1), cy(0, H - 1);
    int32_t a = cx(rng), b = cx(rng), c = cy(rng), e = cy(rng);
    d.clip = {std::min(a, b), std::max(a, b) + 1, std::min(c, e), std::max(c, e) + 1};
    d.x0 = std::uniform_int_distribution<int32_t>(-d.w, W)(rng);
    d.y0 = std::uniform_int_distribution<int32_t>(-d.h, H)(rng);

    Canvas cv(W, H);
    // Zeros among the destination too, for the collision twins.
    for (int32_t i = 0; i < W * H; i++) cv.target()[i] = uint8_t(colour(rng) % 5 ? colour(rng) : 0);
    const std::vector<uint8_t> before = cv.pixels();
    Canvas::clip(d.clip.x0, d.clip.x1, d.clip.y0, d.clip.y1);
    bool meets = false;
    const std::vector<uint8_t> want = expected(before, W, gr, d, &meets);
    const bool inside = d.x0 >= d.clip.x0 && d.y0 >= d.clip.y0 && d.x0 + d.w <= d.clip.x1 &&
                        d.y0 + d.h <= d.clip.y1;
    const Target& t = Canvas::drawing_target();
    const bool probed = inside ? test_normal(t, gr.data(), d.x0, d.y0, d.w, d.h, d.flags)
                               : test_cortado(t, gr.data(), d.x0, d.y0, d.w, d.h, d.flags);
    ASSERT_EQ(cv.pixels(), before) << "a test draws nothing";
    if (inside)
      sp_normal(t, gr.data(), d.x0, d.y0, d.w, d.h, d.flags);
    else
      sp_cortado(t, gr.data(), d.x0, d.y0, d.w, d.h, d.flags);
    ASSERT_EQ(cv.pixels(), want) << "round " << round << ": " << d.w << "x" << d.h << " at "
                                 << d.x0 << "," << d.y0 << ", flags " << d.flags << ", clip "
                                 << d.clip.x0 << ".." << d.clip.x1 << " x " << d.clip.y0 << ".."
                                 << d.clip.y1;
    ASSERT_EQ(probed, meets) << "round " << round << ", flags " << d.flags;
    ASSERT_TRUE(cv.guards_intact());
  }
}

const char* level_name(SpanLevel level) {
  switch (level) {
    case SpanLevel::scalar: return "scalar";
    case SpanLevel::sse2: return "SSE2";
    case SpanLevel::avx2: return "AVX2";
  }
  return "?";
}

// Runs `body` under every span level this machine and build can run (the
// portable loops always, SSE2 on every x86-64), then goes back to the best.
template <class Body>
void at_every_level(Body body) {
  const SpanLevel best = span_level();
  bool portable = false;
  for (SpanLevel level : kSpanLevels) {
    if (!use_span_level(level)) continue;
    portable = portable || level == SpanLevel::scalar;
    SCOPED_TRACE(level_name(level));
    body();
  }
  EXPECT_TRUE(portable) << "the portable loops always run";
  ASSERT_TRUE(use_span_level(best));
}

TEST_F(SpriteSpansTest, RandomGraphicsClipsAndMirrorsGiveThePlainLoopsPixels) {
  at_every_level([] {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(seed);
      compare_random_draws(seed, 400);
    }
  });
}

// Translucent colour 0 leaves the destination only because row 0 of the table
// is the identity; a table changed behind the palette's back (plug-ins can
// write it) is still applied to every pixel.
TEST_F(SpriteSpansTest, TranslucentSpansFollowAChangedRowZero) {
  for (int c = 0; c < 256; c++) ghost[c] = uint8_t(255 - c);
  at_every_level([] { compare_random_draws(7, 200); });
}

// The last entries of the table: colour 255 over 250..255, in rows of every
// width up to 40, forwards and mirrored, with a table whose entries all
// differ from their neighbours so that a byte read from the wrong place shows.
TEST_F(SpriteSpansTest, TranslucentSpansReachTheLastEntriesOfTheTable) {
  for (int i = 0; i < 65536; i++) ghost[i] = uint8_t(i * 7 + (i >> 8) * 13 + 1);
  at_every_level([] {
    constexpr int32_t W = 48, H = 2;
    for (int32_t w = 1; w <= 40; w++)
      for (int32_t flags : {4, 5}) {
        const Graphic gr{w, 1, 0, 0, std::vector<uint8_t>(size_t(w), 255)};
        Canvas cv(W, H);
        for (int32_t i = 0; i < W * H; i++) cv.target()[i] = uint8_t(250 + i % 6);
        const std::vector<uint8_t> before = cv.pixels();
        std::vector<uint8_t> want = before;
        for (int32_t i = 0; i < w; i++) want[size_t(3 + i)] = ghost[255 * 256 + before[size_t(3 + i)]];
        sp_normal(Canvas::drawing_target(), gr.data(), 3, 0, w, 1, flags);
        ASSERT_EQ(cv.pixels(), want) << "width " << w << ", flags " << flags;
      }
  });
}

// ---- Rotated ---------------------------------------------------------------------

// One side of the turned graphic on row y, following the fill rule: the edge
// of the chain from the top corner that covers y (edges without rows are
// skipped), its x in 16.16 and its texture position; on the bottom row an edge
// that ends there gives its end corner.
struct SideAt {
  int64_t x, u, v;
};
SideAt side_at(const SpriteCorners& c, const int64_t (&tu)[4], const int64_t (&tv)[4], int top,
               int step, int64_t y, int64_t bottom, int32_t w, int32_t h) {
  for (int taken = 0, a = top; taken < 4; taken++, a = (a + step) & 3) {
    const int b = (a + step) & 3;
    const int64_t dy = c.y[b] - c.y[a];
    if (dy <= 0) continue;
    if (c.y[b] == y && y == bottom) return {c.x[b] * 65536, tu[b], tv[b]};
    if (c.y[b] <= y) continue;
    const int64_t k = y - c.y[a];
    const int64_t dx = (c.x[b] - c.x[a]) * 65536 / dy;
    const int64_t su = int64_t(w) * 65536 / dy, sv = int64_t(h) * 65536 / dy;
    const int64_t du = tu[b] > tu[a] ? su : tu[b] < tu[a] ? -su : 0;
    const int64_t dv = tv[b] > tv[a] ? sv : tv[b] < tv[a] ? -sv : 0;
    return {c.x[a] * 65536 + (dx < 0 ? 65535 : 0) + dx * k, tu[a] + du * k, tv[a] + dv * k};
  }
  ADD_FAILURE() << "no edge covers row " << y;
  return {0, 0, 0};
}

// What the rotated fill must leave, scanline by scanline, and whether a
// visible pixel lands on a non-zero one.
std::vector<uint8_t> rotated_expected(const std::vector<uint8_t>& before, int32_t W,
                                      const Graphic& gr, const SpriteCorners& c, int32_t flags,
                                      Rect clip, bool* meets) {
  std::vector<uint8_t> out = before;
  *meets = false;
  const int64_t tu[4] = {0, int64_t(gr.w) * 65536 - 1, int64_t(gr.w) * 65536 - 1, 0};
  const int64_t tv[4] = {0, 0, int64_t(gr.h) * 65536 - 1, int64_t(gr.h) * 65536 - 1};
  int top = 0;
  for (int k = 1; k < 4; k++)
    if (c.y[k] < c.y[top]) top = k;
  const int64_t y0 = c.y[top], y1 = std::max({c.y[0], c.y[1], c.y[2], c.y[3]});
  if (y0 == y1) return out;
  const bool swapped = bool(flags & 1) != bool(flags & 2);
  for (int64_t y = std::max<int64_t>(y0, clip.y0); y <= y1 && y < clip.y1; y++) {
    const SideAt l = side_at(c, tu, tv, top, swapped ? 1 : 3, y, y1, gr.w, gr.h);
    const SideAt r = side_at(c, tu, tv, top, swapped ? 3 : 1, y, y1, gr.w, gr.h);
    const int64_t xl = l.x >> 16, xr = r.x >> 16;
    if (!(xl < clip.x1 && xr >= clip.x0 && xl < xr)) continue;
    const int64_t du = (r.u - l.u) / (xr - xl), dv = (r.v - l.v) / (xr - xl);
    for (int64_t x = xl; x <= xr && x < clip.x1; x++) {
      if (x < clip.x0) continue;
      const int64_t u = l.u + du * (x - xl), v = l.v + dv * (x - xl);
      const int64_t i = u >> 16, j = v >> 16;
      if (i < 0 || i >= gr.w || j < 0 || j >= gr.h) {
        ADD_FAILURE() << "the rule samples outside the graphic at " << x << "," << y;
        return out;
      }
      const uint8_t s = gr.at(int32_t(i), int32_t(j));
      uint8_t& px = out[size_t(y) * size_t(W) + size_t(x)];
      *meets = *meets || (s != 0 && px != 0);
      px = blend(s, px, flags);
    }
  }
  return out;
}

// Random graphics turned by random angles and sizes, at random positions and
// clips, with every flag: the drawn pixels and the collision twin against
// the fill rule.
void compare_random_rotations(uint32_t seed, int rounds) {
  std::mt19937 rng(seed);
  constexpr int32_t W = 120, H = 90;
  std::uniform_int_distribution<int32_t> side(1, 48), colour(0, 255), flags(0, 7);
  std::uniform_int_distribution<int32_t> angle(-360000, 360000), size(20, 400), coin(0, 1);
  // Half the turns lie near a quarter turn, where the graphic's edge rows are
  // long spans that reach its last pixels.
  std::uniform_int_distribution<int32_t> quarter(-4, 4), near(-300, 300);
  for (int round = 0; round < rounds; round++) {
    const int32_t w = side(rng), h = side(rng);
    Graphic gr = runs_graphic(rng, w, h);
    gr.cx = std::uniform_int_distribution<int32_t>(0, w - 1)(rng);
    gr.cy = std::uniform_int_distribution<int32_t>(0, h - 1)(rng);
    const int32_t f = flags(rng), sz = size(rng);
    const int32_t a = coin(rng) ? angle(rng) : quarter(rng) * 90000 + near(rng);
    const int32_t x = std::uniform_int_distribution<int32_t>(-40, W + 40)(rng);
    const int32_t y = std::uniform_int_distribution<int32_t>(-40, H + 40)(rng);
    std::uniform_int_distribution<int32_t> cx(0, W - 1), cy(0, H - 1);
    const int32_t p = cx(rng), q = cx(rng), r = cy(rng), s = cy(rng);
    const Rect clip{std::min(p, q), std::max(p, q) + 1, std::min(r, s), std::max(r, s) + 1};

    Canvas cv(W, H);
    for (int32_t i = 0; i < W * H; i++) cv.target()[i] = uint8_t(colour(rng) % 5 ? colour(rng) : 0);
    const std::vector<uint8_t> before = cv.pixels();
    Canvas::clip(clip.x0, clip.x1, clip.y0, clip.y1);
    SpriteCorners c;
    rotated_corners(x, y, w, h, gr.cx, gr.cy, a, sz, f, c);
    bool meets = false;
    const std::vector<uint8_t> want = rotated_expected(before, W, gr, c, f, clip, &meets);
    const bool probed = test_rotado(Canvas::drawing_target(), gr.data(), w, h, c, f);
    sp_rotado(Canvas::drawing_target(), gr.data(), x, y, w, h, gr.cx, gr.cy, a, sz, f);
    ASSERT_EQ(cv.pixels(), want) << "round " << round << ": " << w << "x" << h << " centre "
                                 << gr.cx << "," << gr.cy << " at " << x << "," << y
                                 << ", angle " << a << ", size " << sz << ", flags " << f;
    ASSERT_EQ(probed, meets) << "round " << round;
    ASSERT_TRUE(cv.guards_intact());
  }
}

TEST_F(SpriteSpansTest, RotatedGraphicsGiveTheFillRulesPixels) {
  at_every_level([] {
    for (uint32_t seed : {11u, 12u}) {
      SCOPED_TRACE(seed);
      compare_random_rotations(seed, 300);
    }
  });
}

// Texture positions past 2^31 (graphics 32768 or more pixels wide or high)
// take 64-bit steps; the pixels follow the same rule.
TEST_F(SpriteSpansTest, RotatedHugeGraphicsGiveTheFillRulesPixels) {
  struct Case {
    int32_t w, h, angle, size, flags;
  };
  const Case cases[] = {
      {40000, 200, 30000, 2, 0}, {200, 40000, -80000, 2, 1}, {33000, 150, 150000, 2, 3}};
  constexpr int32_t W = 900;
  std::mt19937 rng(5);
  std::vector<Graphic> graphics;
  for (const Case& k : cases) {
    graphics.push_back(runs_graphic(rng, k.w, k.h));
    graphics.back().cx = k.w / 2, graphics.back().cy = k.h / 2;
  }
  at_every_level([&] {
    for (size_t n = 0; n < std::size(cases); n++) {
      const Case& k = cases[n];
      const Graphic& gr = graphics[n];
      Canvas cv(W, W);
      const std::vector<uint8_t> before = cv.pixels();
      SpriteCorners c;
      rotated_corners(W / 2, W / 2, k.w, k.h, gr.cx, gr.cy, k.angle, k.size, k.flags, c);
      bool meets = false;
      const std::vector<uint8_t> want =
          rotated_expected(before, W, gr, c, k.flags, Rect{0, W, 0, W}, &meets);
      sp_rotado(Canvas::drawing_target(), gr.data(), W / 2, W / 2, k.w, k.h, gr.cx, gr.cy,
                k.angle, k.size, k.flags);
      ASSERT_EQ(cv.pixels(), want) << k.w << "x" << k.h << ", angle " << k.angle;
      ASSERT_GT(cv.changed_outside(0, 0, 0, 0), 1000) << "the graphic shows";
    }
  });
}

}  // namespace
}  // namespace qor
