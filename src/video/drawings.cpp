// Drawing primitives. Coordinates come from the game and may be anything:
// lines are stepped only across the rows or columns of their clip rectangle
// (the Bresenham state at the first of them is computed directly), filled
// shapes only over the rows inside it, so a shape of any size costs no more
// than the pixels it can touch, and every pixel written is inside the clip.
#include "video/drawings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "video/transparency.h"

namespace qor {

Drawing drawing[kDrawings];

namespace {

constexpr int32_t kMaxEllipseRows = 1024;

bool valid_colour(int32_t c) { return c >= 0 && c <= 255; }
bool valid_opacity(int32_t o) { return o >= 0 && o <= 15; }

// The entry a handle names when it is odd, in range and in use; else -1.
int32_t entry_of(int32_t handle) {
  if ((handle & 1) == 0 || handle < 1 || handle > 2 * kDrawings - 1) return -1;
  const int32_t i = (handle - 1) / 2;
  return drawing[i].type != draw_free ? i : -1;
}

// Where one shape is drawn: the clip and, for every destination colour, the
// colour the current colour and level leave over it.
struct Pen {
  Target t;
  uint8_t over[256];

  void plot(int64_t x, int64_t y) const {
    if (uint8_t* p = t.pixel(x, y)) *p = over[*p];
  }
  // Pixels x0..x1 of row y (in either order), each once.
  void span(int64_t x0, int64_t x1, int64_t y) const {
    if (y < t.y0 || y >= t.y1) return;
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::max<int64_t>(x0, t.x0);
    x1 = std::min<int64_t>(x1, int64_t(t.x1) - 1);
    uint8_t* row = t.row(y);
    for (int64_t x = x0; x <= x1; x++) row[x] = over[row[x]];
  }
  void line(int64_t xs, int64_t ys, int64_t xe, int64_t ye) const;
};

// floor(a / b) for b > 0.
__int128 floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  return (q * b > a) ? q - 1 : q;
}

// Bresenham from (xs, ys) to (xe, ye), first point included. Along the major
// axis the k-th point (k = 1..length) has moved m(k) steps on the minor axis,
// where m(k) = ceil((e0 + 2 minor (k - 1)) / (2 major)); only the steps whose
// major coordinate lies inside the clip are walked.
void Pen::line(int64_t xs, int64_t ys, int64_t xe, int64_t ye) const {
  const int64_t ax = xe > xs ? xe - xs : xs - xe, ay = ye > ys ? ye - ys : ys - ye;
  plot(xs, ys);
  if (ax == 0 && ay == 0) return;
  if (ay == 0) {  // the rows of filled shapes: one span
    span(xs + (xe > xs ? 1 : -1), xe, ys);
    return;
  }
  const bool steep = ax < ay;
  const int64_t major = steep ? ay : ax, minor = steep ? ax : ay;
  const int64_t s0 = steep ? ys : xs, m0 = steep ? xs : ys;  // major and minor start
  const int64_t sdir = (steep ? ye > ys : xe > xs) ? 1 : -1;
  const int64_t mdir = (steep ? xe > xs : ye > ys) ? 1 : -1;
  const int64_t lo = steep ? t.y0 : t.x0, hi = int64_t(steep ? t.y1 : t.x1) - 1;
  // Steps k with lo <= s0 + sdir k <= hi, within 1..major.
  int64_t k0, k1;
  if (sdir > 0) k0 = lo - s0, k1 = hi - s0;
  else k0 = s0 - hi, k1 = s0 - lo;
  k0 = std::max<int64_t>(k0, 1), k1 = std::min<int64_t>(k1, major);
  if (k0 > k1) return;
  const int64_t e0 = 2 * minor - major;
  // State before step k0: m(k0 - 1) minor steps taken, error e.
  const __int128 j = k0 - 1;
  __int128 m = j == 0 ? 0 : -floor_div(-(e0 + 2 * __int128(minor) * (j - 1)), 2 * __int128(major));
  int64_t e = int64_t(e0 + 2 * __int128(minor) * j - 2 * __int128(major) * m);
  int64_t minor_pos = int64_t(m0 + mdir * m);
  for (int64_t k = k0; k <= k1; k++) {
    if (e > 0) {
      minor_pos += mdir;
      e += 2 * (minor - major);
    } else {
      e += 2 * minor;
    }
    const int64_t major_pos = s0 + sdir * k;
    if (steep) plot(minor_pos, major_pos);
    else plot(major_pos, minor_pos);
  }
}

// The levels as pairs of table lookups. Each step names its two operands
// among d, c and the values computed before it (0 = d, 1 = c, 2.. = steps).
struct LevelRule {
  int8_t steps;          // intermediate values computed, m first
  int8_t op[4][2];       // operands of each intermediate, then of the result
};
constexpr LevelRule kLevels[15] = {
    {3, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}},  // 0: G(d, t)
    {2, {{0, 1}, {0, 2}, {0, 3}, {0, 0}}},  // 1: G(d, o)
    {3, {{0, 1}, {0, 2}, {0, 3}, {4, 3}}},  // 2: G(t, o)
    {1, {{0, 1}, {0, 2}, {0, 0}, {0, 0}}},  // 3: G(d, m)
    {3, {{0, 1}, {0, 2}, {3, 2}, {4, 3}}},  // 4: G(t, o)
    {2, {{0, 1}, {0, 2}, {3, 2}, {0, 0}}},  // 5: G(o, m)
    {3, {{0, 1}, {0, 2}, {3, 2}, {4, 2}}},  // 6: G(t, m)
    {1, {{0, 1}, {0, 0}, {0, 0}, {0, 0}}},  // 7: m itself (below)
    {3, {{0, 1}, {1, 2}, {3, 2}, {4, 2}}},  // 8: G(t, m)
    {2, {{0, 1}, {1, 2}, {3, 2}, {0, 0}}},  // 9: G(o, m)
    {3, {{0, 1}, {1, 2}, {3, 2}, {4, 3}}},  // 10: G(t, o)
    {1, {{0, 1}, {1, 2}, {0, 0}, {0, 0}}},  // 11: G(c, m)
    {3, {{0, 1}, {1, 2}, {1, 3}, {4, 3}}},  // 12: G(o, i)
    {2, {{0, 1}, {1, 2}, {1, 3}, {0, 0}}},  // 13: G(c, o)
    {3, {{0, 1}, {1, 2}, {1, 3}, {1, 4}}},  // 14: G(c, t)
};

