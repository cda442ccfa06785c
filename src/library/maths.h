// Maths built-ins: angles in thousandths of a degree, ratios scaled by 1000,
// distances in whole pixels, and the byte-pool random generator. The
// arithmetic goes through single precision at fixed points of each
// computation; those points decide the last digit of the results.
//
// Glossary:
//   seed      the generator's 128 bytes: a pool of 127, then the index
//   init_rnd  seeds the generator
//   rnd       one generator step (one byte)
#pragma once

#include <cstdint>

#include "core/angles.h"
#include "core/builtin_registry.h"

namespace qor {

extern uint8_t seed[128];

void init_rnd(int32_t v);
uint8_t rnd();
// The range function of `rand` (also offered to plug-ins).
int32_t rnd_range(int32_t lo, int32_t hi);

// Movement steps, shared with advance and the mode-7 planes.
int32_t get_distx(int32_t angle, int32_t distance);
int32_t get_disty(int32_t angle, int32_t distance);

int32_t bi_get_distx(int32_t* a);
int32_t bi_get_disty(int32_t* a);
int32_t bi_get_angle(int32_t* a);
int32_t bi_get_dist(int32_t* a);
int32_t bi_fget_dist(int32_t* a);
int32_t bi_fget_angle(int32_t* a);
int32_t bi_advance(int32_t* a);
int32_t bi_x_advance(int32_t* a);
int32_t bi_sqrt(int32_t* a);
int32_t bi_pow(int32_t* a);
int32_t bi_near_angle(int32_t* a);
int32_t bi_sin(int32_t* a);
int32_t bi_cos(int32_t* a);
int32_t bi_tan(int32_t* a);
int32_t bi_asin(int32_t* a);
int32_t bi_acos(int32_t* a);
int32_t bi_atan(int32_t* a);
int32_t bi_atan2(int32_t* a);
int32_t bi_rand(int32_t* a);
int32_t bi_rand_seed(int32_t* a);

void maths_reset();

// Two's complement absolute value: -2147483648 stays as it is.
int32_t bi_abs(int32_t* a);
extern const BuiltinRows maths_builtins;

}  // namespace qor
