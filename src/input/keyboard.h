// Keyboard state seen by games.
//
// Glossary:
//   kbdFLAGS  held keys by PC scan code (1 while held)
//   alt_x     set to request the end of the run (Alt+X, window closed)
//   kbdReset  puts the keyboard back as it was before the run
//   tecla     the input poll of the frame cycle
#pragma once

#include <cstdint>

namespace qor {

extern uint8_t kbdFLAGS[128];
extern int32_t alt_x;

void kbdInit();
// Polls pending input events (keys, window, pointer).
void tecla();
// A key event from a recorded input file (PC scan code).
void inject_key(int32_t scan_code, bool down);
void kbdReset();
void keyboard_reset();

}  // namespace qor
