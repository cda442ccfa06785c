// `save` and `load`: a block of the data area to a file and back, raw words
// in the machine's byte order, no header.
#pragma once

#include "core/builtin_registry.h"

namespace qor {

extern const BuiltinRows save_load_builtins;

}  // namespace qor
