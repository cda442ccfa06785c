// Ending the run: shut-down steps, return to the start-up directory, exit.
#include "core/termination.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace qor {

std::string qorpath;

namespace {
struct Step {
  ShutdownStep fn;
  unsigned kinds;
};
std::vector<Step> steps;
ExitHook exit_hook = nullptr;
bool ending = false;
}  // namespace

void at_shutdown(ShutdownStep step, unsigned kinds) {
  for (const Step& s : steps)
    if (s.fn == step) return;
  steps.push_back({step, kinds});
}

void end_run(EndKind kind, int status, std::string_view farewell) {
  // A step that fails while ending must not run the steps again.
  if (!ending) {
    ending = true;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      if (it->kinds & kind) it->fn();
  }
  if (!farewell.empty()) std::fwrite(farewell.data(), 1, farewell.size(), stdout);
  if (!qorpath.empty() && chdir(qorpath.c_str()) != 0) {
    // Nothing more can be done about it on the way out.
  }
  std::fflush(stdout);
  if (exit_hook) {
    ending = false;
    exit_hook(status);
  }
  platform::exit_process(status);
}

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

void termination_reset() {
  steps.clear();
  ending = false;
}

}  // namespace qor
