// Assembler and disassembler for program images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorasm {

struct Result {
  bool ok = false;
  std::vector<uint8_t> image;  // the program image when ok
  std::string error;           // "file:line: message" when not ok
};

// Assembles source text into a program image.
Result assemble(const std::string& source, const std::string& filename = "<input>");

// Disassembles an image into source that assembles back to the same bytes.
// Returns false and sets *error for an image that cannot be read.
bool disassemble(const std::vector<uint8_t>& image, std::string* out, std::string* error);

// Runtime file + image + optional data block + trailer.
std::vector<uint8_t> make_self_contained(const std::vector<uint8_t>& runtime,
                                         const std::vector<uint8_t>& image,
                                         const std::vector<uint8_t>& data);

}  // namespace qorasm
