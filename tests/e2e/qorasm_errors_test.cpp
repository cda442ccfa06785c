// qorasm reports every error of a source in one round, without a trail of
// errors that only follow from one already reported; and its listing with
// word addresses finds the instruction a run-time error names.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

qortest::CommandRun qorasm(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QORASM_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return qortest::run_command(argv);
}

bool exists(const std::string& path) { return !qortest::read_file(path).empty(); }

TEST(QorasmErrors, AllReportedInOneRoundInLineOrder) {
  qortest::ScratchDir dir;
  // Errors of every phase: lines that do not parse, names looked up only
  // once the whole file is read, sizes, and the blocks' parameters.
  qortest::write_text("game.qasm",
                      ".global score\n"                   // 1
                      "process main\n"                    // 2
                      "    push scroe\n"                  // 3  undefined (found after reading all)
                      "    pushh 1\n"                     // 4  unknown instruction
                      "    jump @nowhere\n"               // 5  undefined local label
                      "    call_builtin exitt\n"          // 6  unknown built-in
                      "    push 1 2\n"                    // 7  missing comma
                      "end\n"                             // 8
                      "process enemy (hp)\n"              // 9  undefined parameter
                      "    push type(boss)\n"             // 10 not a process
                      "end\n"                             // 11
                      ".array big 5 = 1, 2, 3, 4, 5, 6\n"  // 12 too many values
                      "process main\n"                    // 13 duplicate name
                      "end\n");                           // 14
  qortest::CommandRun run = qorasm({"game.qasm", "-o", "game.qor"});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> want = {
      "game.qasm:3: undefined name 'scroe'",
      "game.qasm:4: unknown instruction 'pushh' (did you mean 'push'?)",
      "game.qasm:5: undefined local label '@nowhere'",
      "game.qasm:6: unknown built-in 'exitt' (did you mean 'exit'?)",
      "game.qasm:7: expected ',' between operands before '2'",
      "game.qasm:9: undefined parameter 'hp': declare it with .global, .local or as a private of the block",
      "game.qasm:10: type(boss): 'boss' is not a process or function",
      "game.qasm:12: array 'big' has 5 words but 6 values",
      "game.qasm:13: duplicate name 'main': it is already defined on line 2",
  };
  EXPECT_EQ(lines_of(run.output), want) << run.output;
  EXPECT_FALSE(exists("game.qor"));
}

// A line in error reports itself; what it failed to declare or open does
// not make errors of its own further on.
TEST(QorasmErrors, NoTrailOfErrorsAfterAFailedLine) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a global that failed is not undefined later",
       ".global lives == 3\nprocess main\n    push_global lives\n    push lives\nend\n",
       {"t.qasm:1: expected a value, found '='"}},
      {"a process line that failed still opens its block",
       "process main (a b)\n    private p\n@again:\n    jump @again\nend\n",
       {"t.qasm:1: expected ')' after the parameters before 'b'"}},
      {"an unnamed block still reads its privates and end",
       "process 5\n    private p\n@l: jump @l\nend\nprocess main\nend\n",
       {"t.qasm:1: expected the process name, found '5'"}},
      {"a missing end: the next block starts there",
       "process main\n    frame\nprocess other\n@l: jump @l\nend\n",
       {"t.qasm:3: process inside 'main' (line 1): is an 'end' missing?"}},
      {"a misspelt process line: no 'end' without a process, no missing main",
       "proces main\n    frame\nend\n",
       {"t.qasm:1: unknown instruction 'proces' (did you mean 'process'?)"}},
  };
  qortest::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::write_text("t.qasm", c.source);
    qortest::CommandRun run = qorasm({"t.qasm", "-o", "t.qor"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines_of(run.output), c.want) << run.output;
  }
}

TEST(QorasmErrors, AHundredShownAndTheRestCounted) {
  qortest::ScratchDir dir;
  std::string source = "process main\n";
  for (int i = 0; i < 130; i++) source += "    bogus\n";
  source += "end\n";
  qortest::write_text("many.qasm", source);
  qortest::CommandRun run = qorasm({"many.qasm"});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = lines_of(run.output);
  ASSERT_EQ(lines.size(), 101u) << run.output;
  EXPECT_EQ(lines[0], "many.qasm:2: unknown instruction 'bogus'");
  EXPECT_EQ(lines[99], "many.qasm:101: unknown instruction 'bogus'");
  EXPECT_EQ(lines[100], "many.qasm: 30 more errors not shown");
}

// The runtime names the instruction of a memory fault by its word address;
// the listing with addresses shows which one it is, and still assembles to
// the same image.
TEST(QorasmListing, AddressesFindTheInstructionARunTimeErrorNames) {
  qortest::ScratchDir dir;
  qortest::write_text("fault.qasm",
                      ".global counter = 3\n"
                      ".array table 40\n"
                      "process main\n"
                      "    push \"starting\"\n"
                      "    push_global counter\n"
                      "    call_builtin_drop abs\n"
                      "    push 99999999\n"
                      "    load\n"
                      "    push 0\n"
                      "    call_builtin exit\n"
                      "end\n");
  ASSERT_EQ(qorasm({"fault.qasm", "-o", "fault.qor"}).status, 0);
  qortest::CommandRun game = qortest::run_command({QORLUNE_BIN, "fault.qor"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(game.output, m, std::regex("the instruction at ([0-9]+) accessed 99999999")))
      << game.output;
  const std::string at = m[1];

  qortest::CommandRun listing = qorasm({"-d", "--addresses", "fault.qor"});
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::vector<std::string> found;
  for (const std::string& line : lines_of(listing.output)) {
    const size_t semi = line.find("; " + at);
    if (semi != std::string::npos && (line.size() == semi + 2 + at.size() || line[semi + 2 + at.size()] == ' '))
      found.push_back(line);
  }
  ASSERT_EQ(found.size(), 1u) << listing.output;
  EXPECT_EQ(found[0].substr(0, found[0].find_last_not_of(' ', found[0].find(';') - 1) + 1), "    load");

  // Addresses rise with each line by the words the line before placed.
  int64_t last = -1;
  for (const std::string& line : lines_of(listing.output)) {
    std::smatch a;
    if (!std::regex_search(line, a, std::regex("; ([0-9]+)(  |$)"))) continue;
    int64_t here = std::stoll(a[1]);
    EXPECT_GT(here, last) << line;
    last = here;
  }
  EXPECT_GE(last, std::stoll(at));

  qortest::write_text("listing.qasm", listing.output);
  ASSERT_EQ(qorasm({"listing.qasm", "-o", "again.qor"}).status, 0);
  EXPECT_EQ(qortest::read_file("again.qor"), qortest::read_file("fault.qor"));

  qortest::CommandRun wrong = qorasm({"--addresses", "fault.qasm"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.output.find("--addresses only goes with -d"), std::string::npos) << wrong.output;
}

}  // namespace
