// Painting onto the background or into maps, regions, and map queries.
// Every coordinate and address comes from the game: pixels are written only
// inside their buffer, and variables through the checked data-area access.
#include "library/map_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/maths.h"
#include "resources/graphics.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "video/sprites.h"
#include "video/video.h"

namespace qor {

namespace {

// Draws onto the background; the result is the file, or 0 after an error.
int32_t put_on_background(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle,
                          int32_t size, int32_t flags, int32_t n) {
  // The result is the file number on success, so file 0 gives 0 whether or not the drawing worked.
  return put_sprite(file, graph, x, y, angle, size, flags, n, background_target()) ? file : 0;
}

// Draws a graph of `file` into the target graph of the same file, clipped to
// the whole target.
int32_t put_in_map(int32_t file, int32_t target, int32_t graph, int32_t x, int32_t y,
                   int32_t angle, int32_t size, int32_t flags) {
  uint8_t* t = map_lookup(file, target);
  if (!t) return 0;
  return put_sprite(file, graph, x, y, angle, size, flags, -1, map_target(t)) ? file : 0;
}

}  // namespace

int32_t bi_graphic_info(int32_t* a) {
  // a[2] selects the answer: 0 for width, 1 for height, 2 and 3 for the centre. Any other value
  // raises error 138.
  const uint8_t* m = map_lookup(a[0], a[1]);
  if (!m) return 0;
  int32_t cx, cy;
  map_centre(m, cx, cy);
  switch (a[2]) {
    case 0: return map_width(m);
    case 1: return map_height(m);
    case 2: return cx;
    case 3: return cy;
    default: e(138); return 0;
  }
}

int32_t bi_define_region(int32_t* a) {
  int32_t n = a[0];
  // 64-bit so that extreme arguments cannot overflow while being cut.
  int64_t x = a[1], y = a[2], w = a[3], h = a[4];
  // A negative start shrinks the size by the part cut off: x = -10 with w = 50 gives x = 0 and w =
  // 40. With vga_an = 320, x = 300 and w = 50 give w = 20.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > vga_an) w = vga_an - x;
  if (y + h > vga_al) h = vga_al - y;
  // A width or height of zero is accepted as an empty region. The cut is tested before the region
  // number, so a region wholly off screen reports 120 even when its number is bad.
  if (w < 0 || h < 0) {
    e(120);
    return 0;
  }
  if (n < 0 || n > 31) {
    e(108);
    return 0;
  }
  // x1 and y1 are one past the last column and row.
  region[n] = {int32_t(x), int32_t(x + w), int32_t(y), int32_t(y + h)};
  return 1;
}

int32_t bi_xput(int32_t* a) { return put_on_background(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); }

// put draws at angle 0, size 100, no flags and region 0.
int32_t bi_put(int32_t* a) { return put_on_background(a[0], a[1], a[2], a[3], 0, 100, 0, 0); }

bool put_screen(int32_t file, int32_t graph) {
  // The background is cleared before the lookup, so a missing map still leaves it blank and
  // returns false.
  std::memset(copia2, 0, size_t(vga_an) * size_t(vga_al));
  const uint8_t* m = map_lookup(file, graph);
  if (!m) return false;
  int32_t cx, cy;
  map_centre(m, cx, cy);
  put_sprite(file, graph, cx, cy, 0, 100, 0, 0, background_target());
  return true;
}

int32_t bi_put_screen(int32_t* a) { return put_screen(a[0], a[1]) ? a[0] : 0; }

// A picture file loaded only to become the background, then released.
int32_t bi_load_screen(int32_t* a) {
  // A code of 0 means the load failed. The map is drawn as file 0 and then released; the result is
  // always 0.
  int32_t code = load_map_named(string_arg(a[0]));
  if (code == 0) return 0;
  put_screen(0, code);
  release_map(code);
  return 0;
}

int32_t bi_map_xput(int32_t* a) { return put_in_map(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); }

int32_t bi_map_put(int32_t* a) { return put_in_map(a[0], a[1], a[2], a[3], a[4], 0, 100, 0); }

int32_t bi_put_pixel(int32_t* a) {
  // pixel gives null outside the buffer, and then nothing is written. The colour keeps its low 8
  // bits (257 becomes 1), and the result is the x argument.
  if (uint8_t* p = background_target().pixel(a[0], a[1])) *p = static_cast<uint8_t>(a[2]);
  return a[0];
}

int32_t bi_get_pixel(int32_t* a) {
  const uint8_t* p = background_target().pixel(a[0], a[1]);
  return p ? *p : 0;
}

int32_t bi_map_put_pixel(int32_t* a) {
  uint8_t* m = map_lookup(a[0], a[1]);
  if (!m) return 0;
  if (uint8_t* p = map_target(m).pixel(a[2], a[3])) *p = static_cast<uint8_t>(a[4]);
  return a[0];
}

int32_t bi_map_get_pixel(int32_t* a) {
  uint8_t* m = map_lookup(a[0], a[1]);
  if (!m) return 0;
  const uint8_t* p = map_target(m).pixel(a[2], a[3]);
  return p ? *p : 0;
}

int32_t bi_get_point(int32_t* a) {
  const uint8_t* m = map_lookup(a[0], a[1]);
  if (!m) return 0;
  const int32_t p = a[2];
  // A point outside the map's range leaves both variables untouched. The 16-bit coordinates are
  // sign-extended into the words, and the result is always 0.
  if (p >= 0 && p < map_points(m)) {
    int16_t px, py;
    map_point(m, p, px, py);
    word_at(a[3]) = px;
    word_at(a[4]) = py;
  }
  return 0;
}

int32_t bi_clear_screen(int32_t*) {
  std::memset(copia2, 0, size_t(vga_an) * size_t(vga_al));
  return 0;
}

int32_t bi_map_block_copy(int32_t* a) {
  const int32_t file = a[0], tg = a[1], graph = a[4];
  const int64_t tx = a[2], ty = a[3], sx = a[5], sy = a[6], w = a[7], h = a[8];
  // The errors are numbered in the order they are checked (the file number,
  // the codes, the file's contents): the first that fails is the lowest.
  const int32_t te = map_code_error(file, tg), se = map_code_error(file, graph);
  // When both codes have errors the smaller is raised; when one does, the OR yields that one
  // alone.
  if (const int32_t error = te && se ? std::min(te, se) : te | se) {
    e(error);
    return 0;
  }
  uint8_t* t = map_find(file, tg);
  const uint8_t* s = map_find(file, graph);
  // Codes that pass the check but name no map raise error 121.
  if (!t || !s) {
    e(121);
    return 0;
  }
  const int32_t tw = map_width(t), th = map_height(t);
  // The clip is the target cut to [tx, tx + w) × [ty, ty + h), in 64 bits so that tx + w cannot
  // overflow. For example, tw = 100, tx = 90 and w = 30 give right = 100. An empty clip returns
  // without drawing.
  const int64_t left = std::max<int64_t>(tx, 0), top = std::max<int64_t>(ty, 0);
  const int64_t right = std::min<int64_t>(tw, tx + w), bottom = std::min<int64_t>(th, ty + h);
  if (left >= right || top >= bottom) return file;

  // The whole source, its top-left at (tx - x, ty - y), seen through the clip.
  const int32_t sw = map_width(s), sh = map_height(s);
  // The source is placed so that its pixel (sx, sy) lands on (tx, ty): tx = 10 and sx = 4 give x0
  // = 6. The overlap test bounds x0 and y0 by the map sizes, so the casts below fit.
  const int64_t x0 = tx - sx, y0 = ty - sy;
  if (x0 >= right || y0 >= bottom || x0 + sw <= left || y0 + sh <= top) return file;
  Target into = map_target(t);
  into.clip_to(left, right, top, bottom);
  sp_cortado(into, map_pixels(s), int32_t(x0), int32_t(y0), sw, sh, 0);
  return file;
}

int32_t bi_get_real_point(int32_t* a) {
  const int32_t p = a[0];
  const uint8_t* m = map_lookup(field(id, f::file), field(id, f::graphic));
  if (!m) return 0;
  if (p < 0 || p >= map_points(m)) {
    e(133);
    return 0;
  }
  int16_t px16, py16;
  map_point(m, p, px16, py16);
  int32_t cx, cy;
  map_centre(m, cx, cy);
  const int64_t px = px16, py = py16;
  const int32_t angle = field(id, f::angle), size = field(id, f::size);
  const int32_t flags = field(id, f::flags), res = field(id, f::resolution);
  const bool mirror_x = flags & 1, mirror_y = flags & 2;
  int32_t x = field(id, f::x), y = field(id, f::y);
  // Coordinates are worked in whole steps of `res` and scaled back after. With res 10, x = 1057
  // becomes 105, so the result is a multiple of 10.
  if (res > 0) x /= res, y /= res;

  if (angle == 0) {
    // With point (30, 20), centre (10, 10) and size 200, dx = 40 and dy = 20; a mirror reverses
    // the sign of its offset.
    int64_t dx = mirror_x ? cx - px : px - cx;
    int64_t dy = mirror_y ? cy - py : py - cy;
    if (size != 100) dx = dx * size / 100, dy = dy * size / 100;
    x = wrap32(x + dx);
    y = wrap32(y + dy);
  } else {
    // The point's angle from the centre is taken with y flipped, since screen y grows downward. A
    // point straight above or below the centre uses ±1.5708 directly. The angle in thousandths of
    // a degree is added in float, and the distance is scaled by size.
    const int64_t hh = px - cx, vv = py - cy;
    if (hh != 0 || vv != 0) {
      float a0;
      if (hh != 0)
        a0 = static_cast<float>(std::atan2(double(-vv), double(hh)));
      else
        a0 = vv > 0 ? -1.5708f : 1.5708f;
      const float t = static_cast<float>(double(static_cast<float>(angle)) / kMilliDegreesPerRadian + a0);
      const double d = static_cast<float>(std::sqrt(double(hh * hh + vv * vv)) * size / 100);
      const double c = std::cos(double(t)) * d, s = std::sin(double(t)) * d;
      // The cosine is added to x and the sine subtracted from y; each mirror reverses its sign.
      x = trunc32(mirror_x ? x - c : x + c);
      y = trunc32(mirror_y ? y + s : y - s);
    }
  }
  if (res > 0) x = wrap32(int64_t(x) * res), y = wrap32(int64_t(y) * res);
  word_at(a[1]) = x;
  word_at(a[2]) = y;
  // The result is the point number; an out-of-range point raises error 133 and returns 0.
  return p;
}

int32_t bi_screen_copy(int32_t* a) {
  const int32_t n = a[0];
  // The region number is checked before the map is looked up.
  if (n < 0 || n > 31) {
    e(108);
    return 0;
  }
  uint8_t* m = map_lookup(a[1], a[2]);
  if (!m) return 0;
  const int32_t mw = map_width(m), mh = map_height(m);
  // The area is cut only at the map's right and bottom edges. For example, mw = 100, left = 80 and
  // a width of 50 give tw = 30.
  const int64_t left = std::max(a[3], 0), top = std::max(a[4], 0);
  const int64_t tw = left + a[5] > mw ? mw - left : a[5];
  const int64_t th = top + a[6] > mh ? mh - top : a[6];
  // A region left larger than the screen by a later set_mode is read only
  // where the screen is.
  const Region& r = region[n];
  // Only the part of the region on the current screen is read.
  const int32_t rx0 = std::max(r.x0, 0), ry0 = std::max(r.y0, 0);
  const int64_t rw = int64_t(std::min(r.x1, vga_an)) - rx0;
  const int64_t rh = int64_t(std::min(r.y1, vga_al)) - ry0;
  if (tw <= 0 || th <= 0 || rw < 1 || rh < 1) return n;

  // The steps are 8.8 fixed point: rw = 320 and tw = 160 give 512, which reads every second
  // column. The indexes are capped at rw - 1 and rh - 1.
  const int64_t step_x = static_cast<int64_t>(static_cast<float>(rw * 256) / static_cast<float>(tw));
  const int64_t step_y = static_cast<int64_t>(static_cast<float>(rh * 256) / static_cast<float>(th));
  uint8_t* pixels = map_pixels(m);
  int64_t v = 0;
  for (int64_t j = 0; j < th; j++, v += step_y) {
    const uint8_t* src = copia + size_t(ry0 + std::min(v >> 8, rh - 1)) * size_t(vga_an) + rx0;
    uint8_t* dst = pixels + size_t(top + j) * size_t(mw) + size_t(left);
    int64_t u = 0;
    for (int64_t i = 0; i < tw; i++, u += step_x) dst[i] = src[std::min(u >> 8, rw - 1)];
  }
  // The result is the region number, also when nothing was copied.
  return n;
}

namespace {
// Each row gives the built-in's number, its name, its argument count and its handler.
constexpr BuiltinRow kBuiltinRows[] = {
    {7, "graphic_info", 3, bi_graphic_info},
    {22, "define_region", 5, bi_define_region},
    {23, "xput", 8, bi_xput},
    {24, "put", 4, bi_put},
    {25, "put_screen", 2, bi_put_screen},
    {26, "map_xput", 8, bi_map_xput},
    {27, "map_put", 5, bi_map_put},
    {28, "put_pixel", 3, bi_put_pixel},
    {29, "get_pixel", 2, bi_get_pixel},
    {30, "map_put_pixel", 5, bi_map_put_pixel},
    {31, "map_get_pixel", 4, bi_map_get_pixel},
    {32, "get_point", 5, bi_get_point},
    {33, "clear_screen", 0, bi_clear_screen},
    {63, "map_block_copy", 9, bi_map_block_copy},
    {69, "get_real_point", 3, bi_get_real_point},
    {111, "screen_copy", 7, bi_screen_copy},
    {164, "load_screen", 1, bi_load_screen},
};
}  // namespace

const BuiltinRows map_edit_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
