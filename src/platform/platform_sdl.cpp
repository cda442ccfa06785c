// SDL2 and POSIX side of the platform seam.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace qor::platform {

namespace {
bool sdl_started = false;
SDL_Joystick* joystick = nullptr;
}  // namespace

void init() {
  if (sdl_started) return;
  // Without a device the joystick subsystem still starts; a failure only
  // leaves joysticks unavailable.
  if (SDL_Init(SDL_INIT_TIMER) == 0) sdl_started = true;
  SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

void shutdown() {
  close_joystick();
  close_display();
  if (sdl_started) SDL_Quit();
  sdl_started = false;
}

void exit_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  shutdown();
  std::_Exit(status);
}

std::string own_executable_path(const char* argv0) {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0) return std::string(buf, size_t(n));
  if (!argv0) return {};
  char* real = realpath(argv0, nullptr);
  if (!real) return argv0;
  std::string out = real;
  std::free(real);
  return out;
}

uint32_t ticks_ms() { return SDL_GetTicks(); }

void sleep_ms(uint32_t ms) { SDL_Delay(ms); }

int joystick_count() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
  int n = SDL_NumJoysticks();
  return n < 0 ? 0 : n;
}

bool open_first_joystick() {
  close_joystick();
  joystick = SDL_JoystickOpen(0);
  if (!joystick) return false;
  if (SDL_JoystickNumHats(joystick) < 1) {
    close_joystick();
    return false;
  }
  return true;
}

void close_joystick() {
  if (joystick) SDL_JoystickClose(joystick);
  joystick = nullptr;
}

}  // namespace qor::platform
