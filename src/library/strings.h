// String built-ins of the language.
//
// Glossary: char  the first byte of a string, or a character code as it is
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

namespace qor {

// A value of 256 or more is the address of a string: its first byte; a
// smaller value is already a character code.
int32_t bi_char(int32_t* a);

extern const BuiltinRows string_builtins;

}  // namespace qor
