// Strings, sorting and the expression evaluator as a game sees them through
// the real runtime: the texts it builds and prints, the errors it is shown,
// and its high-score table sorted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

qortest::CommandRun run_game(std::string source) {
  for (size_t at; (at = source.find('|')) != std::string::npos;) source.replace(at, 1, "\n    ");
  std::string dir = qortest::make_temp_dir();
  return run_runtime({save(dir, "game.qor", qortest::assemble_or_fail(source))}, dir);
}

TEST(StringsGame, BuildsATextAndEvaluatesAnExpression) {
  auto run = run_game(R"(
.string line 31
.string typed 20 = "(2+3)*4 - 0x1F mod 7"
process main
    push line|push "score "|call_builtin_drop strcpy
    push line|push -42|call_builtin itoa|call_builtin_drop strcat
    push line|call_builtin_drop strupr
    push line|push 0|push -2|call_builtin_drop strdel
    push line|push '#'|call_builtin_drop strcat
    push line
    push typed|call_builtin calculate
    call_builtin exit
end
)");
  EXPECT_EQ(run.output, "SCORE -42  #\n");
  EXPECT_EQ(run.status, 17) << "(2+3)*4 - 31 mod 7 = 20 - 3";
}

// A text that does not fit its variable: the game is stopped with error 140
// unless it ignores the error; then the variable keeps its text and the
// built-in's result is 0.
TEST(StringsGame, TextsThatDoNotFitAreRefused) {
  struct Case {
    std::string name, call;
  };
  const Case cases[] = {
      {"strcpy", "push s|push \"toolong\"|call_builtin strcpy"},
      {"strcat", "push s|push \"de\"|call_builtin strcat"},
      // All three characters go, then four spaces would follow: too many
      // for a variable of three.
      {"strdel", "push s|push 5|push -4|call_builtin strdel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool ignored : {false, true}) {
      std::string source = ".string s 2 = \"abc\"\n.global r\nprocess main\n";
      if (ignored) source += "    push 140|call_builtin_drop ignore_error\n";
      source += "    push r|" + c.call + "|store_pop\n    push s|push_global r|call_builtin exit\nend\n";
      auto run = run_game(source);
      if (ignored) {
        EXPECT_EQ(run.output, "abc\n");
        EXPECT_EQ(run.status, 0);
      } else {
        EXPECT_EQ(run.output, error_report(140, c.name));
        EXPECT_EQ(run.status, 26);
      }
    }
  }
  auto run = run_game(".global plain\nprocess main\n    push plain|push \"x\"|call_builtin strcpy\nend\n");
  EXPECT_EQ(run.output, error_report(164, "strcpy"));
  EXPECT_EQ(run.status, 26);
}

// A high-score table of (score, name) records: by score, with scores far
// apart, then by name, descending.
TEST(StringsGame, SortsAHighScoreTable) {
  auto run = run_game(R"(
.array table = 2000000000, "ann", -2000000000, "bob", 0, "cy", 5, "dee"
.string out 63
process main
    push table|push 2|push 4|push 0|push 0|push 0|call_builtin_drop sort
    call_process show|pop
    push table|push 2|push 4|push 1|push 2|push 1|call_builtin_drop sort
    call_process show|pop
    push out|push 0|call_builtin exit
end
function show
    push out|push table+1|load|call_builtin_drop strcat
    push out|push table+3|load|call_builtin_drop strcat
    push out|push table+5|load|call_builtin_drop strcat
    push out|push table+7|load|call_builtin_drop strcat
    push out|push '/'|call_builtin_drop strcat
    push 0|return_value
end
)");
  EXPECT_EQ(run.output, "bobcydeeann/deecybobann/\n");
  EXPECT_EQ(run.status, 0);
}

// The shuffle depends only on the generator's seed and the keys: two runs
// with the same seed deal the same order, and every card is still there.
TEST(StringsGame, ShuffleDealsTheSameOrderForTheSameSeed) {
  const std::string source = R"(
.array deck = 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'
.string out 15
process main
    push 99|call_builtin_drop rand_seed
    push deck|push 1|push 10|push 0|push 0|push 2|call_builtin_drop sort
    push out|push deck|load|call_builtin_drop strcat
    push out|push deck+1|load|call_builtin_drop strcat
    push out|push deck+2|load|call_builtin_drop strcat
    push out|push deck+3|load|call_builtin_drop strcat
    push out|push deck+4|load|call_builtin_drop strcat
    push out|push deck+5|load|call_builtin_drop strcat
    push out|push deck+6|load|call_builtin_drop strcat
    push out|push deck+7|load|call_builtin_drop strcat
    push out|push deck+8|load|call_builtin_drop strcat
    push out|push deck+9|load|call_builtin_drop strcat
    push out|push 0|call_builtin exit
end
)";
  auto first = run_game(source);
  auto second = run_game(source);
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output, second.output);
  std::string cards = first.output.substr(0, first.output.size() - 1);
  std::string sorted = cards;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, "ABCDEFGHIJ");
  EXPECT_NE(cards, "ABCDEFGHIJ") << "ten cards come out of order for this seed";
}

// Arrays and strings that reach past the data area stop the game with a
// message instead of touching memory beyond it.
TEST(StringsGame, ReachingOutsideTheDataAreaStopsTheGame) {
  const std::string calls[] = {
      "push 2000000000|push 1|push 5|push 0|push 0|push 0|call_builtin_drop sort",
      "push table|push 1000000|push 1000|push 0|push 0|push 1|call_builtin_drop sort",
      "push table|push 1|push 2|push 0|push 2|push 0|call_builtin_drop sort",
      "push -5|push 'a'|call_builtin_drop strchr",
      "push 2000000000|call_builtin_drop strlen",
  };
  for (const std::string& call : calls) {
    SCOPED_TRACE(call);
    auto run = run_game(".array table = 3, -7\nprocess main\n    " + call +
                        "|push \"carried on\"|push 0|call_builtin exit\nend\n");
    EXPECT_EQ(run.status, 26);
    EXPECT_NE(run.output.find("outside the data area"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("carried on"), std::string::npos);
  }
}

}  // namespace
}  // namespace loadtest
