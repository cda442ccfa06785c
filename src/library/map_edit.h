// Painting straight onto the background picture and defining clipping
// regions.
//
// Glossary:
//   copia2         the background picture every frame starts from
//   define_region  sets one of the 32 clipping regions, cut to the screen
//   put_screen_map clears the background and draws a map at its top-left
#pragma once

#include <cstdint>

namespace qor {

int32_t bi_define_region(int32_t* a);  // 22: region, x, y, width, height
int32_t bi_put_pixel(int32_t* a);      // 28: x, y, colour
int32_t bi_get_pixel(int32_t* a);      // 29: x, y
int32_t bi_clear_screen(int32_t* a);   // 33

// Clears copia2 to 0 and draws the map (header address `m`) unrotated at
// size 100 with its top-left corner at (0, 0), colour 0 transparent,
// clipped to region 0.
void put_screen_map(const uint8_t* m);

}  // namespace qor
