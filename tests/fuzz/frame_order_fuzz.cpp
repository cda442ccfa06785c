// Fuzzes the order of a frame: the input chooses a random program of
// processes that create, kill, wake, sleep and freeze each other and rewrite
// priorities, depths and states through every store form (order_programs.h);
// the run with the runtime's ordered structures must pick, paint and leave
// the data area exactly as the run with the plain rescan.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "order_programs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  std::string src = qortest::order_program(
      [&](uint32_t bound) { return uint32_t(qor::fuzz::take<uint16_t>(p, end)) % bound; });
  qortest::OrderTrace fast = qortest::run_order_program(src, 8, false);
  qortest::OrderTrace plain = qortest::run_order_program(src, 8, true);
  std::string diff = qortest::trace_difference(fast, plain);
  if (!diff.empty()) {
    std::fprintf(stderr, "order differs: %s\n%s", diff.c_str(), src.c_str());
    std::abort();
  }
  return 0;
}
