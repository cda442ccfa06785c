// The instruction set: the one authoritative list of opcodes.
//
// Every instruction is an opcode word (only its low 8 bits count) followed by
// 0..4 operand words. The interpreter's dispatch table, the opcode enum, the
// assembler and the disassembler are all generated from QOR_OPCODES below, so
// a new or renamed opcode is changed here only.
//
// Columns: OP(code, ident, mnemonic, words)
//   code     the opcode byte
//   ident    C++ identifier (the mnemonic, except where it is a C++ keyword)
//   mnemonic the name used by the assembler and the disassembler
//   words  instruction length in words, operands included. `private_data` is
//          the one variable-length instruction: its operand is the address
//          after its inline data, so its length is that operand minus its own
//          address; the 2 here counts the opcode and the operand.
//
// Glossary: T top of `pila`, S the element below, R the one below S,
// k the first operand word.
#pragma once

#include <array>
#include <cstdint>

#define QOR_OPCODES(OP)              \
  OP(0, nop, "nop", 1)                      \
  OP(1, push, "push", 2)                     \
  OP(2, store, "store", 1)                    \
  OP(3, bit_or, "or", 1)                       \
  OP(4, bit_xor, "xor", 1)                      \
  OP(5, bit_and, "and", 1)                      \
  OP(6, eq, "eq", 1)                       \
  OP(7, ne, "ne", 1)                       \
  OP(8, gt, "gt", 1)                       \
  OP(9, lt, "lt", 1)                       \
  OP(10, le, "le", 1)                      \
  OP(11, ge, "ge", 1)                      \
  OP(12, add, "add", 1)                     \
  OP(13, sub, "sub", 1)                     \
  OP(14, mul, "mul", 1)                     \
  OP(15, quot, "quot", 1)                    \
  OP(16, mod, "mod", 1)                     \
  OP(17, neg, "neg", 1)                     \
  OP(18, load, "load", 1)                    \
  OP(19, bit_not, "not", 1)                     \
  OP(20, local_address, "local_address", 1)           \
  OP(21, push_id, "push_id", 1)                 \
  OP(22, skip, "skip", 2)                    \
  OP(23, jump, "jump", 2)                    \
  OP(24, jump_false, "jump_false", 2)              \
  OP(25, call_builtin, "call_builtin", 2)            \
  OP(26, call_process, "call_process", 2)            \
  OP(27, end_process, "end_process", 1)             \
  OP(28, pop, "pop", 1)                     \
  OP(29, frame, "frame", 1)                   \
  OP(30, params, "params", 2)                  \
  OP(31, take_param, "take_param", 1)              \
  OP(32, set_type, "set_type", 2)                \
  OP(33, private_data, "private_data", 2)            \
  OP(34, case_equal, "case_equal", 2)              \
  OP(35, case_range, "case_range", 2)              \
  OP(36, shift_right, "shift_right", 1)             \
  OP(37, shift_left, "shift_left", 1)              \
  OP(38, pre_inc, "pre_inc", 1)                 \
  OP(39, post_inc, "post_inc", 1)                \
  OP(40, pre_dec, "pre_dec", 1)                 \
  OP(41, post_dec, "post_dec", 1)                \
  OP(42, add_assign, "add_assign", 1)              \
  OP(43, sub_assign, "sub_assign", 1)              \
  OP(44, mul_assign, "mul_assign", 1)              \
  OP(45, quot_assign, "quot_assign", 1)             \
  OP(46, mod_assign, "mod_assign", 1)              \
  OP(47, and_assign, "and_assign", 1)              \
  OP(48, or_assign, "or_assign", 1)               \
  OP(49, xor_assign, "xor_assign", 1)              \
  OP(50, shift_right_assign, "shift_right_assign", 1)      \
  OP(51, shift_left_assign, "shift_left_assign", 1)       \
  OP(52, skip_private, "skip_private", 2)            \
  OP(53, return_value, "return_value", 1)            \
  OP(54, clone, "clone", 2)                   \
  OP(55, frame_fraction, "frame_fraction", 1)          \
  OP(56, load_plugin, "load_plugin", 2)             \
  OP(57, call_external, "call_external", 2)           \
  OP(58, nop58, "nop58", 1)                   \
  OP(59, nop59, "nop59", 1)                   \
  OP(60, push2, "push2", 3)                   \
  OP(61, push3, "push3", 4)                   \
  OP(62, push4, "push4", 5)                   \
  OP(63, store_pop, "store_pop", 1)               \
  OP(64, push_local_address, "push_local_address", 2)      \
  OP(65, push_global, "push_global", 2)             \
  OP(66, load_local, "load_local", 1)              \
  OP(67, push_local, "push_local", 2)              \
  OP(68, take_param_local, "take_param_local", 2)        \
  OP(69, load_indexed, "load_indexed", 1)            \
  OP(70, call_builtin_drop, "call_builtin_drop", 2)       \
  OP(71, add_const, "add_const", 2)               \
  OP(72, load_offset, "load_offset", 2)             \
  OP(73, mul_const, "mul_const", 2)               \
  OP(74, index_scale, "index_scale", 2)             \
  OP(75, store_const, "store_const", 2)             \
  OP(76, subtract_const, "subtract_const", 2)          \
  OP(77, quot_const, "quot_const", 2)              \
  OP(78, byte_load, "byte_load", 1)               \
  OP(79, byte_store, "byte_store", 1)              \
  OP(80, byte_pre_inc, "byte_pre_inc", 1)            \
  OP(81, byte_post_inc, "byte_post_inc", 1)           \
  OP(82, byte_pre_dec, "byte_pre_dec", 1)            \
  OP(83, byte_post_dec, "byte_post_dec", 1)           \
  OP(84, byte_add_assign, "byte_add_assign", 1)         \
  OP(85, byte_sub_assign, "byte_sub_assign", 1)         \
  OP(86, byte_mul_assign, "byte_mul_assign", 1)         \
  OP(87, byte_quot_assign, "byte_quot_assign", 1)        \
  OP(88, byte_mod_assign, "byte_mod_assign", 1)         \
  OP(89, byte_and_assign, "byte_and_assign", 1)         \
  OP(90, byte_or_assign, "byte_or_assign", 1)          \
  OP(91, byte_xor_assign, "byte_xor_assign", 1)         \
  OP(92, byte_shift_right_assign, "byte_shift_right_assign", 1) \
  OP(93, byte_shift_left_assign, "byte_shift_left_assign", 1)  \
  OP(94, byte_param, "byte_param", 1)              \
  OP(95, string_assign, "string_assign", 1)           \
  OP(96, string_make_room, "string_make_room", 1)        \
  OP(97, string_append, "string_append", 1)           \
  OP(98, string_concat, "string_concat", 1)           \
  OP(99, string_cut, "string_cut", 1)              \
  OP(100, string_cut_assign, "string_cut_assign", 1)      \
  OP(101, string_length, "string_length", 1)          \
  OP(102, string_eq, "string_eq", 1)              \
  OP(103, string_ne, "string_ne", 1)              \
  OP(104, string_gt, "string_gt", 1)              \
  OP(105, string_lt, "string_lt", 1)              \
  OP(106, string_le, "string_le", 1)              \
  OP(107, string_ge, "string_ge", 1)              \
  OP(108, string_param, "string_param", 1)           \
  OP(109, half_load, "half_load", 1)              \
  OP(110, half_store, "half_store", 1)             \
  OP(111, half_pre_inc, "half_pre_inc", 1)           \
  OP(112, half_post_inc, "half_post_inc", 1)          \
  OP(113, half_pre_dec, "half_pre_dec", 1)           \
  OP(114, half_post_dec, "half_post_dec", 1)          \
  OP(115, half_add_assign, "half_add_assign", 1)        \
  OP(116, half_sub_assign, "half_sub_assign", 1)        \
  OP(117, half_mul_assign, "half_mul_assign", 1)        \
  OP(118, half_quot_assign, "half_quot_assign", 1)       \
  OP(119, half_mod_assign, "half_mod_assign", 1)        \
  OP(120, half_and_assign, "half_and_assign", 1)        \
  OP(121, half_or_assign, "half_or_assign", 1)         \
  OP(122, half_xor_assign, "half_xor_assign", 1)        \
  OP(123, half_shift_right_assign, "half_shift_right_assign", 1)\
  OP(124, half_shift_left_assign, "half_shift_left_assign", 1) \
  OP(125, half_param, "half_param", 1)

// Opcodes 126..255 are one-word no-operations with no name of their own.

namespace qor {

enum Opcode : uint8_t {
#define QOR_OP_ENUM(code, ident, mnemonic, words) op_##ident = code,
  QOR_OPCODES(QOR_OP_ENUM)
#undef QOR_OP_ENUM
};

constexpr int kNamedOpcodes = 126;

struct OpcodeInfo {
  const char* name;  // nullptr for the unnamed no-operations 126..255
  int words;
};

// Indexed by opcode byte, 256 entries.
extern const std::array<OpcodeInfo, 256> kOpcodeInfo;

}  // namespace qor
