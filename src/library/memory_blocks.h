// The game's extra blocks of words and the enciphering of a block.
#pragma once

#include "core/builtin_registry.h"

namespace qor {

extern const BuiltinRows memory_block_builtins;

}  // namespace qor
