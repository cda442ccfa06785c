// Maths built-ins and the random generator.
#include "library/maths.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"

namespace qor {

// The generator's whole state: rnd reads byte 127 as its index into bytes 0 to 126, init_rnd fills
// all of it from one 32-bit value, and maths_reset clears it.
uint8_t seed[128];

namespace {

int32_t angle_of(double radians_value) {
  // The radians are rounded to single precision before they are scaled to thousandths of a degree
  // and truncated, so an angle near pi/2 comes out as about 90000.
  return trunc32(static_cast<double>(static_cast<float>(radians_value)) * kMilliDegreesPerRadian);
}

// 32-bit difference with wrap-around, as compiled code computes it.
int32_t diff(int32_t a, int32_t b) {
  // The subtraction is done unsigned so an overflow wraps instead of being undefined:
  // diff(-2147483648, 1) gives 2147483647.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t angle_between(int32_t h, int32_t v) {
  if (h == 0 && v == 0) return 0;
  // The arguments go to atan2 as (v, h), so the angle is measured from the positive h axis towards
  // positive v.
  return angle_of(std::atan2(double(v), double(h)));
}

int32_t distance(int32_t h, int32_t v) {
  // Magnitudes are taken in 64 bits so that -2147483648 also halves down
  // and the sum of squares stays within 32 bits.
  int64_t hh = h, vv = v;
  int32_t factor = 1;
  // Once |h| + |v| is at most 45999, the sum of squares is at most 45999² = 2115908001, which fits
  // in 32 bits. For example, h = 100000 and v = 0 halve twice to 25000 with factor 4, giving 4 ×
  // 25000 = 100000. An odd value loses its low bit at each halving, so a large distance is
  // approximate.
  while ((hh < 0 ? -hh : hh) + (vv < 0 ? -vv : vv) > 45999) {
    hh /= 2;
    vv /= 2;
    factor *= 2;
  }
  int32_t squares = static_cast<int32_t>(hh * hh + vv * vv);
  return trunc32(double(factor) * std::sqrt(double(squares)));
}

// asin / acos / atan of an argument in thousandths.
int32_t inverse(int32_t value, double (*fn)(double)) {
  // The division is done in single precision: 500 becomes 0.5f, and asin of it gives about 30000.
  float q = static_cast<float>(value) / 1000.0f;
  return angle_of(fn(double(q)));
}

int32_t ratio_times(double ratio, float factor) {
  // The ratio is rounded to float and multiplied in float before truncation: a sine of 0.5 with
  // factor 1000 gives 500.
  return trunc32(double(static_cast<float>(ratio) * factor));
}

}  // namespace

int32_t get_distx(int32_t angle, int32_t d) {
  return ratio_times(std::cos(double(radians(angle))), static_cast<float>(d));
}

int32_t get_disty(int32_t angle, int32_t d) {
  // The vertical step is negated, so a positive sine lowers y: angle 90000 with d = 10 gives -10.
  // The 64-bit negation keeps -2147483648 from overflowing before wrap32.
  return wrap32(-int64_t(ratio_times(std::sin(double(radians(angle))), static_cast<float>(d))));
}

int32_t bi_get_distx(int32_t* a) { return get_distx(a[0], a[1]); }
int32_t bi_get_disty(int32_t* a) { return get_disty(a[0], a[1]); }

int32_t bi_get_angle(int32_t* a) {
  int32_t other = a[0];
  int32_t h = diff(field(other, f::x), field(id, f::x));
  // The vertical difference is own y minus the other's y, the reverse of the horizontal one, which
  // matches the negation in get_disty.
  int32_t v = diff(field(id, f::y), field(other, f::y));
  return angle_between(h, v);
}

int32_t bi_get_dist(int32_t* a) {
  int32_t other = a[0];
  int32_t h = diff(field(other, f::x), field(id, f::x));
  int32_t v = diff(field(id, f::y), field(other, f::y));
  return distance(h, v);
}

// The arguments are the first point's x and y, then the second point's x and y.
int32_t bi_fget_dist(int32_t* a) { return distance(diff(a[2], a[0]), diff(a[3], a[1])); }

// The vertical difference is reversed, as in bi_get_angle.
int32_t bi_fget_angle(int32_t* a) { return angle_between(diff(a[2], a[0]), diff(a[1], a[3])); }

namespace {
void move_along(int32_t angle, int32_t d) {
  int32_t dx = get_distx(angle, d), dy = get_disty(angle, d);
  int32_t& x = field(id, f::x);
  // Each sum is taken in 64 bits and then wrapped back to 32 bits.
  x = wrap32(int64_t(x) + dx);
  int32_t& y = field(id, f::y);
  y = wrap32(int64_t(y) + dy);
}
}  // namespace

int32_t bi_advance(int32_t* a) {
  move_along(field(id, f::angle), a[0]);
  return 0;
}

int32_t bi_x_advance(int32_t* a) {
  move_along(a[0], a[1]);
  return 0;
}

int32_t bi_sqrt(int32_t* a) {
  // The two's complement magnitude: -2147483648 stays negative, as abs does.
  int32_t m = a[0] < 0 ? wrap32(-int64_t(a[0])) : a[0];
  return trunc32(std::sqrt(double(m)));
}

int32_t bi_pow(int32_t* a) {
  int32_t b = a[0], e = a[1];
  // Any negative exponent gives 0, whatever the base.
  if (e < 0) return 0;
  // Repeated wrapping multiplication, by squaring so a huge exponent cannot
  // stall the game; the result modulo 2^32 is the same.
  uint32_t result = 1, base = static_cast<uint32_t>(b);
  // For pow(3, 5): n = 5 sets result to 3 and base to 9; n = 2 squares base to 81; n = 1 sets
  // result to 243.
  for (uint32_t n = static_cast<uint32_t>(e); n != 0; n >>= 1) {
    if (n & 1u) result *= base;
    base *= base;
  }
  return static_cast<int32_t>(result);
}

int32_t bi_near_angle(int32_t* a) {
  int64_t ang = a[0], t = a[1];
  while (ang < t - 180000) ang += 360000;
  while (ang > t + 180000) ang -= 360000;
  int64_t s = a[2] < 0 ? int64_t(wrap32(-int64_t(a[2]))) : a[2];
  if (ang < t) return wrap32(ang + s < t ? ang + s : t);
  return wrap32(ang - s > t ? ang - s : t);
}

int32_t bi_sin(int32_t* a) { return ratio_times(std::sin(double(radians(a[0]))), 1000.0f); }
int32_t bi_cos(int32_t* a) { return ratio_times(std::cos(double(radians(a[0]))), 1000.0f); }

int32_t bi_tan(int32_t* a) {
  int64_t ang = a[0];
  while (ang > 179999) ang -= 360000;
  while (ang < -179999) ang += 360000;
  if (ang == 90000) return INT32_MAX;
  if (ang == -90000) return INT32_MIN;
  return ratio_times(std::tan(double(radians(int32_t(ang)))), 1000.0f);
}

int32_t bi_asin(int32_t* a) {
  // An argument outside -1000 to 1000 reports error 171 and gives 0.
  if (a[0] < -1000 || a[0] > 1000) {
    e(171);
    return 0;
  }
  return inverse(a[0], [](double v) { return std::asin(v); });
}

int32_t bi_acos(int32_t* a) {
  if (a[0] < -1000 || a[0] > 1000) {
    e(171);
    return 0;
  }
  return inverse(a[0], [](double v) { return std::acos(v); });
}

int32_t bi_atan(int32_t* a) { return inverse(a[0], [](double v) { return std::atan(v); }); }

int32_t bi_atan2(int32_t* a) { return angle_of(std::atan2(double(a[0]), double(a[1]))); }

uint8_t rnd() {
  // A seed whose top byte is 128 or more leaves an index beyond the pool;
  // it is read modulo 128 so the step stays inside the state.
  uint8_t c = seed[127];
  // The next index is (c + pool[c]) modulo 128, and 127 is moved to 0 so a step never writes the
  // index byte as if it were the pool.
  uint8_t i = static_cast<uint8_t>((c + seed[c & 127u]) & 127u);
  if (i == 127) i = 0;
  seed[127] = i;
  seed[i] = static_cast<uint8_t>(c + seed[i] + 1);
  return seed[i];
}

void init_rnd(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  // Byte k gets byte k mod 4 of the value, lowest first, so the pattern repeats every four bytes
  // and the index byte gets the top byte. The 2048 steps that follow mix the pool.
  for (int k = 0; k < 128; k++) seed[k] = static_cast<uint8_t>(u >> (8 * (k & 3)));
  for (int k = 0; k < 2048; k++) rnd();
}

int32_t rnd_range(int32_t lo, int32_t hi) {
  if (hi < lo) std::swap(lo, hi);
  uint32_t b1 = rnd(), b2 = rnd(), b3 = rnd(), b4 = rnd();
  // The top bit of the first byte is dropped, so v is never negative.
  int32_t v = static_cast<int32_t>(((b1 & 127u) << 24) | (b2 << 16) | (b3 << 8) | b4);
  // A range this close to the full 32 bits returns v unreduced.
  if (lo < -2147483640 && hi > 2147483640) return v;
  int32_t m = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u);
  if (m == 0) return v;  // cannot happen outside the full range above; no division by 0
  // For lo = 1 and hi = 6, m = 6 and the result is 1 + v % 6, from 1 to 6. The sum is unsigned, so
  // it wraps instead of overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(v % m));
}

