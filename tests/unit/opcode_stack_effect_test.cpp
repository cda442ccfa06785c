// The stack column of the opcode list is a checked fact: every instruction
// whose effect is its own runs once on a prepared stack, and the words it
// leaves must be exactly the row's pushes over what lay below its pops.
//
// Each case pushes a marker, then the row's pops as operands, runs the
// instruction, drops the row's pushes and compares the top with the marker.
// One word too many or too few leaves something else on top (or trips the
// harness's own sentinel underneath).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "core/opcodes.h"
#include "interp_ops.h"

namespace {

using interp_ops::Case;

const char* const kMarker = "0x5EA2";

// Operands chosen so that every simple instruction has something valid to
// work on: the deepest stack operand is the address of the global v (a word,
// a byte base, a 16-bit base or a string), the others are 1 (a value, an
// offset, a count, a character code). Operand words are 1 too, except that
// instructions which may jump are sent to the next instruction, so that
// jumping or not both go on the same way.
bool jumps(int op) {
  return op == qor::op_jump || op == qor::op_jump_false || op == qor::op_case_equal ||
         op == qor::op_case_range || op == qor::op_clone || op == qor::op_private_data;
}

// These read the parameter the creator pushed, so they run in a child
// started with one.
bool takes_parameter(int op) {
  return op == qor::op_take_param || op == qor::op_take_param_local ||
         op == qor::op_byte_param || op == qor::op_half_param || op == qor::op_string_param;
}

std::string instruction(int op) {
  const qor::OpcodeInfo& o = qor::kOpcodeInfo[size_t(op)];
  if (!o.name) return ".word " + std::to_string(op);
  std::string text = o.name;
  for (int k = 1; k < o.words; k++) text += std::string(k == 1 ? " " : ", ") + (jumps(op) ? "after" : "1");
  return text + " | after:";
}

std::string balanced_code(int op) {
  const qor::OpcodeInfo& o = qor::kOpcodeInfo[size_t(op)];
  std::string code = std::string("push ") + kMarker;
  for (int n = 0; n < o.pops; n++) code += n == 0 ? " | push v" : " | push 1";
  code += " | " + instruction(op);
  for (int n = 0; n < o.pushes; n++) code += " | pop";
  return code + " | push " + kMarker + " | eq";
}

std::string case_name(int op) {
  const char* name = qor::kOpcodeInfo[size_t(op)].name;
  return name ? name : "unnamed_" + std::to_string(op);
}

// Not run here: loading a plug-in prints what it tries, which these cases
// do not expect; the plug-in tests run it.
constexpr int kNotRun = qor::op_load_plugin;

std::vector<Case> stack_cases() {
  std::vector<Case> cases;
  // The unnamed codes share one row; the first and the last stand for them.
  for (int op = 0; op < 256; op++) {
    const qor::OpcodeInfo& o = qor::kOpcodeInfo[size_t(op)];
    if (o.pops == qor::kVaries || o.pushes == qor::kVaries || op == kNotRun) continue;
    if (op > qor::kNamedOpcodes && op < 255) continue;
    if (takes_parameter(op)) {
      cases.push_back(interp_ops::param_case(case_name(op), "65", balanced_code(op), 1));
    } else {
      cases.push_back(Case{case_name(op), balanced_code(op), 1});
    }
  }
  return cases;
}

const std::vector<Case> kStackCases = stack_cases();
INTERP_CASES(OpcodeStackEffect, kStackCases, "");

// The instructions whose stack effect is not their own: built-in and plug-in
// calls, and those that start, switch or end a process.
TEST(OpcodeList, VaryingStackEffectsAreTheCallsAndProcessSwitches) {
  const std::set<int> want = {25, 26, 27, 29, 53, 55, 57, 70};
  std::set<int> varying;
  for (int op = 0; op < 256; op++) {
    const qor::OpcodeInfo& o = qor::kOpcodeInfo[size_t(op)];
    if (o.pops == qor::kVaries || o.pushes == qor::kVaries) varying.insert(op);
  }
  EXPECT_EQ(varying, want);
  // A built-in call always leaves its one result; the dropping form none.
  EXPECT_EQ(qor::kOpcodeInfo[qor::op_call_builtin].pushes, 1);
  EXPECT_EQ(qor::kOpcodeInfo[qor::op_call_builtin_drop].pushes, 0);
}

TEST(OpcodeList, EveryOpcodeHasAMeaning) {
  for (int op = 0; op < 256; op++) {
    const char* meaning = qor::kOpcodeInfo[size_t(op)].meaning;
    ASSERT_NE(meaning, nullptr) << op;
    EXPECT_NE(std::string(meaning), "") << op;
  }
}

}  // namespace
