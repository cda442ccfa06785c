// The system font: our own 6 x 8 glyphs, built into font 0 at start-up.
//
// Glossary:
//   _06x08    256 glyphs of 6 x 8 pixels, 48 bits each, most significant bit first
//   sys06x08  the same expanded to one byte per pixel (1 ink, 0 background)
#pragma once

#include <cstdint>

namespace qor {

constexpr int32_t kFontBlockBytes = 17740;   // font 0: header, character table, pixels
constexpr int32_t kFontPixelsOffset = 5452;
constexpr int32_t kSysFontPixels = 12288;

extern const uint8_t _06x08[1536];
// Font 0's block (kFontBlockBytes), null until built; its pixels start at
// kFontPixelsOffset and are the sys06x08 block.
extern uint8_t* font0;
// Font 0's information record: average width, space width, 0, height.
extern int32_t font0_info[4];

// Builds font 0; false when memory runs out.
bool build_system_font();
void system_font_reset();

}  // namespace qor
