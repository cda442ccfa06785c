// The transparency table: ghost[s * 256 + d] is the colour drawn when colour
// s is drawn translucently over colour d.
//
// Glossary:
//   ghost          256 x 256 table (points 512 bytes into ghost_inicial)
//   ghost_inicial  its storage, 66048 bytes
//   cuad           cuad[64 * a + b] = (a - b)^2 for 6-bit components
//   init_ghost     rebuilds the colour-cube lists from paleta
//   crear_ghost    fills ghost from them
#pragma once

#include <cstdint>

namespace qor {

extern uint8_t* ghost;
extern uint8_t* ghost_inicial;
extern int32_t* cuad;

// Allocates ghost_inicial and cuad and fills cuad; false when memory runs out.
bool alloc_transparency_tables();
void init_ghost();
void crear_ghost();

void transparency_reset();

}  // namespace qor
