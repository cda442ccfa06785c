// The instruction set: the one authoritative list of opcodes.
//
// Every instruction is an opcode word (only its low 8 bits count) followed by
// 0..4 operand words. The interpreter's dispatch table, the opcode enum, the
// assembler and the disassembler are all generated from QOR_OPCODES below, so
// a new or renamed opcode is changed here only.
//
// Columns: OP(code, ident, mnemonic, words, pops, pushes, meaning)
//   code     the opcode byte; rows are in code order, from 0 without gaps
//   ident    C++ identifier (the mnemonic, except where it is a C++ keyword)
//   mnemonic the name used by the assembler and the disassembler
//   words    instruction length in words, operands included. `private_data` is
//            the one variable-length instruction: its operand is the address
//            after its inline data, so its length is that operand minus its own
//            address; the 2 here counts the opcode and the operand.
//   pops     words the instruction takes from `pila`
//   pushes   words it leaves in their place (a result that replaces the
//            deepest operand counts as popped and pushed)
//   meaning  one line for people: listings and the opcode reference
//
// kVaries marks an effect that is not the instruction's own: a built-in call
// takes as many arguments as that built-in has, a plug-in function does what
// it likes, and the instructions that start, switch or end a process leave
// the stack to the process that runs next.
//
// Glossary: T top of `pila`, S the element below, R the one below S,
// k the first operand word, k2.. the next ones.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>

