// SDL2 and POSIX side of the platform seam.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/platform.h"

namespace qor::platform {

namespace {
bool sdl_started = false;

// The device the game reads: a game controller, or a plain joystick alone.
struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // the controller's own, or the plain one
};
Pad pad;

// The virtual device of recorded input, held open to set its state.
struct VirtualDevice {
  SDL_Joystick* handle = nullptr;
  SDL_JoystickID id = -1;
};
VirtualDevice virt;

// A stick counts as pushed past a quarter of its travel.
constexpr int kStickThreshold = 8192;
// Buttons of the virtual controller: A..d-pad right, the classic pad.
constexpr int kVirtualPadButtons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
}  // namespace

void init() {
  if (sdl_started) return;
  // A new window opens centred on the desktop.
  setenv("SDL_VIDEO_WINDOW_POS", "center", 1);
  // Past a file-size limit a write then fails, and is reported, instead of
  // the signal ending the run.
  std::signal(SIGXFSZ, SIG_IGN);
  // Without a device the joystick subsystem still starts; a failure only
  // leaves joysticks unavailable.
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0) sdl_started = true;
  SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

void shutdown() {
  close_joystick();
  detach_virtual_joystick();
  close_display();
  close_audio();
  if (sdl_started) SDL_Quit();
  sdl_started = false;
}

// SDL's handlers only queue a quit event; ours also stop a stuck frame.
void keep_own_signal_handlers() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

uint32_t ticks_ms() { return SDL_GetTicks(); }

void sleep_ms(uint32_t ms) { SDL_Delay(ms); }

int joystick_count() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
  int n = SDL_NumJoysticks();
  return n < 0 ? 0 : n;
}

JoystickFound open_first_joystick() {
  close_joystick();
  int n = joystick_count();
  if (n == 0) return JoystickFound::none;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    for (int i = 0; i < n; i++) {
      if (!SDL_IsGameController(i)) continue;
      if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
        pad.controller = c;
        pad.joystick = SDL_GameControllerGetJoystick(c);
        return JoystickFound::opened;
      }
    }
  }
  // A plain joystick is only kept with a hat, as games of the time expected.
  pad.joystick = SDL_JoystickOpen(0);
  if (pad.joystick && SDL_JoystickNumHats(pad.joystick) < 1) close_joystick();
  return pad.joystick ? JoystickFound::opened : JoystickFound::closed;
}

bool joystick_open() { return pad.joystick != nullptr; }

void close_joystick() {
  if (pad.controller)
    SDL_GameControllerClose(pad.controller);
  else if (pad.joystick)
    SDL_JoystickClose(pad.joystick);
  pad = Pad{};
}

bool joystick_removed(int32_t device) {
  if (!pad.joystick || SDL_JoystickInstanceID(pad.joystick) != device) return false;
  close_joystick();
  return true;
}

int32_t joystick_button(int32_t button) {
  if (pad.controller)
    return button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX
               ? SDL_GameControllerGetButton(pad.controller, SDL_GameControllerButton(button))
               : 0;
  if (pad.joystick)
    return button >= 0 && button < SDL_JoystickNumButtons(pad.joystick)
               ? SDL_JoystickGetButton(pad.joystick, button)
               : 0;
  return 0;
}

int32_t joystick_axis(int32_t axis) {
  if (pad.controller)
    return axis >= 0 && axis < SDL_CONTROLLER_AXIS_MAX
               ? SDL_GameControllerGetAxis(pad.controller, SDL_GameControllerAxis(axis))
               : 0;
  if (pad.joystick)
    return axis >= 0 && axis < SDL_JoystickNumAxes(pad.joystick)
               ? SDL_JoystickGetAxis(pad.joystick, axis)
               : 0;
  return 0;
}

PadState joystick_pad() {
  PadState p{};
  if (!pad.joystick) return p;
  for (int b = 0; b < 4; b++) p.button[b] = joystick_button(b) != 0;
  int32_t x = joystick_axis(0), y = joystick_axis(1);
  p.left = x < -kStickThreshold;
  p.right = x > kStickThreshold;
  p.up = y < -kStickThreshold;
  p.down = y > kStickThreshold;
  if (pad.controller) {
    p.up |= joystick_button(SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
    p.down |= joystick_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
    p.left |= joystick_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
    p.right |= joystick_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
  } else if (SDL_JoystickNumHats(pad.joystick) > 0) {
    Uint8 hat = SDL_JoystickGetHat(pad.joystick, 0);
    p.up |= (hat & SDL_HAT_UP) != 0;
    p.down |= (hat & SDL_HAT_DOWN) != 0;
    p.left |= (hat & SDL_HAT_LEFT) != 0;
    p.right |= (hat & SDL_HAT_RIGHT) != 0;
  }
  return p;
}

bool attach_virtual_joystick(bool controller, int hats) {
  detach_virtual_joystick();
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return false;
  int index = controller ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                     SDL_CONTROLLER_AXIS_MAX, kVirtualPadButtons, 0)
                         : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 4, 8, hats);
  if (index < 0) return false;
  virt.handle = SDL_JoystickOpen(index);
  if (!virt.handle) {
    SDL_JoystickDetachVirtual(index);
    return false;
  }
  virt.id = SDL_JoystickInstanceID(virt.handle);
  return true;
}

