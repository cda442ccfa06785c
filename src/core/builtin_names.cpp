// Names and argument counts of the built-in functions.
#include "core/builtin_names.h"

#include <cstring>

namespace qor {

// Expanding the table with a macro that keeps only the name column puts built-in n's name at index
// n, in the same order as kBuiltinArgs.
const char* const fname[kBuiltinCount] = {
#define QOR_BUILTIN_NAME(n, name, args) name,
    QOR_BUILTINS(QOR_BUILTIN_NAME)
#undef QOR_BUILTIN_NAME
};

const int kBuiltinArgs[kBuiltinCount] = {
#define QOR_BUILTIN_ARGS(n, name, args) args,
    QOR_BUILTINS(QOR_BUILTIN_ARGS)
#undef QOR_BUILTIN_ARGS
};

// A linear scan with exact, case-sensitive comparison: the first matching row wins, and a name
// such as "load_pcm/wav" matches only when given whole.
int builtin_number(const char* name) {
  for (int i = 0; i < kBuiltinCount; i++)
    if (std::strcmp(fname[i], name) == 0) return i;
  return -1;
}

}  // namespace qor
