// Word arithmetic, logic, loads and stores, control flow and built-in calls.
#include <string>
#include <vector>

#include "interp_ops.h"

namespace {

using interp_ops::Case;
using interp_ops::Fault;
using interp_ops::FaultCase;

// v starts at -7; the main process's x at 77.
const char* const kWordDecls =
    ".set v = -7\n"
    ".template x = 77\n"
    ".array arr 3 = 10, 20, 30\n";

// The left operand is the one pushed first, so push 2 | push 40 | sub gives 2 - 40 = -38. Results
// wrap to 32 bits: 0x10001 * 0x10001 = 0x100020001 keeps 0x20001. quot truncates toward zero, mod
// takes the dividend's sign, and a zero divisor yields 0. INT_MIN / -1 yields INT_MIN with
// remainder 0. Shift counts act modulo 32 (33 as 1, 32 as 0, -1 as 31), so INT_MIN >> -1 is -1.
// index_scale 7 adds 7 times the top to the word below: 100 + 3 * 7 = 121.
const Case kArithmetic[] = {
    {"add", "push 40 | push 2 | add", 42},
    {"add_wraps", "push INT_MAX | push 1 | add", INT32_MIN},
    {"sub", "push 2 | push 40 | sub", -38},
    {"sub_wraps", "push INT_MIN | push 1 | sub", INT32_MAX},
    {"mul", "push -6 | push 7 | mul", -42},
    {"mul_wraps", "push 0x10001 | push 0x10001 | mul", 0x20001},
    {"mul_wraps_to_zero", "push 65536 | push 65536 | mul", 0},
    {"quot_truncates_toward_zero", "push -7 | push 2 | quot", -3},
    {"quot_negative_divisor", "push 7 | push -2 | quot", -3},
    {"quot_by_zero", "push 7 | push 0 | quot", 0},
    {"quot_int_min_by_minus_one", "push INT_MIN | push -1 | quot", INT32_MIN},
    {"mod_takes_sign_of_dividend", "push -7 | push 2 | mod", -1},
    {"mod_negative_divisor", "push 7 | push -2 | mod", 1},
    {"mod_by_zero", "push 7 | push 0 | mod", 0},
    {"mod_int_min_by_minus_one", "push INT_MIN | push -1 | mod", 0},
    {"neg", "push 5 | neg", -5},
    {"neg_int_min", "push INT_MIN | neg", INT32_MIN},
    {"not", "push 0 | not", -1},
    {"not_pattern", "push 0x0F0F0F0F | not", static_cast<int32_t>(0xF0F0F0F0u)},
    {"or", "push 12 | push 10 | or", 14},
    {"xor", "push 12 | push 10 | xor", 6},
    {"and", "push 12 | push 10 | and", 8},
    {"shift_right_arithmetic", "push -16 | push 2 | shift_right", -4},
    {"shift_right_by_31", "push INT_MIN | push 31 | shift_right", -1},
    {"shift_right_by_33", "push 8 | push 33 | shift_right", 4},
    {"shift_right_by_minus_1", "push INT_MIN | push -1 | shift_right", -1},
    {"shift_left", "push 3 | push 4 | shift_left", 48},
    {"shift_left_by_33", "push 1 | push 33 | shift_left", 2},
    {"shift_left_into_sign", "push 3 | push 31 | shift_left", INT32_MIN},
    {"shift_left_by_32_is_by_0", "push 5 | push 32 | shift_left", 5},
    {"add_const", "push 40 | add_const 2", 42},
    {"add_const_wraps", "push INT_MAX | add_const 1", INT32_MIN},
    {"subtract_const", "push 40 | subtract_const 2", 38},
    {"subtract_const_wraps", "push INT_MIN | subtract_const 1", INT32_MAX},
    {"mul_const", "push -3 | mul_const 7", -21},
    {"mul_const_wraps", "push 0x40000000 | mul_const 4", 0},
    {"quot_const", "push -7 | quot_const 2", -3},
    {"quot_const_by_zero", "push -7 | quot_const 0", 0},
    {"quot_const_int_min_by_minus_one", "push INT_MIN | quot_const -1", INT32_MIN},
    {"index_scale", "push 100 | push 3 | index_scale 7", 121},
    {"index_scale_negative", "push 100 | push -3 | index_scale 7", 79},
};
INTERP_CASES(WordArithmetic, kArithmetic, kWordDecls);

// Each yields 1 or 0 from a signed comparison of the first-pushed operand against the second, so 1
// > -1 holds.
const Case kComparisons[] = {
    {"eq_true", "push -5 | push -5 | eq", 1},
    {"eq_false", "push -5 | push 5 | eq", 0},
    {"ne_true", "push 1 | push 2 | ne", 1},
    {"ne_false", "push 2 | push 2 | ne", 0},
    {"gt_signed", "push 1 | push -1 | gt", 1},
    {"gt_equal", "push 3 | push 3 | gt", 0},
    {"lt_signed", "push INT_MIN | push INT_MAX | lt", 1},
    {"lt_false", "push 4 | push 3 | lt", 0},
    {"le_equal", "push 3 | push 3 | le", 1},
    {"le_false", "push 4 | push -4 | le", 0},
    {"ge_equal", "push -3 | push -3 | ge", 1},
    {"ge_false", "push -4 | push 4 | ge", 0},
};
INTERP_CASES(WordComparisons, kComparisons, kWordDecls);

// Where a second number follows, it matches v afterwards. push2, push3 and push4 push in the order
// written: push3 1, 2, 3 | sub | sub gives 1 - (2 - 3) = 2, and push4 gives 1 - (2 - (3 - 4)) =
// -2. x is the process's own 77 from the template, reached by address, by push_id plus offset, or
// through the local forms. pre forms yield the new value and post forms the old one; both store
// the new value.
const Case kLoadsAndStores[] = {
    {"push", "push 42", 42},
    {"push2_order", "push2 5, 3 | sub", 2},
    {"push3_order", "push3 1, 2, 3 | sub | sub", 2},
    {"push4_order", "push4 1, 2, 3, 4 | sub | sub | sub", -2},
    {"load", "push v | load", -7},
    {"push_global", "push_global v", -7},
    {"store_leaves_value", "push v | push 42 | store", 42, 42},
    {"store_pop", "push v | push 42 | store_pop | push_global v", 42, 42},
    {"store_const", "push v | store_const 99 | push_global v", 99, 99},
    {"load_indexed", "push arr | push 2 | load_indexed", 30},
    {"load_indexed_negative_index", "push arr+2 | push -2 | load_indexed", 10},
    {"load_offset", "push arr | load_offset 1", 20},
    {"local_address", "push x | local_address | load", 77},
    {"push_id", "push_id | load_offset x", 77},
    {"push_id_is_own_id", "push_id | push_local id | eq", 1},
    {"load_local", "push x | load_local", 77},
    {"push_local", "push_local x", 77},
    {"push_local_address", "push_local_address x | load", 77},
    {"pop", "push 1 | push 2 | pop", 1},
    {"pre_inc", "push v | pre_inc", -6, -6},
    {"post_inc", "push v | post_inc", -7, -6},
    {"pre_dec", "push v | pre_dec", -8, -8},
    {"post_dec", "push v | post_dec", -7, -8},
    {"pre_inc_wraps", "push v | push INT_MAX | store_pop | push v | pre_inc", INT32_MIN, INT32_MIN},
    {"post_dec_wraps", "push v | push INT_MIN | store_pop | push v | post_dec", INT32_MIN,
     INT32_MAX},
};
INTERP_CASES(WordLoadsAndStores, kLoadsAndStores, kWordDecls);

// v is -7 before each.
const Case kCompoundAssignments[] = {
    {"add_assign", "push v | push 3 | add_assign", -4, -4},
    {"add_assign_wraps", "push v | push INT_MIN | add_assign", 2147483641, 2147483641},
    {"sub_assign", "push v | push 3 | sub_assign", -10, -10},
    {"mul_assign", "push v | push 3 | mul_assign", -21, -21},
    {"quot_assign", "push v | push 2 | quot_assign", -3, -3},
    {"quot_assign_by_zero", "push v | push 0 | quot_assign", 0, 0},
    {"quot_assign_int_min_by_minus_one",
     "push v | push INT_MIN | store_pop | push v | push -1 | quot_assign", INT32_MIN, INT32_MIN},
    {"mod_assign", "push v | push 2 | mod_assign", -1, -1},
    {"mod_assign_by_zero", "push v | push 0 | mod_assign", 0, 0},
    {"and_assign", "push v | push 15 | and_assign", 9, 9},
    {"or_assign", "push v | push 2 | or_assign", -5, -5},
    {"xor_assign", "push v | push -1 | xor_assign", 6, 6},
    {"shift_right_assign", "push v | push 1 | shift_right_assign", -4, -4},
    {"shift_right_assign_by_33", "push v | push 33 | shift_right_assign", -4, -4},
    {"shift_left_assign", "push v | push 2 | shift_left_assign", -28, -28},
    {"shift_left_assign_by_33", "push v | push 33 | shift_left_assign", -14, -14},
};
// In kCompoundAssignments, v is -7 = 0xFFFFFFF9, and both numbers are its new value. -7 & 15 = 9,
// -7 | 2 = -5, -7 ^ -1 = 6, and INT_MIN - 7 wraps to 2147483641. Counts of 33 shift by 1, so -7 >>
// 33 gives -4 and -7 << 33 gives -14.
INTERP_CASES(WordCompoundAssignments, kCompoundAssignments, kWordDecls);

// Each no-operation sits between a push and an add_const: had it taken an
// operand word, the add_const would have been skipped or misread.
std::vector<Case> no_operation_cases() {
  // Only the low 8 bits of a code word select the instruction. 0x101 acts as push and takes 37 as
  // its operand (5 + 37 = 42), 0xABCDEF0C acts as add, and 0xFFFFFF00 acts as a no-operation.
  // call_external with an index that is unset, negative or past the table leaves the 5 alone and
  // skips its operand.
  std::vector<Case> cases = {
      {"nop", "push 5 | nop | add_const 1", 6},
      {"nop58", "push 5 | nop58 | add_const 1", 6},
      {"nop59", "push 5 | nop59 | add_const 1", 6},
      {"skip_ignores_operand", "push 5 | skip 23 | add_const 1", 6},
      // No external function is loaded: each continues after its operand.
      {"call_external_unset", "push 5 | call_external 3 | add_const 1", 6},
      {"call_external_negative", "push 5 | call_external -1 | add_const 1", 6},
      {"call_external_past_table", "push 5 | call_external 5000 | add_const 1", 6},
      {"opcode_word_0x101_is_push", "push 5 | .word 0x101, 37 | add", 42},
      {"upper_bits_ignored_for_add", "push 2 | push 3 | .word 0xABCDEF0C", 5},
      {"upper_bits_ignored_for_nop", "push 5 | .word 0xFFFFFF00 | add_const 1", 6},
  };
  std::string all = "push 5";
  // The 130 opcodes 126 through 255 follow one another with nothing between them, so any that took
  // an operand would swallow the next opcode.
  for (int op = 126; op <= 255; op++) all += " | .word " + std::to_string(op);
  cases.push_back({"opcodes_126_to_255", all + " | add_const 1", 6});
  return cases;
}
INTERP_CASES(WordNoOperations, no_operation_cases(), kWordDecls);

// Each jumps over `add_const 10` (or not) and always reaches `add_const 100`.
const Case kControlFlow[] = {
    {"jump", "push 1 | jump l1 | add_const 10 | l1: add_const 100", 101},
    {"jump_false_on_0_jumps", "push 1 | push 0 | jump_false l1 | add_const 10 | l1: add_const 100",
     101},
    {"jump_false_on_2_jumps", "push 1 | push 2 | jump_false l1 | add_const 10 | l1: add_const 100",
     101},
    {"jump_false_on_minus_2_jumps",
     "push 1 | push -2 | jump_false l1 | add_const 10 | l1: add_const 100", 101},
    {"jump_false_on_1_continues",
     "push 1 | push 1 | jump_false l1 | add_const 10 | l1: add_const 100", 111},
    {"jump_false_on_3_continues",
     "push 1 | push 3 | jump_false l1 | add_const 10 | l1: add_const 100", 111},
    {"jump_false_on_minus_1_continues",
     "push 1 | push -1 | jump_false l1 | add_const 10 | l1: add_const 100", 111},
    {"case_equal_match_keeps_value",
     "push 5 | push 5 | case_equal l1 | add_const 10 | l1: add_const 100", 115},
    {"case_equal_mismatch_jumps_keeps_value",
     "push 5 | push 6 | case_equal l1 | add_const 10 | l1: add_const 100", 105},
    {"case_range_inside", "push 5 | push 1 | push 9 | case_range l1 | add_const 10 | l1: add_const 100",
     115},
    {"case_range_on_bounds",
     "push 5 | push 5 | push 5 | case_range l1 | add_const 10 | l1: add_const 100", 115},
    {"case_range_below", "push 0 | push 1 | push 9 | case_range l1 | add_const 10 | l1: add_const 100",
     100},
    {"case_range_above",
     "push 10 | push 1 | push 9 | case_range l1 | add_const 10 | l1: add_const 100", 110},
    {"case_range_signed",
     "push -3 | push -5 | push -1 | case_range l1 | add_const 10 | l1: add_const 100", 107},
};
// jump_false jumps on an even value (0, 2, -2) and falls through on an odd one (1, 3, -1), popping
// it either way. case_equal and case_range pop their bounds but keep the tested value: 5 matching
// 5 falls through to 5 + 10 + 100 = 115, while 6 jumps to 105. case_range's bounds are inclusive
// and signed. 0 below [1, 9] jumps to 100, 10 above it gives 110, and -3 in [-5, -1] gives 107.
INTERP_CASES(ControlFlow, kControlFlow, kWordDecls);

// abs of INT_MIN stays INT_MIN. char returns a code as it is, even -3, and a string's first byte,
// 66 for "Bee". The built-in number is taken from the operand's low 8 bits, and number 200 leaves
// the 7 untouched. call_builtin_drop discards abs's result, leaving the 1 beneath.
const Case kBuiltinCalls[] = {
    {"abs_of_minus_5", "push -5 | call_builtin abs", 5},
    {"abs_of_5", "push 5 | call_builtin abs", 5},
    {"abs_of_int_min", "push INT_MIN | call_builtin abs", INT32_MIN},
    {"char_of_code", "push 65 | call_builtin char", 65},
    {"char_of_string", "push \"Bee\" | call_builtin char", 66},
    {"char_of_negative", "push -3 | call_builtin char", -3},
    {"number_200_does_nothing", "push 7 | call_builtin 200 | add_const 1", 8},
    {"number_from_low_8_bits", "push -5 | call_builtin 0x7FFFFF39", 5},
    {"words_0x119_0x139_call_abs", "push -5 | .word 0x119, 0x139", 5},
    {"drop_discards_result", "push 1 | push -5 | call_builtin_drop abs", 1},
    {"let_me_alone_pushes_0", "call_builtin let_me_alone", 0},
};
INTERP_CASES(BuiltinCalls, kBuiltinCalls, kWordDecls);

// Numbers with a name but no implementation leave both arguments in place.
std::vector<Case> unimplemented_builtin_cases() {
  std::vector<Case> cases;
  // Numbers 79, 80, 81, 132, 137 and 88 to 100: eighteen in all.
  std::vector<int> numbers = {79, 80, 81, 132, 137};
  for (int n = 88; n <= 100; n++) numbers.push_back(n);
  // push 11 | push 22 | sub gives -11 only if both arguments are still there after the call,
  // unchanged and in order.
  for (int n : numbers)
    cases.push_back({"builtin_" + std::to_string(n),
                     "push 11 | push 22 | call_builtin " + std::to_string(n) + " | sub", -11});
  return cases;
}
INTERP_CASES(UnimplementedBuiltins, unimplemented_builtin_cases(), kWordDecls);

// An address below 0 or at or past MEM_WORDS is a data fault, for reads, writes, increments,
// compound assignments and operand-addressed forms. INT_MAX and INT_MIN fault as well, including
// INT_MAX as a local offset. call_process faults on a code address outside memory, and char on a
// string address past the end.
const FaultCase kWordFaults[] = {
    {"load_negative", "push -1 | bad: load", Fault::data},
    {"load_past_end", "push MEM_WORDS | bad: load", Fault::data},
    {"store_huge", "push INT_MAX | push 1 | bad: store", Fault::data},
    {"store_pop_int_min", "push INT_MIN | push 1 | bad: store_pop", Fault::data},
    {"store_const_negative", "push -1 | bad: store_const 5", Fault::data},
    {"pre_inc_past_end", "push MEM_WORDS | bad: pre_inc", Fault::data},
    {"post_inc_negative", "push -2 | bad: post_inc", Fault::data},
    {"pre_dec_huge", "push 0x40000000 | bad: pre_dec", Fault::data},
    {"post_dec_past_end", "push MEM_WORDS | bad: post_dec", Fault::data},
    {"add_assign_negative", "push -5 | push 1 | bad: add_assign", Fault::data},
    {"shift_left_assign_past_end", "push MEM_WORDS | push 1 | bad: shift_left_assign", Fault::data},
    {"load_local_wraps_negative", "push INT_MAX | bad: load_local", Fault::data},
    {"load_indexed_past_end", "push LAST | push 1 | bad: load_indexed", Fault::data},
    {"load_offset_past_end", "push LAST | bad: load_offset 1", Fault::data},
    {"push_global_negative", "bad: push_global -1", Fault::data},
    {"push_local_past_end", "bad: push_local MEM_WORDS", Fault::data},
    {"call_process_outside", "bad: call_process MEM_WORDS", Fault::data},
    {"char_of_word_past_end", "push MEM_WORDS | bad: call_builtin char", Fault::data},
};
INTERP_FAULTS(WordFaults, kWordFaults, kWordDecls);

// Each overflow case loops at l1, pushing on every pass, so the instruction labelled bad: is the
// push that finds the stack full. Two pops empty the stack, so a third pop, an add or a built-in
// with too few words underflows. store_pop underflows with one word left, because it needs two.
const FaultCase kStackFaults[] = {
    {"push_past_top", "l1: bad: push 1 | jump l1", Fault::stack_overflow},
    {"push2_past_top", "l1: bad: push2 1, 2 | jump l1", Fault::stack_overflow},
    {"push4_past_top", "l1: bad: push4 1, 2, 3, 4 | jump l1", Fault::stack_overflow},
    {"push_id_past_top", "l1: bad: push_id | jump l1", Fault::stack_overflow},
    {"push_global_past_top", "l1: bad: push_global v | jump l1", Fault::stack_overflow},
    {"builtin_result_past_top", "l1: bad: call_builtin let_me_alone | jump l1",
     Fault::stack_overflow},
    {"pop_below_empty", "pop | pop | bad: pop", Fault::stack_underflow},
    {"add_below_empty", "pop | pop | bad: add", Fault::stack_underflow},
    {"store_pop_below_empty", "pop | bad: store_pop", Fault::stack_underflow},
    {"jump_false_below_empty", "pop | pop | bad: jump_false l1 | l1: nop", Fault::stack_underflow},
    {"case_range_below_empty", "pop | bad: case_range l1 | l1: nop", Fault::stack_underflow},
    {"builtin_drop_below_empty", "pop | pop | bad: call_builtin_drop abs", Fault::stack_underflow},
    {"builtin_arguments_below_empty", "pop | pop | bad: call_builtin exit",
     Fault::stack_underflow},
};
INTERP_FAULTS(StackFaults, kStackFaults, kWordDecls);

// The number after the fault kind is the jump operand itself. The conditional forms fault only
// because they jump here: 0 fails jump_false, 1 mismatches 2, and 0 lies below [1, 2].
const FaultCase kJumpFaults[] = {
    {"jump_past_end", "bad: jump MEM_WORDS", Fault::code_address, interp_ops::kMemWords},
    {"jump_negative", "bad: jump -1", Fault::code_address, -1},
    {"jump_false_outside", "push 0 | bad: jump_false INT_MAX", Fault::code_address, INT32_MAX},
    {"case_equal_outside", "push 1 | push 2 | bad: case_equal -100", Fault::code_address, -100},
    {"case_range_outside", "push 0 | push 1 | push 2 | bad: case_range INT_MIN",
     Fault::code_address, INT32_MIN},
};
INTERP_FAULTS(JumpFaults, kJumpFaults, kWordDecls);

// The name of a plug-in is a string of the data area like any other.
const FaultCase kPluginNameFaults[] = {
    {"load_plugin_name_past_end", "bad: load_plugin MEM_WORDS", Fault::data},
    {"load_plugin_name_negative", "bad: load_plugin INT_MIN", Fault::data},
};
// The operand is the address of the name, so a negative address or one past the end is a data
// fault.
INTERP_FAULTS(PluginNameFaults, kPluginNameFaults, kWordDecls);

}  // namespace
