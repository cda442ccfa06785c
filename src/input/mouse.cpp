// The mouse block: position and buttons from input events, clamped to the screen.
#include "input/mouse.h"

#include <algorithm>

#include "input/event_pump.h"
#include "platform/platform.h"
#include "core/data_area.h"
#include "video/video.h"

namespace qor {

int32_t _mouse_x = 0, _mouse_y = 0;

void pointer_moved(int32_t x, int32_t y) {
  if (!mem) return;
  mem[w::mouse + mouse_word::x] = x;
  mem[w::mouse + mouse_word::y] = y;
}

void pointer_button(int32_t button, bool down) {
  if (!mem) return;
  int32_t word = button == 1   ? mouse_word::left
                 : button == 2 ? mouse_word::middle
                 : button == 3 ? mouse_word::right
                               : -1;
  if (word >= 0) mem[w::mouse + word] = down ? 1 : 0;
}

void readmouse() {
  tecla();
  if (!mem) return;
  int32_t& x = mem[w::mouse + mouse_word::x];
  int32_t& y = mem[w::mouse + mouse_word::y];
  x = std::clamp(x, 0, std::max(vga_an - 1, 0));
  y = std::clamp(y, 0, std::max(vga_al - 1, 0));
  _mouse_x = x;
  _mouse_y = y;
}

// The system pointer follows the game's, so that the next motion starts there.
void set_mouse(int32_t x, int32_t y) { platform::warp_pointer(x, y); }

void inject_mouse(int32_t x, int32_t y, int32_t buttons) {
  pointer_moved(x, y);
  pointer_button(1, buttons & 1);
  pointer_button(2, buttons & 2);
  pointer_button(3, buttons & 4);
}

void mouse_reset() { _mouse_x = _mouse_y = 0; }

}  // namespace qor
