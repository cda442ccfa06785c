/*
 * Builds a whole 8-bit BMP in memory (headers, 256-colour table, padded rows) and writes it with
 * one fwrite, using put16 and put32 for little-endian fields.
 */
#include "platform/bmp8.h"

#include <vector>

namespace qor::platform {

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
}  // namespace

bool write_bmp8(std::FILE* f, const uint8_t* pixels, int w, int h, const uint32_t* argb) {
  // The 65535 limit keeps size within 32 bits: 1078 + 65536 * 65535 still fits.
  if (!f || !pixels || !argb || w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  const uint32_t row = uint32_t(w);
  // Bytes that bring a row to a multiple of 4: w=10 gives 2; w=8 gives 0, not 4.
  const uint32_t pad = (4 - row % 4) % 4;
  // Pixels start at byte 1078: 14 + 40 + 1024.
  const uint32_t offset = 14 + 40 + 256 * 4;
  const uint32_t size = offset + (row + pad) * uint32_t(h);
  std::vector<uint8_t> out;
  out.reserve(size);
  out.push_back('B');
  out.push_back('M');
  put32(out, size);
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);                 // no compression
  put32(out, row * uint32_t(h));  // image size as SDL counts it: unpadded rows
  put32(out, 0);
  put32(out, 0);
  put32(out, 256);
  put32(out, 0);
  // argb must hold 256 entries; its alpha byte is dropped.
  for (int i = 0; i < 256; i++) {
    out.push_back(uint8_t(argb[i]));
    out.push_back(uint8_t(argb[i] >> 8));
    out.push_back(uint8_t(argb[i] >> 16));
    out.push_back(255);
  }
  // The bottom row goes first.
  for (int y = h - 1; y >= 0; y--) {
    const uint8_t* line = pixels + size_t(y) * row;
    out.insert(out.end(), line, line + row);
    out.insert(out.end(), pad, 0);
  }
  return std::fwrite(out.data(), 1, out.size(), f) == out.size();
}

}  // namespace qor::platform
