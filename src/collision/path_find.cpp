// Path finding: a best-first search over the cells of an obstacle map, with
// the open cells kept in one sorted linked list, then a trace back from the
// target that keeps only the cells where the line of sight breaks.
#include "collision/path_find.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/allocation.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "resources/graphics.h"

namespace qor {

namespace {

constexpr int32_t kCells = kFindSide * kFindSide;
constexpr uint32_t kStraight = 10, kDiagonal = 14;
// A cell this far from the start (in cost) is at least 8 steps away from it.
constexpr uint32_t kLookAheadCost = 113;

// Neighbours in the order every scan takes them: left, right, up, down, then
// the diagonals up-left, down-left, up-right, down-right. A diagonal names
// the two straight neighbours between it and the cell.
struct Step {
  int dx, dy;
  int between_a, between_b;  // indexes into this table, -1 for straight steps
};
constexpr Step kSteps[8] = {
    {-1, 0, -1, -1}, {1, 0, -1, -1}, {0, -1, -1, -1}, {0, 1, -1, -1},
    {-1, -1, 0, 2},  {-1, 1, 0, 3},  {1, -1, 1, 2},   {1, 1, 1, 3},
};

// An open cell. The next cell expanded is the one with the smallest key;
// among equal keys the one reached last: the order of a list kept sorted by
// inserting each cell before the first one whose key is not below its own.
struct Open {
  uint32_t key;
  uint32_t order;  // when it was reached
  uint16_t cell;
};
// std::push_heap keeps the greatest on top: "greater" here is taken first.
bool taken_later(const Open& a, const Open& b) {
  return a.key > b.key || (a.key == b.key && a.order < b.order);
}

// The work arrays are allocated on the first search and kept. Costs are
// kept in 32 bits: on a long winding route a 16-bit cost would wrap to 0,
// making a reached cell look unreached so that it is reached again.
struct Finder {
  bool find_status = false;
  std::vector<uint32_t> distancias;
  std::vector<uint16_t> distancias2;
  std::vector<Open> open;
  uint32_t reached = 0;
};
Finder finder;

// The map being searched and the search's state.
struct Search {
  uint8_t* map;
  int32_t an, al, tile;
  int32_t bx, by;  // target cell
  int32_t b;       // its index
  bool mode0;      // nearest to the target first; otherwise cheapest first
  bool fin;
};

int32_t index_of(int32_t x, int32_t y) { return y * kFindSide + x; }
bool inside(const Search& s, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < s.an && y < s.al; }
bool free_cell(const Search& s, int32_t x, int32_t y) { return s.map[y * s.an + x] == 0; }

bool init_find() {
  if (finder.find_status) return true;
  bool ok = within_memory([] {
    finder.distancias.assign(kCells, 0);
    finder.distancias2.assign(kCells, 0);
    finder.open.reserve(kCells);
  });
  if (!ok) {
    finder = Finder{};
    return false;
  }
  finder.find_status = true;
  return true;
}

uint16_t estimate(const Search& s, int32_t x, int32_t y) {
  int32_t ex = std::abs(x - s.bx), ey = std::abs(y - s.by);
  return uint16_t(ex >= ey ? ex + (ey >> 2) : ey + (ex >> 2));
}

// Makes cell n open, keyed by its estimate or its cost.
void open_cell(const Search& s, int32_t n) {
  const uint32_t key = s.mode0 ? finder.distancias2[size_t(n)] : finder.distancias[size_t(n)];
  finder.open.push_back({key, finder.reached++, uint16_t(n)});
  std::push_heap(finder.open.begin(), finder.open.end(), taken_later);
}

// Expands cell (cx, cy): every qualifying neighbour is reached from it.
void expand(Search& s, int32_t cx, int32_t cy) {
  const int32_t c = index_of(cx, cy);
  const uint32_t cost = finder.distancias[size_t(c)];
  for (const Step& st : kSteps) {
    const int32_t x = cx + st.dx, y = cy + st.dy;
    if (!inside(s, x, y) || !free_cell(s, x, y)) continue;
    const int32_t n = index_of(x, y);
    if (finder.distancias[size_t(n)] != 0) continue;
    const bool diagonal = st.between_a >= 0;
    // No corner cutting: both cells beside a diagonal step are free.
    if (diagonal && (!free_cell(s, cx + kSteps[st.between_a].dx, cy + kSteps[st.between_a].dy) ||
                     !free_cell(s, cx + kSteps[st.between_b].dx, cy + kSteps[st.between_b].dy)))
      continue;
    finder.distancias[size_t(n)] = cost + (diagonal ? kDiagonal : kStraight);
    if (s.mode0) finder.distancias2[size_t(n)] = estimate(s, x, y);
    open_cell(s, n);
    if (n == s.b) s.fin = true;
  }
}

// The Bresenham walk of the line test. Visits every point from the start
// (excluded) to the end along the major axis, as `visit(major, minor)`;
// stops early when visit returns false.
template <class Visit>
void walk_line(int32_t m0, int32_t n0, int32_t m1, int32_t n1, Visit visit) {
  const int32_t dmaj = m1 - m0;  // >= 0
  const int32_t dmin = std::abs(n1 - n0);
  const int32_t step = n1 >= n0 ? 1 : -1;
  int32_t d = 2 * dmin - dmaj;
  int32_t n = n0;
  for (int32_t k = 1; k <= dmaj; k++) {
    if (d > 0) {
      n += step;
      d += 2 * (dmin - dmaj);
    } else {
      d += 2 * dmin;
    }
    if (!visit(m0 + k, n)) return;
  }
}

struct Point {
  int32_t x, y;
};

Point centre(const Search& s, int32_t cx, int32_t cy) {
  const int32_t half = s.tile >> 1;
  return {s.tile * cx + half, s.tile * cy + half};
}

// One step of the trace from cell (x, y): the cell or neighbour with the
// smallest non-zero cost, a later one winning ties; a diagonal only between
// two reached cells. Neighbours outside the map are not looked at.
void trace_step(const Search& s, int32_t& x, int32_t& y) {
  auto cost_at = [&](int32_t cx, int32_t cy) -> uint32_t {
    return inside(s, cx, cy) ? finder.distancias[size_t(index_of(cx, cy))] : 0;
  };
  int32_t bx = x, by = y;
  uint32_t best = cost_at(x, y);
  for (const Step& st : kSteps) {
    const int32_t nx = x + st.dx, ny = y + st.dy;
    const uint32_t c = cost_at(nx, ny);
    if (c == 0) continue;
    if (st.between_a >= 0 &&
        (cost_at(x + kSteps[st.between_a].dx, y + kSteps[st.between_a].dy) == 0 ||
         cost_at(x + kSteps[st.between_b].dx, y + kSteps[st.between_b].dy) == 0))
      continue;
    if (best == 0 || c <= best) {
      best = c;
      bx = nx;
      by = ny;
    }
  }
  x = bx;
  y = by;
}

// Traces the route from the target cell back to the start cell into the
// array (capacity in points): the number of way points, 0 when the array is
// too small.
int32_t calcula_vertices(Search& s, int32_t array, int32_t capacity, int32_t sx, int32_t sy,
                         int32_t tx, int32_t ty) {
  if (capacity < 1) return 0;
  int32_t written = 0;
  auto write_front = [&](Point p) {
    if (written >= capacity) return false;
    const int32_t at = array + 2 * (capacity - 1 - written);
    word_at(at) = p.x;
    word_at(at + 1) = p.y;
    written++;
    return true;
  };
  write_front({tx, ty});
  s.fin = false;
  Point last{tx, ty};
  const int32_t ax = sx / s.tile, ay = sy / s.tile;
  int32_t cx = s.bx, cy = s.by;
  auto line_clear = [&](Point to) { return puede_ir(s.map, s.an, s.al, s.tile, last.x, last.y, to.x, to.y); };
  while (!s.fin) {
    const uint32_t cost = finder.distancias[size_t(index_of(cx, cy))];
    int32_t nx = cx, ny = cy;
    bool clear;
    if (cost < kLookAheadCost) {
      trace_step(s, nx, ny);
      clear = line_clear(centre(s, nx, ny));
    } else {
      Point ahead[9];
      ahead[0] = {cx, cy};
      for (int k = 1; k <= 8; k++) {
        ahead[k] = ahead[k - 1];
        trace_step(s, ahead[k].x, ahead[k].y);
      }
      clear = false;
      for (int k : {8, 4, 2, 1}) {
        if (line_clear(centre(s, ahead[k].x, ahead[k].y))) {
          nx = ahead[k].x, ny = ahead[k].y;
          clear = true;
          break;
        }
      }
      if (!clear) nx = ahead[1].x, ny = ahead[1].y;
    }
    // Costs fall strictly toward the start; a step that does not move
    // could only come from damaged costs, and would never end.
    if (nx == cx && ny == cy) return 0;
    if (!clear) {
      const Point corner = centre(s, cx, cy);
      if (!write_front(corner)) return 0;
      last = corner;
    }
    cx = nx, cy = ny;
    if (cx == ax && cy == ay) s.fin = true;
  }
  const Point start_centre = centre(s, ax, ay);
  const bool at_centre = start_centre.x == sx && start_centre.y == sy;
  if (!at_centre && !puede_ir(s.map, s.an, s.al, s.tile, last.x, last.y, sx, sy) &&
      !write_front(start_centre))
    return 0;
  // The points to the front of the array, from the process toward the target.
  const int32_t from = array + 2 * (capacity - written);
  for (int32_t k = 0; k < 2 * written; k++) word_at(array + k) = word_at(from + k);
  return written;
}

// Checks shared by the three built-ins: the cell size, the graphic and its
// size. The map, or nullptr after an error.
uint8_t* obstacle_map(int32_t file, int32_t graph, int32_t tile) {
  if (tile < 1 || tile > 256) {
    e(151);
    return nullptr;
  }
  uint8_t* m = map_lookup(file, graph);
  if (!m) return nullptr;
  const int32_t an = map_width(m), al = map_height(m);
  if (an < 1 || an > kFindSide || al < 1 || al > kFindSide) {
    e(152);
    return nullptr;
  }
  return m;
}

bool in_world(int32_t x, int32_t y, int32_t an, int32_t al, int32_t tile) {
  return x >= 0 && y >= 0 && x < tile * an && y < tile * al;
}

int32_t bi_path_find(int32_t* a) {
  const int32_t mode = a[0], file = a[1], graph = a[2], tile = a[3];
  int32_t tx = a[4], ty = a[5];
  const int32_t array = a[6], length = a[7];
  // The array lies inside the game's data or one block; a negative length
  // has room for no point at all, so only its start is checked.
  if (!words_fit(array, length < 0 ? 0 : length)) {
    e(122);
    return 0;
  }
  uint8_t* m = obstacle_map(file, graph, tile);
  if (!m) return 0;
  Search s{map_pixels(m), map_width(m), map_height(m), tile, 0, 0, 0, mode == 0, false};
  const int32_t px = field(id, f::x), py = field(id, f::y);
  if (!in_world(tx, ty, s.an, s.al, tile) || !in_world(px, py, s.an, s.al, tile)) return 0;
  const int32_t ax = px / tile, ay = py / tile;
  s.bx = tx / tile, s.by = ty / tile;

  if (!free_cell(s, s.bx, s.by)) {
    // The target moves to the middle of the edge of a free neighbour, tried
    // in an order that depends on where the start lies.
    enum { left, right, up, down };
    const bool start_left = ax < s.bx, start_above = ay < s.by;
    static constexpr int kOrders[2][2][4] = {
        {{right, down, left, up}, {right, up, down, left}},   // start not left: not above, above
        {{left, down, up, right}, {left, up, right, down}}};  // start left: not above, above
    const int32_t half = tile >> 1;
    bool moved = false;
    for (int side : kOrders[start_left][start_above]) {
      const Step& st = kSteps[side];
      const int32_t x = s.bx + st.dx, y = s.by + st.dy;
      if (!inside(s, x, y) || !free_cell(s, x, y)) continue;
      switch (side) {
        case left: tx = tile * s.bx - 1, ty = tile * s.by + half; break;
        case right: tx = tile * (s.bx + 1), ty = tile * s.by + half; break;
        case up: tx = tile * s.bx + half, ty = tile * s.by - 1; break;
        default: tx = tile * s.bx + half, ty = tile * (s.by + 1); break;
      }
      s.bx = x, s.by = y;
      moved = true;
      break;
    }
    if (!moved) return 0;
  }

  if (ax == s.bx && ay == s.by) {
    if (length < 2) return 0;
    word_at(array) = tx;
    word_at(array + 1) = ty;
    return 1;
  }

  if (!init_find()) {
    e(100);
    return 0;
  }
  uint8_t& start_cell = s.map[ay * s.an + ax];
  const uint8_t cas_inicial = start_cell;
  start_cell = 0;
  std::fill(finder.distancias.begin(), finder.distancias.end(), 0u);
  s.b = index_of(s.bx, s.by);
  int32_t c = index_of(ax, ay);
  finder.distancias[size_t(c)] = 1;
  finder.open.clear();
  finder.reached = 0;
  s.fin = false;
  for (;;) {
    expand(s, c % kFindSide, c / kFindSide);
    if (s.fin) break;
    if (finder.open.empty()) {
      start_cell = cas_inicial;
      return 0;
    }
    std::pop_heap(finder.open.begin(), finder.open.end(), taken_later);
    c = finder.open.back().cell;
    finder.open.pop_back();
  }
  const int32_t n = calcula_vertices(s, array, length / 2, px, py, tx, ty);
  start_cell = cas_inicial;
  return n;
}

int32_t bi_path_line(int32_t* a) {
  const int32_t tile = a[2], x = a[3], y = a[4];
  const uint8_t* m = obstacle_map(a[0], a[1], tile);
  if (!m) return 0;
  const int32_t an = map_width(m), al = map_height(m);
  const int32_t px = field(id, f::x), py = field(id, f::y);
  if (!in_world(x, y, an, al, tile) || !in_world(px, py, an, al, tile)) return 0;
  return puede_ir(map_pixels(m), an, al, tile, px, py, x, y) ? 1 : 0;
}

int32_t bi_path_free(int32_t* a) {
  const int32_t tile = a[2], x = a[3], y = a[4];
  const uint8_t* m = obstacle_map(a[0], a[1], tile);
  if (!m) return 0;
  const int32_t an = map_width(m), al = map_height(m);
  if (!in_world(x, y, an, al, tile)) return 0;
  return map_pixels(m)[(y / tile) * an + x / tile] == 0 ? 1 : 0;
}

constexpr BuiltinRow kBuiltinRows[] = {
    {84, "path_find", 8, bi_path_find},
    {85, "path_line", 5, bi_path_line},
    {86, "path_free", 5, bi_path_free},
};

}  // namespace

bool puede_ir(const uint8_t* map, int32_t an, int32_t al, int32_t tile, int32_t x0, int32_t y0,
              int32_t x1, int32_t y1) {
  if (x0 == x1 && y0 == y1) return true;
  bool choque_linea = false;
  auto test = [&](int32_t x, int32_t y) {
    const int32_t cx = x / tile, cy = y / tile;
    // Points between two points of the map are in it; anything else is a wall.
    if (x < 0 || y < 0 || cx >= an || cy >= al || map[cy * an + cx] != 0) choque_linea = true;
    return !choque_linea;
  };
  const bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
  // Walked toward increasing values of the major axis; a line running the
  // other way is walked from its end, which is tested first, and stops one
  // unit before its start.
  auto visit = [&](int32_t major, int32_t minor) { return x_major ? test(major, minor) : test(minor, major); };
  int32_t m0 = x_major ? x0 : y0, n0 = x_major ? y0 : x0;
  int32_t m1 = x_major ? x1 : y1, n1 = x_major ? y1 : x1;
  if (m1 >= m0) {
    walk_line(m0, n0, m1, n1, visit);
  } else {
    if (!visit(m1, n1)) return false;
    walk_line(m1, n1, m0, n0, [&](int32_t major, int32_t minor) { return major == m0 || visit(major, minor); });
  }
  return !choque_linea;
}

void path_find_reset() { finder = Finder{}; }

const BuiltinRows path_find_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
