// The graphics table and the graphic files (FPG collections, MAP files, PCX
// images): every picture a game draws is a map selected by (file, graph).
//
// Glossary:
//   g              the graphics table, one entry per file number 0..63
//   next_map_code  where the search for a free code for a separate map begins
//   load_fpg ...   the built-ins that load, create and release maps
//   process_fpg    plug-in hook: sees (and may change) an FPG image as loaded
//   process_map    plug-in hook: the same for a MAP file image
//
// A map is referenced by the address of its 64-byte header (the layout of an
// FPG graph entry); its control points and pixels follow it:
//
//   +0 code  +4 length  +8 description[32]  +40 file name[12]
//   +52 width  +56 height  +60 points n  +64 n x (x, y) int16  then pixels
//
// Maps of an FPG live inside the loaded file image; separate maps (codes
// 1000..1999 of file 0) each own one block. Headers need not be aligned, so
// the fields are read through the accessors below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#include "core/builtin_registry.h"

namespace qor {

inline constexpr int kGraphicsFiles = 64;
inline constexpr int kMapHeaderBytes = 64;
// "fpg" / "map" 1A 0D 0A 00.
inline constexpr uint8_t kFpgMagic[7] = {'f', 'p', 'g', 0x1A, 0x0D, 0x0A, 0x00};
inline constexpr uint8_t kMapMagic[7] = {'m', 'a', 'p', 0x1A, 0x0D, 0x0A, 0x00};

struct GraphicsEntry {
  std::vector<uint8_t> file_image;  // the whole FPG as loaded; empty = free number
  std::vector<uint8_t*> codes;      // map headers by code; empty = no table
};
extern GraphicsEntry g[kGraphicsFiles];
extern int32_t next_map_code;

// Byte offsets inside a FPG image and inside a separate map's block.
inline constexpr size_t kFpgPaletteOffset = 8;
inline constexpr size_t kFpgFirstEntry = 1352;
inline constexpr size_t kMapPaletteOffset = 48;
inline constexpr size_t kSeparateHeaderOffset = 1330;  // header of a separate map in its block
inline constexpr size_t kMapFilePoints = 1392;        // uint16 n, then the points

// Hooks a plug-in may set (null: not set). Called with the file image and its
// length, before the image is looked at beyond its magic; they may change the
// bytes in place.
using ImageHook = void (*)(uint8_t* image, int32_t length);
extern ImageHook process_fpg;
extern ImageHook process_map;

inline int32_t map_i32(const uint8_t* m, int off) {
  int32_t v;
  std::memcpy(&v, m + off, 4);
  return v;
}
inline void map_set_i32(uint8_t* m, int off, int32_t v) { std::memcpy(m + off, &v, 4); }
inline int32_t map_width(const uint8_t* m) { return map_i32(m, 52); }
inline int32_t map_height(const uint8_t* m) { return map_i32(m, 56); }
inline int32_t map_points(const uint8_t* m) { return map_i32(m, 60); }
// Control point k (k < map_points), x and y as signed 16-bit values.
inline void map_point(const uint8_t* m, int k, int16_t& x, int16_t& y) {
  std::memcpy(&x, m + 64 + 4 * k, 2);
  std::memcpy(&y, m + 66 + 4 * k, 2);
}
inline uint8_t* map_pixels(uint8_t* m) { return m + 64 + 4 * map_points(m); }
inline const uint8_t* map_pixels(const uint8_t* m) { return m + 64 + 4 * map_points(m); }
// The hot spot: point 0, or the middle when there is none or its x is -1.
void map_centre(const uint8_t* m, int32_t& x, int32_t& y);

// What is wrong with (file, graph) before its code is looked at: 109 a file
// number out of range, 110 a code out of range, 111 no file loaded there;
// 0 when the code can be looked up.
int32_t map_code_error(int32_t file, int32_t graph);
// Resolves (file, graph): errors 109, 110, 111, 121 are reported and
// nullptr returned.
uint8_t* map_lookup(int32_t file, int32_t graph);
// The same checks without reporting (per-frame drawing).
uint8_t* map_find(int32_t file, int32_t graph);

// Registers a separate map block (the 64-byte header at `header_offset`)
// under the first free code at or after next_map_code. Returns the code, or
// 0 when all 1000 codes are in use (nothing registered, error 100 reported).
int32_t register_map(std::unique_ptr<uint8_t[]> block, size_t header_offset);
// The code register_map would take now, or 0 when all 1000 are in use.
int32_t free_map_code();
// Releases a separate map (codes 1000..1999 only).
void release_map(int32_t code);
// Loads a MAP or PCX file as a separate map: its code, or 0 after an error.
int32_t load_map_named(char* name);

int32_t bi_load_fpg(int32_t* a);
int32_t bi_unload_fpg(int32_t* a);
int32_t bi_load_map(int32_t* a);
int32_t bi_unload_map(int32_t* a);
int32_t bi_new_map(int32_t* a);

// Start-up: clears the table and gives file 0 its 2000-slot code table.
void init_graphics_table();
void graphics_reset();

extern const BuiltinRows graphics_builtins;

}  // namespace qor
