// String instructions: lengths, comparisons, assignment, appending, cutting,
// concatenation into the temporary slots, and string parameters.
#include <algorithm>
#include <string>
#include <vector>

#include "interp_ops.h"

namespace {

using interp_ops::Case;
using interp_ops::Fault;
using interp_ops::FaultCase;
using interp_ops::param_case;
using interp_ops::param_fault;

// s starts as "hello" with room for 40 characters, and e starts empty. big has room for 1200,
// enough to probe the 1025- and 1027-character limits of cut and concat.
const char* const kStringDecls =
    ".string s 40 = \"hello\"\n"
    ".string e 40\n"
    ".string big 1200\n";

// Makes `big` a string of n spaces.
std::string big_of(int n) {
  // A negative count makes string_cut_assign pad with that many spaces, and big starts empty.
  // big_of(3) therefore leaves big as three spaces, with the result popped.
  return "push big | push " + std::to_string(-n) + " | string_cut_assign | pop | ";
}
// Expected text of n spaces, matching big_of and the padding cases.
std::string spaces(int n) { return std::string(size_t(n), ' '); }

// A number pushed where a string is expected is a one-character string with that code: 65 reads as
// "A" with length 1. Code 0 also has length 1, yet compares equal to "". Strings compare as
// unsigned bytes, the first differing byte decides and a prefix is smaller. So "abz" is not less
// than "abca", because 'z' > 'c'. The left operand is the one pushed first.
const Case kLengthsAndComparisons[] = {
    {"length_of_code_0", "push 0 | string_length", 1},
    {"length_of_code_65", "push 65 | string_length", 1},
    {"length_of_empty_string", "push \"\" | string_length", 0},
    {"length_of_variable", "push s | string_length", 5},
    {"eq_code_and_string", "push 65 | push \"A\" | string_eq", 1},
    {"eq_string_and_code", "push \"A\" | push 65 | string_eq", 1},
    {"eq_code_0_and_empty_string", "push 0 | push \"\" | string_eq", 1},
    {"eq_equal_strings", "push s | push \"hello\" | string_eq", 1},
    {"eq_different_strings", "push \"abc\" | push \"abd\" | string_eq", 0},
    {"ne_different_strings", "push \"abc\" | push \"abd\" | string_ne", 1},
    {"ne_equal_strings", "push \"abc\" | push \"abc\" | string_ne", 0},
    {"lt_prefix_is_smaller", "push \"ab\" | push \"abc\" | string_lt", 1},
    {"gt_longer_is_greater", "push \"abc\" | push \"ab\" | string_gt", 1},
    {"gt_bytes_unsigned", "push \"\\xff\" | push \"a\" | string_gt", 1},
    {"lt_bytes_unsigned", "push \"\\x7f\" | push \"\\x80\" | string_lt", 1},
    {"lt_first_difference_decides", "push \"abz\" | push \"abca\" | string_lt", 0},
    {"le_equal", "push \"ab\" | push \"ab\" | string_le", 1},
    {"le_greater", "push \"b\" | push \"ab\" | string_le", 0},
    {"ge_equal", "push \"ab\" | push \"ab\" | string_ge", 1},
    {"ge_smaller", "push \"ab\" | push \"b\" | string_ge", 0},
    // Two codes are numbers (-1 < 65); a code against a string is its
    // one-character string (byte 0xFF > "A").
    {"two_codes_compare_as_numbers", "push -1 | push 65 | string_lt", 1},
    {"code_and_string_compare_as_bytes", "push -1 | push \"A\" | string_gt", 1},
    {"two_equal_codes", "push 66 | push 66 | string_ge", 1},
};
INTERP_CASES(StringCompare, kLengthsAndComparisons, kStringDecls);

// The expected value is the string at the destination. Code 66 assigns "B", while code 0 assigns
// or appends nothing, and a string may be assigned or appended to itself. "abc" plus its
// terminator fills the four bytes of the last word exactly, which is why "abcd" there faults.
const Case kAssignAndAppend[] = {
    {"assign", "push s | push \"world\" | string_assign", "world"},
    {"assign_longer", "push s | push \"hello world\" | string_assign", "hello world"},
    {"assign_code", "push s | push 66 | string_assign", "B"},
    {"assign_code_0", "push s | push 0 | string_assign", ""},
    {"assign_itself", "push s | push s | string_assign", "hello"},
    {"append", "push s | push \" you\" | string_append", "hello you"},
    {"append_code", "push s | push 33 | string_append", "hello!"},
    {"append_code_0", "push s | push 0 | string_append", "hello"},
    {"append_to_empty", "push e | push \"x\" | string_append", "x"},
    {"append_itself", "push s | push s | string_append", "hellohello"},
    {"assign_fills_last_word", "push LAST | push \"abc\" | string_assign", "abc"},
    {"append_fills_last_word",
     "push LAST | push \"ab\" | string_assign | push 'c' | string_append", "abc"},
};
INTERP_CASES(StringAssign, kAssignAndAppend, kStringDecls);

// string_cut drops n characters from the end, giving "" once n reaches the length, and never
// changes the source. A negative n pads with -n spaces, up to 1025 characters: "ab" padded by 2000
// gives 2 + 1023, and 1024 padded by 3 gives 1025. A 1026-character string is not padded, and 1028
// characters give "" even when cut by 0. string_cut_assign's padding is not capped, so
// big_of(1100) leaves 1100 spaces.
const Case kCut[] = {
    {"cut_by_2", "push s | push 2 | string_cut", "hel"},
    {"cut_by_5", "push s | push 5 | string_cut", ""},
    {"cut_by_7", "push s | push 7 | string_cut", ""},
    {"cut_by_0", "push s | push 0 | string_cut", "hello"},
    {"cut_by_minus_3_pads", "push s | push -3 | string_cut", "hello   "},
    {"cut_leaves_source", "push s | push 2 | string_cut | pop | push s", "hello"},
    {"cut_padding_capped_at_1025", "push \"ab\" | push -2000 | string_cut", "ab" + spaces(1023)},
    {"cut_pads_1024_to_1025", big_of(1024) + "push big | push -3 | string_cut", spaces(1025)},
    {"cut_long_string_not_padded", big_of(1026) + "push big | push -5 | string_cut", spaces(1026)},
    {"cut_of_1027_characters", big_of(1027) + "push big | push 1 | string_cut", spaces(1026)},
    {"cut_of_1028_characters_is_empty", big_of(1028) + "push big | push 0 | string_cut", ""},
    {"cut_assign_by_2", "push s | push 2 | string_cut_assign", "hel"},
    {"cut_assign_by_9", "push s | push 9 | string_cut_assign", ""},
    {"cut_assign_by_0", "push s | push 0 | string_cut_assign", "hello"},
    {"cut_assign_by_minus_2_pads", "push s | push -2 | string_cut_assign", "hello  "},
    {"cut_assign_pads_past_1025", big_of(1100) + "push big", spaces(1100)},
};
INTERP_CASES(StringCut, kCut, kStringDecls);

// string_make_room prepares a byte_store of T into R at index S.
const Case kMakeRoom[] = {
    {"room_past_end",
     "push s | push 7 | push 'x' | string_make_room | byte_store | pop | push s", "hello  x"},
    {"room_at_end", "push s | push 5 | push '!' | string_make_room | byte_store | pop | push s",
     "hello!"},
    {"room_inside", "push s | push 1 | push 'a' | string_make_room | byte_store | pop | push s",
     "hallo"},
    {"room_keeps_operands", "push s | push 7 | push 'x' | string_make_room | byte_store", 'x'},
    // Over "hello\0world": spaces up to the index, the byte at the index as
    // it was, the terminator after it.
    {"room_leaves_byte_at_index",
     "push s | push \"hello world\" | string_assign | push 6 | string_cut_assign | "
     "push 7 | push 0 | string_make_room | pop | pop",
     "hello  o"},
};
// string_make_room leaves its three operands for the byte_store, which is why room_keeps_operands
// ends with 'x', the stored byte. At index 7 of "hello", bytes 5 and 6 become spaces, giving
// "hello  x". At index 5 the string grows by one, and at index 1 the byte just replaces 'e'.
INTERP_CASES(StringMakeRoom, kMakeRoom, kStringDecls);

// Five string results in a row: `v` keeps the word index of the first one.
const char* const kFirstOfFive = "push v | push \"a\" | push \"1\" | string_concat | store_pop | ";
// These are three more results after kFirstOfFive: "b2", "c" cut by 0, and "d4", each popped.
// After four results, v still reads "a1". A fifth overwrites it at the same address, so results
// take four slots in turn.
const char* const kThreeMore =
    "push \"b\" | push \"2\" | string_concat | pop | push \"c\" | push 0 | string_cut | pop | "
    "push \"d\" | push \"4\" | string_concat | pop | ";

// A code contributes its one character, code 0 contributes nothing, and the operands are left as
// they were. Results are cut at 1027 characters: "ab" before 1100 spaces gives "ab" plus 1025
// spaces. 1100 spaces before "ab" give 1027 spaces. Each result's address is above IMEM_MAX.
const Case kConcat[] = {
    {"concat", "push \"ab\" | push \"cd\" | string_concat", "abcd"},
    {"concat_code_and_string", "push 65 | push \"b\" | string_concat", "Ab"},
    {"concat_string_and_code", "push \"a\" | push 66 | string_concat", "aB"},
    {"concat_two_codes", "push 65 | push 66 | string_concat", "AB"},
    {"concat_code_0_is_empty", "push 0 | push \"x\" | string_concat", "x"},
    {"concat_variable_twice", "push s | push s | string_concat", "hellohello"},
    {"concat_leaves_operands", "push s | push \"!\" | string_concat | pop | push s", "hello"},
    {"concat_cut_at_1027", big_of(1100) + "push \"ab\" | push big | string_concat",
     "ab" + spaces(1025)},
    {"concat_long_left_cut_at_1027", big_of(1100) + "push big | push \"ab\" | string_concat",
     spaces(1027)},
    {"concat_goes_to_temporary_slot",
     "push \"a\" | push \"b\" | string_concat | push IMEM_MAX | gt", 1},
    {"fourth_result_keeps_first", std::string(kFirstOfFive) + kThreeMore + "push_global v", "a1"},
    {"fifth_result_overwrites_first",
     std::string(kFirstOfFive) + kThreeMore + "push \"e\" | push \"5\" | string_concat | pop | "
                                              "push_global v",
     "e5"},
    {"fifth_result_in_first_slot",
     std::string(kFirstOfFive) + kThreeMore + "push \"e\" | push 0 | string_cut | push_global v | eq",
     1},
};
INTERP_CASES(StringConcat, kConcat, kStringDecls);

// The argument is copied into the destination string. A string goes in as it is, a code as its one
// character, and code 0 empties s.
const Case kStringParams[] = {
    param_case("string", "\"abc\"", "push e | string_param | push e", "abc"),
    param_case("code", "66", "push e | string_param | push e", "B"),
    param_case("code_0", "0", "push s | string_param | push s", ""),
};
INTERP_CASES(StringParams, kStringParams, kStringDecls);

// The last word of the data area, without a zero byte: a string there runs
// past the end.
const std::string kUnterminated = "push LAST | push -1 | store_pop | ";

// kUnterminated leaves no zero byte in LAST, so a string read from there runs past the end. A
// write faults when text plus terminator overrun memory. "abcd" needs five bytes from LAST,
// cut_assign by -4 makes four spaces plus a terminator, and make_room at index 3 puts the
// terminator at byte 4. Two pops empty the stack, leaving nothing for make_room's three operands.
const FaultCase kStringFaults[] = {
    {"length_unterminated", kUnterminated + "push LAST | bad: string_length", Fault::data},
    {"length_past_end", "push MEM_WORDS | bad: string_length", Fault::data},
    {"compare_unterminated", kUnterminated + "push \"a\" | push LAST | bad: string_lt",
     Fault::data},
    {"compare_past_end", "push MEM_WORDS | push \"a\" | bad: string_eq", Fault::data},
    {"assign_source_unterminated", kUnterminated + "push s | push LAST | bad: string_assign",
     Fault::data},
    {"assign_past_end", "push LAST | push \"abcd\" | bad: string_assign", Fault::data},
    {"assign_destination_outside", "push MEM_WORDS | push 65 | bad: string_assign", Fault::data},
    {"assign_destination_negative", "push -300 | push 65 | bad: string_assign", Fault::data},
    {"append_past_end", "push LAST | push \"abcd\" | bad: string_append", Fault::data},
    {"append_source_unterminated", kUnterminated + "push e | push LAST | bad: string_append",
     Fault::data},
    {"append_destination_unterminated", kUnterminated + "push LAST | push 65 | bad: string_append",
     Fault::data},
    {"concat_source_unterminated", kUnterminated + "push \"a\" | push LAST | bad: string_concat",
     Fault::data},
    {"concat_source_past_end", "push MEM_WORDS | push \"a\" | bad: string_concat", Fault::data},
    {"cut_source_unterminated", kUnterminated + "push LAST | push 1 | bad: string_cut",
     Fault::data},
    {"cut_source_outside", "push MEM_WORDS | push 1 | bad: string_cut", Fault::data},
    {"cut_assign_unterminated", kUnterminated + "push LAST | push 1 | bad: string_cut_assign",
     Fault::data},
    {"cut_assign_pads_past_end", "push LAST | push -4 | bad: string_cut_assign", Fault::data},
    {"make_room_past_end", "push LAST | push 3 | push 65 | bad: string_make_room", Fault::data},
    {"make_room_huge_index", "push s | push INT_MAX | push 65 | bad: string_make_room",
     Fault::data},
    {"make_room_negative_string", "push -8 | push 1 | push 65 | bad: string_make_room",
     Fault::data},
    {"make_room_below_empty", "pop | pop | bad: string_make_room", Fault::stack_underflow},
    param_fault("param_destination_outside", "\"abc\"", "push MEM_WORDS | bad: string_param",
                Fault::data),
    param_fault("param_past_end", "\"abcd\"", "push LAST | bad: string_param", Fault::data),
};
INTERP_FAULTS(StringFaults, kStringFaults, kStringDecls);

// Every built-in that takes a string: one running past the end of the data
// area, or starting beyond it, is a fault before any file is touched.
std::vector<FaultCase> string_argument_faults() {
  // One built-in under test: its name and the text pushed around its string argument.
  struct Builtin {
    const char* name;
    const char* before;  // arguments pushed before the string
    const char* after;   // and after it
  };
  // write_in_map takes one argument before the string and one after, save_map and save_pcx take
  // two before, and exit takes one after.
  const Builtin builtins[] = {
      {"load_fpg", "", ""},        {"load_map/pcx", "", ""},          {"load_screen", "", ""},
      {"load_pal", "", ""},        {"force_pal", "", ""},         {"load_fnt", "", ""},
      {"write_in_map", "push 0 | ", " | push 0"},
      {"save_map", "push 0 | push 1 | ", ""}, {"save_pcx", "push 0 | push 1 | ", ""},
      {"exit", "", " | push 0"},
  };
  std::vector<FaultCase> out;
  for (const Builtin& b : builtins) {
    // after starts with " | " when present. For write_in_map this gives "push 0 | push LAST | push
    // 0 | bad: call_builtin write_in_map".
    const std::string call = std::string(b.after) + " | bad: call_builtin " + b.name;
    std::string label = b.name;
    // The slash in load_map/pcx becomes an underscore in the case labels.
    std::replace(label.begin(), label.end(), '/', '_');
    // Each built-in gets two cases: the string at LAST with no terminator, and one starting at
    // MEM_WORDS, just past the data area.
    out.push_back({label + "_unterminated", kUnterminated + b.before + "push LAST" + call, Fault::data});
    out.push_back({label + "_past_end", std::string(b.before) + "push MEM_WORDS" + call, Fault::data});
  }
  return out;
}
INTERP_FAULTS(StringArgumentFaults, string_argument_faults(), kStringDecls);

}  // namespace