int32_t bi_rand(int32_t* a) { return rnd_range(a[0], a[1]); }

int32_t bi_rand_seed(int32_t* a) {
  init_rnd(a[0]);
  return a[0];
}

void maths_reset() { std::memset(seed, 0, sizeof seed); }

int32_t bi_abs(int32_t* a) {
  int32_t v = a[0];
  return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

namespace {
// Each row gives an identifier, the built-in's name, its argument count and the function that
// reads the arguments array.
constexpr BuiltinRow kBuiltinRows[] = {
    {10, "get_distx", 2, bi_get_distx},
    {11, "get_disty", 2, bi_get_disty},
    {12, "get_angle", 1, bi_get_angle},
    {13, "get_dist", 1, bi_get_dist},
    {21, "rand", 2, bi_rand},
    {49, "fget_dist", 4, bi_fget_dist},
    {50, "fget_angle", 4, bi_fget_angle},
    {56, "advance", 1, bi_advance},
    {57, "abs", 1, bi_abs},
    {60, "rand_seed", 1, bi_rand_seed},
    {61, "sqrt", 1, bi_sqrt},
    {62, "pow", 2, bi_pow},
    {65, "near_angle", 3, bi_near_angle},
    {82, "x_advance", 2, bi_x_advance},
    {141, "sin", 1, bi_sin},
    {142, "cos", 1, bi_cos},
    {143, "tan", 1, bi_tan},
    {144, "asin", 1, bi_asin},
    {145, "acos", 1, bi_acos},
    {146, "atan", 1, bi_atan},
    {147, "atan2", 2, bi_atan2},
};
}  // namespace

const BuiltinRows maths_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
