// Keyboard state, and the input poll that also serves the window and the pointer.
#include "input/keyboard.h"

#include <cstring>

#include "input/mouse.h"
#include "platform/platform.h"
#include "runtime/data_area.h"

namespace qor {

uint8_t kbdFLAGS[128] = {};
int32_t alt_x = 0;

namespace {

void key_event(int32_t code, bool down, int32_t shift_bits) {
  if (code < 0 || code > 127) code = 0;
  if (mem) {
    int32_t& shift = mem[w::shift_state];
    if (down) {
      if (code == 82) shift |= 128;  // Insert
      mem[w::scan_code] = code;
    } else {
      shift = 0;
    }
    shift |= shift_bits;
  }
  kbdFLAGS[code] = down ? 1 : 0;
}

// Alt+X asks for the end of the run, checked after every event.
void check_alt_x() {
  if (mem && (mem[w::shift_state] & 8) && mem[w::scan_code] == 45) alt_x = 1;
}

}  // namespace

void kbdInit() { std::memset(kbdFLAGS, 0, sizeof kbdFLAGS); }

void tecla() {
  platform::InputEvent ev;
  while (platform::poll_input(&ev)) {
    switch (ev.kind) {
      case platform::InputEvent::quit:
        alt_x = 1;
        break;
      case platform::InputEvent::key_down:
      case platform::InputEvent::key_up:
        key_event(ev.pc_code, ev.kind == platform::InputEvent::key_down, ev.shift_bits);
        break;
      case platform::InputEvent::mouse_motion:
        pointer_moved(ev.x, ev.y);
        break;
      case platform::InputEvent::button_down:
      case platform::InputEvent::button_up:
        pointer_button(ev.button, ev.kind == platform::InputEvent::button_down);
        break;
    }
    check_alt_x();
  }
}

void inject_key(int32_t scan_code, bool down) {
  // The modifier keys bring their own shift bits, as SDL's modifier set would.
  int32_t bits = 0;
  if (down) {
    if (scan_code == 29) bits = 4;
    if (scan_code == 56) bits = 8;
    if (scan_code == 42) bits = 2;
    if (scan_code == 54) bits = 1;
  }
  int32_t held = 0;
  if (kbdFLAGS[29] && scan_code != 29) held |= 4;
  if (kbdFLAGS[56] && scan_code != 56) held |= 8;
  if (kbdFLAGS[42] && scan_code != 42) held |= 2;
  if (kbdFLAGS[54] && scan_code != 54) held |= 1;
  key_event(scan_code, down, bits | held);
  check_alt_x();
}

// Key repeat and text input are left as they were found; there is nothing
// else of the player's keyboard to give back yet.
void kbdReset() {}

void keyboard_reset() {
  std::memset(kbdFLAGS, 0, sizeof kbdFLAGS);
  alt_x = 0;
}

}  // namespace qor
