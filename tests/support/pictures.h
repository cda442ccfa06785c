// Reading PNG pictures in tests: dumped frames and reference pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qortest {

struct Picture {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;  // w * h * 3 bytes, row after row; empty when unreadable
};

// A PNG file of any colour type decoded to 8-bit RGB.
Picture read_png(const std::string& path);

}  // namespace qortest
