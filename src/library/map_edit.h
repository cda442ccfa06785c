// Painting straight onto the background picture or into maps, defining
// clipping regions, and the queries about a map.
//
// Glossary:
//   copia2         the background picture every frame starts from
//   define_region  sets one of the 32 clipping regions, cut to the screen
//   put_screen     clears the background and draws a map at its top-left
//   get_real_point the screen position of a control point of the caller's graphic
//   screen_copy    copies a region of the frame buffer, scaled, into a map
#pragma once

#include <cstdint>
#include "core/builtin_registry.h"

namespace qor {

int32_t bi_graphic_info(int32_t* a);    // 7: file, graph, what
int32_t bi_define_region(int32_t* a);   // 22: region, x, y, width, height
int32_t bi_xput(int32_t* a);            // 23: file, graph, x, y, angle, size, flags, region
int32_t bi_put(int32_t* a);             // 24: file, graph, x, y
int32_t bi_put_screen(int32_t* a);      // 25: file, graph
int32_t bi_map_xput(int32_t* a);        // 26: file, target, graph, x, y, angle, size, flags
int32_t bi_map_put(int32_t* a);         // 27: file, target, graph, x, y
int32_t bi_put_pixel(int32_t* a);       // 28: x, y, colour
int32_t bi_get_pixel(int32_t* a);       // 29: x, y
int32_t bi_map_put_pixel(int32_t* a);   // 30: file, graph, x, y, colour
int32_t bi_map_get_pixel(int32_t* a);   // 31: file, graph, x, y
int32_t bi_get_point(int32_t* a);       // 32: file, graph, point, &x, &y
int32_t bi_clear_screen(int32_t* a);    // 33
int32_t bi_map_block_copy(int32_t* a);  // 63: file, target, tx, ty, graph, x, y, w, h
int32_t bi_get_real_point(int32_t* a);  // 69: point, &x, &y
int32_t bi_screen_copy(int32_t* a);     // 111: region, file, graph, x, y, w, h

// Clears copia2 to 0 and draws (file, graph) with its centre on the map's own
// centre coordinates, so its top-left corner lands at (0, 0); region 0, no
// flags, natural size. False when the lookup reported an error.
bool put_screen(int32_t file, int32_t graph);

extern const BuiltinRows map_edit_builtins;

}  // namespace qor