// An X-macro: the caller passes a macro OP taking the seven columns, and the list expands it once
// per row, in code order. With QOR_OP_ENUM, for example, the add row becomes "op_add = 12,". The
// last row has no trailing backslash, so a new row goes before it, or that backslash must be
// added. kVaries appears in the rows but is declared further down; this works because the rows
// become code only where QOR_OPCODES is expanded, and only expansions that keep the pops and
// pushes columns need kVaries to be declared there.
#define QOR_OPCODES(OP) \
  OP(0,   nop,                     "nop",                     1, 0,       0,       "does nothing")                                                     \
  OP(1,   push,                    "push",                    2, 0,       1,       "pushes k")                                                         \
  OP(2,   store,                   "store",                   1, 2,       1,       "stores T at word S and leaves T")                                  \
  OP(3,   bit_or,                  "or",                      1, 2,       1,       "bitwise or of S and T")                                            \
  OP(4,   bit_xor,                 "xor",                     1, 2,       1,       "bitwise exclusive or of S and T")                                  \
  OP(5,   bit_and,                 "and",                     1, 2,       1,       "bitwise and of S and T")                                           \
  OP(6,   eq,                      "eq",                      1, 2,       1,       "1 if S equals T, else 0")                                          \
  OP(7,   ne,                      "ne",                      1, 2,       1,       "1 if S differs from T, else 0")                                    \
  OP(8,   gt,                      "gt",                      1, 2,       1,       "1 if S is greater than T, else 0")                                 \
  OP(9,   lt,                      "lt",                      1, 2,       1,       "1 if S is less than T, else 0")                                    \
  OP(10,  le,                      "le",                      1, 2,       1,       "1 if S is at most T, else 0")                                      \
  OP(11,  ge,                      "ge",                      1, 2,       1,       "1 if S is at least T, else 0")                                     \
  OP(12,  add,                     "add",                     1, 2,       1,       "S plus T")                                                         \
  OP(13,  sub,                     "sub",                     1, 2,       1,       "S minus T")                                                        \
  OP(14,  mul,                     "mul",                     1, 2,       1,       "S times T")                                                        \
  OP(15,  quot,                    "quot",                    1, 2,       1,       "S divided by T, truncated toward zero")                            \
  OP(16,  mod,                     "mod",                     1, 2,       1,       "remainder of S divided by T, with the sign of S")                  \
  OP(17,  neg,                     "neg",                     1, 1,       1,       "negates T")                                                        \
  OP(18,  load,                    "load",                    1, 1,       1,       "replaces T by the word at T")                                      \
  OP(19,  bit_not,                 "not",                     1, 1,       1,       "bitwise complement of T")                                          \
  OP(20,  local_address,           "local_address",           1, 1,       1,       "adds the running process's id to T")                               \
  OP(21,  push_id,                 "push_id",                 1, 0,       1,       "pushes the running process's id")                                  \
  OP(22,  skip,                    "skip",                    2, 0,       0,       "does nothing; its operand is ignored")                             \
  OP(23,  jump,                    "jump",                    2, 0,       0,       "continues at k")                                                   \
  OP(24,  jump_false,              "jump_false",              2, 1,       0,       "pops T and continues at k when its bit 0 is 0")                    \
  OP(25,  call_builtin,            "call_builtin",            2, kVaries, 1,       "runs built-in k on its arguments, leaving its result")             \
  OP(26,  call_process,            "call_process",            2, kVaries, kVaries, "starts the process at k with the pushed parameters")               \
  OP(27,  end_process,             "end_process",             1, kVaries, kVaries, "ends the running process, leaving its id to its caller")           \
  OP(28,  pop,                     "pop",                     1, 1,       0,       "drops T")                                                          \
  OP(29,  frame,                   "frame",                   1, kVaries, kVaries, "ends the process's turn for this frame")                           \
  OP(30,  params,                  "params",                  2, 0,       0,       "notes that the top k words are the process's parameters")          \
  OP(31,  take_param,              "take_param",              1, 1,       0,       "stores the next parameter at word T")                              \
  OP(32,  set_type,                "set_type",                2, 0,       0,       "sets the process type to k and starts its private data")           \
  OP(33,  private_data,            "private_data",            2, 0,       0,       "copies the inline data up to k into the private data")             \
  OP(34,  case_equal,              "case_equal",              2, 2,       1,       "continues at k unless S equals T; keeps S")                        \
  OP(35,  case_range,              "case_range",              2, 3,       1,       "continues at k unless R lies in S..T; keeps R")                    \
  OP(36,  shift_right,             "shift_right",             1, 2,       1,       "S shifted right arithmetically by T")                              \
  OP(37,  shift_left,              "shift_left",              1, 2,       1,       "S shifted left by T")                                              \
  OP(38,  pre_inc,                 "pre_inc",                 1, 1,       1,       "adds 1 to the word at T, leaving the new value")                   \
  OP(39,  post_inc,                "post_inc",                1, 1,       1,       "adds 1 to the word at T, leaving the old value")                   \
  OP(40,  pre_dec,                 "pre_dec",                 1, 1,       1,       "subtracts 1 from the word at T, leaving the new value")            \
  OP(41,  post_dec,                "post_dec",                1, 1,       1,       "subtracts 1 from the word at T, leaving the old value")            \
  OP(42,  add_assign,              "add_assign",              1, 2,       1,       "adds T to the word at S, leaving the new value")                   \
  OP(43,  sub_assign,              "sub_assign",              1, 2,       1,       "subtracts T from the word at S, leaving the new value")            \
  OP(44,  mul_assign,              "mul_assign",              1, 2,       1,       "multiplies the word at S by T, leaving the new value")             \
  OP(45,  quot_assign,             "quot_assign",             1, 2,       1,       "divides the word at S by T, leaving the new value")                \
  OP(46,  mod_assign,              "mod_assign",              1, 2,       1,       "the word at S becomes its remainder by T, leaving it")             \
  OP(47,  and_assign,              "and_assign",              1, 2,       1,       "ands T into the word at S, leaving the new value")                 \
  OP(48,  or_assign,               "or_assign",               1, 2,       1,       "ors T into the word at S, leaving the new value")                  \
  OP(49,  xor_assign,              "xor_assign",              1, 2,       1,       "exclusive-ors T into the word at S, leaving the new value")        \
  OP(50,  shift_right_assign,      "shift_right_assign",      1, 2,       1,       "shifts the word at S right by T, leaving the new value")           \
  OP(51,  shift_left_assign,       "shift_left_assign",       1, 2,       1,       "shifts the word at S left by T, leaving the new value")            \
  OP(52,  skip_private,            "skip_private",            2, 0,       0,       "moves the private-data cursor on by k words")                      \
  OP(53,  return_value,            "return_value",            1, kVaries, kVaries, "ends the running process, leaving T to its caller")                \
  OP(54,  clone,                   "clone",                   2, 0,       0,       "copies the running process, which continues at k")                 \
  OP(55,  frame_fraction,          "frame_fraction",          1, kVaries, kVaries, "ends the turn after T percent of a frame")                         \
  OP(56,  load_plugin,             "load_plugin",             2, 0,       0,       "loads the plug-in named by the string at k")                       \
  OP(57,  call_external,           "call_external",           2, kVaries, kVaries, "calls plug-in function k, if there is one")                        \
  OP(58,  nop58,                   "nop58",                   1, 0,       0,       "does nothing")                                                     \
  OP(59,  nop59,                   "nop59",                   1, 0,       0,       "does nothing")                                                     \
  OP(60,  push2,                   "push2",                   3, 0,       2,       "pushes k and k2")                                                  \
  OP(61,  push3,                   "push3",                   4, 0,       3,       "pushes k, k2 and k3")                                              \
  OP(62,  push4,                   "push4",                   5, 0,       4,       "pushes k, k2, k3 and k4")                                          \
  OP(63,  store_pop,               "store_pop",               1, 2,       0,       "stores T at word S, leaving nothing")                              \
  OP(64,  push_local_address,      "push_local_address",      2, 0,       1,       "pushes the running process's id plus k")                           \
  OP(65,  push_global,             "push_global",             2, 0,       1,       "pushes the word at k")                                             \
  OP(66,  load_local,              "load_local",              1, 1,       1,       "replaces T by the word at the process's id plus T")                \
  OP(67,  push_local,              "push_local",              2, 0,       1,       "pushes the word at the process's id plus k")                       \
  OP(68,  take_param_local,        "take_param_local",        2, 0,       0,       "stores the next parameter at the process's id plus k")             \
  OP(69,  load_indexed,            "load_indexed",            1, 2,       1,       "the word at S plus T")                                             \
  OP(70,  call_builtin_drop,       "call_builtin_drop",       2, kVaries, 0,       "runs built-in k on its arguments, dropping its result")            \
  OP(71,  add_const,               "add_const",               2, 1,       1,       "adds k to T")                                                      \
  OP(72,  load_offset,             "load_offset",             2, 1,       1,       "replaces T by the word at T plus k")                               \
  OP(73,  mul_const,               "mul_const",               2, 1,       1,       "multiplies T by k")                                                \
  OP(74,  index_scale,             "index_scale",             2, 2,       1,       "S plus T times k")                                                 \
  OP(75,  store_const,             "store_const",             2, 1,       0,       "stores k at word T")                                               \
  OP(76,  subtract_const,          "subtract_const",          2, 1,       1,       "subtracts k from T")                                               \
  OP(77,  quot_const,              "quot_const",              2, 1,       1,       "divides T by k, truncated toward zero")                            \
  OP(78,  byte_load,               "byte_load",               1, 2,       1,       "byte T of word S")                                                 \
  OP(79,  byte_store,              "byte_store",              1, 3,       1,       "stores T as byte S of word R, leaving the byte")                   \
  OP(80,  byte_pre_inc,            "byte_pre_inc",            1, 2,       1,       "adds 1 to byte T of word S, leaving the new byte")                 \
  OP(81,  byte_post_inc,           "byte_post_inc",           1, 2,       1,       "adds 1 to byte T of word S, leaving the old byte")                 \
  OP(82,  byte_pre_dec,            "byte_pre_dec",            1, 2,       1,       "subtracts 1 from byte T of word S, leaving the new byte")          \
  OP(83,  byte_post_dec,           "byte_post_dec",           1, 2,       1,       "subtracts 1 from byte T of word S, leaving the old byte")          \
  OP(84,  byte_add_assign,         "byte_add_assign",         1, 3,       1,       "adds T to byte S of word R, leaving the new byte")                 \
  OP(85,  byte_sub_assign,         "byte_sub_assign",         1, 3,       1,       "subtracts T from byte S of word R, leaving the new byte")          \
  OP(86,  byte_mul_assign,         "byte_mul_assign",         1, 3,       1,       "multiplies byte S of word R by T, leaving the new byte")           \
  OP(87,  byte_quot_assign,        "byte_quot_assign",        1, 3,       1,       "divides byte S of word R by T, leaving the new byte")              \
  OP(88,  byte_mod_assign,         "byte_mod_assign",         1, 3,       1,       "byte S of word R becomes its remainder by T")                      \
  OP(89,  byte_and_assign,         "byte_and_assign",         1, 3,       1,       "ands T into byte S of word R, leaving the new byte")               \
  OP(90,  byte_or_assign,          "byte_or_assign",          1, 3,       1,       "ors T into byte S of word R, leaving the new byte")                \
  OP(91,  byte_xor_assign,         "byte_xor_assign",         1, 3,       1,       "exclusive-ors T into byte S of word R")                            \
  OP(92,  byte_shift_right_assign, "byte_shift_right_assign", 1, 3,       1,       "shifts byte S of word R right by T")                               \
  OP(93,  byte_shift_left_assign,  "byte_shift_left_assign",  1, 3,       1,       "shifts byte S of word R left by T")                                \
  OP(94,  byte_param,              "byte_param",              1, 2,       0,       "stores the next parameter as byte T of word S")                    \
  OP(95,  string_assign,           "string_assign",           1, 2,       1,       "copies string T into the string at S, leaving S")                  \
  OP(96,  string_make_room,        "string_make_room",        1, 3,       3,       "pads string R with spaces so a character fits at S")               \
  OP(97,  string_append,           "string_append",           1, 2,       1,       "appends string T to the string at S, leaving S")                   \
  OP(98,  string_concat,           "string_concat",           1, 2,       1,       "S followed by T, in a temporary string")                           \
  OP(99,  string_cut,              "string_cut",              1, 2,       1,       "S shortened (or padded) by T, in a temporary string")              \
  OP(100, string_cut_assign,       "string_cut_assign",       1, 2,       1,       "shortens (or pads) the string at S by T, leaving S")               \
  OP(101, string_length,           "string_length",           1, 1,       1,       "the length of string T")                                           \
  OP(102, string_eq,               "string_eq",               1, 2,       1,       "1 if the strings S and T are equal, else 0")                       \
  OP(103, string_ne,               "string_ne",               1, 2,       1,       "1 if the strings S and T differ, else 0")                          \
  OP(104, string_gt,               "string_gt",               1, 2,       1,       "1 if string S sorts after T, else 0")                              \
  OP(105, string_lt,               "string_lt",               1, 2,       1,       "1 if string S sorts before T, else 0")                             \
  OP(106, string_le,               "string_le",               1, 2,       1,       "1 unless string S sorts after T")                                  \
  OP(107, string_ge,               "string_ge",               1, 2,       1,       "1 unless string S sorts before T")                                 \
  OP(108, string_param,            "string_param",            1, 1,       0,       "copies the next parameter into the string at T")                   \
  OP(109, half_load,               "half_load",               1, 2,       1,       "16-bit value T of word S")                                         \
  OP(110, half_store,              "half_store",              1, 3,       1,       "stores T as 16-bit value S of word R, leaving it")                 \
  OP(111, half_pre_inc,            "half_pre_inc",            1, 2,       1,       "adds 1 to 16-bit value T of word S, leaving the new value")        \
  OP(112, half_post_inc,           "half_post_inc",           1, 2,       1,       "adds 1 to 16-bit value T of word S, leaving the old value")        \
  OP(113, half_pre_dec,            "half_pre_dec",            1, 2,       1,       "subtracts 1 from 16-bit value T of word S, leaving the new value") \
  OP(114, half_post_dec,           "half_post_dec",           1, 2,       1,       "subtracts 1 from 16-bit value T of word S, leaving the old value") \
  OP(115, half_add_assign,         "half_add_assign",         1, 3,       1,       "adds T to 16-bit value S of word R")                               \
  OP(116, half_sub_assign,         "half_sub_assign",         1, 3,       1,       "subtracts T from 16-bit value S of word R")                        \
  OP(117, half_mul_assign,         "half_mul_assign",         1, 3,       1,       "multiplies 16-bit value S of word R by T")                         \
  OP(118, half_quot_assign,        "half_quot_assign",        1, 3,       1,       "divides 16-bit value S of word R by T")                            \
  OP(119, half_mod_assign,         "half_mod_assign",         1, 3,       1,       "16-bit value S of word R becomes its remainder by T")              \
  OP(120, half_and_assign,         "half_and_assign",         1, 3,       1,       "ands T into 16-bit value S of word R")                             \
  OP(121, half_or_assign,          "half_or_assign",          1, 3,       1,       "ors T into 16-bit value S of word R")                              \
  OP(122, half_xor_assign,         "half_xor_assign",         1, 3,       1,       "exclusive-ors T into 16-bit value S of word R")                    \
  OP(123, half_shift_right_assign, "half_shift_right_assign", 1, 3,       1,       "shifts 16-bit value S of word R right by T")                       \
  OP(124, half_shift_left_assign,  "half_shift_left_assign",  1, 3,       1,       "shifts 16-bit value S of word R left by T")                        \
  OP(125, half_param,              "half_param",              1, 2,       0,       "stores the next parameter as 16-bit value T of word S")

