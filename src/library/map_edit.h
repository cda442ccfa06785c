// Painting straight onto the background picture and defining clipping
// regions.
//
// Glossary:
//   copia2         the background picture every frame starts from
//   define_region  sets one of the 32 clipping regions, cut to the screen
#pragma once

#include <cstdint>

namespace qor {

int32_t bi_define_region(int32_t* a);  // 22: region, x, y, width, height
int32_t bi_put_pixel(int32_t* a);      // 28: x, y, colour
int32_t bi_get_pixel(int32_t* a);      // 29: x, y
int32_t bi_clear_screen(int32_t* a);   // 33

}  // namespace qor
