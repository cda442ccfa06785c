// The byte generator shared by the message-text cipher and `encode`.
#include "core/seed_coder.h"

namespace qor {

namespace {
constexpr int kCursor = 127;
constexpr int kWarmUpSteps = 2048;
}  // namespace

void seed_coder_init(SeedCoder& s, uint32_t n, std::string_view key) {
  for (int k = 0; k < 128; ++k) s.b[k] = uint8_t(n >> (8 * (k % 4)));
  for (size_t k = 0; k < key.size() && k < kCursor && key[k] != '\0'; ++k)
    s.b[k] ^= uint8_t(key[k]);
  // Keeps the first step's index inside the table.
  s.b[kCursor] &= 0x7f;
  for (int k = 0; k < kWarmUpSteps; ++k) seed_coder_step(s);
}

uint8_t seed_coder_step(SeedCoder& s) {
  const unsigned a = s.b[kCursor];
  unsigned i = (a + s.b[a]) & 127;
  if (i == kCursor) i = 0;  // the cursor byte is never part of the pool
  s.b[kCursor] = uint8_t(i);
  const uint8_t out = uint8_t(a + s.b[i] + 1);
  s.b[i] = out;
  return out;
}

void seed_coder_xor(SeedCoder& s, uint8_t* buf, size_t len) {
  for (size_t k = 0; k < len; ++k) buf[k] ^= seed_coder_step(s);
}

}  // namespace qor