// Opcodes 126..255 are one-word no-operations with no name of their own.

namespace qor {

// The 8-bit base type matches the opcode byte, so every code 0..255 fits an Opcode even though
// only 0..125 have enumerators. The op_ prefix keeps the enumerators apart from ordinary names.
// Where the ident differs from the mnemonic, only the ident is used here: the bitwise or row
// yields op_bit_or = 3, while listings still show "or".
enum Opcode : uint8_t {
// The variadic parameter swallows the mnemonic, words, pops, pushes and meaning columns. kVaries
// therefore never reaches this expansion, which is why the enum compiles before kVaries is
// declared.
#define QOR_OP_ENUM(code, ident, ...) op_##ident = code,
  // Yields op_nop = 0 through op_half_param = 125, one enumerator per row.
  QOR_OPCODES(QOR_OP_ENUM)
#undef QOR_OP_ENUM
};

// Must equal the number of rows in QOR_OPCODES. The static_asserts below check this, so adding a
// row without raising this constant fails to compile. Codes from this value up to 255 are the
// unnamed one-word no-operations.
constexpr int kNamedOpcodes = 126;
// The one negative value in the pops and pushes columns; all other counts are 0 to 4. Code that
// works out a net stack effect as pushes minus pops must test for it first. call_process has -1 in
// both columns, and subtracting them would wrongly give 0, while call_builtin (pops -1, pushes 1)
// would give 2.
constexpr int kVaries = -1;

// The rows counted by the preprocessor, so that code built with #if (the
// dispatch table's padding) needs no count written by hand.
#define QOR_OPCODE_ROW_COUNT_ONE(...) +1
// Each row becomes "+1" and all its arguments are dropped, so the expansion is (0 +1 +1 ... +1).
// That holds only integer tokens, which lets #if evaluate it, where a constexpr such as
// kNamedOpcodes cannot be used. For the present list it is 126.
#define QOR_OPCODE_ROWS (0 QOR_OPCODES(QOR_OPCODE_ROW_COUNT_ONE))

namespace opcode_list_checks {
// Keeps just the first column of each row, with a trailing comma that the array initializer
// accepts.
#define QOR_OP_CODE(code, ...) code,
// Holds the codes in row order, so element i is the code written on the i-th row.
constexpr int kCodes[] = {QOR_OPCODES(QOR_OP_CODE)};
#undef QOR_OP_CODE
// Returns true only when each element equals its index. Two swapped rows, say codes 5 and 4 listed
// in that order, give kCodes[4] == 5 and return false at i = 4.
constexpr bool codes_follow_positions() {
  // Walks every row; the cast avoids comparing a signed index with the unsigned size.
  for (int i = 0; i < static_cast<int>(std::size(kCodes)); i++)
    if (kCodes[i] != i) return false;
  // Reached only when all rows passed, that is, when the codes are exactly 0, 1, 2 and onward with
  // no gap or repeat.
  return true;
}
// Counts rows through the compiled array. The next assertion counts them again through the
// preprocessor, so the #if count and the C++ count can never disagree with kNamedOpcodes.
static_assert(std::size(kCodes) == kNamedOpcodes, "the opcode list has kNamedOpcodes rows");
// Guards QOR_OPCODE_ROWS, which #if code relies on for the dispatch table's padding. If this count
// drifted from the real row count, the padding would give the table the wrong length.
static_assert(QOR_OPCODE_ROWS == kNamedOpcodes, "the opcode list has kNamedOpcodes rows");
// Together with the count check, this pins the codes to exactly 0..125. make_entry and kOpcodeInfo
// can therefore treat a row's position, its code and its table index as the same number.
static_assert(codes_follow_positions(), "each opcode row's code is its position in the list");
}  // namespace opcode_list_checks

// One row of the list without its code and identifier. The code is not stored because it is the
// entry's index in kOpcodeInfo.
struct OpcodeInfo {
  const char* name;  // nullptr for the unnamed no-operations 126..255
  // At least 1 in every entry, since named rows use 1 to 5 and the unnamed ones 1. Stepping
  // through code by this count therefore always advances, but for private_data it would land
  // inside the inline data, whose real length comes from the operand.
  int words;
  // Ranges over 0 to 3 or kVaries. case_range, for example, has 3: R, S and T.
  int pops;     // kVaries where the effect is not the instruction's own
  int pushes;   // likewise
  // Never null: each named row supplies a text, and the unnamed entries get "does nothing".
  const char* meaning;
};

// Indexed by opcode byte, 256 entries.
extern const std::array<OpcodeInfo, 256> kOpcodeInfo;

}  // namespace qor
