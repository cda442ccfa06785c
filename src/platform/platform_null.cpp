// The null platform: the same interface with no SDL at all. No display, no
// events, no devices, no sound; time from the system's steady
// clock. The tools and the tests that need no window link it.
#include <chrono>
#include <thread>

#include "platform/backend.h"
#include "platform/bmp8.h"
#include "platform/platform.h"

namespace qor::platform {

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point started = Clock::now();
bool initialised = false;
}  // namespace

void init() {
  if (initialised) return;
  initialised = true;
  started = Clock::now();
}

void shutdown() { initialised = false; }

void keep_own_signal_handlers() {}

bool quit_pending() { return stop_signalled(); }

uint32_t ticks_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  return static_cast<uint32_t>(ms.count());
}

void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- No joystick ----
int joystick_count() { return 0; }
JoystickFound open_first_joystick() { return JoystickFound::none; }
bool joystick_open() { return false; }
void close_joystick() {}
bool joystick_removed(int32_t) { return false; }
int32_t joystick_button(int32_t) { return 0; }
int32_t joystick_axis(int32_t) { return 0; }
PadState joystick_pad() { return PadState{}; }
bool attach_virtual_joystick(bool, int) { return false; }
void detach_virtual_joystick() {}
void set_virtual_button(int32_t, bool) {}
void set_virtual_axis(int32_t, int32_t) {}
void set_virtual_hat(int32_t) {}

// ---- No keyboard: nothing is queued, no key has a code ----
void push_key(int, bool, bool, uint32_t) {}
void push_text(uint32_t) {}
int scancode_of_pc(int) { return 0; }
int pc_scan_code(int) { return 0; }
int32_t shift_bits(unsigned) { return 0; }
bool poll_input(InputEvent*) { return false; }
Waiting input_waiting() { return stop_signalled() ? Waiting::quit : Waiting::nothing; }

// ---- No display ----
bool display_init() { return false; }
const char* display_error() { return "this program has no display"; }
void close_display() {}
bool open_display(int, int, const DisplaySettings&) { return false; }
bool has_display() { return false; }
uint32_t display_id() { return 0; }
bool set_fullscreen(bool) { return false; }
bool fullscreen() { return false; }
void present(const uint8_t*, int, int, const uint32_t*) {}
void refresh() {}
void warp_pointer(int, int) {}

bool save_bmp8(std::FILE* f, const uint8_t* pixels, int w, int h, const uint32_t* argb) {
  return write_bmp8(f, pixels, w, h, argb);
}

}  // namespace qor::platform
