// Built-in function dispatch.
//
// Every built-in has one signature: it receives a pointer to its first
// argument on `pila` (the others follow, the last one on top) and returns its
// result, which `function` leaves in the first argument's slot. A built-in
// without arguments gets a pointer to the new top slot.
//
// Glossary: function  the dispatcher called by call_builtin
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

namespace qor {

// Dispatches the built-in named by the word at `ip` (which it steps over).
void function();

// How many subsystem rows claim `number` (a build keeps it at most 1).
int builtin_claims(int number);

// The implementation behind a number, or nullptr where this version has none.
BuiltinFn builtin_implementation(int number);

}  // namespace qor
