// The mouse as the game sees it: position in game pixels and buttons,
// written into the mouse block of the data area.
//
// Glossary:
//   readmouse   copies the pointer's state into the mouse block
//   set_mouse   moves the pointer where the game put it
#pragma once

#include <cstdint>

namespace qor {

void readmouse();
void set_mouse(int32_t x, int32_t y);
// A pointer event from a recorded input file (game pixels; buttons bit 0
// left, bit 1 middle, bit 2 right).
void inject_mouse(int32_t x, int32_t y, int32_t buttons);

void mouse_reset();

}  // namespace qor
