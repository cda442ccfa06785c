/*
 * Runs an assembled program inside the test process: run_with resets the runtime's global state,
 * forces headless options, installs throw_on_exit as the exit hook, then assembles, loads and
 * interprets while gtest captures standard output. The RunEnded exception is how control and the
 * exit status come back from the runtime. word and string_at then read the global data area the
 * last run left behind.
 */
#include "vm_harness.h"

#include <gtest/gtest.h>

#include "process_runner.h"
#include "qorasm.h"
#include "core/data_area.h"
#include "runtime/frame.h"
#include "runtime/interpreter.h"
#include "runtime/loader.h"
#include "core/options.h"
#include "runtime/runtime.h"
#include "core/termination.h"

namespace qortest {

namespace {

VmRun run_with(const std::string& source, int64_t frames, const std::vector<std::string>& args,
          qor::Dispatch dispatch, const qor::TickSource* ticks) {
  VmRun run;
  // Resetting first discards the previous run's state, so word() for an earlier run is gone from
  // here on.
  qor::runtime_reset();
  // Like the end-to-end runs: no window, no start-up picture, the fixed clock.
  qor::host_options.headless = qor::host_options.no_splash = qor::host_options.fixed_clock = true;
  if (ticks) {
    qor::host_options.fixed_clock = false;
    // Supplied ticks replace the fixed clock; the source is removed again after the run so later
    // runs do not use it.
    qor::set_tick_source(ticks);
  }
  qor::set_exit_hook(throw_on_exit);
  qorasm::Result r = qorasm::assemble(source, "test");
  if (!r.ok) {
    run.asm_error = r.error;
    return run;
  }
  run.assembled = true;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  // Capture starts before loading so messages printed while loading are kept too.
  testing::internal::CaptureStdout();
  try {
    qor::LoadResult lr = qor::load_program(r.image.data(), r.image.size(), int(argv.size()), argv.data());
    // On a failed load, loaded stays false and status -1, while the captured output is still
    // returned.
    if (lr == qor::LoadResult::ok) {
      run.loaded = true;
      qor::set_dispatch(dispatch);
      qor::frame_limit = frames;
      qor::interprete();
      qor::end_run(qor::end_normal, 26);
    }
  } catch (const RunEnded& e) {
    run.status = e.status;
  }
  if (ticks) qor::set_tick_source(nullptr);
  run.full_output = testing::internal::GetCapturedStdout();
  run.output = without_video_lines(run.full_output);
  return run;
}

}  // namespace

VmRun run_program(const std::string& source, int64_t frames, const std::vector<std::string>& args,
                  bool switch_dispatch, const qor::TickSource* ticks) {
  return run_with(source, frames, args,
             switch_dispatch ? qor::Dispatch::switch_loop : qor::Dispatch::decoded, ticks);
}

VmRun run_program_under(qor::Dispatch dispatch, const std::string& source) {
  return run_with(source, 0, {}, dispatch, nullptr);
}

int32_t word(int32_t w) {
  // The unsigned cast folds negative indices into the range check: -1 becomes 4294967295.
  if (!qor::mem || static_cast<uint32_t>(w) >= qor::mem_words) {
    ADD_FAILURE() << "word " << w << " is outside the data area";
    return 0;
  }
  return qor::mem[w];
}

std::string string_at(int32_t w) {
  std::string s;
  if (!qor::mem || static_cast<uint32_t>(w) >= qor::mem_words) {
    ADD_FAILURE() << "string at " << w << " is outside the data area";
    return s;
  }
  // Reads bytes from byte offset 4*w, stopping at a zero byte or the end of the data area, so an
  // unterminated string is cut off instead of read past the end.
  for (uint32_t i = 4u * uint32_t(w); i < 4u * qor::mem_words && qor::memb[i]; i++)
    s += char(qor::memb[i]);
  return s;
}

}  // namespace qortest
