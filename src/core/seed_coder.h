// The byte generator that enciphers the message-text block and serves the
// `encode` built-ins. Each user keeps its own state, so enciphering texts and
// enciphering game data never disturb each other.
//
// Glossary:
//   seed_coder   the generator state: 128 bytes, byte 127 is the cursor
//   SeedCoder    its type
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor {

struct SeedCoder {
  uint8_t b[128];
};

// Seeds with a 32-bit value and a key; the key ends at its first zero byte or
// at the end of the view, and only its first 127 bytes count.
void seed_coder_init(SeedCoder& s, uint32_t n, std::string_view key);

// One step; returns its output byte.
uint8_t seed_coder_step(SeedCoder& s);

// Replaces each byte of buf by its exclusive-or with the next step's output.
// The same call enciphers and deciphers.
void seed_coder_xor(SeedCoder& s, uint8_t* buf, size_t len);

// The constants of every format enciphered with this generator, in one place:
// data written with other values deciphers to noise, so they never change.
// The key of message-text blocks when none is given.
inline constexpr char kDefaultTextKey[] = "QRLN";
// Added to the length of what `encode` enciphers: words of a block, bytes of
// a file.
inline constexpr uint32_t kBlockSeedOffset = 0x51524C4Eu;
inline constexpr uint32_t kFileSeedOffset = 0x71726C6Eu;

}  // namespace qor
