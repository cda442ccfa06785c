// The built-in `calculate`: the value of an arithmetic expression typed at
// run time.
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

namespace qor {

// The value of the zero-terminated expression `text`, truncated toward zero
// to 32 bits (-2147483648 when it does not fit), or 0 on any fault.
int32_t calculate(const char* text);

extern const BuiltinRows calculate_builtins;

}  // namespace qor
