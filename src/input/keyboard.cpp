// Keyboard state. Events reach it through the input poll of the frame cycle.
#include "input/keyboard.h"

#include <cstring>

namespace qor {

uint8_t kbdFLAGS[128] = {};
int32_t alt_x = 0;

void kbdInit() { std::memset(kbdFLAGS, 0, sizeof kbdFLAGS); }

// Key repeat and text input are left as they were found; there is nothing
// else of the player's keyboard to give back yet.
void kbdReset() {}

void keyboard_reset() {
  std::memset(kbdFLAGS, 0, sizeof kbdFLAGS);
  alt_x = 0;
}

}  // namespace qor
