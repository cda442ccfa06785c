// The pack-file fingerprint: each header word is folded in after rotating
// the sum by seven bits, so that equal words in different places count.
#include "resources/fingerprint.h"

#include "core/image_format.h"

namespace qor {

namespace {
// Option bits of word 0 that the loader removes after reading the header.
constexpr uint32_t kClearedOptions = 128 | 512;
}  // namespace

uint32_t program_fingerprint(const int32_t header[9]) {
  uint32_t h = 0x51524C4Eu;
  for (int i = 0; i < 9; i++) {
    uint32_t word = static_cast<uint32_t>(header[i]);
    if (i == 0) word &= ~kClearedOptions;
    h = (h << 7) | (h >> 25);
    h ^= word;
  }
  return h;
}

bool image_fingerprint(const uint8_t* image, size_t size, uint32_t& out) {
  if (size <= image::kFormatOffset) return false;
  uint32_t stub = image::stub_length(image[image::kFormatOffset]);
  if (stub == 0 || size < stub + 9 * 4) return false;
  int32_t header[9];
  for (int i = 0; i < 9; i++) header[i] = static_cast<int32_t>(image::get_u32le(image + stub + 4 * i));
  out = program_fingerprint(header);
  return true;
}

}  // namespace qor
