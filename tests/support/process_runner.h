// Running the real binaries from tests: a command with its arguments, in a
// chosen directory and environment, with its output and exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qortest {

struct CommandRun {
  int status = -1;      // exit status, or -1 when it did not exit normally
  std::string output;   // standard output and standard error, interleaved
                        // (standard output alone for run_command_split)
  std::string errors;   // standard error, for run_command_split
  long peak_kib = 0;    // the largest resident size it reached (ru_maxrss)
};

// Runs argv[0] (a path, or a name looked up in PATH) with the given
// arguments. `env` entries are added to the environment (an empty value
// removes the variable). QORLUNE_HEADLESS, QORLUNE_NO_SPLASH and
// QORLUNE_FIXED_CLOCK are 1 unless `env` or the test's own environment says
// otherwise; XDG_CONFIG_HOME names a folder that does not exist unless `env`
// says otherwise, so that no player's configuration file counts. Waits at most `timeout_s` seconds, then kills it. A non-zero
// `address_space` limits the command's address space to that many bytes, as
// `ulimit -v` does.
CommandRun run_command(const std::vector<std::string>& argv, const std::string& cwd = "",
                       const std::vector<std::pair<std::string, std::string>>& env = {},
                       int timeout_s = 60, uint64_t address_space = 0);

// As run_command, with standard output in `output` and standard error in
// `errors`, for tests of what goes where.
CommandRun run_command_split(const std::vector<std::string>& argv, const std::string& cwd = "",
                             const std::vector<std::pair<std::string, std::string>>& env = {},
                             int timeout_s = 60);

// As run_command, calling `watch` with the child's process id about every
// `every_ms` milliseconds while it runs (to look at it from outside).
CommandRun run_command_watched(const std::vector<std::string>& argv, const std::string& cwd,
                               const std::vector<std::pair<std::string, std::string>>& env,
                               int timeout_s, const std::function<void(int pid)>& watch,
                               int every_ms, uint64_t address_space = 0,
                               bool split_stderr = false);

// `output` without the lines the runtime prints when it starts the keyboard
// ("SDL KEY INIT") and opens a video mode ("setting new video mode ..." and
// "Set mode: ..."), for tests about what a game printed.
std::string without_video_lines(const std::string& output);

// A fresh empty directory for one test.
std::string make_temp_dir();

// Enters a fresh temporary directory; leaves and removes it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return dir_; }

 private:
  std::string start_, dir_;
};
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
void write_text(const std::string& path, const std::string& text);
std::vector<uint8_t> read_file(const std::string& path);

// Assembles `source` into an image; fails the current test on errors.
std::vector<uint8_t> assemble_or_fail(const std::string& source);

}  // namespace qortest
