// qorasm warns at assembly time, on standard error and without changing its
// exit status, about calls of built-ins that this version cannot run: the
// ones the runtime's registry has no function for (the game would stop
// there) and the names the language leaves without an implementation (the
// call would do nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/builtin_names.h"
#include "process_runner.h"
#include "runtime/builtins.h"

namespace {

// The first built-in that takes arguments but has no function in this build,
// or -1 when every one has.
int first_missing_builtin() {
  // Entries with a negative argument count are skipped; among the rest, the lowest index whose
  // builtin_implementation returns nothing is taken, so which name the test uses depends on the
  // registry of this build.
  for (int n = 0; n < qor::kBuiltinCount; n++)
    if (qor::kBuiltinArgs[n] >= 0 && !qor::builtin_implementation(n)) return n;
  return -1;
}

// Splits on '\n' without a trailing empty line: "a\nb\n" gives {"a", "b"} and empty text gives no
// lines, so a run with no output equals an empty want list.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(QorasmWarnings, NameTheBuiltInAndTheLineAndKeepTheStatus) {
  qortest::ScratchDir dir;
  const int missing = first_missing_builtin();
  const std::string missing_name = missing >= 0 ? qor::fname[missing] : "abs";
  const std::string source =
      "process main\n"                                         // 1
      "    push 0\n"                                           // 2
      "    call_builtin_drop " + missing_name + "\n" +         // 3
      "    push -5\n"                                          // 4
      "    call_builtin_drop abs\n"                            // 5
      "    call_builtin load_wld\n"                            // 6
      "    push 0\n"                                           // 7
      "    call_builtin " + std::to_string(missing >= 0 ? missing : 57) + "\n" +  // 8
      "    push 0\n"                                           // 9
      "    push 0\n"                                           // 10
      "    call_builtin_drop exit\n"                           // 11
      "end\n";
  qortest::write_text("game.qasm", source);
  qortest::CommandRun run = qortest::run_command({QORASM_BIN, "game.qasm", "-o", "game.qor"});
  // Warnings leave the exit status at 0, and the image is still written.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(qortest::read_file("game.qor").empty());

  std::vector<std::string> want;
  const std::string stops = " is not available in this version of Qorlune: the game stops when it calls it";
  if (missing >= 0)
    want.push_back("game.qasm:3: warning: the built-in " + missing_name + " (" + std::to_string(missing) + ")" +
                   stops);
  want.push_back(
      "game.qasm:6: warning: the built-in load_wld (88) has no implementation: the call does nothing and "
      "leaves its arguments on the stack");
  if (missing >= 0)
    want.push_back("game.qasm:8: warning: the built-in " + missing_name + " (" + std::to_string(missing) + ")" +
                   stops);
  // The whole output must match the expected lines in source order, so any extra warning or
  // message fails the test.
  EXPECT_EQ(lines_of(run.output), want) << run.output;
}

TEST(QorasmWarnings, GoAlongWithErrorsAndTheErrorStatus) {
  qortest::ScratchDir dir;
  qortest::write_text("bad.qasm",
                      "process main\n"
                      "    call_builtin net_get_games\n"
                      "    no_such_instruction\n"
                      "end\n");
  qortest::CommandRun run = qortest::run_command({QORASM_BIN, "bad.qasm", "-o", "bad.qor"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("bad.qasm:2: warning: the built-in net_get_games (80) has no implementation"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("bad.qasm:3: unknown instruction"), std::string::npos) << run.output;
}

TEST(QorasmWarnings, NoneForBuiltInsThisVersionRuns) {
  qortest::ScratchDir dir;
  std::string source = "process main\n";
  // The skip test is the opposite of first_missing_builtin's, so only built-ins with an argument
  // count and a function are called, and the output must be empty.
  for (int n = 0; n < qor::kBuiltinCount; n++) {
    if (qor::kBuiltinArgs[n] < 0 || !qor::builtin_implementation(n)) continue;
    source += "    call_builtin_drop " + std::string(qor::fname[n]) + "\n";
  }
  source += "end\n";
  qortest::write_text("all.qasm", source);
  qortest::CommandRun run = qortest::run_command({QORASM_BIN, "all.qasm", "-o", "all.qor"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
}

}  // namespace
