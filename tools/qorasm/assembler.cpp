#include "qorasm.h"
namespace qorasm {
Result assemble(const std::string&, const std::string&) { return Result{false, {}, "assembler missing"}; }
bool disassemble(const std::vector<uint8_t>&, std::string*, std::string* e) { *e = "missing"; return false; }
std::vector<uint8_t> make_self_contained(const std::vector<uint8_t>&, const std::vector<uint8_t>&, const std::vector<uint8_t>&) { return {}; }
}
