// Pixel-exact collision between process sprites, and whether a sprite lies
// outside a clipping region. Both read a process's sprite exactly as the
// renderer draws it (video/sprites.h shares the geometry and the blitters).
//
// Glossary:
//   collision          built-in: the next process of a type whose sprite
//                      overlaps the caller's, or the caller under the mouse (type 0)
//   out_region         built-in: 1 when a sprite lies wholly outside a region
//   buffer             the mask: the caller's sprite drawn over its own box,
//                      buffer_an x buffer_al bytes; non-zero = covered
//   colisiona          set when a pixel test finds an overlap
//   p                  the corners of the last rotated sprite measured
//   sp_size            a rotated sprite's corners (into p) and box
//   put_collision      draws the caller into the mask
//   test_collision     runs one candidate through the pixel test
//   comprobar_colisiones  the scan over the candidates from the scan cursor
//
// The scan cursor is the caller's scan_position and scan_type words, which
// get_id shares (it stores the negated type), so the two restart each other.
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

namespace qor {

// Largest mask a call may use; a bigger caller box is reported as running
// out of memory (error 100).
constexpr int64_t kMaxMaskBytes = int64_t(1) << 26;

// Releases the mask (it is otherwise kept and reused from call to call).
void collision_reset();

extern const BuiltinRows collision_builtins;

}  // namespace qor
