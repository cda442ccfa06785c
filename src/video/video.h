// Video state shared with the loader.
//
// Glossary:
//   vga_an, vga_al  screen width and height in pixels
//   rvmode          gives the player's display back (windowed, original mode)
#pragma once

#include <cstdint>

namespace qor {

extern int32_t vga_an, vga_al;

void rvmode();
void video_reset();

}  // namespace qor
