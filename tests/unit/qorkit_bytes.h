// Reading back the fields of files qorkit wrote: little-endian numbers and
// fixed-size text fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "qorkit.h"

namespace qortest::kit {

inline int32_t i32(const qorkit::Bytes& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
inline int32_t u16(const qorkit::Bytes& b, size_t off) { return b[off] | b[off + 1] << 8; }
inline int32_t s16(const qorkit::Bytes& b, size_t off) { return int16_t(u16(b, off)); }
// A text field of `n` bytes, up to its first zero.
inline std::string text(const qorkit::Bytes& b, size_t off, size_t n) {
  const char* p = reinterpret_cast<const char*>(b.data() + off);
  return std::string(p, strnlen(p, n));
}

}  // namespace qortest::kit
