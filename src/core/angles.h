// Angles as games write them, in thousandths of a degree, and the
// conversions that every subsystem which turns or projects something shares:
// the maths built-ins, the sprite blitters and the planes.
#pragma once

#include <climits>
#include <cstdint>

namespace qor {

// Thousandths of a degree per radian.
constexpr double kMilliDegreesPerRadian = 57295.77951;

// An angle in thousandths of a degree as radians, rounded to single precision.
inline float radians(int32_t angle) {
  return static_cast<float>(static_cast<double>(static_cast<float>(angle)) / kMilliDegreesPerRadian);
}

// Conversion toward zero as the x86 instruction does it: a value that does
// not fit (or NaN) becomes -2147483648 instead of undefined behaviour.
inline int32_t trunc32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The low 32 bits, as compiled code's arithmetic wraps.
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace qor
