// Image writers: PCX with the game's palette, and PNG for frame dumps.
//
// Glossary:
//   graba_PCX  writes pixels as a run-length PCX image with `paleta`
#pragma once

#include <cstdint>
#include <cstdio>

namespace qor {

// Writes a w x h PCX image of `pixels` with the current palette `paleta`.
// Returns 0, or 1 when the encoding buffer could not be had (nothing written).
int32_t graba_PCX(const uint8_t* pixels, int32_t w, int32_t h, std::FILE* f);

// Writes `pixels` through `argb` (256 entries) as an 8-bit RGB PNG file.
bool write_png(const char* path, const uint8_t* pixels, int32_t w, int32_t h,
               const uint32_t* argb);

}  // namespace qor
