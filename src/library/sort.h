// The built-in `sort`: sorting and shuffling arrays of records in the data area.
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

namespace qor {

// Sorts `count` records of `size` words from word `a` by the key at word
// offset `offset_clave` of each: `type` 0 a word, 1 a string inside the
// record, 2 the address of a string; `mode` 0 ascending, 1 descending, any
// other value shuffles with the random generator. Returns `a`.
int32_t sort_array(int32_t a, int32_t size, int32_t count, int32_t offset_clave, int32_t type,
                   int32_t mode);

extern const BuiltinRows sort_builtins;

}  // namespace qor
