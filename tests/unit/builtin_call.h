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
#include "vm_harness.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/termination.h"
#include "runtime/runtime.h"

namespace qortest {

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

// A fresh runtime whose endings come back as RunEnded, with a data area of
// `imem` words of program part and the words after it; false when the
// arena cannot be had.
inline bool fresh_data_area(int32_t imem) {
  qor::runtime_reset();
  qor::set_exit_hook(throw_on_exit);
  if (!qor::arena_create(uint32_t(imem + qor::kExtraWords))) return false;
  qor::imem_max = imem;
  return true;
}

}  // namespace qortest
