// The game's command-line arguments: how many reach it, where their strings
// lie, how over-long ones are cut, and that everything after the image's
// name belongs to the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

struct JoinCase {
  std::string name;
  std::vector<std::string> args;
};

TEST(Arguments, ReachTheGame) {
  std::vector<std::string> eleven, twelve;
  for (int i = 0; i < 12; i++) (i < 11 ? eleven : twelve).push_back("arg" + std::to_string(i));
  twelve.insert(twelve.begin(), eleven.begin(), eleven.end());
  const JoinCase cases[] = {
      {"none", {}},
      {"one", {"one"}},
      {"odd characters", {"a b", "", "\xC3\xBCn\xC3\xAF", "\"q\"", "x\ty", "|"}},
      {"exactly ten", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"eleven", eleven},
      {"twelve", twelve},
  };
  std::string dir = make_temp_dir();
  std::string image = save(dir, "game.qor", assemble_or_fail(join_arguments_program()));
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {image};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto run = run_runtime(argv, dir);
    // Argument 0 is the image's name as typed; the game's own follow.
    EXPECT_EQ(run.status, int(std::min<size_t>(argv.size(), 10)));
    EXPECT_EQ(run.output, joined(argv));
  }
}

// Our options stand before the image; whatever follows it is the game's,
// however much it looks like an option.
TEST(Arguments, EverythingAfterTheImageIsTheGames) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(join_arguments_program()));
  struct Case {
    std::vector<std::string> before, after;
  };
  const Case cases[] = {
      {{}, {"--frames", "1", "--help", "--version"}},
      {{}, {"--", "--bogus", "-x"}},
      {{"--frames", "5"}, {"--frames=1", "--dispatch", "nonsense"}},
      {{"--dispatch", "switch", "--"}, {"--text-key", "ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before) + " game.qor " + testing::PrintToString(c.after));
    std::vector<std::string> argv = c.before;
    argv.push_back("game.qor");
    argv.insert(argv.end(), c.after.begin(), c.after.end());
    auto run = run_runtime(argv, dir);
    std::vector<std::string> game = {"game.qor"};
    game.insert(game.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(run.status, int(game.size()));
    EXPECT_EQ(run.output, joined(game));
  }
}

// Prints one character per argument: 'A' plus the distance in words from
// where the argument text starts (for the first) or from the previous
// argument's string (for the others).
std::string layout_program(size_t count, int32_t area) {
  std::string s = "process main\n    push \"[\"\n";
  for (size_t i = 0; i < count; i++) {
    s += "    push 'A'\n    push_global arguments+" + std::to_string(i) + "\n    add\n";
    s += i == 0 ? "    push " + std::to_string(area) + "\n"
                : "    push_global arguments+" + std::to_string(i - 1) + "\n";
    s += "    sub\n    string_concat\n";
  }
  return s + "    push 0\n    call_builtin exit\nend\n";
}

// Each argument takes (length + 4) / 4 words, from word imem_max + 1032 on.
TEST(Arguments, StringsFollowEachOtherAfterTheTemporaryStrings) {
  struct Case {
    std::string name;
    std::string header;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"length 3 takes one word, length 4 two", "", {"abc", "abcd", "xyz"}},
      {"empty and longer arguments", "", {"", "abcdefgh", "abcdefg", "x", "0123456789ab"}},
      {"nine arguments after the image", "", {"a", "bb", "ccc", "dddd", "eeeee", "f", "g", "h", "i"}},
      {"a small process area", ".max_processes 4\n", {"abcd", "abc", "abcdefghijk"}},
  };
  std::string dir = make_temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // imem_max from the header words, as the loader computes it.
    Bytes probe = assemble_or_fail(c.header + layout_program(c.args.size() + 1, 0));
    int64_t len = header_word(probe, 5) + header_word(probe, 6);
    len += len & 1;
    const int64_t records = header_word(probe, 3), data_end = header_word(probe, 8);
    const int64_t imem_max = records > 0 ? data_end + len * (records + 1) + 2
                                         : std::clamp<int64_t>(data_end + len * 129 + 2, 524288, 2097152);
    Bytes image = assemble_or_fail(c.header + layout_program(c.args.size() + 1, int32_t(imem_max + 1032)));
    ASSERT_EQ(header_word(image, 8), header_word(probe, 8));

    // Argument 0 is the image's name, as typed.
    std::vector<std::string> argv = {save(dir, "game.qor", image)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string expected = "[A";
    for (size_t i = 1; i < argv.size(); i++) expected += char('A' + (argv[i - 1].size() + 4) / 4);
    auto run = run_runtime(argv, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected + "\n");
  }
}

// Prints argument `i` alone and exits with the argument count.
std::string echo_program(int i) {
  return "process main\n    push_global arguments+" + std::to_string(i) +
         "\n    push_global argument_count\n    call_builtin exit\nend\n";
}

// The argument text has room for 258 words; longer arguments are cut (never
// written beyond the area), and short arguments after a long one still
// arrive.
TEST(Arguments, OverLongArgumentsAreCut) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const std::string big(2000, 'a');
  const Case cases[] = {
      {"one over-long argument", {big}},
      {"a long one between short ones", {"x", std::string(1500, 'b'), "y"}},
      {"ten over-long ones", std::vector<std::string>(10, std::string(4000, 'c'))},
      {"exactly the area", {std::string(1031, 'd')}},
      {"huge", {std::string(100000, 'e'), "f"}},
  };
  std::string dir = make_temp_dir();
  std::vector<std::string> images;
  for (int i = 0; i < 10; i++)
    images.push_back(save(dir, "echo" + std::to_string(i) + ".qor", assemble_or_fail(echo_program(i))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t words = 0;
    const size_t count = std::min<size_t>(c.args.size() + 1, 10);
    for (size_t i = 0; i < count; i++) {
      SCOPED_TRACE("argument " + std::to_string(i));
      // Argument 0 is the image's name; the game's own follow from 1.
      std::vector<std::string> argv = {images[i]};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      auto run = run_runtime(argv, dir);
      EXPECT_EQ(run.status, int(count));
      ASSERT_FALSE(run.output.empty());
      std::string got = run.output.substr(0, run.output.size() - 1);
      EXPECT_EQ(argv[i].rfind(got, 0), 0u) << "not a prefix: " << got.size() << " characters";
      if (argv[i].size() <= 1 || i == 0) {
        EXPECT_EQ(got, argv[i]) << "a short argument (and the image's name, first) arrives whole";
      }
      if (argv.size() == 2 && i == 1) {
        EXPECT_EQ(got, argv[1].substr(0, 1031 - 4 * ((argv[0].size() + 4) / 4)))
            << "the one argument after the image may use the rest of the area";
      }
      words += (got.size() + 4) / 4;
    }
    EXPECT_LE(words, 258u);
  }
}

}  // namespace
}  // namespace loadtest
