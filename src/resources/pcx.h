// Reading PCX images: the 8-bit, one-plane, run-length encoded subset with a
// 256-colour palette at the end.
//
// Glossary:
//   bytes per line  encoded bytes of one line; beyond the width they are padding
//                   (below the width, the run ending a line grows instead)
//   token           one byte of run-length data: a pixel, or a run (>= 192:
//                   count in the low six bits, the value in the next byte)
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

inline constexpr size_t kPcxHeaderBytes = 128;

enum class PcxHeader {
  ok,
  not_pcx,  // bytes 2, 3 and 65 are not 1, 8 and 1
  bad,      // a PCX we cannot take: size below 1, or data too short to ever fill it
};

struct PcxInfo {
  int32_t width = 0, height = 0;
  int32_t bytes_per_line = 0;
};

PcxHeader pcx_header(const uint8_t* data, size_t size, PcxInfo& info);

// Decodes the run-length data into `pixels` (width x height bytes, zeroed by
// the caller) and converts the palette that follows the last token to 0..63
// into `palette`. False when the data end before the image is complete or
// fewer than 768 palette bytes follow. Never writes outside the pixel area.
bool pcx_decode(const uint8_t* data, size_t size, const PcxInfo& info, uint8_t* pixels,
                uint8_t palette[768]);

}  // namespace qor
