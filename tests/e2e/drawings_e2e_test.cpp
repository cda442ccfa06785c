// Drawing primitives in the frames the runtime presents. The expected
// pictures come from outside the runtime: rectangles and straight lines are
// drawn by ImageMagick, other lines and ellipses by the rules written out
// below, and each covered pixel is blended by the opacity table written out
// below over the transparency table of the default palette.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "indexed_frame.h"
#include "process_runner.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace {

using qortest::Indexed;
using qortest::kScreenH;
using qortest::kScreenW;

constexpr int kBackground = 20;  // the colour the program paints the background with
constexpr int kFrame = 12;       // the start-up fade is over by then

struct Shape {
  int type, colour, opacity, region;
  int64_t x0, y0, x1, y1;
};

struct Rect {
  int x0, x1, y0, y1;  // x1, y1 exclusive
};
// Regions the program defines: 0 is the screen, 1 a window.
const Rect kRegions[2] = {{0, 320, 0, 200}, {40, 140, 30, 110}};

// ---- The transparency table of the default palette ---------------------------

const uint8_t* ghost_table() {
  static bool built = false;
  if (!built) {
    qor::alloc_transparency_tables();
    std::memcpy(qor::paleta, qor::system_dac, 768);
    qor::init_ghost();
    qor::crear_ghost();
    built = true;
  }
  return qor::ghost;
}

// Colour c over d at `level`, as the table of levels reads.
int blend(int d, int c, int level) {
  const uint8_t* gh = ghost_table();
  auto G = [gh](int p, int q) { return int(gh[p * 256 + q]); };
  std::vector<int> steps;  // the intermediate values, m first
  int h = c;
  const int m = G(d, c);
  steps.push_back(m);
  switch (level) {
    case 0: { int o = G(d, m), t = G(d, o); steps = {m, o, t}; h = G(d, t); break; }
    case 1: { int o = G(d, m); steps = {m, o}; h = G(d, o); break; }
    case 2: { int o = G(d, m), t = G(d, o); steps = {m, o, t}; h = G(t, o); break; }
    case 3: h = G(d, m); break;
    case 4: { int o = G(d, m), t = G(o, m); steps = {m, o, t}; h = G(t, o); break; }
    case 5: { int o = G(d, m); steps = {m, o}; h = G(o, m); break; }
    case 6: { int o = G(d, m), t = G(o, m); steps = {m, o, t}; h = G(t, m); break; }
    case 7: h = m; break;
    case 8: { int o = G(c, m), t = G(o, m); steps = {m, o, t}; h = G(t, m); break; }
    case 9: { int o = G(c, m); steps = {m, o}; h = G(o, m); break; }
    case 10: { int o = G(c, m), t = G(o, m); steps = {m, o, t}; h = G(t, o); break; }
    case 11: h = G(c, m); break;
    case 12: { int i = G(c, m), o = G(c, i); steps = {m, i, o}; h = G(o, i); break; }
    case 13: { int o = G(c, m); steps = {m, o}; h = G(c, o); break; }
    case 14: { int o = G(c, m), t = G(c, o); steps = {m, o, t}; h = G(c, t); break; }
    default: return c;
  }
  if (h != d) return h;
  for (size_t k = steps.size(); k-- > 0;)
    if (steps[k] != d) return steps[k];
  return c;
}

// ---- Where each shape puts pixels: a count per pixel ---------------------------

using Counts = std::vector<int>;
using Plot = std::function<void(int64_t, int64_t)>;

Plot counter(Counts& n) {
  return [&n](int64_t x, int64_t y) {
    if (x >= 0 && x < kScreenW && y >= 0 && y < kScreenH) n[size_t(y) * kScreenW + size_t(x)]++;
  };
}

