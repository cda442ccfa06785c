// The fingerprint that ties a pack file to one compiled game, folded from
// the first nine header words of its program image. The runtime and the pack
// tool both use this one definition.
#pragma once

#include <cstdint>

namespace qor {

uint32_t program_fingerprint(const int32_t header[9]);

}  // namespace qor
