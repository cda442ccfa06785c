// Image writers: PCX with the game's palette, and PNG for frame dumps.
//
// Glossary:
//   graba_PCX   writes pixels as a run-length PCX image with `paleta`
//   graba_MAP   writes pixels as a MAP file with `paleta`, no control points
//   save_mapcx  the body of save_pcx (kind 1) and save_map (kind 0)
#pragma once

#include <cstdint>
#include <cstdio>
#include "core/builtin_registry.h"

namespace qor {

// Writes a w x h PCX image of `pixels` with the current palette `paleta`.
// Returns 0, or 1 when the encoding buffer could not be had (nothing written).
int32_t graba_PCX(const uint8_t* pixels, int32_t w, int32_t h, std::FILE* f);

// A MAP file as graba_MAP writes it: header, palette, 16 colour ranges and a
// point count of 0, then the pixels.
inline constexpr int kMapFileHeaderBytes = 1394;

// Writes a w x h MAP file of `pixels` with the current palette. Returns 0.
int32_t graba_MAP(const uint8_t* pixels, int32_t w, int32_t h, std::FILE* f);

// The largest width or height the PCX and MAP size fields hold.
inline constexpr int32_t kMaxWrittenSide = 65535;

// The body of save_pcx (kind 1) and save_map (kind 0): a[0] file, a[1]
// graph, a[2] the name. 1 when written, 0 after an error.
int32_t save_mapcx(int32_t* a, int kind);
int32_t bi_save_pcx(int32_t* a);
int32_t bi_save_map(int32_t* a);

// Writes `pixels` through `argb` (256 entries) as an 8-bit RGB PNG image;
// false when libpng gave up.
bool write_png(std::FILE* f, const uint8_t* pixels, int32_t w, int32_t h, const uint32_t* argb);

extern const BuiltinRows image_writer_builtins;

}  // namespace qor
