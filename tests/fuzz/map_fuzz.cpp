// Fuzzes MAP files: load_map on the input, then load_screen, which draws the
// map onto the background and releases it.
#include "graphics_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::graphics_fuzz_init("map_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int builtins[] = {73, 164, -1};  // load_map, load_screen
  qor::fuzz::run_graphics_input(data, size, "in.map", builtins, 48);
  return 0;
}
