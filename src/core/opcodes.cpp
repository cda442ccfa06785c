// Opcode table generated from the opcode list.
#include "core/opcodes.h"

#include <array>
#include <utility>

namespace qor {

namespace {
// Expands the opcode list into one case per row, returning that row's columns minus the code and
// identifier. Any code the list lacks falls to the default case, so entries 126 to 255 all come
// out alike.
constexpr OpcodeInfo make_entry(int code) {
  switch (code) {
#define QOR_OP_INFO(c, ident, mnemonic, words, pops, pushes, meaning) \
  case c:                                                             \
    return OpcodeInfo{mnemonic, words, pops, pushes, meaning};
    QOR_OPCODES(QOR_OP_INFO)
#undef QOR_OP_INFO
    default:
      return OpcodeInfo{nullptr, 1, 0, 0, "does nothing"};
  }
}

template <int... I>
constexpr auto make_table(std::integer_sequence<int, I...>) {
  return std::array<OpcodeInfo, sizeof...(I)>{make_entry(I)...};
}
constexpr auto kTable = make_table(std::make_integer_sequence<int, 256>{});
}  // namespace

const std::array<OpcodeInfo, 256> kOpcodeInfo = kTable;

}  // namespace qor
