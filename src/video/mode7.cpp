// Mode-7 planes. Positions, heights and sizes come from the game and may be
// anything: the floor is stepped in 32-bit wrapping fixed point as the game
// expects, but only across the part of the window inside the target, and
// every fetch from a graphic is inside it (bounds, or a power-of-two mask).
#include "video/scroll.h"
#include "video/mode7.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "resources/graphics.h"
#include "video/sprites.h"
#include "video/video.h"

namespace qor {

// Sine and cosine by angle in 4096ths of a turn, in 8.24 fixed point (16777216 is 1.0). The extra
// entry lets index 4096, a full turn, be looked up as well as 0.
int32_t seno[kTurnSteps + 1];
int32_t coseno[kTurnSteps + 1];
Mode7Plane im7[kPlanes];
Mode7Hook post_process_m7 = nullptr;

namespace {

// Angles are kept in thousandths of a degree, so a full turn is 360000 and kMilliDegreesPerRadian
// converts them to radians.
constexpr int32_t kFullTurn = 360000;
constexpr double kMilliDegreesPerRadian = 57295.77951;
// The test sums |ox| and |oy|, so the cut-off is a diamond around the camera, not a circle.
constexpr int32_t kFarthest = 44800;  // |ox| + |oy| beyond this: not drawn
constexpr int32_t kNearest = 31;      // depths up to this: not drawn

// Keeps the low 32 bits as two's complement, so 2^32 + 5 becomes 5 and the game's wrapping
// arithmetic is reproduced without signed overflow.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t saturate32(__int128 v) { return int32_t(std::clamp<__int128>(v, INT32_MIN, INT32_MAX)); }

// Sides from 1 to 8192 that are powers of two, so side - 1 is a mask for tiling in outside_run.
bool power_of_two_side(int32_t v) { return v >= 1 && v <= 8192 && (v & (v - 1)) == 0; }

Texture texture_of(const uint8_t* m) {
  if (!m) return {};
  return {map_pixels(m), map_width(m), map_height(m)};
}

// A live process id: a record of the process area whose first word is its id.
bool live_process(int32_t id) {
  // The stride check rejects ids that fall inside a record; iloc_len <= 0 is tested first so the
  // modulo never divides by zero.
  if (iloc_len <= 0 || id < id_start || id > id_end || (id - id_start) % iloc_len != 0) return false;
  return mem[id + f::id] == id && mem[id + f::status] != st_free;
}

// ---- Floor ------------------------------------------------------------------

// The first i >= 0 with u0 + i s >= bound (s > 0), as a 64-bit value.
int64_t first_at_or_above(int64_t u0, int64_t s, int64_t bound) {
  // Ceiling division of the remaining distance by the step: u0 = 0, s = 3, bound = 10 gives (10 +
  // 2) / 3 = 4, and 4 * 3 = 12 is the first value at or above 10.
  const int64_t need = bound - u0;
  if (need <= 0) return 0;
  return (need + s - 1) / s;
}

// The i in [0, n) with lo <= u0 + i s < hi, as [first, last).
void inside_steps(int64_t u0, int64_t s, int64_t lo, int64_t hi, int64_t n, int64_t& first,
                  int64_t& last) {
  // For s < 0 the tests are negated: u0 + i s < hi becomes -u0 + i (-s) >= 1 - hi, so the
  // increasing search serves both directions. With s = 0 the whole row is either inside or
  // outside.
  if (s == 0) {
    const bool in = u0 >= lo && u0 < hi;
    first = 0, last = in ? n : 0;
  } else if (s > 0) {
    first = first_at_or_above(u0, s, lo), last = first_at_or_above(u0, s, hi);
  } else {
    // Decreasing: the mirror image of the increasing case.
    first = first_at_or_above(-u0, -s, 1 - hi), last = first_at_or_above(-u0, -s, 1 - lo);
  }
  // Clamping keeps 0 <= first <= last <= n even when the searches land past the row.
  first = std::clamp<int64_t>(first, 0, n), last = std::clamp<int64_t>(last, first, n);
}

// Pixels outside the floor graphic: the outer graphic tiled, or the fill colour.
void outside_run(uint8_t* d, int64_t n, uint32_t u, uint32_t v, uint32_t s, uint32_t c,
                 const Texture& outer, uint8_t fill) {
  // With no outer graphic everything outside the floor is the fill colour.
  if (!outer.pixels) {
    std::memset(d, fill, size_t(n));
    return;
  }
  // Positions take their integer part by arithmetic shift and are then masked, so negative
  // positions tile too: u = -65536 gives px = -1 & (w - 1) = w - 1.
  const uint32_t mw = uint32_t(outer.w) - 1, mh = uint32_t(outer.h) - 1;
  const uint32_t ow = uint32_t(outer.w);
  for (int64_t i = 0; i < n; i++, u += s, v += c) {
    const uint32_t px = uint32_t(int32_t(u) >> 16) & mw, py = uint32_t(int32_t(v) >> 16) & mh;
    d[i] = outer.pixels[py * ow + px];
  }
}

// One row, pixel by pixel, with every position tested (rows whose steps wrap).
void checked_row(uint8_t* d, int64_t n, uint32_t u, uint32_t v, uint32_t s, uint32_t c,
                 const Texture& floor, const Texture& outer, uint8_t fill) {
  // The unsigned comparisons reject negative positions as well as those past the edge, so each
  // fetch stays inside the floor graphic.
  for (int64_t i = 0; i < n; i++, u += s, v += c) {
    const int32_t px = int32_t(u) >> 16, py = int32_t(v) >> 16;
    if (uint32_t(px) < uint32_t(floor.w) && uint32_t(py) < uint32_t(floor.h))
      d[i] = floor.pixels[size_t(py) * size_t(floor.w) + size_t(px)];
    else
      outside_run(d + i, 1, u, v, s, c, outer, fill);
  }
}

// One row: the pixels on the floor graphic form one run, found in advance,
// which is drawn without tests; those before and after it are outside.
void floor_row(uint8_t* d, int64_t n, uint32_t u, uint32_t v, uint32_t s, uint32_t c,
               const Texture& floor, const Texture& outer, uint8_t fill) {
  // The 32-bit positions and steps are reread as signed values so the run can be found with 64-bit
  // arithmetic.
  const int64_t u0 = int32_t(u), v0 = int32_t(v), su = int32_t(s), sv = int32_t(c);
  const int64_t u_end = u0 + su * (n - 1), v_end = v0 + sv * (n - 1);
  // An endpoint outside the 32-bit range means the stepping wraps partway along the row, so the
  // inside pixels may not form one run; such rows are tested pixel by pixel.
  if (u_end < INT32_MIN || u_end > INT32_MAX || v_end < INT32_MIN || v_end > INT32_MAX) {
    checked_row(d, n, u, v, s, c, floor, outer, fill);
    return;
  }
  int64_t a0, a1, b0, b1;
  // The floor graphic covers u in [0, w << 16) and v in [0, h << 16); its run is where the u run
  // and the v run overlap.
  inside_steps(u0, su, 0, int64_t(floor.w) << 16, n, a0, a1);
  inside_steps(v0, sv, 0, int64_t(floor.h) << 16, n, b0, b1);
  int64_t first = std::max(a0, b0), last = std::min(a1, b1);
  // With no overlap, first = last = n sends the whole row through outside_run and skips the tail.
  if (first >= last) first = last = n;
  outside_run(d, first, u, v, s, c, outer, fill);
  // The run's starting position is computed directly and fits 32 bits, because both endpoints of
  // the row were checked.
  int32_t fu = int32_t(u0 + su * first), fv = int32_t(v0 + sv * first);
  const int32_t is = int32_t(su), ic = int32_t(sv);
  const uint8_t* p = floor.pixels;
  const size_t w = size_t(floor.w);
  // No tests inside the run: inside_steps proved every position in [first, last) is on the
  // graphic.
  for (int64_t i = first; i < last; i++, fu += is, fv += ic)
    d[i] = p[size_t(fv >> 16) * w + size_t(fu >> 16)];
  // The tail restarts its positions at index last, with the same steps.
  if (last < n)
    outside_run(d + last, n - last, uint32_t(u0 + su * last), uint32_t(v0 + sv * last), s, c,
                outer, fill);
}

// ---- Sprites ----------------------------------------------------------------

// Draws one mode-7 sprite at (x, y) with the given scale, clipped to `t`.
void pinta_sprite_m7(int32_t id, const Target& t, int32_t x, int32_t y, int32_t scale,
                     int32_t index) {
  int32_t* r = mem + id;
  const int32_t file = r[f::file];
  if (file < 0 || file >= kGraphicsFiles) return;
  // A process with a direction table is drawn only when take_direction accepts this index.
  if (r[f::direction_table] > 0 && !take_direction(r, index, kTurnSteps)) return;
  const uint8_t* m = map_find(file, r[f::graphic]);
  if (!m) return;
  const int32_t w = map_width(m), h = map_height(m);
  // The default anchor is the middle of the bottom row; control point 0 replaces it unless its x
  // is -1.
  int32_t cx = w / 2, cy = h - 1;  // standing on the middle of its bottom row
  if (map_points(m) > 0) {
    int16_t px, py;
    map_point(m, 0, px, py);
    if (px != -1) cx = px, cy = py;
  }
  sp_escalado(t, map_pixels(m), x, y, w, h, cx, cy, scale, r[f::flags]);
}

void pinta_sprites_m7(int32_t n, const Target& clip, Camera cam, float theta) {
  const Mode7Plane& pl = im7[n];
  const int32_t* block = mem + m7_block(n);
  // The camera's 16.16 position divided by 4096 is in 16ths of a pixel, like the process positions
  // scaled by 16 below; y is negated because cam.cy holds the negated y.
  const int64_t qx = int64_t(cam.cx) / 4096, qy = -int64_t(cam.cy) / 4096;
  for (int32_t i = id_start; i <= id_end; i += iloc_len) {
    int32_t* r = mem + i;
    // Cleared for every record, so only processes placed in this call have a nonzero distance and
    // reach the sort.
    r[f::m7_distance] = 0;
    const int32_t st = r[f::status];
    const uint32_t mask = uint32_t(r[f::plane_mask]);
    if ((st != st_alive && st != st_frozen) || r[f::coordinate_type] != 2) continue;
    // A mask of 0 puts the process on every plane; otherwise bit n must be set.
    if (mask != 0 && !((mask >> n) & 1)) continue;
    int64_t px = int64_t(r[f::x]) * 16, py = int64_t(r[f::y]) * 16;
    if (r[f::resolution] >= 1) px /= r[f::resolution], py /= r[f::resolution];
    const int64_t ox = px - qx, oy = qy - py;
    if ((ox == 0 && oy == 0) || std::llabs(ox) + std::llabs(oy) > kFarthest) continue;
    const double dist = std::trunc(std::sqrt(double(ox * ox + oy * oy)));
    const float beta = float(std::atan2(double(oy), double(ox)));
    const float turn = theta - beta;
    // Rotates the offset into the camera's frame: the distance runs along the view and the
    // projection across it.
    r[f::m7_projection] = int32_t(dist * std::sin(double(turn)));
    r[f::m7_distance] = int32_t(dist * std::cos(double(turn)));
  }
  // Farthest first; at equal depth greater z first; then by id.
  static std::vector<int32_t> order;
  order.clear();
  for (int32_t i = id_start; i <= id_end; i += iloc_len) {
    mem[i + f::plane_drawn] = 0;
    if (mem[i + f::coordinate_type] == 2 && mem[i + f::m7_distance] != 0) order.push_back(i);
  }
  // The sort is stable and the list was built in ascending id order, so the lower id stays first
  // among full ties.
  std::stable_sort(order.begin(), order.end(), [](int32_t a, int32_t b) {
    const int32_t da = mem[a + f::m7_distance], db = mem[b + f::m7_distance];
    if (da != db) return da > db;
    return mem[a + f::z] > mem[b + f::z];
  });
  // The focal width is scaled by the window width: for a block value of 200 and a width of 320, F
  // = 200 * 320 / 20 = 3200.
  const int64_t F = int64_t(block[m7_word::focal_width]) * pl.w / 20;
  for (int32_t i : order) {
    int32_t* r = mem + i;
    r[f::plane_drawn] = 1;
    const int64_t q = r[f::m7_distance], l = r[f::m7_projection];
    // Processes this close are skipped, which also keeps q from being 0 in the divisions below.
    if (q <= kNearest) continue;
    // Heights and focal widths are the game's: the products take 128 bits.
    using wide = __int128;
    // G is the row offset below the horizon for the process's height; scale is the gap between
    // that and a point 1000 units higher, times size / 1000.
    const wide E = wide(block[m7_word::eye_height]) - r[f::height];
    const wide G = (E - wide(q - F) * E / q) / 4;
    const wide y = wide(pl.y) + block[m7_word::horizon_row] + G;
    const wide scale = ((E + 1000 - wide(q - F) * (E + 1000) / q) / 4 - G) * r[f::size] / 1000;
    // x is centred on half the screen width, not on the window's centre.
    const wide x = wide(l) * F / (q * 16) + vga_an / 2;
    const float own = float(double(r[f::angle]) / kMilliDegreesPerRadian);
    // e is the process's turn relative to the camera in 4096ths of a turn; the double modulo keeps
    // the index in 0..4095, so e = -2000 gives (-976 + 4096) = 3120.
    const int64_t e = int64_t((double(own) - double(theta)) * 4096 / 6.2831853);
    const int32_t index = int32_t(((e + 1024) % kTurnSteps + kTurnSteps) % kTurnSteps);
    pinta_sprite_m7(i, clip, saturate32(x), saturate32(y), saturate32(scale), index);
  }
}

}  // namespace

// Only the first quadrant is computed and mirrored into the other three. 1131 / 737280 is close to
// (pi / 2) / 1024, so i = 1024 lands on a quarter turn.
void init_sin_cos() {
  for (int32_t i = 0; i < 1024; i++) {
    const float angle = float(i * 1131) / 737280.0f;
    const int32_t v = int32_t(std::sin(double(angle)) * 256.0 * 65536.0);
    seno[i] = seno[2048 - i] = v;
    seno[2048 + i] = seno[4096 - i] = -v;
    coseno[1024 - i] = coseno[3072 + i] = v;
    coseno[1024 + i] = coseno[3072 - i] = -v;
  }
  // Quarter turns are overwritten with exact values, so they do not rest on rounding.
  constexpr int32_t one = 16777216;
  seno[0] = seno[2048] = seno[4096] = 0;
  seno[1024] = one, seno[3072] = -one;
  coseno[0] = coseno[4096] = one;
  coseno[1024] = coseno[3072] = 0;
  coseno[2048] = -one;
}

bool mode7_active(int32_t n) { return n >= 0 && n < kPlanes && im7[n].on; }

void stop_mode7_plane(int32_t n) {
  im7[n] = Mode7Plane{};
  kill_invisible();
}

void pinta_modo7(const Target& t, int32_t wx, int32_t wy, int32_t ww, int32_t wh,
                 const int32_t* block, Texture floor, Texture outer, Camera cam) {
  // The eye height is scaled by 16384 with wrapping; a height of 0 draws nothing.
  const int32_t H = wrap32(int64_t(block[m7_word::eye_height]) * 16384);
  if (H == 0 || !floor.pixels || floor.w <= 0 || floor.h <= 0) return;
  const int32_t FW = wrap32(int64_t(block[m7_word::focal_width]) * ww / 320);
  const int32_t HALF = ww / 2;
  const int64_t horizon = block[m7_word::horizon_row];
  const uint8_t fill = uint8_t(block[m7_word::fill_colour]);
  const int32_t sa = seno[cam.a], ca = coseno[cam.a];
  // The window's columns and rows inside the target.
  const int64_t i0 = std::max<int64_t>(0, int64_t(t.x0) - wx);
  const int64_t i1 = std::min<int64_t>(ww, int64_t(t.x1) - wx);
  const int64_t j0 = std::max<int64_t>(0, int64_t(t.y0) - wy);
  const int64_t j1 = std::min<int64_t>(wh, int64_t(t.y1) - wy);
  if (i0 >= i1) return;
  for (int64_t j = j0; j < j1; j++) {
    // k counts rows from the horizon. A positive height draws only rows below it (a floor) and a
    // negative one only rows above it (a ceiling); the horizon row itself is skipped either way,
    // so k is never 0 in the division.
    const int64_t k = horizon - j - 1;
    if (H > 0 ? k >= 0 : k <= 0) continue;
    const int32_t d = wrap32(-int64_t(H) / k);
    // S and C are the steps per screen column: the row distance times sine or cosine, shifted
    // right by 24 to drop the 8.24 scale.
    const uint32_t S = uint32_t(int32_t((int64_t(d) * sa) >> 24));
    const uint32_t C = uint32_t(int32_t((int64_t(d) * ca) >> 24));
    // Unsigned arithmetic so that the wrapping the game expects is well defined; u and v start at
    // the window's column 0.
    uint32_t u = uint32_t(cam.cx) + uint32_t(FW) * C - uint32_t(HALF) * S;
    uint32_t v = 0u - uint32_t(HALF) * C - uint32_t(FW) * S - uint32_t(cam.cy);
    // Advances to the first column inside the target.
    u += uint32_t(i0) * S, v += uint32_t(i0) * C;
    floor_row(t.row(wy + j) + (wx + i0), i1 - i0, u, v, S, C, floor, outer, fill);
  }
}

void pinta_m7(int32_t n, const Target& screen) {
  if (!mode7_active(n)) return;
  const Mode7Plane& pl = im7[n];
  int32_t* block = mem + m7_block(n);
  const int32_t id = block[m7_word::follow];
  // Without a live process to follow, the plane draws nothing at all: no floor, no hook, no
  // sprites.
  if (id == 0 || !live_process(id)) return;
  int32_t* r = mem + id;

  int32_t angle = r[f::angle];
  // Brings the angle into 1..360000 (360001 becomes 1) or, for a negative one, into 0..359999
  // (-90000 becomes 270000), and writes it back into the process.
  if (angle > kFullTurn) angle = (angle - 1) % kFullTurn + 1;
  if (angle < 0) angle = angle % kFullTurn + (angle % kFullTurn ? kFullTurn : 0);
  r[f::angle] = angle;
  // A value of 360000 maps to 4096, which the tables' extra entry covers.
  const int32_t a = int32_t(int64_t(angle) * kTurnSteps / kFullTurn);
  const float theta = float(double(angle) / kMilliDegreesPerRadian);

  // The camera sits eye_distance behind the process along its heading.
  const float D = float(int64_t(block[m7_word::eye_distance]) * 65536);
  const int64_t back_x = int64_t(float(std::cos(double(theta))) * D);
  const int64_t back_y = int64_t(float(std::sin(double(theta))) * D);
  int64_t x = r[f::x], y = r[f::y];
  const int32_t res = r[f::resolution];
  Camera cam;
  cam.a = a;
  // A resolution of 1 or more divides the coordinates before they become 16.16 values.
  if (res >= 1) {
    cam.cx = wrap32(int64_t(wrap32((x * 256) / res)) * 256 - back_x);
    cam.cy = wrap32(-(int64_t(wrap32((y * 256) / res)) * 256) - back_y);
  } else {
    cam.cx = wrap32(x * 65536 - back_x);
    cam.cy = wrap32(-y * 65536 - back_y);
  }

  Target clip = screen;
  clip.clip_to(pl.x, int64_t(pl.x) + pl.w, pl.y, int64_t(pl.y) + pl.h);
  const uint8_t* floor = map_find(pl.file, pl.floor_code);
  const uint8_t* outer = pl.outer_code ? map_find(pl.file, pl.outer_code) : nullptr;
  Texture out = texture_of(outer);
  // The outer graphic is looked up again each frame, and is dropped when it is not a power of two
  // each way.
  if (!power_of_two_side(out.w) || !power_of_two_side(out.h)) out = {};
  if (floor && !clip.clip_empty())
    pinta_modo7(clip, pl.x, pl.y, pl.w, pl.h, block, texture_of(floor), out, cam);
  // The hook runs between floor and sprites, and sprites are drawn even when the floor graphic is
  // gone.
  if (post_process_m7) post_process_m7();
  pinta_sprites_m7(n, clip, cam, theta);
}

int32_t bi_start_mode7(int32_t* a) {
  const int32_t n = a[0], file = a[1], g1 = a[2], g2 = a[3], rg = a[4];
  if (n < 0 || n >= kPlanes) {
    e(131);
    return 0;
  }
  // The horizon is stored before any argument is checked, so it is set even when the call fails.
  mem[m7_block(n) + m7_word::horizon_row] = a[5];
  // A plane started again keeps its processes; one that ends up not started
  // is stopped in full below.
  const bool was_on = im7[n].on;
  // The plane is cleared at once, so any failure below leaves it off.
  im7[n] = Mode7Plane{};
  auto fail = [&](int error) {
    if (was_on) kill_invisible();
    e(error);
    return 0;
  };
  if (rg < 0 || rg > 31) return fail(108);
  const Region& w = region[rg];
  const int64_t ww = int64_t(w.x1) - w.x0, wh = int64_t(w.y1) - w.y0;
  if (ww <= 0 || wh <= 0) return fail(146);
  if (file < 0 || file >= kGraphicsFiles) return fail(109);
  // File 0 accepts graphic codes up to 1999, other files up to 999.
  const int32_t max_grf = file == 0 ? 2000 : 1000;
  if (g1 < 0 || g1 >= max_grf || g2 < 0 || g2 >= max_grf) return fail(110);
  if (g[file].codes.empty()) return fail(111);
  const uint8_t* m1 = map_find(file, g1);
  const uint8_t* m2 = map_find(file, g2);
  // Either graphic is enough; when only g2 exists it becomes the floor, with no outer graphic.
  if (!m1 && !m2) return fail(132);
  Mode7Plane& pl = im7[n];
  pl.x = w.x0, pl.y = w.y0, pl.w = int32_t(ww), pl.h = int32_t(wh);
  pl.file = file;
  if (m1) {
    pl.floor_code = g1;
    if (m2 && power_of_two_side(map_width(m2)) && power_of_two_side(map_height(m2)))
      pl.outer_code = g2;
  } else {
    pl.floor_code = g2;
  }
  pl.on = true;
  return 0;
}

int32_t bi_stop_mode7(int32_t* a) {
  if (a[0] < 0 || a[0] >= kPlanes) {
    e(131);
    return 0;
  }
  stop_mode7_plane(a[0]);
  // Returns the plane number that was stopped.
  return a[0];
}

void mode7_reset() {
  for (Mode7Plane& p : im7) p = Mode7Plane{};
  // The hook is cleared as well as the planes.
  post_process_m7 = nullptr;
}

namespace {
// start_mode7 takes six arguments, read as a[0]..a[5], and stop_mode7 one.
constexpr BuiltinRow kBuiltinRows[] = {
    {54, "start_mode7", 6, bi_start_mode7},
    {55, "stop_mode7", 1, bi_stop_mode7},
};
}  // namespace

const BuiltinRows mode7_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
