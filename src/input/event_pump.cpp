// The input poll: platform events handed to the keyboard, the pointer and
// the joysticks.
#include "input/event_pump.h"

#include "input/joystick.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"

namespace qor {

// Drains every pending event before returning, so one call can deliver several presses. A window
// quit sets alt_x directly.
void tecla() {
  platform::InputEvent ev;
  while (platform::poll_input(&ev)) {
    switch (ev.kind) {
      case platform::InputEvent::quit:
        alt_x = 1;
        break;
      case platform::InputEvent::key_down:
        key_down(ev.pc_code, ev.shift_bits, ev.ch);
        break;
      case platform::InputEvent::key_up:
        key_up(ev.pc_code, ev.shift_bits);
        break;
      case platform::InputEvent::text:
        text_typed(ev.ch);
        break;
      case platform::InputEvent::mouse_motion:
        pointer_moved(ev.x, ev.y);
        break;
      case platform::InputEvent::button_down:
      case platform::InputEvent::button_up:
        // Both button kinds share one call, and whether it is a press comes from the event kind.
        pointer_button(ev.button, ev.kind == platform::InputEvent::button_down);
        break;
      case platform::InputEvent::device_added:
        joystick_added();
        break;
      case platform::InputEvent::device_removed:
        joystick_removed(ev.device);
        break;
    }
    // Checked after each event, not once at the end, because a later key-up in the same poll
    // rewrites the shift state. An Alt release after X would otherwise hide Alt+X.
    check_alt_x();
  }
}

}  // namespace qor
