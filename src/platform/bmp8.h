// An 8-bit BMP writer that needs no SDL; the null platform saves with it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qor::platform {

// Same file as SDL_SaveBMP writes for an 8-bit surface: 40-byte info header,
// 256 colours (blue, green, red, 255), rows bottom-up padded to 4 bytes.
bool write_bmp8(std::FILE* f, const uint8_t* pixels, int w, int h, const uint32_t* argb);

}  // namespace qor::platform
