// Drawing targets: every blitter, text painter and pixel routine draws into
// a target it is given, never into whatever a global happens to point at.
// The frame buffer, the background and every map are targets.
//
// Glossary:
//   Target         8-bit pixels, their size and row pitch, and the clip
//                  rectangle (x1, y1 exclusive) inside them that drawing may touch
//   screen_target  copia, clipped to the whole screen
//   background_target  copia2, clipped to the whole screen
//   map_target     a map's pixels, clipped to the whole map
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

struct Target {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;

  uint8_t* row(int64_t y) const { return pixels + size_t(y) * size_t(pitch); }
  bool contains(int64_t x, int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  // The pixel at (x, y), or null outside the clip.
  uint8_t* pixel(int64_t x, int64_t y) const { return contains(x, y) ? row(y) + x : nullptr; }
  bool clip_empty() const { return x1 <= x0 || y1 <= y0; }
  // The clip narrowed to [x0, x1) x [y0, y1), never beyond the pixels.
  void clip_to(int64_t cx0, int64_t cx1, int64_t cy0, int64_t cy1);
  // Region n's rectangle (0..31) limited to the pixels; any other n: all of them.
  void clip_to_region(int32_t n);
};

// A target over w x h pixels with rows w apart, clipped to all of them.
Target whole_target(uint8_t* pixels, int32_t w, int32_t h);
Target screen_target();
Target background_target();
Target map_target(uint8_t* map);

}  // namespace qor
