// Sprite drawing: a map drawn around its centre point, optionally mirrored,
// translucent, scaled and rotated, clipped to the clip rectangle.
//
// Glossary:
//   pinta_sprite   draws the process whose record is at `id` into the screen
//   put_sprite     draws (file, graph) into any target, reporting errors
//   sp_normal      unscaled blit wholly inside the clip rectangle (no clipping)
//   sp_cortado     unscaled blit, clipped
//   sp_escalado    scaled blit (8.8 fixed-point steps), clipped
//   sp_rotado      rotated and scaled blit (16.16 edges and spans), clipped
//   x0s..y1s       the box the last blit occupies before clipping, inclusive
//   save_region    stores that box, limited to the clip, in the process record
//   putsprite      plug-in hook drawing screen sprites instead of the blitters
//   sprite_plane   the scroll window that sprites with coordinate type 1 use
//
// Flags: bit 0 mirrors horizontally, bit 1 vertically, bit 2 is translucent
// (ghost[s * 256 + d] for every pixel, colour 0 included). Otherwise colour 0
// is transparent. The blitters write into their target only inside its clip
// rectangle. pinta_sprite leaves the clip it used for the screen in
// clipx0..clipx1, clipy0..clipy1 (video.h).
#pragma once

#include <cstdint>

#include "video/target.h"

namespace qor {

extern int32_t x0s, y0s, x1s, y1s;

using PutSpriteHook = void (*)(uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t cx, int32_t cy, int32_t angle, int32_t size,
                               int32_t flags);
extern PutSpriteHook putsprite;

// The window and scroll position of the plane whose sprites are being drawn
// (coordinate type 1); set by the scroll layer before it draws them. While
// not active, such sprites clip to their region like screen sprites.
struct SpritePlane {
  bool active = false;
  int32_t window_x = 0, window_y = 0, window_w = 0, window_h = 0;
  int32_t scroll_x = 0, scroll_y = 0;  // position of the plane's first layer
};
extern SpritePlane sprite_plane;

void sp_normal(const Target& t, const uint8_t* p, int32_t x0, int32_t y0, int32_t w, int32_t h,
               int32_t flags);
void sp_cortado(const Target& t, const uint8_t* p, int32_t x0, int32_t y0, int32_t w, int32_t h,
                int32_t flags);
void sp_escalado(const Target& t, const uint8_t* p, int32_t x, int32_t y, int32_t w, int32_t h,
                 int32_t cx, int32_t cy, int32_t size, int32_t flags);
void sp_rotado(const Target& t, const uint8_t* p, int32_t x, int32_t y, int32_t w, int32_t h,
               int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags);

// Draws clipped to `region` (0..31) limited to the target, or with any other
// number to the whole target. Reports 109, 110, 111 or 121 and draws nothing
// for a bad (file, graph), and then returns false. A missing graphic goes
// unnoticed when the region given is empty (nothing would be drawn anyway).
bool put_sprite(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                int32_t flags, int32_t region, Target target);
void pinta_sprite(int32_t id);
// Picks the graphic (and the mirror flag) of record r from its direction
// table for a direction `turn` out of `full_turn`; false when the table or
// its entry is not in the data area or its size is not 1..256.
bool take_direction(int32_t* r, int32_t turn, int32_t full_turn);
void save_region(int32_t id);

void sprites_reset();

}  // namespace qor