// Bresenham exactly as the rule steps it.
void rule_line(const Plot& plot, int64_t xs, int64_t ys, int64_t xe, int64_t ye) {
  const int64_t ax = std::llabs(xe - xs), ay = std::llabs(ye - ys);
  const int64_t sx = xe > xs ? 1 : -1, sy = ye > ys ? 1 : -1;
  if (ay == 0 && ax > 0) {  // a row: every pixel between, so only the screen's need visiting
    plot(xs, ys);
    const int64_t lo = std::max<int64_t>(std::min(xs, xe), -1), hi = std::min<int64_t>(std::max(xs, xe), kScreenW);
    for (int64_t x = lo; x <= hi; x++)
      if (x != xs) plot(x, ys);
    return;
  }
  plot(xs, ys);
  int64_t x = xs, y = ys;
  if (ax < ay) {
    for (int64_t e = 2 * ax - ay; y != ye;) {
      y += sy;
      if (e > 0) x += sx, e += 2 * (ax - ay);
      else e += 2 * ax;
      plot(x, y);
    }
  } else {
    for (int64_t e = 2 * ay - ax; x != xe;) {
      x += sx;
      if (e > 0) y += sy, e += 2 * (ay - ax);
      else e += 2 * ay;
      plot(x, y);
    }
  }
}

// The ellipse inscribed in the box, by its row records.
void rule_ellipse(const Plot& plot, int64_t xa, int64_t ya, int64_t xb, int64_t yb, bool filled) {
  const int64_t n = yb - ya + 1;
  if (n > 1024) return;
  struct R { int64_t l, r, u, w; };  // left, right, upper row, lower row
  std::vector<R> rec;
  const double rx = (xb - xa) * 0.5, cx = xa + rx + 0.5, cy = (ya + yb + 1) * 0.5, ry = cy - ya;
  for (double Y = ya + 0.5;; Y += 1) {
    const int64_t right = int64_t(std::cos(std::asin(1 - (Y - ya) / ry)) * rx + cx);
    const int64_t u = int64_t(Y);
    if (rec.empty() || rec.back().u != u) rec.push_back({xa + xb - right, right, u, ya + yb - u});
    if (Y >= cy) break;
  }
  if (rec.size() > 1 && rec[rec.size() - 2].u == rec.back().w) rec.pop_back();
  if (n > 2 && xb - xa > 1 && rec.size() > 1 && rec[0].l == rec[1].l && rec[0].l + 1 < rec[0].r)
    rec[0].l++, rec[0].r = rec[1].r - 1;
  if (n == 2)
    for (size_t k = 0; k < rec.size() && k < 2; k++) rec[k].l = xa, rec[k].r = xb;
  auto both_rows = [&](const R& q, const std::function<void(int64_t)>& on_row) {
    on_row(q.u);
    if (q.w != q.u) on_row(q.w);
  };
  if (filled) {
    for (size_t k = rec.size(); k-- > 0;)
      both_rows(rec[k], [&](int64_t row) { rule_line(plot, rec[k].l, row, rec[k].r, row); });
    return;
  }
  for (size_t k = rec.size(); k-- > 1;) {
    const R& a = rec[k];
    const R& b = rec[k - 1];
    both_rows(a, [&](int64_t row) {
      if (b.r + 1 < a.r) {
        rule_line(plot, a.l, row, b.l, row);
        rule_line(plot, b.r + 1, row, a.r, row);
      } else {
        plot(a.l, row);
        if (a.r != a.l) plot(a.r, row);
      }
    });
  }
  both_rows(rec[0], [&](int64_t row) { rule_line(plot, rec[0].l, row, rec[0].r, row); });
}

// ImageMagick draws `draw` in white on black; the pixels it touched.
Counts magick(const std::string& options) {
  const std::string dir = qortest::make_temp_dir();
  const std::string cmd = "convert -size 320x200 xc:black +antialias " + options +
                          " -depth 8 gray:" + dir + "/mask.raw";
  qortest::CommandRun r = qortest::run_command({"sh", "-c", cmd}, dir, {}, 60);
  if (r.status != 0) {
    ADD_FAILURE() << "ImageMagick's convert is needed (scripts/install-deps.sh installs it): "
                  << r.output;
    return Counts(size_t(kScreenW) * kScreenH, 0);
  }
  std::vector<uint8_t> raw = qortest::read_file(dir + "/mask.raw");
  Counts n(size_t(kScreenW) * kScreenH, 0);
  EXPECT_EQ(raw.size(), n.size());
  for (size_t i = 0; i < n.size() && i < raw.size(); i++) n[i] = raw[i] > 127;
  return n;
}

std::string coords(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," + std::to_string(y1);
}

