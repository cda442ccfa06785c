// Collision: the caller's sprite is drawn into a zeroed mask the size of its
// box by the renderer's own blitters; each candidate that survives the cheap
// checks (type and status, plane, a circle for rotated sprites, the boxes)
// then goes through the blitters' test twins over that mask.
#include "collision/collision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/record_watch.h"
#include "core/allocation.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "video/scroll.h"
#include "video/sprites.h"
#include "video/target.h"
#include "video/video.h"

namespace qor {

namespace {

struct CollisionState {
  std::vector<uint8_t> buffer;  // grows as callers need; only its first an x al bytes are used
  int32_t buffer_an = 0, buffer_al = 0;
  int32_t colisiona = 0;
  SpriteCorners p{};
};
CollisionState cs;

constexpr int32_t kModeSeven = 2;

bool selects(int32_t plane_mask, int32_t n) {
  return plane_mask == 0 || ((uint32_t(plane_mask) >> n) & 1u);
}

// The first active scroll plane the mask selects, or -1.
int32_t first_plane(int32_t plane_mask) {
  for (int32_t n = 0; n < kPlanes; n++)
    if (iscroll[n].on && selects(plane_mask, n)) return n;
  return -1;
}

// Plane coordinates to screen coordinates.
int64_t plane_dx(int32_t n) { return int64_t(iscroll[n].x) - iscroll[n].front.x; }
int64_t plane_dy(int32_t n) { return int64_t(iscroll[n].y) - iscroll[n].front.y; }

// Whether r is the id of a record of the process area (any record, alive or not).
bool process_record(int32_t r) {
  if (iloc_len <= 0 || r < id_init || r > id_end || (r - id_init) % iloc_len) return false;
  return uint64_t(r) + kRecordFieldCount <= mem_words;
}

SpriteBox shifted(SpriteBox b, int64_t dx, int64_t dy) {
  return {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
}

bool boxes_overlap(const SpriteBox& a, const SpriteBox& b) {
  return a.x0 <= b.x1 && a.x1 >= b.x0 && a.y0 <= b.y1 && a.y1 >= b.y0;
}

int64_t root(double v) { return static_cast<int64_t>(std::sqrt(v)); }

// A rotated sprite's box; its corners stay in p.
SpriteBox sp_size(const SpriteShape& s, int64_t x, int64_t y) {
  rotated_corners(x, y, s.w, s.h, s.cx, s.cy, s.angle, s.size, s.flags, cs.p);
  return corners_box(cs.p);
}

// The box an unrotated sprite is drawn over (`drawn`, which may be empty
// when scaled) and the box it counts as (never narrower than one pixel).
void flat_boxes(const SpriteShape& s, int64_t x, int64_t y, SpriteBox& drawn, SpriteBox& box) {
  if (s.size == 100) {
    drawn = box = unscaled_box(x, y, s.w, s.h, s.cx, s.cy, s.flags);
    return;
  }
  drawn = box = scaled_box(x, y, s.w, s.h, s.cx, s.cy, s.size, s.flags);
  box.x1 = std::max(box.x1, box.x0);
  box.y1 = std::max(box.y1, box.y0);
}

// The box of a process's sprite at (x, y); the corners of a rotated one stay in p.
SpriteBox sprite_box(const SpriteShape& s, int64_t x, int64_t y) {
  if (s.angle != 0) return sp_size(s, x, y);
  SpriteBox drawn, box;
  flat_boxes(s, x, y, drawn, box);
  return box;
}

Target mask_target() { return whole_target(cs.buffer.data(), cs.buffer_an, cs.buffer_al); }

// The mask for a box, zeroed; false when it cannot be had.
bool alloc_mask(const SpriteBox& b) {
  const int64_t an = b.x1 - b.x0 + 1, al = b.y1 - b.y0 + 1;
  if (an < 0 || al < 0 || an > kMaxMaskBytes || al > kMaxMaskBytes || an * al > kMaxMaskBytes)
    return false;
  const size_t bytes = size_t(an * al);
  if (cs.buffer.size() < bytes && !try_resize(cs.buffer, bytes)) return false;
  if (bytes) std::memset(cs.buffer.data(), 0, bytes);
  cs.buffer_an = int32_t(an), cs.buffer_al = int32_t(al);
  return true;
}

// The caller drawn into the mask, whose top-left pixel is the box's (left, top).
void put_collision(const SpriteShape& s, const SpriteBox& box) {
  const Target mask = mask_target();
  if (s.angle != 0) {
    SpriteCorners c = cs.p;
    for (int k = 0; k < 4; k++) c.x[k] -= box.x0, c.y[k] -= box.y0;
    sp_rotado_p(mask, s.pixels, s.w, s.h, c, s.flags);
  } else if (s.size != 100) {
    SpriteBox drawn, counted;
    flat_boxes(s, s.x, s.y, drawn, counted);
    sp_escalado_box(mask, s.pixels, shifted(drawn, -box.x0, -box.y0), s.w, s.h, s.flags);
  } else {
    sp_normal(mask, s.pixels, 0, 0, s.w, s.h, s.flags);
  }
}

// One candidate, at (x, y) on the screen, against the mask whose top-left
// pixel is (left, top) of `caller`; its box has passed the box test.
bool test_collision(const SpriteShape& s, int64_t x, int64_t y, const SpriteBox& caller) {
  const Target mask = mask_target();
  const int32_t flags = s.flags & 3;
  bool hit;
  if (s.angle != 0) {
    SpriteCorners c = cs.p;
    for (int k = 0; k < 4; k++) c.x[k] -= caller.x0, c.y[k] -= caller.y0;
    hit = test_rotado(mask, s.pixels, s.w, s.h, c, flags);
  } else {
    SpriteBox drawn, box;
    flat_boxes(s, x - caller.x0, y - caller.y0, drawn, box);
    hit = s.size == 100 ? test_unscaled(mask, s.pixels, drawn, s.w, s.h, flags)
                        : test_escalado(mask, s.pixels, drawn, s.w, s.h, flags);
  }
  if (hit) cs.colisiona = 1;
  return hit;
}

// The scan for processes of `type` from record `start`; the caller's box is
// on the screen, and `plane` is the caller's scroll plane (-1 on the screen).
int32_t comprobar_colisiones(int32_t caller, int64_t start, int32_t type, int32_t plane,
                             const SpriteBox& cb) {
  int32_t& scan_position = mem[caller + f::scan_position];
  // The caller's radius, and its middle, for the circle test.
  const int64_t an = cs.buffer_an, al = cs.buffer_al;
  const int64_t c_radius = root(double((an * an + al * al) >> 2));
  const int64_t mx = (cb.x0 + cb.x1) / 2, my = (cb.y0 + cb.y1) / 2;
  int64_t i = next_of_type(type, start);
  for (; i <= id_end; i = next_of_type(type, i + iloc_len)) {
    if (i == caller) continue;
    if (uint64_t(i) + kRecordFieldCount > mem_words) break;
    int32_t* r = mem + i;
    if (r[f::status] != st_alive && r[f::status] != st_frozen) continue;
    const int32_t ct = r[f::coordinate_type];
    if (ct > 1) continue;
    int32_t m = -1;
    if (ct == 1) {
      if (plane >= 0) {
        if (!selects(r[f::plane_mask], plane)) continue;
        m = plane;
      } else if ((m = first_plane(r[f::plane_mask])) < 0) {
        continue;
      }
    }
    SpriteShape s;
    if (process_shape(r, false, s) != 0) continue;
    int64_t x = s.x, y = s.y;
    if (m >= 0) x += plane_dx(m), y += plane_dy(m);
    cs.colisiona = 0;
    if (s.angle != 0) {
      const int64_t radius = root(double(s.w) * s.w + double(s.h) * s.h) * s.size / 100;
      const double ex = double(mx - x), ey = double(my - y);
      if (root(ex * ex + ey * ey) > c_radius + radius) continue;
    }
    if (!boxes_overlap(sprite_box(s, x, y), cb)) continue;
    if (test_collision(s, x, y, cb)) {
      scan_position = int32_t(i + iloc_len);
      return int32_t(i);
    }
  }
  scan_position = int32_t(i);
  return 0;
}

int32_t bi_collision(int32_t* a) {
  const int32_t type = a[0];
  const int32_t caller = id;
  if (!process_record(caller) || iloc_len <= 0) return 0;
  int32_t* r = mem + caller;
  if (r[f::coordinate_type] == kModeSeven) {
    e(139);
    return 0;
  }
  int64_t start;
  if (r[f::scan_position] == 0 || type != r[f::scan_type]) {
    r[f::scan_type] = type;
    start = id_init;
  } else if (r[f::scan_position] > id_end) {
    return 0;
  } else {
    start = r[f::scan_position];
  }

  SpriteShape s;
  if (const int32_t why = process_shape(r, false, s)) {
    if (why != kNoDirection) e(why);
    return 0;
  }
  SpriteBox box = sprite_box(s, s.x, s.y);
  if (!alloc_mask(box)) {
    e(100);
    return 0;
  }
  put_collision(s, box);

  int32_t plane = -1;
  if (r[f::coordinate_type] == 1) {
    if ((plane = first_plane(r[f::plane_mask])) < 0) return 0;
    box = shifted(box, plane_dx(plane), plane_dy(plane));
  }
  if (type != 0) return comprobar_colisiones(caller, start, type, plane, box);

  // The mouse pointer: the caller itself when the pointer is on one of its pixels.
  const int64_t px = mem[w::mouse + mouse_word::x], py = mem[w::mouse + mouse_word::y];
  if (px < box.x0 || px > box.x1 || py < box.y0 || py > box.y1) return 0;
  const size_t at = size_t(py - box.y0) * size_t(cs.buffer_an) + size_t(px - box.x0);
  return cs.buffer[at] != 0 ? caller : 0;
}

// Whether the box (left, top, width, height) reaches into region `reg`.
bool in_region(int64_t left, int64_t top, int64_t width, int64_t height, const Region& reg) {
  return left < reg.x1 && top < reg.y1 && left + width > reg.x0 && top + height > reg.y0;
}

int32_t bi_out_region(int32_t* a) {
  const int32_t pid = a[0], n = a[1];
  // The id comes from the game: anything but a record of the process area
  // has no sprite to measure.
  if (!process_record(pid)) return 1;
  int32_t* r = mem + pid;
  const int32_t ct = r[f::coordinate_type];
  if (ct == kModeSeven) {
    e(137);
    return 1;
  }
  if (uint32_t(n) > 31) {
    e(108);
    return 1;
  }
  SpriteShape s;
  if (const int32_t why = process_shape(r, false, s)) {
    if (why != kNoDirection) e(why);
    return 1;
  }
  const SpriteBox b = sprite_box(s, s.x, s.y);
  const int64_t width = b.x1 - b.x0 + 1, height = b.y1 - b.y0 + 1;
  const Region& reg = region[n];
  if (ct == 0) return in_region(b.x0, b.y0, width, height, reg) ? 0 : 1;
  if (ct != 1) return 1;
  for (int32_t i = 0; i < kPlanes; i++) {
    const IScroll& pl = iscroll[i];
    if (!pl.on || !selects(r[f::plane_mask], i)) continue;
    const int64_t left = b.x0 + plane_dx(i), top = b.y0 + plane_dy(i);
    const int64_t x0 = std::max<int64_t>(left, pl.x), x1 = std::min<int64_t>(left + width, int64_t(pl.x) + pl.an);
    const int64_t y0 = std::max<int64_t>(top, pl.y), y1 = std::min<int64_t>(top + height, int64_t(pl.y) + pl.al);
    if (x0 < x1 && y0 < y1 && in_region(x0, y0, x1 - x0, y1 - y0, reg)) return 0;
  }
  return 1;
}

constexpr BuiltinRow kBuiltinRows[] = {
    {6, "out_region", 2, bi_out_region},
    {8, "collision", 1, bi_collision},
};

}  // namespace

void collision_reset() { cs = CollisionState{}; }

const BuiltinRows collision_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
