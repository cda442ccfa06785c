// Painting onto the background and defining regions.
#include "library/map_edit.h"

#include <algorithm>
#include <cstring>

#include "resources/graphics.h"
#include "runtime/errors.h"
#include "video/video.h"

namespace qor {

namespace {
bool on_screen(int32_t x, int32_t y) { return x >= 0 && x < vga_an && y >= 0 && y < vga_al; }
}  // namespace

int32_t bi_define_region(int32_t* a) {
  int32_t n = a[0];
  // 64-bit so that extreme arguments cannot overflow while being cut.
  int64_t x = a[1], y = a[2], w = a[3], h = a[4];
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
  if (w < 0 || h < 0) {
    e(120);
    return 0;
  }
  if (n < 0 || n > 31) {
    e(108);
    return 0;
  }
  region[n] = {int32_t(x), int32_t(x + w), int32_t(y), int32_t(y + h)};
  return 1;
}

int32_t bi_put_pixel(int32_t* a) {
  int32_t x = a[0], y = a[1];
  if (on_screen(x, y)) copia2[y * vga_an + x] = static_cast<uint8_t>(a[2]);
  return x;
}

int32_t bi_get_pixel(int32_t* a) {
  int32_t x = a[0], y = a[1];
  return on_screen(x, y) ? copia2[y * vga_an + x] : 0;
}

int32_t bi_clear_screen(int32_t*) {
  std::memset(copia2, 0, size_t(vga_an) * size_t(vga_al));
  return 0;
}

void put_screen_map(const uint8_t* m) {
  std::memset(copia2, 0, size_t(vga_an) * size_t(vga_al));
  const int32_t w = map_width(m), h = map_height(m);
  const uint8_t* pixels = map_pixels(m);
  const Region& r = region[0];
  const int32_t x0 = std::max(r.x0, 0), x1 = std::min({r.x1, vga_an, w});
  const int32_t y0 = std::max(r.y0, 0), y1 = std::min({r.y1, vga_al, h});
  for (int32_t y = y0; y < y1; y++) {
    const uint8_t* src = pixels + size_t(y) * size_t(w);
    uint8_t* dst = copia2 + size_t(y) * size_t(vga_an);
    for (int32_t x = x0; x < x1; x++)
      if (src[x]) dst[x] = src[x];
  }
}

}  // namespace qor
