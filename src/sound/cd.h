// CD audio: there is never a drive, so the three built-ins keep their
// answers and play nothing.
//
// Glossary:
//   CD_ROM  1 when a drive is available; always 0 here
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

namespace qor {

extern int32_t CD_ROM;

void cd_reset();

extern const BuiltinRows cd_builtins;

}  // namespace qor
