// Fuzzes the loader with whole program images.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "runtime/loader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Sends the loader's output to /dev/null once, before any input runs.
  qor::fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each image loads into a reset runtime whose exit calls throw RunEnded, caught below, instead
  // of ending the fuzzer.
  qor::fuzz::fresh_runtime();
  static const char* const args[] = {"first", "second argument", ""};
  try {
    qor::load_program(data, size, 3, args);
  } catch (const qor::fuzz::RunEnded&) {
  }
  return 0;
}