void detach_virtual_joystick() {
  if (!virt.handle) return;
  SDL_JoystickClose(virt.handle);
  // Device indexes shift as devices come and go; the id stays.
  for (int i = 0; i < joystick_count(); i++)
    if (SDL_JoystickGetDeviceInstanceID(i) == virt.id) SDL_JoystickDetachVirtual(i);
  virt = VirtualDevice{};
}

void set_virtual_button(int32_t button, bool down) {
  if (virt.handle) SDL_JoystickSetVirtualButton(virt.handle, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void set_virtual_axis(int32_t axis, int32_t value) {
  if (virt.handle) SDL_JoystickSetVirtualAxis(virt.handle, axis, Sint16(value));
}

void set_virtual_hat(int32_t bits) {
  if (virt.handle) SDL_JoystickSetVirtualHat(virt.handle, 0, Uint8(bits & 15));
}

namespace {

// What SDL's keyboard does to its modifier set for one key event.
SDL_Keymod next_modifiers(SDL_Scancode sc, bool down, bool repeat) {
  unsigned mod = SDL_GetModState();
  unsigned own = 0;
  switch (sc) {
    case SDL_SCANCODE_LCTRL: own = KMOD_LCTRL; break;
    case SDL_SCANCODE_RCTRL: own = KMOD_RCTRL; break;
    case SDL_SCANCODE_LSHIFT: own = KMOD_LSHIFT; break;
    case SDL_SCANCODE_RSHIFT: own = KMOD_RSHIFT; break;
    case SDL_SCANCODE_LALT: own = KMOD_LALT; break;
    case SDL_SCANCODE_RALT: own = KMOD_RALT; break;
    case SDL_SCANCODE_LGUI: own = KMOD_LGUI; break;
    case SDL_SCANCODE_RGUI: own = KMOD_RGUI; break;
    case SDL_SCANCODE_MODE: own = KMOD_MODE; break;
    default: break;
  }
  if (down && !repeat) {
    if (sc == SDL_SCANCODE_CAPSLOCK)
      mod ^= KMOD_CAPS;
    else if (sc == SDL_SCANCODE_NUMLOCKCLEAR)
      mod ^= KMOD_NUM;
    else
      mod |= own;
  } else if (!down) {
    mod &= ~own;
  }
  return SDL_Keymod(mod);
}

// Without a video driver SDL has no keymap; letters then keep their US names.
SDL_Keycode key_symbol(SDL_Scancode sc) {
  SDL_Keycode sym = SDL_GetKeyFromScancode(sc);
  if (sym == SDLK_UNKNOWN && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    sym = SDLK_a + (sc - SDL_SCANCODE_A);
  return sym;
}

}  // namespace

void push_key(int sdl_scancode, bool down, bool repeat, uint32_t ch) {
  if (!SDL_WasInit(SDL_INIT_EVENTS) || sdl_scancode <= 0 || sdl_scancode >= SDL_NUM_SCANCODES)
    return;
  SDL_Scancode sc = SDL_Scancode(sdl_scancode);
  SDL_Keymod mod = next_modifiers(sc, down, repeat);
  SDL_SetModState(mod);
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = key_symbol(sc);
  e.key.keysym.mod = Uint16(mod);
  SDL_PushEvent(&e);
  if (down && ch) push_text(ch);
}

void push_text(uint32_t ch) {
  if (!SDL_WasInit(SDL_INIT_EVENTS) || ch == 0 || ch > 0x10FFFF) return;
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.timestamp = SDL_GetTicks();
  char* t = e.text.text;  // UTF-8
  if (ch < 0x80) {
    t[0] = char(ch);
  } else if (ch < 0x800) {
    t[0] = char(0xC0 | ch >> 6), t[1] = char(0x80 | (ch & 63));
  } else if (ch < 0x10000) {
    t[0] = char(0xE0 | ch >> 12), t[1] = char(0x80 | (ch >> 6 & 63)), t[2] = char(0x80 | (ch & 63));
  } else {
    t[0] = char(0xF0 | ch >> 18), t[1] = char(0x80 | (ch >> 12 & 63));
    t[2] = char(0x80 | (ch >> 6 & 63)), t[3] = char(0x80 | (ch & 63));
  }
  SDL_PushEvent(&e);
}

}  // namespace qor::platform
