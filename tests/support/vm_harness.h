// Runs assembled programs inside the test process: assemble, load, run until
// the run ends, then look at the data area and what was printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/clock.h"
#include "runtime/interpreter.h"

namespace qortest {

// The run's end, thrown by throw_on_exit when installed as the exit hook, so
// that a test gets control back instead of the process ending.
struct RunEnded {
  int status;
};
[[noreturn]] inline void throw_on_exit(int status) { throw RunEnded{status}; }

struct VmRun {
  bool assembled = false;
  std::string asm_error;
  bool loaded = false;
  int status = -1;      // exit status of the run
  std::string output;   // standard output of the run, without the video-mode lines
  std::string full_output;  // all of standard output
};

// Assembles `source`, loads it with `args` and runs it until the run ends
// (the last process ends, an error, `exit`, or `frames` frames when > 0).
// The data area stays readable through word() until the next run. With
// `ticks` the run uses the real clock over those ticks instead of the fixed clock.
VmRun run_program(const std::string& source, int64_t frames = 0,
                  const std::vector<std::string>& args = {}, bool switch_dispatch = false,
                  const qor::TickSource* ticks = nullptr);

// The same, frames and arguments aside, under the dispatch loop `dispatch`
// (run_program uses the runtime's own, or the switch).
VmRun run_program_under(qor::Dispatch dispatch, const std::string& source);

// Word w of the data area of the last run.
int32_t word(int32_t w);
// The zero-terminated string at word w of the last run.
std::string string_at(int32_t w);

}  // namespace qortest
