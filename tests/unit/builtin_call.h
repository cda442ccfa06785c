// Calling a built-in from a unit test: the error it reports, and its result
// when that error is ignored; and a scratch working directory for the files
// a built-in opens or writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "process_runner.h"
#include "runtime/errors.h"

namespace qortest {

struct RunEnded {
  int status;
};
[[noreturn]] inline void throw_on_exit(int status) { throw RunEnded{status}; }

struct Call {
  int error = 0;       // error that ended the call, 0 for none
  int32_t result = 0;  // result with that error ignored
};

// Runs `fn` with errors reported (the exit hook must be throw_on_exit). When
// an error ends it, `restore` puts the state back and `fn` runs again with
// that error ignored, so that the result and the state after it can be seen.
template <class Fn, class Restore>
Call call_twice(Fn fn, Restore restore) {
  Call c;
  testing::internal::CaptureStdout();
  try {
    c.result = fn();
  } catch (const RunEnded&) {
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Error "), out.rfind("Error ")) << out;
    size_t at = out.find("Error ");
    c.error = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
    restore();
    qor::omitidos[qor::nomitidos++] = c.error;
    testing::internal::CaptureStdout();
    c.result = fn();
    qor::nomitidos--;
  }
  testing::internal::GetCapturedStdout();
  return c;
}

// Enters a fresh directory; leaves and removes it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char buf[4096];
    start_ = getcwd(buf, sizeof buf) ? buf : ".";
    dir_ = make_temp_dir();
    EXPECT_EQ(chdir(dir_.c_str()), 0);
  }
  ~ScratchDir() {
    EXPECT_EQ(chdir(start_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  std::string start_, dir_;
};

}  // namespace qortest
