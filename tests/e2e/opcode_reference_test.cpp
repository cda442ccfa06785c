// The opcode reference (docs/opcodes.md) shows what `qorasm --opcodes`
// prints, so the reference cannot drift from the instruction set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "process_runner.h"

namespace {

// The fenced block of the opcode reference.
std::string reference_in_guide() {
  std::ifstream in(std::string(QORLUNE_SOURCE_DIR) + "/docs/opcodes.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  size_t at = guide.find("```\n");
  if (at == std::string::npos) return "";
  at += 4;
  size_t end = guide.find("```", at);
  return end == std::string::npos ? "" : guide.substr(at, end - at);
}

TEST(OpcodeReference, GuideShowsWhatQorasmPrints) {
  qortest::CommandRun run = qortest::run_command({QORASM_BIN, "--opcodes"});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string guide = reference_in_guide();
  ASSERT_FALSE(guide.empty()) << "no opcode table in docs/opcodes.md";
  EXPECT_EQ(run.output, guide);
}

// A few rows written out by hand from the instruction set's rules: the code,
// the length in words and the stack effect of each.
TEST(OpcodeReference, RowsGiveCodeWordsAndStackEffect) {
  qortest::CommandRun run = qortest::run_command({QORASM_BIN, "--opcodes"});
  ASSERT_EQ(run.status, 0) << run.output;
  // Each line's beginning, up to its meaning.
  const char* const rows[] = {
      "   0  nop                          1  0 -> 0  ",
      "   2  store                        1  2 -> 1  ",
      "  24  jump_false                   2  1 -> 0  ",
      "  25  call_builtin                 2  ? -> 1  ",
      "  29  frame                        1  ? -> ?  ",
      "  35  case_range                   2  3 -> 1  ",
      "  62  push4                        5  0 -> 4  ",
      "  63  store_pop                    1  2 -> 0  ",
      "  79  byte_store                   1  3 -> 1  ",
      "  96  string_make_room             1  3 -> 3  ",
      " 125  half_param                   1  2 -> 0  ",
      "126..255  (.word)                  1  0 -> 0  ",
  };
  for (const char* row : rows)
    EXPECT_NE(run.output.find(std::string("\n") + row), std::string::npos) << row;
}

}  // namespace
