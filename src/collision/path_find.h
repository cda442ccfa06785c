// Path finding on an obstacle map: a graphic read as a grid of square cells,
// colour 0 free and anything else blocked. `path_find` searches a route from
// the calling process to a target and writes it as way points, `path_line`
// tests a straight line, `path_free` a point.
//
// Glossary:
//   tile             the cell size in world units (1..256)
//   distancias       cost of each reached cell from the start (start = 1,
//                    +10 straight, +14 diagonal); 0 = not reached
//   distancias2      estimate of each reached cell to the target (nearest-first order)
//   puede_ir         the line test between two world points
//   calcula_vertices traces the route back from the target into way points
//   cas_inicial      the start cell's colour, freed during a search
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

namespace qor {

// The grid's fixed width: a cell index fits 16 bits.
constexpr int32_t kFindSide = 254;

// The line test on the map (`an` x `al` cells of `tile`): true when the
// straight line from (x0, y0) to (x1, y1) crosses no blocked cell. Both
// points lie inside the map's world area.
bool puede_ir(const uint8_t* map, int32_t an, int32_t al, int32_t tile, int32_t x0, int32_t y0,
              int32_t x1, int32_t y1);

// Releases the work arrays (they are otherwise kept for the whole run).
void path_find_reset();

extern const BuiltinRows path_find_builtins;

}  // namespace qor
