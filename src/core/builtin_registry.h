// How a subsystem offers its built-ins: one row per built-in with its number,
// name, argument count and function. The row's name and count are checked at
// compile time against the list of built-ins (core/builtin_names.h), so a
// function can never sit under the wrong number; the runtime assembles the
// dispatch table from every subsystem's rows.
//
// A built-in receives a pointer to its first argument on `pila` (the others
// follow, the last one on top) and returns its result, which the dispatcher
// leaves in the first argument's slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/builtin_names.h"

namespace qor {

using BuiltinFn = int32_t (*)(int32_t* args);

struct BuiltinRow {
  int number;
  const char* name;
  int args;
  BuiltinFn fn;
};

struct BuiltinRows {
  const BuiltinRow* rows;
  size_t count;
};

namespace builtin_list {
constexpr bool same_text(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}
}  // namespace builtin_list

// True when every row names a built-in of the list by its number, name and
// argument count, and has a function.
template <size_t N>
constexpr bool rows_agree(const BuiltinRow (&rows)[N]) {
  for (const BuiltinRow& r : rows) {
    if (r.number < 0 || r.number >= kBuiltinCount || !r.fn) return false;
    if (!builtin_list::same_text(r.name, builtin_list::kNames[r.number])) return false;
    if (r.args != builtin_list::kArgs[r.number]) return false;
  }
  return true;
}

// Not constexpr on purpose: reaching it while publishing rows stops the
// compiler with this name in its message.
inline void a_builtin_row_disagrees_with_the_list_of_built_ins() {}

// A subsystem's rows as the dispatch table reads them, checked against the
// list when the subsystem is compiled.
template <size_t N>
consteval BuiltinRows publish_rows(const BuiltinRow (&rows)[N]) {
  if (!rows_agree(rows)) a_builtin_row_disagrees_with_the_list_of_built_ins();
  return {rows, N};
}

}  // namespace qor
