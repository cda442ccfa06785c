// Keyboard state seen by games. The input poll that feeds it is tecla
// (input/event_pump).
//
// Glossary:
//   kbdFLAGS  held keys by PC scan code (1 while held)
//   alt_x     set to request the end of the run (Alt+X, window closed)
//   kbdInit   readies the keyboard before the run
//   kbdReset  puts the keyboard back as it was before the run
#pragma once

#include <cstdint>
#include "core/builtin_registry.h"

namespace qor {

extern uint8_t kbdFLAGS[128];
extern int32_t alt_x;

void kbdInit();
// Alt+X asks for the end of the run: looked at after every event.
void check_alt_x();

// One keyboard event as the poll delivers it: PC scan code, the shift-state
// bits of the event's modifier set and, for a key-down, the character it
// typed (Unicode, 0 = none).
void key_down(int32_t code, int32_t shift_bits, uint32_t ch);
void key_up(int32_t code, int32_t shift_bits);
// A character typed without a key-down of its own (an input method).
void text_typed(uint32_t ch);

// A key event straight into the keyboard state (PC scan code), bypassing the
// event queue; modifier keys bring their own bits.
void inject_key(int32_t scan_code, bool down);
void kbdReset();
void keyboard_reset();

// 1 while key k (1..127) is held, else 0; another k reports 101.
int32_t bi_key(int32_t* a);
extern const BuiltinRows keyboard_builtins;

}  // namespace qor
