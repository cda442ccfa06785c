// Shared set-up of the fuzz targets: quiet output, and an exit hook that
// returns control to the target instead of ending the fuzzer.
#pragma once

#include <cstdio>

#include "runtime/runtime.h"
#include "runtime/termination.h"

namespace qor::fuzz {

struct RunEnded {
  int status;
};

[[noreturn]] inline void throw_on_exit(int status) { throw RunEnded{status}; }

// A fresh runtime whose endings come back as RunEnded.
inline void fresh_runtime() {
  runtime_reset();
  set_exit_hook(throw_on_exit);
}

inline void quiet_stdout() {
  if (!std::freopen("/dev/null", "w", stdout)) return;
}

}  // namespace qor::fuzz
