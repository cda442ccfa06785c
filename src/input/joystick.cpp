// The joystick built-ins and the joy block; the device itself is opened and
// read by the platform layer (first game controller, else a plain joystick).
#include "input/joystick.h"

#include "platform/platform.h"
#include "core/data_area.h"
#include "core/errors.h"

namespace qor {

namespace {

using platform::JoystickFound;

// Opens what is attached now; joystick_present says whether anything is.
void open_attached() {
  JoystickFound found = platform::open_first_joystick();
  if (mem) mem[w::joystick_present] = found != JoystickFound::none ? 1 : 0;
}

void clear_joy_block() {
  if (!mem) return;
  for (int32_t i = 0; i < 8; i++) mem[w::joy + i] = 0;
}

}  // namespace

void joy_start() { open_attached(); }

// The device in use is kept when another one arrives, so play is not
// interrupted; one arriving while none is open is taken at once.
void joystick_added() {
  if (!platform::joystick_open()) open_attached();
}

void joystick_removed(int32_t device) {
  bool ours = platform::joystick_removed(device);
  if (!ours && platform::joystick_open()) return;
  if (ours) clear_joy_block();  // nothing stays held on a device that went away
  open_attached();
}

void read_joy() {
  if (!mem || !platform::joystick_open()) return;
  platform::PadState p = platform::joystick_pad();
  int32_t* j = mem + w::joy;
  for (int32_t b = 0; b < 4; b++) j[joy_word::button1 + b] = p.button[b];
  j[joy_word::left] = p.left;
  j[joy_word::right] = p.right;
  j[joy_word::up] = p.up;
  j[joy_word::down] = p.down;
}

int32_t bi_get_joy_button(int32_t* a) {
  if (!platform::joystick_open() || mem[w::joystick_present] == 0) return 0;
  return platform::joystick_button(a[0]);
}

int32_t bi_get_joy_position(int32_t* a) {
  if (static_cast<uint32_t>(a[0]) > 3) {
    e(134);
    return 0;
  }
  return platform::joystick_axis(a[0]) / 100;
}

void joystick_reset() { platform::close_joystick(); }

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {70, "get_joy_button", 1, bi_get_joy_button},
    {71, "get_joy_position", 1, bi_get_joy_position},
};
}  // namespace

const BuiltinRows joystick_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
