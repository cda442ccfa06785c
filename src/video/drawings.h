// Drawing primitives: up to 256 persistent lines, rectangles and ellipses
// that the game creates, moves and deletes, redrawn in every frame at the
// drawing layer's depth, each clipped to its region and drawn at one of 16
// opacity levels through the transparency table.
//
// Glossary:
//   drawing         the 256 entries; a game names entry i by its handle 2i + 1
//   pinta_drawings  draws every entry in use, in index order
//   line            a clipped line (Bresenham), at the current colour and level
//   line_pixel      one clipped pixel blended at the current level
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"
#include "video/target.h"

namespace qor {

constexpr int32_t kDrawings = 256;

enum : int32_t { draw_free = 0, draw_line = 1, draw_box = 2, draw_filled_box = 3,
                 draw_ellipse = 4, draw_filled_ellipse = 5 };

struct Drawing {
  int32_t type, colour, opacity, region, x0, y0, x1, y1;
};
extern Drawing drawing[kDrawings];

// The pixel that colour c at opacity `level` (0..15) leaves over pixel d.
uint8_t blend_level(uint8_t d, uint8_t c, int32_t level);

bool any_drawing_in_use();
// Draws every entry in use into `t` (each clipped to its region inside t).
void pinta_drawings(const Target& t);
// The area entry i covers on `t`'s pixels, clipped as pinta_drawings clips
// it; false when it covers nothing.
bool drawing_box(int32_t i, const Target& t, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

int32_t bi_draw(int32_t* a);
int32_t bi_delete_draw(int32_t* a);
int32_t bi_move_draw(int32_t* a);

void drawings_reset();

extern const BuiltinRows drawing_builtins;

}  // namespace qor
