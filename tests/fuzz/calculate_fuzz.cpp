// Fuzzes the expression evaluator: the bytes are the text a player typed,
// read by the built-in from the data area. Any text gives a value or 0;
// none may crash, hang or read past its terminator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/data_area.h"
#include "core/errors.h"
#include "fuzz_support.h"
#include "runtime/builtins.h"

namespace {
constexpr int32_t kText = 2000;
constexpr int32_t kTextBytes = 16384;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  using namespace qor;
  fuzz::fresh_runtime();
  if (!arena_create(kText + kTextBytes / 4 + 1 + kExtraWords)) std::abort();
  imem_max = kText + kTextBytes / 4 + 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  if (size > kTextBytes) return 0;
  // The text ends at its first zero byte, or right after the input.
  std::memcpy(memb + 4 * kText, data, size);
  memb[4 * kText + size] = 0;
  int32_t a[1] = {kText};
  int32_t v = builtin_implementation(153)(a);
  // The same text evaluates the same way twice: no state leaks between calls.
  if (builtin_implementation(153)(a) != v) std::abort();
  return 0;
}
