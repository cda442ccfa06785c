// Small FNT images built in memory for the font tests, the fuzz seeds and
// the benchmark: a character table of chosen glyphs, their pixels after it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace qortest::fnt {

using Bytes = std::vector<uint8_t>;

struct Char {
  int code;
  int32_t width, height, voffset;
  uint8_t colour;  // every pixel of the glyph
};

inline void put32(Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

// Magic, `palette` (768 bytes, zeros when empty), the table and the pixels.
// Glyphs of width or height 0 get no pixels and a data offset of 0.
inline Bytes font(const std::vector<Char>& chars, const Bytes& palette = {}) {
  Bytes b(5452, 0);
  const uint8_t magic[8] = {'f', 'n', 't', 0x1A, 0x0D, 0x0A, 0x00, 0x00};
  std::memcpy(b.data(), magic, 8);
  if (palette.size() == 768) std::memcpy(&b[8], palette.data(), 768);
  for (const Char& c : chars) {
    size_t entry = 1356 + 16 * size_t(c.code);
    put32(b, entry, c.width);
    put32(b, entry + 4, c.height);
    put32(b, entry + 8, c.voffset);
    int64_t area = int64_t(c.width & 255) * c.height;
    if (area <= 0) continue;
    put32(b, entry + 12, int32_t(b.size()));
    b.insert(b.end(), size_t(area), c.colour);
  }
  return b;
}

}  // namespace qortest::fnt
