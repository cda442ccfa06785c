/*
 * Starts a child with fork and execvp, sends its standard output (and standard error, merged or on
 * a second pipe) into pipes, and polls them until standard output closes or the deadline passes.
 * run_command and run_command_split are thin wrappers over run_command_watched, which can also
 * call a watcher on a timer between polls. After the loop it reaps the child with wait4 to fill in
 * the exit status and peak memory. The other helpers make temporary directories, read and write
 * whole files, strip runtime video lines and assemble source, reporting problems as gtest failures
 * instead of stopping.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "qorasm.h"

extern char** environ;

namespace qortest {

CommandRun run_command(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::pair<std::string, std::string>>& env, int timeout_s,
                       uint64_t address_space) {
  // A null watcher with a zero interval leaves the poll timeout as just the time left until the
  // deadline.
  return run_command_watched(argv, cwd, env, timeout_s, nullptr, 0, address_space);
}

CommandRun run_command_split(const std::vector<std::string>& argv, const std::string& cwd,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             int timeout_s) {
  return run_command_watched(argv, cwd, env, timeout_s, nullptr, 0, 0, true);
}

CommandRun run_command_watched(const std::vector<std::string>& argv, const std::string& cwd,
                               const std::vector<std::pair<std::string, std::string>>& env,
                               int timeout_s, const std::function<void(int pid)>& watch,
                               int every_ms, uint64_t address_space, bool split_stderr) {
  CommandRun run;
  // efds stays {-1, -1} when standard error is merged, and efds[0] >= 0 is what later selects the
  // two-pipe poll branch.
  int fds[2], efds[2] = {-1, -1};
  // If the pipe cannot be made, the default CommandRun comes back: status -1 and empty output.
  if (pipe(fds) != 0) return run;
  if (split_stderr && pipe(efds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    // Descriptors 1 and 2 are pointed at the write ends before every pipe descriptor is closed, so
    // the parent sees end-of-file once the child exits.
    dup2(fds[1], 1);
    dup2(split_stderr ? efds[1] : fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    if (split_stderr) {
      close(efds[0]);
      close(efds[1]);
    }
    // Exit code 127 marks a set-up failure here, and the parent cannot tell it from a program that
    // itself returns 127.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (address_space) {
      // Both the soft and the hard limit are set, so the program cannot raise its own limit again.
      rlimit limit{address_space, address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    // Runs are headless and reproducible unless a test says otherwise.
    for (const char* k : {"QORLUNE_HEADLESS", "QORLUNE_NO_SPLASH", "QORLUNE_FIXED_CLOCK"})
      setenv(k, "1", 0);
    // The player's own configuration file must not change a test's run.
    setenv("XDG_CONFIG_HOME", "/nonexistent/qorlune-tests", 1);
    // Applied after the defaults, so a test's entry wins; an empty value unsets, so a variable
    // cannot be set to the empty string this way.
    for (const auto& [k, v] : env) {
      if (v.empty())
        unsetenv(k.c_str());
      else
        setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails, for example when the program is not found.
    _exit(127);
  }
  // The parent must close its write ends, or read would never return 0 while the parent itself
  // holds the pipe open.
  close(fds[1]);
  if (split_stderr) close(efds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  auto next_watch = std::chrono::steady_clock::now();
  char buf[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    auto now = std::chrono::steady_clock::now();
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    // When no milliseconds remain, the child is killed and the loop stops, keeping the output
    // collected so far plus a marker.
    if (left <= 0) {
      kill(pid, SIGKILL);
      run.output += "\n[killed after timeout]\n";
      break;
    }
    if (watch) {
      if (now >= next_watch) {
        watch(int(pid));
        next_watch = now + std::chrono::milliseconds(every_ms);
      }
      // A shorter timeout keeps poll from sleeping past the next watcher call: every_ms 50 with
      // 3000 ms left waits at most 50 ms.
      left = std::min(left, every_ms);
    }
    if (efds[0] >= 0) {
      // Standard error is drained beside standard output, so neither pipe fills.
      pollfd both[2] = {p, {efds[0], POLLIN, 0}};
      // A timeout or interrupted poll just loops back to check the deadline and watcher again.
      if (poll(both, 2, left) <= 0) continue;
      if (both[1].revents) {
        ssize_t n = read(efds[0], buf, sizeof buf);
        if (n > 0) {
          run.errors.append(buf, size_t(n));
        } else {
          // A zero or failed read means standard error closed; -1 switches later rounds to the
          // single-pipe poll.
          close(efds[0]);
          efds[0] = -1;
        }
      }
      if (!both[0].revents) continue;
    } else if (poll(&p, 1, left) <= 0) {
      continue;
    }
    ssize_t n = read(fds[0], buf, sizeof buf);
    // End-of-file or a read error on standard output ends the loop.
    if (n <= 0) break;
    run.output.append(buf, size_t(n));
  }
  close(fds[0]);
  // What standard error still holds after standard output closed.
  for (ssize_t n; efds[0] >= 0 && (n = read(efds[0], buf, sizeof buf)) > 0;) run.errors.append(buf, size_t(n));
  if (efds[0] >= 0) close(efds[0]);
  int st = 0;
  rusage usage{};
  // Also reaps a child killed on timeout; on Linux ru_maxrss is in kibibytes.
  wait4(pid, &st, 0, &usage);
  // Death by a signal, the timeout kill included, gives -1.
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  run.peak_kib = usage.ru_maxrss;
  return run;
}

// Each line is kept with its newline, and a last line without one is checked too; only the exact
// line "SDL KEY INIT" with its newline is dropped, while the other two match by prefix.
std::string without_video_lines(const std::string& output) {
  std::string out;
  size_t i = 0;
  while (i < output.size()) {
    size_t nl = output.find('\n', i);
    size_t end = nl == std::string::npos ? output.size() : nl + 1;
    std::string_view line(output.data() + i, end - i);
    if (!line.starts_with("setting new video mode ") && !line.starts_with("Set mode: ") &&
        line != "SDL KEY INIT\n")
      out.append(line);
    i = end;
  }
  return out;
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/qorlune-test-XXXXXX";
  // mkdtemp rewrites the X's in place, so it needs a writable copy ending in a zero byte.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return "/tmp";
  }
  return buf.data();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

void write_text(const std::string& path, const std::string& text) {
  write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A missing file gives an empty vector and no test failure.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> assemble_or_fail(const std::string& source) {
  qorasm::Result r = qorasm::assemble(source, "test");
  if (!r.ok) ADD_FAILURE() << "assembly failed:\n" << r.error;
  return r.image;
}

ScratchDir::ScratchDir() {
  char buf[4096];
  start_ = getcwd(buf, sizeof buf) ? buf : ".";
  dir_ = make_temp_dir();
  EXPECT_EQ(chdir(dir_.c_str()), 0);
}

ScratchDir::~ScratchDir() {
  EXPECT_EQ(chdir(start_.c_str()), 0);
  std::error_code ec;
  // The error_code overload keeps remove_all from throwing inside a destructor.
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace qortest
