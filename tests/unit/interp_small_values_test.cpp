// Byte and 16-bit instructions: loads, stores, increments, compound
// assignments and parameters.
#include <cstdint>

#include "interp_ops.h"

namespace {

using interp_ops::Case;
using interp_ops::Fault;
using interp_ops::FaultCase;
using interp_ops::param_case;
using interp_ops::param_fault;

// Bytes of `bytes`, from 0: 01 7F FF 80 78 56 34 12. Word 256 holds "AB".
const char* const kByteDecls =
    ".array bytes 2 = 0x80FF7F01, 0x12345678\n"
    ".array zeros 1\n"
    ".set 256 = 0x4241\n";

// Offset n from a word address selects byte n counted from that word's lowest byte, running on
// into later words, and a load zero-extends it. Byte 2 is 0xFF and loads as 255, byte 4 is the low
// byte 0x78 of the next word, and offset -1 from bytes+1 reaches byte 3 of bytes, 0x80 = 128. A
// store keeps and yields the low 8 bits: 300 stores 300 - 256 = 44, making the word 0x80FF7F2C.
// Increments wrap within the byte (0xFF + 1 = 0, 0 - 1 = 255) and leave the other three bytes
// alone.
const Case kByteOps[] = {
    {"load", "push bytes | push 1 | byte_load", 0x7F},
    {"load_zero_extends", "push bytes | push 2 | byte_load", 255},
    {"load_zero_extends_top_bit", "push bytes | push 3 | byte_load", 128},
    {"load_next_word", "push bytes | push 4 | byte_load", 0x78},
    {"load_negative_offset", "push bytes+1 | push -1 | byte_load", 128},
    {"store_truncates", "push bytes | push 0 | push 300 | byte_store", 44},
    {"store_keeps_other_bytes", "push bytes | push 0 | push 300 | byte_store | pop | push_global bytes",
     static_cast<int32_t>(0x80FF7F2Cu)},
    {"store_minus_1", "push bytes | push 0 | push -1 | byte_store", 255},
    {"store_last_byte_of_data_area",
     "push LAST | push 3 | push 7 | byte_store | pop | push LAST | load", 0x07000000},
    {"pre_inc_wraps", "push bytes | push 2 | byte_pre_inc", 0},
    {"pre_inc_keeps_other_bytes", "push bytes | push 2 | byte_pre_inc | pop | push_global bytes",
     static_cast<int32_t>(0x80007F01u)},
    {"post_inc_leaves_old", "push bytes | push 2 | byte_post_inc", 255},
    {"post_inc_stores", "push bytes | push 2 | byte_post_inc | pop | push bytes | push 2 | byte_load",
     0},
    {"pre_dec_wraps", "push zeros | push 0 | byte_pre_dec", 255},
    {"pre_dec_keeps_other_bytes", "push zeros | push 0 | byte_pre_dec | pop | push_global zeros", 255},
    {"post_dec_leaves_old", "push bytes | push 0 | byte_post_dec", 1},
    {"post_dec_stores", "push bytes | push 0 | byte_post_dec | pop | push bytes | push 0 | byte_load",
     0},
};
INTERP_CASES(ByteOps, kByteOps, kByteDecls);

// On byte 1 of `bytes`, which holds 127.
const Case kByteCompound[] = {
    {"add_wraps", "push bytes | push 1 | push 200 | byte_add_assign", 71},
    {"add_keeps_other_bytes",
     "push bytes | push 1 | push 200 | byte_add_assign | pop | push_global bytes",
     static_cast<int32_t>(0x80FF4701u)},
    {"add_uses_low_8_bits", "push bytes | push 1 | push 0x1FF | byte_add_assign", 126},
    {"sub_wraps", "push bytes | push 1 | push 200 | byte_sub_assign", 183},
    {"mul_wraps", "push bytes | push 1 | push 3 | byte_mul_assign", 125},
    {"quot", "push bytes | push 1 | push 2 | byte_quot_assign", 63},
    {"quot_by_zero", "push bytes | push 1 | push 0 | byte_quot_assign", 0},
    {"quot_by_256_is_by_zero", "push bytes | push 1 | push 256 | byte_quot_assign", 0},
    {"quot_unsigned_divisor", "push bytes | push 1 | push -1 | byte_quot_assign", 0},
    {"mod", "push bytes | push 1 | push 10 | byte_mod_assign", 7},
    {"mod_by_zero", "push bytes | push 1 | push 0 | byte_mod_assign", 0},
    {"and", "push bytes | push 1 | push 15 | byte_and_assign", 15},
    {"and_minus_1", "push bytes | push 1 | push -1 | byte_and_assign", 127},
    {"or", "push bytes | push 1 | push 0x80 | byte_or_assign", 255},
    {"xor", "push bytes | push 1 | push 0xFF | byte_xor_assign", 128},
    {"shift_right", "push bytes | push 1 | push 1 | byte_shift_right_assign", 63},
    {"shift_right_by_low_8_bits", "push bytes | push 1 | push 0x107 | byte_shift_right_assign", 0},
    {"shift_left_wraps", "push bytes | push 1 | push 1 | byte_shift_left_assign", 254},
    {"shift_left_by_33", "push bytes | push 1 | push 33 | byte_shift_left_assign", 254},
};
// Each result is the new byte, zero-extended, and only the operand's low 8 bits count. 127 + 200 =
// 327 - 256 = 71, 127 + 0xFF = 382 - 256 = 126, 127 - 200 = -73 + 256 = 183 and 127 * 3 = 381 -
// 256 = 125. Divisors 256 and -1 act as 0 and 255, and both give 0. Shift counts 0x107 and 33 act
// as 7 and 1, as counts taken modulo 32 would: 127 >> 7 = 0 and 127 << 1 = 254.
INTERP_CASES(ByteCompound, kByteCompound, kByteDecls);

// byte_param stores into byte 0 of `bytes`; the case leaves the whole word.
const char* const kByteParamBody = "push bytes | push 0 | byte_param | push_global bytes";
// A value from 0 to 255 is a character code, and a negative one keeps its low 8 bits (-191 + 256 =
// 65 = 0x41). A string gives its first byte, so "xyz" gives 0x78. Both 256 and IMEM_MAX+1031 are
// read as string addresses: 256 gives 'A' = 0x41, and the word set to 0x1234 gives 0x34.
// IMEM_MAX+1032 counts as a number and gives its own low byte. Only byte 0 changes; 80 FF 7F stay
// in every case.
const Case kByteParams[] = {
    param_case("code", "65", kByteParamBody, static_cast<int32_t>(0x80FF7F41u)),
    param_case("code_255", "255", kByteParamBody, static_cast<int32_t>(0x80FF7FFFu)),
    param_case("negative_value", "-191", kByteParamBody, static_cast<int32_t>(0x80FF7F41u)),
    param_case("string", "\"xyz\"", kByteParamBody, static_cast<int32_t>(0x80FF7F78u)),
    param_case("word_256_is_a_string", "256", kByteParamBody, static_cast<int32_t>(0x80FF7F41u)),
    param_case("last_temporary_word_is_a_string", "IMEM_MAX+1031",
               "push IMEM_MAX+1031 | push 0x1234 | store_pop | " + std::string(kByteParamBody),
               static_cast<int32_t>(0x80FF7F34u)),
    param_case("argument_text_is_a_value", "IMEM_MAX+1032",
               "push IMEM_MAX+1032 | push 0x5555 | store_pop | " + std::string(kByteParamBody),
               static_cast<int32_t>(0x80FF7F00u | ((interp_ops::kImemMax + 1032) & 0xFF))),
};
INTERP_CASES(ByteParams, kByteParams, kByteDecls);

// 16-bit elements of `halves`, from 0: FFFF 8000 1234 0000.
const char* const kHalfDecls =
    ".array halves 2 = 0x8000FFFF, 0x00001234\n"
    ".array zeros 1\n"
    ".set 256 = 0x4241\n";

// Element n of a word address is the 16-bit half n counted from that word's low half, read
// zero-extended. Element 1 of halves is 0x8000 = 32768, and offset -1 from halves+1 reaches the
// same element. A store keeps the low 16 bits: 70000 - 65536 = 4464 = 0x1170, and the word becomes
// 0x1170FFFF. post_dec on 0x1234 yields 0x1234 and stores 0x1233, read back as the whole word
// halves+1 because its upper half is 0.
const Case kHalfOps[] = {
    {"load", "push halves | push 2 | half_load", 0x1234},
    {"load_zero_extends", "push halves | push 0 | half_load", 65535},
    {"load_zero_extends_top_bit", "push halves | push 1 | half_load", 32768},
    {"load_negative_offset", "push halves+1 | push -1 | half_load", 32768},
    {"store_truncates", "push halves | push 1 | push 70000 | half_store", 4464},
    {"store_keeps_other_half", "push halves | push 1 | push 70000 | half_store | pop | push_global halves",
     0x1170FFFF},
    {"store_minus_1", "push halves | push 2 | push -1 | half_store", 65535},
    {"store_last_half_of_data_area",
     "push LAST | push 1 | push 0xABCD | half_store | pop | push LAST | load",
     static_cast<int32_t>(0xABCD0000u)},
    {"pre_inc_wraps", "push halves | push 0 | half_pre_inc", 0},
    {"pre_inc_keeps_other_half", "push halves | push 0 | half_pre_inc | pop | push_global halves",
     static_cast<int32_t>(0x80000000u)},
    {"post_inc_leaves_old", "push halves | push 0 | half_post_inc", 65535},
    {"pre_dec_wraps", "push zeros | push 0 | half_pre_dec", 65535},
    {"pre_dec_keeps_other_half", "push zeros | push 0 | half_pre_dec | pop | push_global zeros", 65535},
    {"post_dec_leaves_old", "push halves | push 2 | half_post_dec", 0x1234},
    {"post_dec_stores", "push halves | push 2 | half_post_dec | pop | push_global halves+1", 0x1233},
};
INTERP_CASES(HalfOps, kHalfOps, kHalfDecls);

// On element 2 of `halves`, which holds 0x1234 = 4660.
const Case kHalfCompound[] = {
    {"add_wraps", "push halves | push 2 | push 0xFFFF | half_add_assign", 4659},
    {"add_keeps_other_half",
     "push halves | push 2 | push 0xFFFF | half_add_assign | pop | push_global halves+1", 4659},
    {"add_uses_low_16_bits", "push halves | push 2 | push 0x10001 | half_add_assign", 4661},
    {"sub_wraps", "push halves | push 2 | push 5000 | half_sub_assign", 65196},
    {"mul_wraps", "push halves | push 2 | push 16 | half_mul_assign", 9024},
    {"quot", "push halves | push 2 | push 10 | half_quot_assign", 466},
    {"quot_by_zero", "push halves | push 2 | push 0 | half_quot_assign", 0},
    {"quot_by_65536_is_by_zero", "push halves | push 2 | push 0x10000 | half_quot_assign", 0},
    {"quot_unsigned_divisor", "push halves | push 2 | push -1 | half_quot_assign", 0},
    {"mod", "push halves | push 2 | push 100 | half_mod_assign", 60},
    {"mod_by_zero", "push halves | push 2 | push 0 | half_mod_assign", 0},
    {"and", "push halves | push 2 | push 0xFF | half_and_assign", 0x34},
    {"or", "push halves | push 2 | push 0xF000 | half_or_assign", 0xF234},
    {"xor", "push halves | push 2 | push 0xFFFF | half_xor_assign", 0xEDCB},
    {"shift_right", "push halves | push 2 | push 4 | half_shift_right_assign", 0x123},
    {"shift_right_by_low_16_bits", "push halves | push 2 | push 0x10004 | half_shift_right_assign",
     0x123},
    {"shift_left_wraps", "push halves | push 2 | push 4 | half_shift_left_assign", 0x2340},
    {"shift_left_by_36", "push halves | push 2 | push 36 | half_shift_left_assign", 0x2340},
};
// On 4660, adding 0xFFFF gives 70195 - 65536 = 4659, and 0x10001 counts only its low 16 bits,
// giving 4661. Subtracting 5000 gives -340 + 65536 = 65196, times 16 gives 74560 - 65536 = 9024,
// and 4660 % 100 = 60. Divisors 0x10000 and -1 act as 0 and 65535, and both give 0. Shift counts
// 0x10004 and 36 both act as 4: 0x1234 >> 4 = 0x123, and 0x12340 keeps 0x2340.
INTERP_CASES(HalfCompound, kHalfCompound, kHalfDecls);

// half_param stores into element 0 of `halves`; the case leaves the word.
const char* const kHalfParamBody = "push halves | push 0 | half_param | push_global halves";
// The byte rules apply on 16 bits, so -2 gives 0xFFFE and IMEM_MAX+1032 gives its own low 16 bits.
// A string gives its first two bytes, the first one low: "xyz" gives 0x7978 and word 256 gives
// 0x4241. The upper half 0x8000 stays in every case.
const Case kHalfParams[] = {
    param_case("code", "65", kHalfParamBody, static_cast<int32_t>(0x80000041u)),
    param_case("code_255", "255", kHalfParamBody, static_cast<int32_t>(0x800000FFu)),
    param_case("negative_value", "-2", kHalfParamBody, static_cast<int32_t>(0x8000FFFEu)),
    param_case("string", "\"xyz\"", kHalfParamBody, static_cast<int32_t>(0x80007978u)),
    param_case("word_256_is_a_string", "256", kHalfParamBody, static_cast<int32_t>(0x80004241u)),
    param_case("last_temporary_word_is_a_string", "IMEM_MAX+1031",
               "push IMEM_MAX+1031 | push 0x1234 | store_pop | " + std::string(kHalfParamBody),
               static_cast<int32_t>(0x80001234u)),
    param_case("argument_text_is_a_value", "IMEM_MAX+1032",
               "push IMEM_MAX+1032 | push 0x5555 | store_pop | " + std::string(kHalfParamBody),
               static_cast<int32_t>(0x80000000u | ((interp_ops::kImemMax + 1032) & 0xFFFF))),
};
INTERP_CASES(HalfParams, kHalfParams, kHalfDecls);

// A byte address is the offset from four times the base word. Anything below byte 0 or past the
// end is a data fault, for loads, stores, increments, compound assignments and byte_param alike.
// LAST with offset 4 is the first byte past the last word, 10 with -100 is byte 40 - 100 = -60,
// and -1 with 3 is byte -4 + 3 = -1. A base of 0x20000000 words is 2^31 bytes, beyond a signed
// 32-bit byte count, and it still faults.
const FaultCase kByteFaults[] = {
    {"load_past_end", "push LAST | push 4 | bad: byte_load", Fault::data},
    {"load_negative_offset", "push 0 | push -1 | bad: byte_load", Fault::data},
    {"load_negative_base", "push -1 | push 0 | bad: byte_load", Fault::data},
    {"load_huge_base", "push 0x20000000 | push 0 | bad: byte_load", Fault::data},
    {"load_huge_offset", "push 0 | push MEM_BYTES | bad: byte_load", Fault::data},
    {"store_past_end", "push MEM_WORDS | push 0 | push 1 | bad: byte_store", Fault::data},
    {"pre_inc_past_end", "push LAST | push 4 | bad: byte_pre_inc", Fault::data},
    {"post_inc_past_end", "push LAST | push 7 | bad: byte_post_inc", Fault::data},
    {"pre_dec_negative", "push 10 | push -100 | bad: byte_pre_dec", Fault::data},
    {"post_dec_past_end", "push MEM_WORDS+10 | push -1 | bad: byte_post_dec", Fault::data},
    {"add_assign_past_end", "push LAST | push 4 | push 1 | bad: byte_add_assign", Fault::data},
    {"shift_left_assign_negative", "push -1 | push 3 | push 1 | bad: byte_shift_left_assign",
     Fault::data},
    param_fault("param_past_end", "65", "push LAST | push 4 | bad: byte_param", Fault::data),
    param_fault("param_negative", "65", "push -1 | push 0 | bad: byte_param", Fault::data),
};
INTERP_FAULTS(ByteFaults, kByteFaults, kByteDecls);

// The same bounds on 16-bit elements, two per word. LAST with 2 is the first element past the last
// word, 10 with -100 is element 20 - 100 = -80, and a base of 0x40000000 words is 2^31 elements.
const FaultCase kHalfFaults[] = {
    {"load_past_end", "push LAST | push 2 | bad: half_load", Fault::data},
    {"load_negative_offset", "push 0 | push -1 | bad: half_load", Fault::data},
    {"load_huge_base", "push 0x40000000 | push 0 | bad: half_load", Fault::data},
    {"store_past_end", "push MEM_WORDS | push 0 | push 1 | bad: half_store", Fault::data},
    {"store_negative_base", "push -1 | push 0 | push 1 | bad: half_store", Fault::data},
    {"pre_inc_past_end", "push LAST | push 2 | bad: half_pre_inc", Fault::data},
    {"post_inc_past_end", "push LAST | push 3 | bad: half_post_inc", Fault::data},
    {"pre_dec_negative", "push 10 | push -100 | bad: half_pre_dec", Fault::data},
    {"post_dec_past_end", "push MEM_WORDS | push 0 | bad: half_post_dec", Fault::data},
    {"or_assign_past_end", "push LAST | push 2 | push 1 | bad: half_or_assign", Fault::data},
    param_fault("param_past_end", "65", "push LAST | push 2 | bad: half_param", Fault::data),
    param_fault("param_negative", "65", "push -1 | push 0 | bad: half_param", Fault::data),
};
INTERP_FAULTS(HalfFaults, kHalfFaults, kHalfDecls);

}  // namespace