// The pixels a shape covers before its region clips it.
Counts covered(const Shape& s) {
  const int64_t xa = std::min(s.x0, s.x1), xb = std::max(s.x0, s.x1);
  const int64_t ya = std::min(s.y0, s.y1), yb = std::max(s.y0, s.y1);
  const bool straight = s.x0 == s.x1 || s.y0 == s.y1 || xb - xa == yb - ya;
  const bool small = xa > -100 && ya > -100 && xb < 1000 && yb < 1000;
  const bool thin = xa == xb || ya == yb;  // such boxes blend some pixels twice
  if (small && s.type == 1 && straight && !(xa == xb && ya == yb))
    return magick("-fill none -stroke white -strokewidth 1 -draw 'line " + coords(s.x0, s.y0, s.x1, s.y1) + "'");
  if (small && !thin && s.type == 2)
    return magick("-fill none -stroke white -strokewidth 1 -draw 'rectangle " + coords(xa, ya, xb, yb) + "'");
  if (small && s.type == 3)
    return magick("-fill white -stroke none -draw 'rectangle " + coords(xa, ya, xb, yb) + "'");
  Counts n(size_t(kScreenW) * kScreenH, 0);
  const Plot plot = counter(n);
  switch (s.type) {
    case 1: rule_line(plot, s.x0, s.y0, s.x1, s.y1); break;
    case 2:
      rule_line(plot, xa, ya, xb, ya);
      rule_line(plot, xa, yb, xb, yb);
      for (int64_t row = std::max<int64_t>(ya + 1, -1); yb - ya >= 2 && row <= std::min<int64_t>(yb - 1, kScreenH); row++)
        plot(xa, row), plot(xb, row);
      break;
    case 3:
      for (int64_t row = std::max<int64_t>(ya, -1); row <= std::min<int64_t>(yb, kScreenH); row++)
        rule_line(plot, std::max<int64_t>(xa, -1), row, std::min<int64_t>(xb, kScreenW), row);
      break;
    default: rule_ellipse(plot, xa, ya, xb, yb, s.type == 5); break;
  }
  return n;
}

Indexed expected(const std::vector<Shape>& shapes) {
  Indexed pic(size_t(kScreenW) * kScreenH, kBackground);
  for (const Shape& s : shapes) {
    const Counts n = covered(s);
    const Rect& r = kRegions[s.region];
    for (int y = r.y0; y < r.y1; y++)
      for (int x = r.x0; x < r.x1; x++) {
        uint8_t& p = pic[size_t(y) * kScreenW + size_t(x)];
        for (int k = 0; k < n[size_t(y) * kScreenW + size_t(x)]; k++) p = uint8_t(blend(p, s.colour, s.opacity));
      }
  }
  return pic;
}

std::string program(const std::vector<Shape>& shapes) {
  // The first frame shows the whole background; later ones restore only
  // what was drawn over it.
  std::string s = R"(
.set restore_type = 1
.global bg
process main
    push 1|push4 40, 30, 100, 80|call_builtin_drop define_region
    push bg|push4 320, 200, 160, 100|push )" + std::to_string(kBackground) + R"(|call_builtin new_map|store_pop
    push 0|push_global bg|push 160|push 100|call_builtin_drop put
)";
  for (const Shape& d : shapes)
    s += "    push4 " + std::to_string(d.type) + ", " + std::to_string(d.colour) + ", " +
         std::to_string(d.opacity) + ", " + std::to_string(d.region) + "|push4 " + std::to_string(d.x0) +
         ", " + std::to_string(d.y0) + ", " + std::to_string(d.x1) + ", " + std::to_string(d.y1) +
         "|call_builtin_drop draw\n";
  s += "@loop:\n    frame\n    push restore_type|push 0|store_pop\n    jump @loop\nend\n";
  return s;
}