// The current drawing's colour and level, as a table over destination colours.
void fill_pen(Pen& pen, uint8_t c, int32_t level) {
  for (int d = 0; d < 256; d++) pen.over[d] = blend_level(uint8_t(d), c, level);
}

struct EllipseRow {
  int64_t left, right, upper, lower;
};

// The rows of the ellipse inscribed in (xa, ya)-(xb, yb), at most
// kMaxEllipseRows high; returns how many.
int build_ellipse(int64_t xa, int64_t ya, int64_t xb, int64_t yb, EllipseRow* r) {
  const int64_t n = yb - ya + 1;
  const double rx = double(xb - xa) * 0.5;
  const double cx = double(xa) + rx + 0.5;
  const double cy = double(ya + yb + 1) * 0.5;
  const double ry = cy - double(ya);
  int count = 0;
  for (double y = double(ya) + 0.5;; y += 1.0) {
    const double f = std::cos(std::asin(1.0 - (y - double(ya)) / ry));
    const int64_t right = int64_t(f * rx + cx);
    const int64_t upper = int64_t(y);
    if (count == 0 || r[count - 1].upper != upper)
      r[count++] = {xa + xb - right, right, upper, ya + yb - upper};
    if (!(y < cy) || count >= kMaxEllipseRows) break;
  }
  if (count > 1 && r[count - 2].upper == r[count - 1].lower) count--;
  if (n > 2 && xb - xa > 1 && count > 1) {
    if (r[0].left == r[1].left && r[0].left + 1 < r[0].right)
      r[0].left = r[0].left + 1, r[0].right = r[1].right - 1;
  }
  if (n == 2)
    for (int k = 0; k < std::min(count, 2); k++) r[k].left = xa, r[k].right = xb;
  return count;
}

