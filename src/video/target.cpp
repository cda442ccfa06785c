// Drawing targets over the frame buffer, the background and maps.
#include "video/target.h"

#include <algorithm>

#include "resources/graphics.h"
#include "video/video.h"

namespace qor {

// Clamping in 64 bits before narrowing sends any bound to 0..width or 0..height; for example, cx0
// = -5 gives x0 = 0. A reversed range such as 10..5 stays reversed, so clip_empty() is true.
void Target::clip_to(int64_t cx0, int64_t cx1, int64_t cy0, int64_t cy1) {
  x0 = int32_t(std::clamp<int64_t>(cx0, 0, width));
  x1 = int32_t(std::clamp<int64_t>(cx1, 0, width));
  y0 = int32_t(std::clamp<int64_t>(cy0, 0, height));
  y1 = int32_t(std::clamp<int64_t>(cy1, 0, height));
}

// Each region edge is limited on one side only, so a region lying wholly past the pixels gets x1
// <= x0 and draws nothing.
void Target::clip_to_region(int32_t n) {
  if (n >= 0 && n < 32) {
    const Region& r = region[n];
    x0 = std::max(r.x0, 0);
    x1 = std::min(r.x1, width);
    y0 = std::max(r.y0, 0);
    y1 = std::min(r.y1, height);
  } else {
    x0 = 0, x1 = width, y0 = 0, y1 = height;
  }
}

Target whole_target(uint8_t* pixels, int32_t w, int32_t h) {
  // The pitch is w, so rows are packed back to back.
  return Target{pixels, w, h, w, 0, w, 0, h};
}

Target screen_target() { return whole_target(copia, vga_an, vga_al); }
Target background_target() { return whole_target(copia2, vga_an, vga_al); }
Target map_target(uint8_t* map) { return whole_target(map_pixels(map), map_width(map), map_height(map)); }

}  // namespace qor
