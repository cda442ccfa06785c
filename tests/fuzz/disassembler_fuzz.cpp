// Fuzzes the disassembler, which reads images people hand it; whatever it
// prints must assemble back to the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qorasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  std::string listing, error;
  if (!qorasm::disassemble(image, &listing, &error)) return 0;
  qorasm::Result again = qorasm::assemble(listing, "listing");
  if (!again.ok || again.image != image) std::abort();
  return 0;
}
