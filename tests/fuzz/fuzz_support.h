// Shared set-up of the fuzz targets: quiet output, and an exit hook that
// returns control to the target instead of ending the fuzzer.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/runtime.h"
#include "core/termination.h"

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

// Makes a private directory from `name` (a prefix such as "pack_fuzz") under
// the temporary folder, enters it, and removes it when the fuzzer ends.
inline void enter_scratch_dir(const char* name) {
  static std::string scratch;
  scratch = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
  if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  });
}

// The next value of type T from the input, or zero once the input runs out.
template <typename T>
T take(const uint8_t*& p, const uint8_t* end) {
  T v{};
  if (size_t(end - p) >= sizeof v) {
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
  } else {
    p = end;
  }
  return v;
}

inline void quiet_stdout() {
  if (!std::freopen("/dev/null", "w", stdout)) return;
}

}  // namespace qor::fuzz
