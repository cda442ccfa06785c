// The transparency table: for every ordered pair of colours, the palette
// colour nearest to their average. The search is approximate on purpose: it
// looks only in an 8 x 8 x 8 grid of colour cubes around the average, with
// fixed stop rules, so that a rebuild stays cheap; those rules define the table.
//
// Glossary (besides transparency.h):
//   tpuntos   one record per colour: its 6-bit components and the next colour in its cube
//   vcubos    512 cube lists, index (r >> 3) * 64 + (g >> 3) * 8 + (b >> 3)
//   rr, gg, bb  the average being searched for, as cuad row offsets
//   find_min  best distance so far; num_puntos colours examined so far
#include "video/transparency.h"

#include <cstring>
#include <new>

#include "video/palette.h"

namespace qor {

uint8_t* ghost = nullptr;
uint8_t* ghost_inicial = nullptr;
int32_t* cuad = nullptr;

namespace {

constexpr int32_t kGhostStorage = 66048;
constexpr int32_t kGhostOffset = 512;
constexpr int32_t kNoColour = -1;
constexpr int32_t kNoDistance = 65536;

struct Punto {
  int32_t r, g, b;  // 6-bit components
  int32_t next;     // next colour of the same cube, or kNoColour
};

struct Search {
  Punto tpuntos[256];
  int32_t vcubos[512];
  int32_t rr, gg, bb;
  int32_t find_min, num_puntos, find_col;
} search;

// Palettes may come from files: only the low 6 bits of a component count.
inline int32_t component(int i) { return paleta[i] & 63; }

inline int32_t cube_of(int32_t r, int32_t g, int32_t b) { return (r >> 3) * 64 + (g >> 3) * 8 + (b >> 3); }

void examine(int32_t cube) {
  for (int32_t c = search.vcubos[cube]; c != kNoColour; c = search.tpuntos[c].next) {
    const Punto& p = search.tpuntos[c];
    int32_t d = cuad[search.rr + p.r] + cuad[search.gg + p.g] + cuad[search.bb + p.b];
    if (d < search.find_min) {
      search.find_min = d;
      search.find_col = c;
    }
    search.num_puntos++;
  }
}

// Nearest colour to the average of colours a and b.
uint8_t nearest_to_average(int a, int b) {
  int32_t R = (component(a * 3) + component(b * 3)) >> 1;
  int32_t G = (component(a * 3 + 1) + component(b * 3 + 1)) >> 1;
  int32_t B = (component(a * 3 + 2) + component(b * 3 + 2)) >> 1;
  search.rr = R * 64;
  search.gg = G * 64;
  search.bb = B * 64;
  search.find_min = kNoDistance;
  search.num_puntos = 0;
  search.find_col = 0;

  int32_t cr = R >> 3, cg = G >> 3, cb = B >> 3;
  int32_t home = cr * 64 + cg * 8 + cb;
  examine(home);
  if (search.num_puntos >= 2) return static_cast<uint8_t>(search.find_col);

  if (cr > 0) examine(home - 64);
  if (cr < 7) examine(home + 64);
  if (cg > 0) examine(home - 8);
  if (cg < 7) examine(home + 8);
  if (cb > 0) examine(home - 1);
  if (cb < 7) examine(home + 1);
  if (search.num_puntos > 2) return static_cast<uint8_t>(search.find_col);

  int32_t sr = cr > 0 ? -64 : 64, sg = cg > 0 ? -8 : 8, sb = cb > 0 ? -1 : 1;
  examine(home + sr + sg);
  examine(home + sr + sb);
  examine(home + sg + sb);
  if (search.find_min != kNoDistance) return static_cast<uint8_t>(search.find_col);

  for (int c = 0; c < 256; c += 2) {
    int32_t d = cuad[search.rr + (dac4[c * 3] >> 2)] + cuad[search.gg + (dac4[c * 3 + 1] >> 2)] +
                cuad[search.bb + (dac4[c * 3 + 2] >> 2)];
    if (d < search.find_min) {
      search.find_min = d;
      search.find_col = c;
    }
  }
  return static_cast<uint8_t>(search.find_col);
}

}  // namespace

bool alloc_transparency_tables() {
  if (!ghost_inicial) ghost_inicial = new (std::nothrow) uint8_t[kGhostStorage]();
  if (!cuad) cuad = new (std::nothrow) int32_t[64 * 64];
  if (!ghost_inicial || !cuad) return false;
  ghost = ghost_inicial + kGhostOffset;
  for (int32_t i = 0; i < 64; i++)
    for (int32_t j = 0; j < 64; j++) cuad[i * 64 + j] = (i - j) * (i - j);
  return true;
}

void init_ghost() {
  for (int i = 0; i < 768; i++) dac4[i] = static_cast<uint8_t>(component(i) * 4);
  for (int32_t& head : search.vcubos) head = kNoColour;
  for (int c = 0; c < 256; c++) {
    Punto& p = search.tpuntos[c];
    p.r = component(c * 3);
    p.g = component(c * 3 + 1);
    p.b = component(c * 3 + 2);
    int32_t cube = cube_of(p.r, p.g, p.b);
    p.next = search.vcubos[cube];
    search.vcubos[cube] = c;
  }
}

void crear_ghost() {
  if (!ghost || !cuad) return;
  for (int a = 255; a >= 1; a--)
    for (int b = 0; b < a; b++) ghost[a * 256 + b] = ghost[b * 256 + a] = nearest_to_average(a, b);
  for (int i = 0; i < 256; i++) ghost[i * 257] = static_cast<uint8_t>(i);
  for (int d = 0; d < 256; d++) ghost[d] = static_cast<uint8_t>(d);
}

void transparency_reset() {
  delete[] ghost_inicial;
  delete[] cuad;
  ghost_inicial = nullptr;
  ghost = nullptr;
  cuad = nullptr;
  std::memset(&search, 0, sizeof search);
}

}  // namespace qor