void paint_ellipse(const Pen& pen, int64_t xa, int64_t ya, int64_t xb, int64_t yb, bool filled) {
  if (yb - ya + 1 > kMaxEllipseRows) return;
  EllipseRow r[kMaxEllipseRows + 1];
  const int count = build_ellipse(xa, ya, xb, yb, r);
  if (filled) {
    for (int k = count - 1; k >= 0; k--) {
      pen.line(r[k].left, r[k].upper, r[k].right, r[k].upper);
      if (r[k].lower != r[k].upper) pen.line(r[k].left, r[k].lower, r[k].right, r[k].lower);
    }
    return;
  }
  for (int k = count - 1; k >= 1; k--) {
    const EllipseRow& a = r[k];
    const EllipseRow& b = r[k - 1];
    const int rows = a.lower != a.upper ? 2 : 1;
    for (int n = 0; n < rows; n++) {
      const int64_t row = n == 0 ? a.upper : a.lower;
      if (b.right + 1 < a.right) {
        pen.line(a.left, row, b.left, row);
        pen.line(b.right + 1, row, a.right, row);
      } else {
        pen.plot(a.left, row);
        if (a.right != a.left) pen.plot(a.right, row);
      }
    }
  }
  if (count > 0) {
    pen.line(r[0].left, r[0].upper, r[0].right, r[0].upper);
    if (r[0].lower != r[0].upper) pen.line(r[0].left, r[0].lower, r[0].right, r[0].lower);
  }
}

struct Box {
  int64_t xa, ya, xb, yb;
};
Box box_of(const Drawing& d) {
  return {std::min(d.x0, d.x1), std::min(d.y0, d.y1), std::max(d.x0, d.x1), std::max(d.y0, d.y1)};
}

// The entry's clip inside t, or false when its box misses it.
bool clip_of(const Drawing& d, const Target& t, Target& c) {
  c = t;
  c.clip_to_region(d.region);
  const Box b = box_of(d);
  return !(b.xa >= c.x1 || b.xb < c.x0 || b.ya >= c.y1 || b.yb < c.y0);
}

void paint_one(const Drawing& d, Pen& pen) {
  const Box b = box_of(d);
  const Target& t = pen.t;
  switch (d.type) {
    case draw_line:
      pen.line(d.x0, d.y0, d.x1, d.y1);
      break;
    case draw_box: {
      pen.line(b.xa, b.ya, b.xb, b.ya);
      pen.line(b.xa, b.yb, b.xb, b.yb);
      const int64_t first = std::max<int64_t>(b.ya + 1, t.y0);
      const int64_t last = std::min<int64_t>(b.yb - 1, int64_t(t.y1) - 1);
      for (int64_t row = first; b.yb - b.ya + 1 >= 3 && row <= last; row++) {
        pen.plot(b.xa, row);
        pen.plot(b.xb, row);
      }
      break;
    }
    case draw_filled_box: {
      const int64_t first = std::max<int64_t>(b.ya, t.y0);
      const int64_t last = std::min<int64_t>(b.yb, int64_t(t.y1) - 1);
      for (int64_t row = first; row <= last; row++) pen.line(b.xa, row, b.xb, row);
      break;
    }
    case draw_ellipse:
    case draw_filled_ellipse:
      paint_ellipse(pen, b.xa, b.ya, b.xb, b.yb, d.type == draw_filled_ellipse);
      break;
    default:
      break;
  }
}

}  // namespace

