// Palette files and palette adaptation: which palette is shown after files
// are loaded, and how the pixels of a file made for another palette are
// remapped to the current one.
//
// Glossary:
//   paleta_cargada  set once a file's palette was adopted or a palette loaded
//   adaptar_paleta  palette forcing: loaded pixels are remapped, load_pal refused
//   pcxdac          palette of the PCX image decoded last, components 0..63
//   adaptar         remaps pixels in place while forcing is on
//   load_pal        built-in 2: installs the palette of a PAL/FPG/FNT/MAP/PCX file
//   force_pal       built-in 165: load_pal, then forcing on (0: forcing off)
#pragma once

#include <cstddef>
#include <cstdint>
#include "core/builtin_registry.h"

namespace qor {

// "pal" 1A 0D 0A 00.
inline constexpr uint8_t kPalMagic[7] = {'p', 'a', 'l', 0x1A, 0x0D, 0x0A, 0x00};
// "fnt" 1A 0D 0A 00.
inline constexpr uint8_t kFntMagic[7] = {'f', 'n', 't', 0x1A, 0x0D, 0x0A, 0x00};
// load_pal looks at no more than this many bytes of a file (PCX aside).
inline constexpr size_t kPalReadBytes = 1352;

// The 16 colour ranges that follow the palette in PAL, FPG, MAP and FNT
// files: records of 36 bytes.
inline constexpr size_t kColourRangeBytes = 16 * 36;
// Writes the ranges the tools and the writers give every file: record k is
// 16, 0, 0, 0, then 32 bytes of colour 16 * k.
inline void put_default_colour_ranges(uint8_t out[kColourRangeBytes]) {
  for (int k = 0; k < 16; k++) {
    uint8_t* rec = out + 36 * k;
    rec[0] = 16, rec[1] = rec[2] = rec[3] = 0;
    for (int i = 0; i < 32; i++) rec[4 + i] = uint8_t(16 * k);
  }
}

extern int32_t paleta_cargada;
extern int32_t adaptar_paleta;
extern uint8_t pcxdac[768];

// The checksum of a palette: add each byte, double, modulo 2^32. It depends
// only on the last 31 bytes, so equality of palettes is decided by
// same_as_installed, never by comparing checksums.
int32_t palette_crc(const uint8_t pal[768]);

// True when `pal` equals the palette installed last (byte for byte).
bool same_as_installed(const uint8_t pal[768]);

// Installs `pal` as the loaders do: fades out first when the screen is
// visible, then nueva_paleta, which fades back in.
void install_palette(const uint8_t pal[768]);

// The loaders' palette step: adopts `pal` when no palette was adopted yet.
// Returns true when the file's pixels differ in palette from the current one
// and `remap` (256 entries) was built for them.
bool palette_step(const uint8_t pal[768], uint8_t remap[256]);

// Remaps `count` pixels through `remap`, or through a table built for `pal`
// when `remap` is nullptr, while forcing is on.
void adaptar(uint8_t* pixels, int64_t count, const uint8_t pal[768], const uint8_t* remap);

int32_t bi_load_pal(int32_t* a);
int32_t bi_force_pal(int32_t* a);

void palette_files_reset();

extern const BuiltinRows palette_file_builtins;

}  // namespace qor
