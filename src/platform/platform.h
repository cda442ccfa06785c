// The platform seam: the only interface through which the runtime reaches
// SDL and the operating system's process control. Everything behind it lives
// in src/platform/.
#pragma once

#include <cstdint>
#include <string>

namespace qor::platform {

// Sets up the SDL subsystems the runtime needs now (timer, joystick, game
// controllers). Video and audio are opened by their own subsystems.
void init();
void shutdown();

// Flushes standard output and ends the process with `status`.
[[noreturn]] void exit_process(int status);

// Absolute path of the running executable, resolved without relying on the
// first command-line word (which is not a path when started through PATH).
// Falls back to `argv0` made absolute when the system cannot tell.
std::string own_executable_path(const char* argv0);

// Milliseconds since `init`.
uint32_t ticks_ms();

// Number of joysticks present; opens joystick 0 and reports whether it has a hat.
int joystick_count();
bool open_first_joystick();  // true if opened and it has at least one hat
void close_joystick();

}  // namespace qor::platform
