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
//   process_shape  the graphic, centre and position a process shows
//   sp_rotado_p    the rotated fill over corners already computed
//   test_normal..test_rotado  the blitters' twins that test a mask instead of drawing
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
// Picks the graphic (into `graph`; the mirror flag into the record's flags)
// of record r from its direction table for a direction `turn` out of
// `full_turn`; false when the table or its entry is not in the data area or
// its size is not 1..256. take_direction also stores the graphic in the record.
bool pick_direction(int32_t* r, int32_t turn, int32_t full_turn, int32_t& graph);
bool take_direction(int32_t* r, int32_t turn, int32_t full_turn);
void save_region(int32_t id);

void sprites_reset();

// The instruction sets the blitters' inner loops come in. The best one this
// machine runs is chosen at start; all give the same pixels, and the tests
// force each in turn to see that they do.
enum class SpanLevel { scalar, sse2, avx2 };
constexpr SpanLevel kSpanLevels[] = {SpanLevel::scalar, SpanLevel::sse2, SpanLevel::avx2};
// Switches to `level` and returns true; false (nothing changes) when this
// machine or build cannot run it.
bool use_span_level(SpanLevel level);
SpanLevel span_level();

// ---- Geometry and pixel tests shared with collision -----------------------------

// A box of pixels, corners inclusive.
struct SpriteBox {
  int64_t x0, y0, x1, y1;
};
// A rotated graphic's corners: its top-left, top-right, bottom-right and
// bottom-left pixels, where they land.
struct SpriteCorners {
  int64_t x[4], y[4];
};

// The box of a w x h graphic with centre (cx, cy) drawn at (x, y) at natural
// size; scaled by `size` percent (x1 < x0 or y1 < y0 when nothing shows);
// and the corners of a rotated one, with their box.
SpriteBox unscaled_box(int64_t x, int64_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                       int32_t flags);
SpriteBox scaled_box(int64_t x, int64_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                     int32_t size, int32_t flags);
void rotated_corners(int64_t x, int64_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                     int32_t angle, int32_t size, int32_t flags, SpriteCorners& c);
SpriteBox corners_box(const SpriteCorners& c);

// What a process shows: its graphic (chosen by the direction table, if it
// has one), centre, position (divided by its resolution) and how it is drawn.
struct SpriteShape {
  const uint8_t* map = nullptr;
  const uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0, cx = 0, cy = 0;
  int32_t x = 0, y = 0;
  int32_t angle = 0;  // 0 when the direction table chose the graphic
  int32_t size = 100, flags = 0;
};
constexpr int32_t kNoDirection = -1;
// Fills `s` from record r: 0, or why it shows nothing: 109 (file number),
// kNoDirection (direction table), 110, 111 or 121 (graphic). A direction
// table always sets the record's mirror flag; when `drawing`, the record
// also keeps the turned angle and the graphic chosen, as drawing leaves them.
int32_t process_shape(int32_t* r, bool drawing, SpriteShape& s);

// The scaled blit over a box from scaled_box (already placed on the target),
// without setting the drawn box.
void sp_escalado_box(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
                     int32_t flags);
// The rotated fill over corners already placed on the target, copying every
// visible pixel (no translucency).
void sp_rotado_p(const Target& t, const uint8_t* p, int32_t w, int32_t h, const SpriteCorners& c,
                 int32_t flags);

// Pixel tests: the same clipping and stepping as the blitters, over a mask
// instead of drawing: true at the first visible source pixel that would land
// on a non-zero target pixel. Only the mirror bits of `flags` count.
// test_unscaled picks test_normal, test_cortado or nothing for a box from
// unscaled_box, as the drawing does; test_escalado takes a box from
// scaled_box.
bool test_normal(const Target& t, const uint8_t* p, int64_t x0, int64_t y0, int32_t w, int32_t h,
                 int32_t flags);
bool test_cortado(const Target& t, const uint8_t* p, int64_t x0, int64_t y0, int32_t w, int32_t h,
                  int32_t flags);
bool test_unscaled(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
                   int32_t flags);
bool test_escalado(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
                   int32_t flags);
bool test_rotado(const Target& t, const uint8_t* p, int32_t w, int32_t h, const SpriteCorners& c,
                 int32_t flags);

}  // namespace qor
