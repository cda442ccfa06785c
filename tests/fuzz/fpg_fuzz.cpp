// Fuzzes FPG collections: load_fpg on the input, twice (a second file number),
// then unload_fpg of the first.
#include "graphics_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::graphics_fuzz_init("fpg_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int builtins[] = {3, 3, -1};  // load_fpg twice
  qor::fuzz::run_graphics_input(data, size, "in.fpg", builtins, 8);
  int32_t unload[1] = {0};
  try {
    qor::bi_unload_fpg(unload);
  } catch (const qor::fuzz::RunEnded&) {
  }
  return 0;
}
