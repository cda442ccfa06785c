// Loading an assembled program for a benchmark and running its start-up, so
// that its first frame is next.
#pragma once

#include <stdexcept>
#include <string>

#include "core/clock.h"
#include "core/options.h"
#include "core/termination.h"
#include "qorasm.h"
#include "runtime/loader.h"
#include "runtime/runtime.h"
#include "runtime/startup.h"

namespace qorbench {

[[noreturn]] inline void no_exit(int status) {
  throw std::runtime_error("run ended: " + std::to_string(status));
}

// `fixed_clock`: headless, no start-up picture, and a clock that advances one
// frame interval per frame without waiting.
inline void load(const std::string& source, bool fixed_clock = false) {
  qor::runtime_reset();
  if (fixed_clock) {
    qor::host_options.headless = qor::host_options.no_splash = qor::host_options.fixed_clock = true;
    qor::use_fixed_clock(true);
  }
  qor::set_exit_hook(no_exit);
  qorasm::Result r = qorasm::assemble(source, "bench");
  if (!r.ok) throw std::runtime_error(r.error);
  if (qor::load_program(r.image.data(), r.image.size(), 0, nullptr) != qor::LoadResult::ok)
    throw std::runtime_error("image refused");
  qor::inicializacion();
}

}  // namespace qorbench
