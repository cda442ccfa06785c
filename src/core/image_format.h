// Program image and self-contained file layout, shared by the loader and the
// tools that write images.
//
// Program image (integers 32-bit little-endian):
//
//   offset 0      2       3                 stub            stub+40
//   +-------------+-------+-----------------+---------------+----------------------+
//   | (ignored)   | format| rest of the stub| header 0..9   | zlib stream: data    |
//   |             | byte  | (ignored)       | (10 words)    | area from word 9 on  |
//   +-------------+-------+-----------------+---------------+----------------------+
//   format 0x90 -> stub 11984 bytes, 0x6A -> stub 602 bytes,
//   0x73 -> refused silently, anything else -> unknown.
//
// Self-contained file: runtime executable | image | data block | trailer
//   trailer (last 10 bytes): image length (4), data length (4), "QZ"
//
// Message-text block: at the end of the runtime executable proper (the end of
// the file, or the start of the appended image in a self-contained file):
//   block bytes | block length (4)
#pragma once

#include <cstdint>

namespace qor::image {

constexpr uint8_t kFormat90 = 0x90;
constexpr uint8_t kFormat6A = 0x6A;
constexpr uint8_t kFormatRefused = 0x73;
constexpr uint32_t kStub90 = 11984;
constexpr uint32_t kStub6A = 602;
constexpr uint32_t kFormatOffset = 2;
constexpr uint32_t kHeaderWords = 10;
constexpr uint32_t kHeaderBytes = 40;
constexpr uint32_t kTrailerBytes = 10;
// Inflated data starts at this word of the data area.
constexpr uint32_t kFirstInflatedWord = 9;

// Stub length for a format byte, or 0 when the byte names no format.
constexpr uint32_t stub_length(uint8_t format) {
  return format == kFormat90 ? kStub90 : format == kFormat6A ? kStub6A : 0;
}

inline uint32_t get_u32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put_u32le(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace qor::image
