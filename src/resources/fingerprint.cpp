// The pack-file fingerprint: each header word is folded in after rotating
// the sum by seven bits, so that equal words in different places count.
#include "resources/fingerprint.h"

namespace qor {

uint32_t program_fingerprint(const int32_t header[9]) {
  uint32_t h = 0x51524C4Eu;
  for (int i = 0; i < 9; i++) {
    h = (h << 7) | (h >> 25);
    h ^= static_cast<uint32_t>(header[i]);
  }
  return h;
}

}  // namespace qor