// Every kind of shape, none overlapping another, all at one opacity.
std::vector<Shape> every_primitive(int opacity) {
  return {
      {1, 40, opacity, 0, 10, 10, 60, 10},     // horizontal
      {1, 70, opacity, 0, 10, 14, 10, 60},     // vertical
      {1, 100, opacity, 0, 20, 60, 60, 20},    // diagonal, drawn upwards
      {1, 130, opacity, 0, 70, 10, 140, 37},   // shallow
      {1, 160, opacity, 0, 150, 60, 141, 12},  // steep, drawn upwards and left
      {1, 190, opacity, 0, 30, 30, 30, 30},    // one pixel
      {2, 220, opacity, 0, 170, 10, 230, 50},  // rectangle
      {2, 250, opacity, 0, 240, 10, 300, 10},  // one row high: that row twice
      {2, 44, opacity, 0, 240, 20, 240, 40},   // one column wide: its pixels twice
      {3, 55, opacity, 0, 250, 30, 310, 60},   // filled rectangle, corners given backwards
      {4, 66, opacity, 0, 10, 70, 90, 130},    // ellipse
      {5, 77, opacity, 0, 100, 70, 180, 111},  // filled ellipse
      {4, 88, opacity, 0, 190, 70, 196, 76},   // small ellipse
      {5, 99, opacity, 0, 200, 70, 260, 71},   // height 2: two full rows
      {4, 111, opacity, 0, 200, 80, 201, 120}, // two columns wide
      {5, 122, opacity, 0, 270, 70, 272, 72},  // three by three
      {4, 133, opacity, 0, 10, 140, 310, 195}, // wide ellipse
      {5, 144, opacity, 0, 130, 150, 190, 180},
  };
}

class DrawingPictures : public testing::TestWithParam<int> {};

TEST_P(DrawingPictures, EveryPrimitiveAtThisOpacity) {
  const std::vector<Shape> shapes = every_primitive(GetParam());
  qortest::expect_indexed_frame(program(shapes), kFrame, expected(shapes),
                                "opacity " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Opacities, DrawingPictures, testing::Values(15, 7, 0, 3, 11, 14, 12, 5));

// Regions clip; shapes of any size and position draw only what is inside
// them; an ellipse taller than 1024 rows is not drawn at all.
TEST(DrawingPicturesE2E, RegionsAndHugeShapesClip) {
  std::vector<Shape> shapes = {
      {3, 40, 15, 1, -1000000, -1000000, 1000000, 35},              // filled, clipped to region 1
      {1, 70, 15, 1, -2147483647, -2147483647, 2147483647, 2147483647},  // the diagonal x = y
      {1, 100, 9, 0, -2000000000, 150, 2000000000, 160},             // a very shallow line
      {2, 130, 15, 1, 45, 40, 4000000, 4000000},                     // only two sides inside
      {5, 160, 15, 0, -500000, 120, 500000, 1100},                   // 981 rows, far wider than the screen
      {4, 190, 15, 0, 0, 0, 300, 1030},                              // 1031 rows: not drawn
      {5, 220, 15, 0, -30, -30, 20, 10},                             // left of zero
      {1, 250, 15, 1, 30, 30, 30, 30},                               // one pixel outside its region
      {4, 44, 7, 1, 90, 60, 200, 160},                               // an ellipse cut by its region
  };
  const Indexed drawn = [&] {
    const std::vector<Shape> huge = shapes;
    // Lines billions of pixels long, drawn by the test with the same
    // pixels on screen: the diagonal has slope 1 exactly; the shallow line
    // is at y = 155 + x / 400000000 on screen, which rounds to 155.
    shapes[1] = {1, 70, 15, 1, -5, -5, 400, 400};
    shapes[2] = {1, 100, 9, 0, -5, 155, 400, 155};
    const Indexed want = expected(shapes);
    shapes = huge;
    return want;
  }();
  qortest::expect_indexed_frame(program(shapes), kFrame, drawn, "regions and huge shapes");
}

// A drawing moved every frame, with the partial restore: only its latest
// place shows, and a translucent drawing is blended once over the background.
TEST(DrawingPicturesE2E, AMovingTranslucentDrawingLeavesNoTrail) {
  const std::string moving = R"(
.set restore_type = 1
.global bg, h, i
process main
    push bg|push4 320, 200, 160, 100|push 20|call_builtin new_map|store_pop
    push 0|push_global bg|push 160|push 100|call_builtin_drop put
    push h|push4 5, 66, 7, 0|push4 0, 10, 60, 40|call_builtin draw|store_pop
@loop:
    frame
    push restore_type|push 0|store_pop
    push i|post_inc|pop
    push_global h|push 66|push 7|push_global i|mul_const 5|push 10|push_global i|mul_const 5|push 60|add|push 40
    call_builtin_drop move_draw
    jump @loop
end
)";
  // At frame k the ellipse has been moved k - 1 times by 5 pixels.
  const int64_t dx = 5 * (kFrame - 1);
  const std::vector<Shape> last = {{5, 66, 7, 0, dx, 10, dx + 60, 40}};
  qortest::expect_indexed_frame(moving, kFrame, expected(last), "moving ellipse");
}

}  // namespace
