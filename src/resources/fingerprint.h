// The fingerprint that ties a pack file to one compiled game, folded from
// the first nine header words of its program image. The runtime and the pack
// tool both use this one definition.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// From header words 0..8 as stored in the image or as found in the data
// area after loading: the option bits the loader clears from word 0 (128
// and 512) are left out, so both give the same value.
uint32_t program_fingerprint(const int32_t header[9]);

// The fingerprint of a program image held in memory (the image's own bytes,
// from its first byte); false when its format byte names no format or the
// bytes end before the header words.
bool image_fingerprint(const uint8_t* image, size_t size, uint32_t& out);

}  // namespace qor
