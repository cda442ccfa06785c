// PCX decoding.
#include "resources/pcx.h"

#include <algorithm>
#include <cstring>

namespace qor {

namespace {
int32_t i16_at(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
// The longest run one token pair can give.
constexpr int64_t kLongestRun = 63;
constexpr int64_t kLongestLineEnd = 255;
}  // namespace

PcxHeader pcx_header(const uint8_t* data, size_t size, PcxInfo& info) {
  if (size < 68 || data[2] != 1 || data[3] != 8 || data[65] != 1) return PcxHeader::not_pcx;
  info.width = i16_at(data + 8) - i16_at(data + 4) + 1;
  info.height = i16_at(data + 10) - i16_at(data + 6) + 1;
  info.bytes_per_line = i16_at(data + 66);
  if (info.width < 1 || info.height < 1) return PcxHeader::bad;
  // Data too short to ever fill the image: refused before anything is
  // allocated, so a 20-byte file cannot ask for gigabytes. A token gives at
  // most 63 bytes, except the one that ends a line or the image, whose count
  // (with the padding taken off, modulo 256) may reach 255.
  if (size < kPcxHeaderBytes) return PcxHeader::bad;
  const int64_t area = int64_t(info.width) * info.height;
  if (area > kLongestRun * int64_t(size - kPcxHeaderBytes) + kLongestLineEnd * (int64_t(info.height) + 1))
    return PcxHeader::bad;
  return PcxHeader::ok;
}

bool pcx_decode(const uint8_t* data, size_t size, const PcxInfo& info, uint8_t* pixels,
                uint8_t palette[768]) {
  const int64_t bpl = info.bytes_per_line;
  const int64_t limit = int64_t(info.height) * bpl;
  const int64_t area = int64_t(info.width) * info.height;
  // Negative when the lines are shorter than the width: a run that ends a
  // line then grows by the difference, modulo 256.
  const int64_t padding = bpl - info.width;
  int64_t total = 0, line = 0, out = 0;
  size_t pos = kPcxHeaderBytes;
  for (;;) {
    if (pos >= size) return false;
    uint8_t value = data[pos++];
    int64_t count = 1;
    if (value >= 192) {
      count = value & 63;
      if (pos >= size) return false;
      value = data[pos++];
    }
    total += count;
    line += count;
    bool last = total > limit;
    if (last) {
      count = (count - (total - limit)) & 255;
    } else if (line == bpl) {
      // Drop the line's padding from the run that ends it.
      count = (count - padding) & 255;
      line = 0;
    }
    // A run that crosses a padded line end, or one shorter than the padding
    // (its count wraps), would run past the image: keep every write inside.
    int64_t n = std::min(count, area - out);
    if (n > 0) std::memset(pixels + out, value, size_t(n));
    out += count;
    if (last) break;
  }
  if (size - pos < 768) return false;
  for (int i = 0; i < 768; i++) palette[i] = data[pos + size_t(i)] >> 2;
  return true;
}

}  // namespace qor
