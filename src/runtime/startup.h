// Start-up of a loaded program and the fade that ends a normal run.
//
// Glossary:
//   inicializacion  the start-up routine run before the first frame: process
//                   area, buffers and tables, system font, video mode,
//                   system variables, palette, timing
//   vvga_an/vvga_al the screen size the game started with
#pragma once

#include <cstdint>

namespace qor {

extern int32_t vvga_an, vvga_al;

void inicializacion();
// Shut-down step of a normal end: fades the palette out to black at once.
void fade_to_black();

void startup_reset();

}  // namespace qor
