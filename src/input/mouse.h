// The mouse as the game sees it: position in game pixels and buttons,
// written into the mouse block of the data area.
//
// Glossary:
//   readmouse   polls input, then holds the pointer inside the screen
//   set_mouse   moves the pointer where the game put it
//   _mouse_x, _mouse_y  the position the last poll left in the mouse block
#pragma once

#include <cstdint>

namespace qor {

extern int32_t _mouse_x, _mouse_y;

void readmouse();
void set_mouse(int32_t x, int32_t y);
// A pointer event from a recorded input file (game pixels; buttons bit 0
// left, bit 1 middle, bit 2 right).
void inject_mouse(int32_t x, int32_t y, int32_t buttons);

// From the input poll: the pointer moved to game pixel (x, y); a button
// (1 left, 2 middle, 3 right) went down or up.
void pointer_moved(int32_t x, int32_t y);
void pointer_button(int32_t button, bool down);

void mouse_reset();

}  // namespace qor
