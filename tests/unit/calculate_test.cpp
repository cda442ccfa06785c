// The expression evaluator: precedence, the words and symbols it knows, the
// double-precision arithmetic and the integer operators, and every fault
// giving 0. Expected values are worked out by hand from the rules.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/data_area.h"
#include "core/termination.h"
#include "library/calculate.h"
#include "runtime/builtins.h"
#include "runtime/runtime.h"
#include "builtin_call.h"

namespace qor {
namespace {

struct Case {
  std::string text;
  int32_t want;
};

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int k = 0; k < n; k++) r += s;
  return r;
}

TEST(Calculate, ValuesOfExpressions) {
  const Case cases[] = {
      // Precedence and associativity.
      {"2+3*4", 14}, {"(2+3)*4", 20}, {"10-4-3", 3}, {"100/10/5", 2}, {"2*3+4*5", 26},
      // Quotients stay fractional until the end.
      {"7/2", 3}, {"7/2*2", 7}, {"1/3*3", 1}, {"-7/2", -3}, {"3.9", 3}, {"-3.9", -3},
      // Remainders: of the integer parts, with the sign of the left operand.
      {"7 mod 3", 1}, {"7%3", 1}, {"-7%3", -1}, {"7%-3", 1}, {"7.9%3.9", 1}, {"7 MOD 3", 1},
      // Shifts and bitwise operators, all of level 0 on one footing.
      {"1<<4 or 1", 17}, {"6 and 3 xor 1", 3}, {"1<<33", 2}, {"-8>>1", -4}, {"1<<31", INT32_MIN},
      {"5&3", 1}, {"5&&3", 1}, {"5|2", 7}, {"5||2", 7}, {"6^3", 5}, {"6^^3", 5}, {"6 XOR 3", 5},
      {"1+1<<2", 8}, {"1 or 2+4", 7},
      // Prefix operators.
      {"not 0", -1}, {"!5", -6}, {"- - 5", 5}, {"+5", 5}, {"not not 5", 5}, {"-(2+3)", -5},
      {"--5", 5}, {"-+-5", 5},
      // Square roots, numbers and pi.
      {"sqrt 16", 4}, {"sqrt(16)+1", 5}, {"sqrt 2147483647", 46340}, {"sqrt sqrt 16", 2},
      {"0x1F", 31}, {"0X1f", 31}, {"0xff*2", 510}, {".5*4", 2}, {"1.25*4", 5}, {"0.5+0.5", 1},
      {"pi*1000", 3141}, {"PI*1000", 3141}, {"Pi", 3},
      // Spaces anywhere between tokens.
      {"  2 +   3  ", 5}, {"( 1 )", 1},
      // Values that do not fit 32 bits.
      {"2147483647", INT32_MAX}, {"2147483648", INT32_MIN}, {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN}, {"4294967296*4294967296", INT32_MIN},
      {"2147483648 or 0", INT32_MIN}, {"-2147483648 % -1", 0}, {"5 % -1", 0},
      // Exactly 64 postfix items: 32 numbers and 31 additions, then a negation.
      {"-(" + repeat("1+", 31) + "1)", -32},
  };
  for (const Case& c : cases) EXPECT_EQ(calculate(c.text.c_str()), c.want) << c.text;
}

TEST(Calculate, FaultsGiveZero) {
  const std::string faults[] = {
      "", " ", "0x", "1.", ".", "3 <4", "3 >4", "2 = 2", "1/0", "1/(2-2)", "7%0", "7 mod 0.5",
      "sqrt(-1)", "sqrt -1", "sqrt 2147483648", "1 2", "(1", "1)", ")", "()", "5 -", "*5",
      "\t1", "1\t", "abc", "e", "1e5", "2 pow 3", "x", "0xg", "1..2", "1.5.3", "pi2", "sqrt",
      "not", "1 + not", "#", "1;2", "\xC8",
      // A word of 32 letters is cut after 31: two unknown words.
      repeat("a", 32),
      // 65 postfix items: one more than the sequence holds.
      repeat("1+", 32) + "1",
      // Brackets nested deeper than the evaluator goes.
      repeat("(", 300) + "1" + repeat(")", 300),
      repeat("-", 1000) + "1",
      repeat("sqrt ", 1000) + "1",
  };
  for (const std::string& f : faults) EXPECT_EQ(calculate(f.c_str()), 0) << f;
  // Deep but within reach: 200 brackets.
  EXPECT_EQ(calculate((repeat("(", 200) + "9" + repeat(")", 200)).c_str()), 9);
}

// The built-in reads its text from the data area; a character code stands
// for its one-character text.
TEST(Calculate, TheBuiltInReadsTheGamesText) {
  ASSERT_TRUE(qortest::fresh_data_area(4000));
  const char* text = "(2+3)*4";
  std::memcpy(memb + 4 * 2000, text, std::strlen(text) + 1);
  int32_t a[1] = {2000};
  EXPECT_EQ(builtin_implementation(153)(a), 20);
  a[0] = '7';
  EXPECT_EQ(builtin_implementation(153)(a), 7);
  a[0] = 0;
  EXPECT_EQ(builtin_implementation(153)(a), 0);
  // A text with no terminator before the end of the data area.
  std::memset(memb + 4 * (mem_words - 2), '1', 8);
  a[0] = int32_t(mem_words) - 2;
  testing::internal::CaptureStdout();
  EXPECT_THROW(builtin_implementation(153)(a), qortest::RunEnded);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("outside the data area"), std::string::npos);
  runtime_reset();
}

}  // namespace
}  // namespace qor
