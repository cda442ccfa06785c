// Gamepads and joysticks as the game sees them: the two joystick built-ins,
// the joy block filled each frame, and devices that come and go.
//
// Glossary:
//   joy               the joystick block of the data area: buttons 1..4, then
//                     left, right, up, down (1 while held)
//   joystick_present  data-area word, 1 while a device is attached
//   read_joy          fills the joy block from the open device
#pragma once

#include <cstdint>
#include "core/builtin_registry.h"

namespace qor {

// Offsets in the joy block.
namespace joy_word {
constexpr int32_t button1 = 0, button2 = 1, button3 = 2, button4 = 3;
constexpr int32_t left = 4, right = 5, up = 6, down = 7;
}  // namespace joy_word

// Start-up: opens the first device and sets joystick_present.
void joy_start();
// From the input poll: a device appeared; a device (by id) went away.
void joystick_added();
void joystick_removed(int32_t device);
void read_joy();

int32_t bi_get_joy_button(int32_t* a);
int32_t bi_get_joy_position(int32_t* a);

void joystick_reset();

extern const BuiltinRows joystick_builtins;

}  // namespace qor
