// Fuzzes the assembler with arbitrary source text: errors are fine, crashes
// and hangs are not, and whatever assembles must disassemble again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qorasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source(reinterpret_cast<const char*>(data), size);
  qorasm::Result r = qorasm::assemble(source, "fuzz");
  if (!r.ok) return 0;
  std::string listing, error;
  if (!qorasm::disassemble(r.image, &listing, &error)) std::abort();
  return 0;
}
