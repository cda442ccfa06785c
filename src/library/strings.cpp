// String built-ins of the language.
#include "library/strings.h"

#include <iterator>

#include "core/mem_checked.h"

namespace qor {

int32_t bi_char(int32_t* a) {
  int32_t v = a[0];
  return v >= 256 ? byte_at(v, 0) : v;
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {83, "char", 1, bi_char},
};
}  // namespace

const BuiltinRows string_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