uint8_t blend_level(uint8_t d, uint8_t c, int32_t level) {
  if (level >= 15) return c;
  const LevelRule& rule = kLevels[std::clamp(level, 0, 14)];
  uint8_t v[6] = {d, c};
  auto G = [](uint8_t p, uint8_t q) { return ghost[(unsigned(p) << 8) | q]; };
  for (int s = 0; s < rule.steps; s++) v[2 + s] = G(v[rule.op[s][0]], v[rule.op[s][1]]);
  const auto& last = rule.op[rule.steps];
  const uint8_t h = level == 7 ? v[2] : G(v[last[0]], v[last[1]]);
  if (h != d) return h;
  for (int s = rule.steps - 1; s >= 0; s--)
    if (v[2 + s] != d) return v[2 + s];
  return c;
}

bool any_drawing_in_use() {
  for (const Drawing& d : drawing)
    if (d.type != draw_free) return true;
  return false;
}

void pinta_drawings(const Target& t) {
  Pen pen;
  int32_t pen_colour = -1, pen_level = -1;
  for (const Drawing& d : drawing) {
    if (d.type == draw_free || d.opacity > 15) continue;
    if (!clip_of(d, t, pen.t)) continue;
    if (d.colour != pen_colour || d.opacity != pen_level) {
      fill_pen(pen, uint8_t(d.colour), d.opacity);
      pen_colour = d.colour, pen_level = d.opacity;
    }
    paint_one(d, pen);
  }
}

bool drawing_box(int32_t i, const Target& t, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
  const Drawing& d = drawing[i];
  Target c;
  if (d.type == draw_free || !clip_of(d, t, c)) return false;
  Box b = box_of(d);
  if (d.type == draw_ellipse || d.type == draw_filled_ellipse) {
    // Rows and columns are truncated towards zero: left of zero they can
    // land one pixel outside the box.
    b.xa--, b.ya--, b.xb++, b.yb++;
  }
  x0 = int32_t(std::max<int64_t>(b.xa, c.x0)), x1 = int32_t(std::min<int64_t>(b.xb, int64_t(c.x1) - 1));
  y0 = int32_t(std::max<int64_t>(b.ya, c.y0)), y1 = int32_t(std::min<int64_t>(b.yb, int64_t(c.y1) - 1));
  return x0 <= x1 && y0 <= y1;
}

int32_t bi_draw(int32_t* a) {
  int32_t i = 0;
  while (i < kDrawings && drawing[i].type != draw_free) i++;
  if (i == kDrawings) return 0;  // every entry in use: nothing is created
  Drawing& d = drawing[i];
  d = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
  // Every check is made, whatever the others found.
  if (d.type < draw_line || d.type > draw_filled_ellipse) d.type = draw_free, e(173);
  if (!valid_colour(a[1])) d.type = draw_free, e(154);
  if (!valid_opacity(a[2])) d.type = draw_free, e(174);
  if (a[3] < 0 || a[3] > 31) d.type = draw_free, e(108);
  return d.type != draw_free ? 2 * i + 1 : 0;
}

int32_t bi_delete_draw(int32_t* a) {
  if (a[0] == -1) {
    for (Drawing& d : drawing) d.type = draw_free;
    return a[0];
  }
  const int32_t i = entry_of(a[0]);
  if (i < 0) {
    e(175);
    return 0;
  }
  drawing[i].type = draw_free;
  return a[0];
}

int32_t bi_move_draw(int32_t* a) {
  const int32_t i = entry_of(a[0]);
  if (i < 0) {
    e(175);
    return 0;
  }
  Drawing& d = drawing[i];
  d.colour = a[1], d.opacity = a[2];
  d.x0 = a[3], d.y0 = a[4], d.x1 = a[5], d.y1 = a[6];
  if (!valid_colour(a[1])) d.type = draw_free, e(154);
  if (!valid_opacity(a[2])) d.type = draw_free, e(174);
  return 0;
}

void drawings_reset() { std::memset(drawing, 0, sizeof drawing); }

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {148, "draw", 8, bi_draw},
    {149, "delete_draw", 1, bi_delete_draw},
    {150, "move_draw", 7, bi_move_draw},
};
}  // namespace

const BuiltinRows drawing_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
