// Painting text: the text objects onto the screen every frame, system-font
// text for plug-ins, and text made into a new map. The fonts and the text
// records themselves belong to resources/fonts.
//
// Glossary:
//   pinta_textos   draws the text objects from a first number up to 255
//   texc           the glyph blit with clipping, shared by all text drawing
//   text_out       system-font text straight into the frame buffer (plug-ins)
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"
#include "video/target.h"

namespace qor {

void pinta_textos(int32_t first);
void text_out(const char* string, int32_t x, int32_t y);
// Draws a glyph of w x h pixels at (x, y) into a target, clipped to its clip
// rectangle; pixels of value 0 are left out.
void texc(const Target& t, const uint8_t* pixels, int64_t x, int64_t y, int32_t w, int32_t h);

int32_t bi_write_in_map(int32_t* a);

extern const BuiltinRows text_paint_builtins;

}  // namespace qor
