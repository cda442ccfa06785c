// Scroll planes: start, stop, move and draw (see scroll.h).
#include "video/scroll.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/allocation.h"
#include "core/errors.h"
#include "resources/graphics.h"
#include "video/mode7.h"
#include "runtime/processes.h"    // elimina_proceso
#include "video/sprites.h"
#include "video/video.h"

namespace qor {

IScroll iscroll[kPlanes];
int32_t snum = 0;
void (*post_process_scroll)() = nullptr;

namespace {

// A plane needing more than this is refused as out of memory: only a region
// written behind the runtime's back can ask for it (the largest screen needs
// a quarter of it).
constexpr int64_t kMaxWindowBytes = int64_t(1) << 26;

int64_t wrap_mod(int64_t v, int64_t m) {
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

ScrollLayer& layer_of(IScroll& s, int32_t p) { return p ? s.back : s.front; }
bool wraps_x(const IScroll& s, int32_t p) { return (s.wrap >> (2 * p)) & 1; }
bool wraps_y(const IScroll& s, int32_t p) { return (s.wrap >> (2 * p + 1)) & 1; }
int64_t ring_size(const IScroll& s) { return int64_t(s.an) * s.al; }
bool keeps_runs(const IScroll& s, int32_t p) { return p == 0 && s.on == 2; }

// The graphic a layer shows, with wrap-around reads.
struct Source {
  const uint8_t* px;
  int64_t w, h;
  const uint8_t* row(int64_t gy) const { return px + size_t(wrap_mod(gy, h)) * size_t(w); }
  uint8_t at(int64_t gx, int64_t gy) const { return row(gy)[wrap_mod(gx, w)]; }
  // n pixels of row gy from column gx on, going round the right edge.
  void copy(uint8_t* dst, int64_t gx, int64_t gy, int64_t n) const {
    const uint8_t* r = row(gy);
    int64_t c = wrap_mod(gx, w);
    while (n > 0) {
      const int64_t k = std::min(n, w - c);
      std::memcpy(dst, r + c, size_t(k));
      dst += k, n -= k, c = 0;
    }
  }
};

// The layer's graphic if it is still the one the plane started with.
bool source_of(const ScrollLayer& L, Source& out) {
  const uint8_t* m = L.map ? map_find(L.file, L.graph) : nullptr;
  if (!m || m != L.map || map_width(m) != L.w || map_height(m) != L.h) return false;
  out = {map_pixels(m), L.w, L.h};
  return true;
}

// ---- Window buffer --------------------------------------------------------------

uint8_t* window_row(const IScroll& s, ScrollLayer& L, int64_t j) {
  return L.buf.data() + (L.start + j * s.an) % ring_size(s);
}

void mirror_first_row(const IScroll& s, ScrollLayer& L) {
  std::memcpy(L.buf.data() + ring_size(s), L.buf.data(), size_t(s.an));
}

// Window row j from the graphic (the spare row is brought up to date later).
void fetch_row(const IScroll& s, ScrollLayer& L, const Source& g, int64_t j) {
  const int64_t n = ring_size(s);
  const int64_t off = (L.start + j * s.an) % n;
  const int64_t first = std::min<int64_t>(s.an, n - off);
  g.copy(L.buf.data() + off, L.x, int64_t(L.y) + j, first);
  if (first < s.an) g.copy(L.buf.data(), int64_t(L.x) + first, int64_t(L.y) + j, s.an - first);
}

// Window column i from the graphic.
void fetch_column(const IScroll& s, ScrollLayer& L, const Source& g, int64_t i) {
  const int64_t n = ring_size(s);
  int64_t off = (L.start + i) % n;
  const int64_t gx = wrap_mod(int64_t(L.x) + i, g.w);
  int64_t gy = wrap_mod(L.y, g.h);
  for (int32_t j = 0; j < s.al; j++) {
    L.buf[size_t(off)] = g.px[size_t(gy) * size_t(g.w) + size_t(gx)];
    if ((off += s.an) >= n) off -= n;
    if (++gy == g.h) gy = 0;
  }
}

// ---- Run table ------------------------------------------------------------------

void build_runs(RunRow& r, const uint8_t* row, int32_t n) {
  int32_t c = 0, len = 0;
  bool zero = true;
  for (int32_t i = 0; i < n; i++) {
    const bool z = row[i] == 0;
    if (z != zero) {
      if (c == kRuns - 1) {
        r.count = kRunsFull;
        return;
      }
      r.run[c++] = int16_t(len);
      len = 0;
      zero = z;
    }
    len++;
  }
  r.run[c] = int16_t(len);
  r.count = c;
}

// The row lost its leftmost pixel.
void drop_first(RunRow& r) {
  if (r.run[0] > 0) {
    r.run[0]--;
    return;
  }
  if (r.count == 0 || --r.run[1] > 0) return;
  if (r.count >= 2) {
    std::memmove(r.run, r.run + 2, size_t(r.count - 1) * sizeof r.run[0]);
    r.count -= 2;
  } else {
    r.count = 0;
  }
}

// The row gained pixel v at its right end.
void append(RunRow& r, uint8_t v) {
  if ((v == 0) == (r.count % 2 == 0)) {
    r.run[r.count]++;
  } else if (r.count == kRuns - 1) {
    r.count = kRunsFull;
  } else {
    r.run[++r.count] = 1;
  }
}

// The row lost its rightmost pixel.
void drop_last(RunRow& r) {
  if (--r.run[r.count] > 0 || r.count == 0) return;
  r.count--;
}

// The row gained pixel v at its left end.
void prepend(RunRow& r, uint8_t v) {
  if (v == 0) {
    r.run[0]++;
  } else if (r.run[0] == 0) {
    if (r.count == 0) r.count = 1, r.run[1] = 0;
    r.run[1]++;
  } else if (r.count + 2 > kRuns - 1) {
    r.count = kRunsFull;
  } else {
    std::memmove(r.run + 2, r.run, size_t(r.count + 1) * sizeof r.run[0]);
    r.run[0] = 0;
    r.run[1] = 1;
    r.count += 2;
  }
}

RunRow& runs_of_row(IScroll& s, int64_t j) { return s.runs[size_t((s.run_row + j) % s.al)]; }

void rebuild_all_runs(IScroll& s) {
  s.run_row = 0;
  for (int32_t j = 0; j < s.al; j++) build_runs(s.runs[size_t(j)], window_row(s, s.front, j), s.an);
}

// ---- Positions ------------------------------------------------------------------

void copy_position_to_block(int32_t p) {
  const ScrollLayer& L = layer_of(iscroll[snum], p);
  int32_t* b = mem + scroll_block(snum);
  b[p ? scroll_word::back_x : scroll_word::front_x] = L.x;
  b[p ? scroll_word::back_y : scroll_word::front_y] = L.y;
}

// A coordinate limited to the graphic unless its axis wraps; a wrapping one
// too far out for a word is brought back into the graphic (same view).
int32_t limit(int64_t v, bool wraps, int32_t window, int32_t size) {
  if (wraps) return v < INT32_MIN || v > INT32_MAX ? int32_t(wrap_mod(v, size)) : int32_t(v);
  if (v < 0) return 0;
  if (v + window >= size) return size - window;
  return int32_t(v);
}

// One-pixel steps of layer p; dir is -1 or +1.
void step_x(IScroll& s, int32_t p, const Source& g, int32_t dir) {
  ScrollLayer& L = layer_of(s, p);
  const int64_t n = ring_size(s);
  L.x += dir;
  L.start = wrap_mod(L.start + dir, n);
  const int64_t i = dir > 0 ? s.an - 1 : 0;
  fetch_column(s, L, g, i);
  mirror_first_row(s, L);
  if (!keeps_runs(s, p)) return;
  for (int32_t j = 0; j < s.al; j++) {
    RunRow& r = runs_of_row(s, j);
    // A row with too many runs stays drawn pixel by pixel until it is
    // fetched again: measuring it at every step would cost a whole row.
    if (r.count >= kRunsFull) continue;
    const uint8_t* row = window_row(s, L, j);
    if (dir > 0) {
      drop_first(r);
      append(r, row[i]);
    } else {
      drop_last(r);
      prepend(r, row[i]);
    }
  }
}

void step_y(IScroll& s, int32_t p, const Source& g, int32_t dir) {
  ScrollLayer& L = layer_of(s, p);
  L.y += dir;
  L.start = wrap_mod(L.start + int64_t(dir) * s.an, ring_size(s));
  const int64_t j = dir > 0 ? s.al - 1 : 0;
  fetch_row(s, L, g, j);
  mirror_first_row(s, L);
  if (!keeps_runs(s, p)) return;
  s.run_row = int32_t(wrap_mod(int64_t(s.run_row) + dir, s.al));
  build_runs(runs_of_row(s, j), window_row(s, L, j), s.an);
}

// Brings layer p of plane snum to (x, y) (already limited): one column or
// row at a time for a move of at most half the window, else a refill.
void go_to(int32_t p, int32_t x, int32_t y) {
  IScroll& s = iscroll[snum];
  ScrollLayer& L = layer_of(s, p);
  const int64_t dx = int64_t(x) - L.x, dy = int64_t(y) - L.y;
  if (dx == 0 && dy == 0) return;
  if (std::abs(dx) > s.an / 2 || std::abs(dy) > s.al / 2) {
    set_scroll(p, x, y);
    return;
  }
  Source g;
  if (!source_of(L, g)) {
    // Nothing to fetch from: the window keeps its picture at the new place.
    L.x = x, L.y = y;
  } else {
    for (int32_t dir = dx > 0 ? 1 : -1; L.x != x;) step_x(s, p, g, dir);
    for (int32_t dir = dy > 0 ? 1 : -1; L.y != y;) step_y(s, p, g, dir);
  }
}

// ---- Processes --------------------------------------------------------------------

bool live_process(int32_t p) {
  if (iloc_len <= 0 || p < id_start || p > id_end || (p - id_start) % iloc_len) return false;
  if (uint64_t(p) + uint64_t(iloc_len) > mem_words) return false;
  return mem[p + f::id] == p && mem[p + f::status] != st_free;
}

bool shown_in(const int32_t* r, int32_t n) {
  const uint32_t mask = uint32_t(r[f::plane_mask]);
  return mask == 0 || ((mask >> n) & 1);
}

void remove_process(int32_t p) {
  // The running process finishes its step first: it goes at the next frame's
  // removal, like a process that was killed.
  if (p == id)
    mem[p + f::status] = st_killed;
  else
    elimina_proceso(p);
}

// The window rows and columns that fall inside the target's clip.
struct Visible {
  int32_t i0, i1, j0, j1;
  bool empty() const { return i0 >= i1 || j0 >= j1; }
};
Visible visible_part(const IScroll& s, const Target& t) {
  Visible v;
  v.i0 = int32_t(std::max<int64_t>(0, int64_t(t.x0) - s.x));
  v.i1 = int32_t(std::min<int64_t>(s.an, int64_t(t.x1) - s.x));
  v.j0 = int32_t(std::max<int64_t>(0, int64_t(t.y0) - s.y));
  v.j1 = int32_t(std::min<int64_t>(s.al, int64_t(t.y1) - s.y));
  return v;
}

// Rows with fewer runs than this are copied run by run; a row of many
// short runs is quicker to compose several pixels at once (same picture).
constexpr int32_t kRunWalk = 8;

// Front pixel where it is not colour 0, else back pixel. The three never
// overlap, which lets the compiler do several pixels at once.
void compose_pixels(uint8_t* __restrict d, const uint8_t* __restrict fr, const uint8_t* __restrict bk,
                    int32_t n) {
  for (int32_t i = 0; i < n; i++) d[i] = uint8_t(fr[i] | (bk[i] & -uint8_t(fr[i] == 0)));
}

// The first visible pixel of window row j in the target.
uint8_t* target_row(const IScroll& s, const Target& t, const Visible& v, int32_t j) {
  return t.row(int64_t(s.y) + j) + (int64_t(s.x) + v.i0);
}

}  // namespace

// ---- Moving -----------------------------------------------------------------------

void set_scroll(int32_t p, int64_t x, int64_t y) {
  if (snum < 0 || snum >= kPlanes) return;
  IScroll& s = iscroll[snum];
  if (p >= s.on) return;
  ScrollLayer& L = layer_of(s, p);
  L.start = 0;
  L.x = limit(x, wraps_x(s, p), s.an, L.w);
  L.y = limit(y, wraps_y(s, p), s.al, L.h);
  Source g;
  if (source_of(L, g)) {
    for (int32_t j = 0; j < s.al; j++) fetch_row(s, L, g, j);
    mirror_first_row(s, L);
  }
  if (keeps_runs(s, p)) rebuild_all_runs(s);
  copy_position_to_block(p);
}

void move_scroll(int32_t p, int64_t mx, int64_t my) {
  if (snum < 0 || snum >= kPlanes) return;
  IScroll& s = iscroll[snum];
  if (p >= s.on) return;
  const ScrollLayer& L = layer_of(s, p);
  go_to(p, limit(int64_t(L.x) + mx, wraps_x(s, p), s.an, L.w),
        limit(int64_t(L.y) + my, wraps_y(s, p), s.al, L.h));
  copy_position_to_block(p);
}

void mover_scroll(bool two) {
  if (snum < 0 || snum >= kPlanes || !iscroll[snum].on) return;
  IScroll& s = iscroll[snum];
  const int32_t* b = mem + scroll_block(snum);
  const int32_t followed = b[scroll_word::follow];
  if (followed == 0) {
    for (int32_t p = 0; p <= int32_t(two); p++) {
      const ScrollLayer& L = layer_of(s, p);
      const int32_t x = b[p ? scroll_word::back_x : scroll_word::front_x];
      const int32_t y = b[p ? scroll_word::back_y : scroll_word::front_y];
      if (x != L.x || y != L.y) move_scroll(p, int64_t(x) - L.x, int64_t(y) - L.y);
    }
    return;
  }
  if (!live_process(followed)) return;
  const int32_t* r = mem + followed;
  int64_t cx = r[f::x], cy = r[f::y];
  if (const int32_t res = r[f::resolution]) cx /= res, cy /= res;
  const int64_t u = cx + s.x - s.front.x, v = cy + s.y - s.front.y;
  int64_t mx, my;
  if (const int32_t in = b[scroll_word::inner_region]; in >= 0 && in <= 31) {
    const Region& q = region[in];
    mx = u < q.x0 ? u - q.x0 : u >= q.x1 ? u - q.x1 + 1 : 0;
    my = v < q.y0 ? v - q.y0 : v >= q.y1 ? v - q.y1 + 1 : 0;
  } else {
    mx = cx - s.an / 2 - s.front.x;
    my = cy - s.al / 2 - s.front.y;
  }
  if (const int32_t out = b[scroll_word::outer_region]; out >= 0 && out <= 31) {
    const Region& q = region[out];
    const int64_t step = b[scroll_word::max_step];
    if (u < q.x0)
      mx = u - q.x0;
    else if (u >= q.x1)
      mx = u - q.x1 + 1;
    else if (step > 0)
      mx = std::clamp(mx, -step, step);
    if (v < q.y0)
      my = v - q.y0;
    else if (v >= q.y1)
      my = v - q.y1 + 1;
    else if (step > 0)
      my = std::clamp(my, -step, step);
  }
  const int64_t old_x = s.front.x, old_y = s.front.y;
  move_scroll(0, mx, my);
  const int64_t ratio = b[scroll_word::back_ratio];
  if (two && ratio != 0)
    move_scroll(1, (s.front.x - old_x) * 100 / ratio, (s.front.y - old_y) * 100 / ratio);
}

// ---- Drawing ------------------------------------------------------------------------

void scroll_simple(const Target& t) {
  mover_scroll(false);
  IScroll& s = iscroll[snum];
  const Visible v = visible_part(s, t);
  if (!v.empty()) {
    for (int32_t j = v.j0; j < v.j1; j++)
      std::memcpy(target_row(s, t, v, j), window_row(s, s.front, j) + v.i0, size_t(v.i1 - v.i0));
  }
  pinta_sprites_scroll();
}

void scroll_parallax(const Target& t) {
  mover_scroll(true);
  IScroll& s = iscroll[snum];
  const Visible v = visible_part(s, t);
  if (!v.empty()) {
    for (int32_t j = v.j0; j < v.j1; j++) {
      uint8_t* d = target_row(s, t, v, j) - v.i0;  // indexed by window column from i0 on
      const uint8_t* fr = window_row(s, s.front, j);
      const uint8_t* bk = window_row(s, s.back, j);
      const RunRow& r = runs_of_row(s, j);
      if (r.count < kRunWalk) {
        int32_t pos = 0;
        for (int32_t k = 0; k <= r.count && pos < v.i1; k++) {
          const int32_t a = std::max(pos, v.i0), e = std::min(pos + r.run[k], v.i1);
          if (a < e) std::memcpy(d + a, ((k & 1) ? fr : bk) + a, size_t(e - a));
          pos += r.run[k];
        }
      } else {
        compose_pixels(d + v.i0, fr + v.i0, bk + v.i0, v.i1 - v.i0);
      }
    }
  }
  pinta_sprites_scroll();
}

void pinta_sprites_scroll() {
  if (post_process_scroll) post_process_scroll();
  for (int32_t i = id_start; i <= id_end; i += iloc_len) mem[i + f::plane_drawn] = 0;
  const IScroll& s = iscroll[snum];
  sprite_plane = {s.on != 0, s.x, s.y, s.an, s.al, s.front.x, s.front.y};
  for (;;) {
    int32_t chosen = 0, max = INT32_MIN;
    for (int32_t i = id_start; i <= id_end; i += iloc_len) {
      const int32_t* r = mem + i;
      const int32_t st = r[f::status];
      if ((st == st_alive || st == st_frozen) && r[f::coordinate_type] == 1 && shown_in(r, snum) &&
          r[f::plane_drawn] == 0 && r[f::z] > max)
        chosen = i, max = r[f::z];
    }
    if (!chosen) break;
    mem[chosen + f::plane_drawn] = 1;
    pinta_sprite(chosen);
  }
  sprite_plane = SpritePlane{};
}

void pinta_scroll(int32_t n, const Target& t) {
  snum = n;
  if (iscroll[n].on == 1) scroll_simple(t);
  if (iscroll[n].on == 2) scroll_parallax(t);
}

// ---- Starting and stopping ------------------------------------------------------------

void kill_invisible() {
  for (int32_t i = id_start; i <= id_end; i += iloc_len) {
    const int32_t* r = mem + i;
    const int32_t type = r[f::coordinate_type];
    if (r[f::status] == st_free || (type != 1 && type != 2)) continue;
    bool stays = false;
    for (int32_t n = 0; n < kPlanes && !stays; n++) {
      const bool on = type == 1 ? iscroll[n].on != 0 : mode7_active(n);
      stays = on && shown_in(r, n);
    }
    if (!stays) remove_process(i);
  }
}

namespace {

void release(IScroll& s) {
  std::vector<uint8_t>().swap(s.front.buf);
  std::vector<uint8_t>().swap(s.back.buf);
  std::vector<RunRow>().swap(s.runs);
  s.front = ScrollLayer{};
  s.back = ScrollLayer{};
  s.on = 0;
}

// Sets up layer p from graphic m; false when its buffer cannot be had.
bool start_layer(IScroll& s, int32_t p, int32_t file, int32_t graph, const uint8_t* m) {
  ScrollLayer& L = layer_of(s, p);
  L.map = m, L.file = file, L.graph = graph;
  L.w = map_width(m), L.h = map_height(m);
  if (s.an > L.w) s.wrap |= 1 << (2 * p);
  if (s.al > L.h) s.wrap |= 2 << (2 * p);
  return try_resize(L.buf, size_t(s.an) * size_t(s.al + 1));
}

// Control point 0 as two unsigned 16-bit values; (0, 0) without points.
void start_position(const uint8_t* m, int32_t& x, int32_t& y) {
  x = y = 0;
  if (map_points(m) <= 0) return;
  int16_t px, py;
  map_point(m, 0, px, py);
  x = uint16_t(px), y = uint16_t(py);
}

// A graphic a plane can show: present and not empty.
const uint8_t* plane_graphic(int32_t file, int32_t graph) {
  const uint8_t* m = graph > 0 ? map_find(file, graph) : nullptr;
  return m && map_width(m) > 0 && map_height(m) > 0 ? m : nullptr;
}

}  // namespace

void stop_scroll_plane(int32_t n) {
  release(iscroll[n]);
  if (snum == n) sprite_plane = SpritePlane{};
  kill_invisible();
  int32_t* b = mem + scroll_block(n);
  b[scroll_word::front_x] = b[scroll_word::front_y] = 0;
  b[scroll_word::back_x] = b[scroll_word::back_y] = 0;
}

int32_t bi_start_scroll(int32_t* a) {
  const int32_t n = a[0], file = a[1], reg = a[4];
  int32_t g1 = a[2], g2 = a[3];
  if (n < 0 || n >= kPlanes) {
    e(107);
    return 0;
  }
  IScroll& s = iscroll[n];
  if (s.on) stop_scroll_plane(n);
  s.wrap = a[5];
  if (reg < 0 || reg > 31) {
    e(108);
    return 0;
  }
  const Region& r = region[reg];
  const int64_t an = int64_t(r.x1) - r.x0, al = int64_t(r.y1) - r.y0;
  if (an <= 0 || al <= 0) {
    e(146);
    return 0;
  }
  if (file < 0 || file >= kGraphicsFiles) {
    e(109);
    return 0;
  }
  const int32_t max_grf = file == 0 ? 2000 : 1000;
  if (g1 < 0 || g1 >= max_grf || g2 < 0 || g2 >= max_grf) {
    e(110);
    return 0;
  }
  if (g[file].codes.empty()) {
    e(111);
    return 0;
  }
  const uint8_t* m1 = plane_graphic(file, g1);
  const uint8_t* m2 = plane_graphic(file, g2);
  if (!m1 && !m2) {
    e(112);
    return 0;
  }
  if (!m1) m1 = m2, g1 = g2, m2 = nullptr;
  // Run lengths are 16-bit; the sizes are bounded before they are multiplied.
  const int64_t layers = m2 ? 2 : 1;
  if (an > INT16_MAX || al > kMaxWindowBytes ||
      layers * an * (al + 1) + (m2 ? al * int64_t(sizeof(RunRow)) : 0) > kMaxWindowBytes) {
    e(100);
    return 0;
  }
  s.x = r.x0, s.y = r.y0, s.an = int32_t(an), s.al = int32_t(al);
  s.on = m2 ? 2 : 1;
  if (!start_layer(s, 0, file, g1, m1) || (m2 && !start_layer(s, 1, file, g2, m2)) ||
      (m2 && !try_resize(s.runs, size_t(al)))) {
    release(s);
    e(100);
    return 0;
  }
  snum = n;
  int32_t x, y;
  start_position(m1, x, y);
  set_scroll(0, x, y);
  if (m2) {
    start_position(m2, x, y);
    set_scroll(1, x, y);
  }
  return 0;
}

int32_t bi_stop_scroll(int32_t* a) {
  if (a[0] < 0 || a[0] >= kPlanes) {
    e(107);
    return 0;
  }
  stop_scroll_plane(a[0]);
  return a[0];
}

int32_t bi_refresh_scroll(int32_t* a) {
  if (a[0] < 0 || a[0] >= kPlanes) return a[0];
  snum = a[0];
  const IScroll& s = iscroll[snum];
  set_scroll(0, s.front.x, s.front.y);
  set_scroll(1, s.back.x, s.back.y);
  return a[0];
}

int32_t bi_move_scroll(int32_t* a) {
  if (a[0] < 0 || a[0] >= kPlanes) {
    e(107);
    return 0;
  }
  snum = a[0];
  if (iscroll[snum].on) mover_scroll(iscroll[snum].on == 2);
  return a[0];
}

void scroll_reset() {
  for (IScroll& s : iscroll) {
    release(s);
    s = IScroll{};
  }
  snum = 0;
  post_process_scroll = nullptr;
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {4, "start_scroll", 6, bi_start_scroll},
    {5, "stop_scroll", 1, bi_stop_scroll},
    {48, "refresh_scroll", 1, bi_refresh_scroll},
    {64, "move_scroll", 1, bi_move_scroll},
};
}  // namespace

const BuiltinRows scroll_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
