// Every way the runtime ends goes through end_run: the shut-down steps that
// belong to that way of ending, the return to the start-up directory, and the
// exit status.
//
// Glossary: qorpath  the working directory at start-up.
#pragma once

#include <string>
#include <string_view>

namespace qor {

extern std::string qorpath;

// How the run ends; a shut-down step names the ends it runs on.
enum EndKind : unsigned {
  end_normal = 1,      // the last process ended or the player quit
  end_exit = 2,        // the game called `exit`
  end_error = 4,       // a run-time or fatal error
};

using ShutdownStep = void (*)();
// Registers a step (once; later registrations of the same step are ignored).
// Steps run in the reverse order of registration.
void at_shutdown(ShutdownStep step, unsigned kinds);

// `farewell` is printed after the shut-down steps, before the exit.
[[noreturn]] void end_run(EndKind kind, int status, std::string_view farewell = {});

// Tests replace the final exit (it must not return: throw or longjmp).
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);

void termination_reset();

}  // namespace qor
