// The runtime's own command-line options and their QORLUNE_ environment
// variables.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

// Our own command line refused: its status and the first line of the usage.
constexpr int kUsage = 2;
const std::string kUsageLine = "Usage: qorlune [options] GAME.qor [up to ten game arguments]\n";

// Option names listed by --help, in the order given.
std::vector<std::string> listed_options(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, 2, "--") != 0 || at == 0) continue;
    size_t end = line.find_first_of(" =", at);
    names.push_back(line.substr(at, end - at));
  }
  return names;
}

TEST(Options, HelpListsEveryOptionAndExits) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  const std::vector<std::pair<std::vector<std::string>, Env>> ways = {
      {{"--help"}, {}},
      {{"--help", "game.qor"}, {}},
      {{"--frames", "3", "--help"}, {}},
      {{"game.qor"}, {{"QORLUNE_HELP", "1"}}},
      {{"game.qor"}, {{"QORLUNE_HELP", "yes"}}},
      {{}, {{"QORLUNE_HELP", "1"}}},
  };
  std::string first;
  for (const auto& [args, env] : ways) {
    SCOPED_TRACE(testing::PrintToString(args) + " " + testing::PrintToString(env));
    auto run = run_runtime(args, dir, env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find("ran"), std::string::npos) << "the game must not run";
    if (first.empty()) first = run.output;
    EXPECT_EQ(run.output, first);
  }
  std::vector<std::string> names = listed_options(first);
  std::set<std::string> got(names.begin(), names.end());
  for (const std::string known : {"--help", "--version", "--frames", "--text-key", "--dispatch"})
    EXPECT_TRUE(got.count(known)) << known << " is not listed in:\n" << first;
  EXPECT_EQ(got.size(), names.size()) << "an option is listed twice";
  EXPECT_NE(first.find("QORLUNE_"), std::string::npos) << "the environment variables are explained";
}

// Every option that --help lists is accepted on the command line, and an
// option that takes a value also says so when the value is missing.
TEST(Options, EveryListedOptionIsAccepted) {
  std::string help = run_runtime({"--help"}, make_temp_dir()).output;
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  for (const std::string& name : listed_options(help)) {
    SCOPED_TRACE(name);
    // Value options: the word after the name in the help line.
    size_t line = help.find("  " + name + " ");
    ASSERT_NE(line, std::string::npos);
    std::string rest = help.substr(line + 2 + name.size() + 1, 30);
    bool takes_value = rest[0] != ' ';
    if (!takes_value) {
      // Accepted: either it ends the runtime by itself (--help, --version)
      // or the game runs and ends with its own status.
      auto run = run_runtime({name, "game.qor"}, dir);
      EXPECT_TRUE(run.status == 0 || run.status == 7) << run.output;
      EXPECT_EQ(run.output.find("unknown option"), std::string::npos) << run.output;
      continue;
    }
    auto missing = run_runtime({name}, dir);
    EXPECT_EQ(missing.status, kUsage);
    EXPECT_NE(missing.errors.find(name), std::string::npos) << missing.errors;
    EXPECT_EQ(missing.output.find(kBanner), std::string::npos);
  }
}

TEST(Options, Version) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  const std::vector<std::pair<std::vector<std::string>, Env>> ways = {
      {{"--version"}, {}},
      {{"--version", "game.qor"}, {}},
      {{"game.qor"}, {{"QORLUNE_VERSION", "1"}}},
  };
  for (const auto& [args, env] : ways) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto run = run_runtime(args, dir, env);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.output.rfind("Qorlune ", 0), 0u) << run.output;
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(run.output[8]))) << run.output;
    EXPECT_EQ(run.output.back(), '\n');
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line";
  }
}

// A flag variable set to 0 is off.
TEST(Options, FlagVariableSetToZeroIsOff) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  for (const std::string flag : {"QORLUNE_HELP", "QORLUNE_VERSION"}) {
    SCOPED_TRACE(flag);
    auto run = run_runtime({"game.qor"}, dir, {{flag, "0"}});
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.output, "ran\n");
  }
  auto off = run_runtime({"--help=0", "--version=0", "game.qor"}, dir);
  EXPECT_EQ(off.status, 7);
  EXPECT_EQ(off.output, "ran\n");
}

// A variable set to nothing counts as not set (shells leave such variables
// behind easily).
TEST(Options, EmptyVariableCountsAsUnset) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  for (const std::string var :
       {"QORLUNE_FRAMES", "QORLUNE_TEXT_KEY", "QORLUNE_DISPATCH", "QORLUNE_HELP", "QORLUNE_VERSION"}) {
    SCOPED_TRACE(var);
    auto run = qortest::run_command({"env", var + "=", kRuntime, "game.qor"}, dir, clean_env());
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(qortest::without_video_lines(run.output), "ran\n");
  }
}

TEST(Options, UnknownOptionsAndBadValues) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string named;  // the output names this
  };
  const Case cases[] = {
      {{"--bogus", "game.qor"}, {}, "--bogus"},
      {{"--frames3", "game.qor"}, {}, "--frames3"},
      {{"--FRAMES", "3", "game.qor"}, {}, "--FRAMES"},
      {{"--help-me"}, {}, "--help-me"},
      {{"--frames", "abc", "game.qor"}, {}, "--frames"},
      {{"--frames", "-1", "game.qor"}, {}, "--frames"},
      {{"--frames", "3x", "game.qor"}, {}, "--frames"},
      {{"--frames=", "game.qor"}, {}, "--frames"},
      {{"--frames"}, {}, "--frames"},
      {{"--dispatch", "fast", "game.qor"}, {}, "--dispatch"},
      {{"--text-key", "abc", "game.qor"}, {}, "--text-key"},
      {{"--text-key=abcde", "game.qor"}, {}, "--text-key"},
      {{"game.qor"}, {{"QORLUNE_FRAMES", "lots"}}, "QORLUNE_FRAMES"},
      {{"game.qor"}, {{"QORLUNE_DISPATCH", "fast"}}, "QORLUNE_DISPATCH"},
      {{"game.qor"}, {{"QORLUNE_TEXT_KEY", "toolong"}}, "QORLUNE_TEXT_KEY"},
      // Numbers that do not fit are refused, not saturated.
      {{"--frames", "99999999999999999999999", "game.qor"}, {}, "--frames"},
      {{"--frames", "9223372036854775808", "game.qor"}, {}, "--frames"},
      {{"game.qor"}, {{"QORLUNE_FRAMES", "18446744073709551617"}}, "QORLUNE_FRAMES"},
      {{"--frames", "+5", "game.qor"}, {}, "--frames"},
      {{"--frames", " 5", "game.qor"}, {}, "--frames"},
      {{"--scale", "0", "game.qor"}, {}, "--scale"},
      {{"--scale", "17", "game.qor"}, {}, "--scale"},
      {{"--scale", "4294967298", "game.qor"}, {}, "--scale"},
      // Frames count from 1: frame 0 is never presented, so never dumped.
      {{"--dump-frame", "0=x.png", "game.qor"}, {}, "--dump-frame"},
      {{"--dump-frame", "99999999999999999999999=x.png", "game.qor"}, {}, "--dump-frame"},
      {{"--dump-frame", "-1=x.png", "game.qor"}, {}, "--dump-frame"},
      {{"--dump-frame", "=x.png", "game.qor"}, {}, "--dump-frame"},
      {{"--dump-frame", "3=", "game.qor"}, {}, "--dump-frame"},
      {{"game.qor"}, {{"QORLUNE_DUMP_FRAME", "0=x.png"}}, "QORLUNE_DUMP_FRAME"},
      // An empty file or folder name on the command line is a mistake.
      {{"--input=", "game.qor"}, {}, "--input"},
      {{"--dump-frames", "", "game.qor"}, {}, "--dump-frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.env));
    auto run = run_runtime_split(c.args, dir, c.env);
    EXPECT_EQ(run.status, kUsage);
    EXPECT_EQ(run.output, "") << "our own mistakes go to standard error";
    EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(kUsageLine), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("ran"), std::string::npos) << "the game must not run";
    EXPECT_EQ(run.output.find(kBanner), std::string::npos);
  }
}

// A refused value says on one line what was expected, then the usage.
TEST(Options, RefusedValuesSayWhatWasExpected) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--frames", "99999999999999999999999"},
       "too large: expected a whole number from 0 to 9223372036854775807"},
      {{"--frames", "-1"}, "expected a whole number from 0 to 9223372036854775807"},
      {{"--scale", "17"}, "too large: expected a whole number from 1 to 16"},
      {{"--dump-frame", "0=x.png"},
       "the frame number: expected a whole number from 1 to 9223372036854775807"},
      {{"--dump-frame", "x.png"}, "expected N=FILE.png"},
      {{"--input="}, "expected a name, not nothing"},
  };
  for (const auto& [args, reason] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv = args;
    argv.push_back("game.qor");
    auto run = run_runtime_split(argv, dir);
    EXPECT_EQ(run.status, kUsage);
    std::string value = args.size() > 1 ? args[1] : "";
    std::string option = args.size() > 1 ? args[0] : "--input=";
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "qorlune: " + option + ": bad value \"" + value + "\": " + reason + "\n" +
                              kUsageLine + "Try 'qorlune --help' for the options.\n");
  }
}

// Unknown options, short or long, stop before the game with status 2 and the
// usage; -h and -V are --help and --version.
TEST(Options, ShortFormsAndUnknownOptions) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(exit_program("ran", 7)));
  auto help = run_runtime({"--help"}, dir);
  auto version = run_runtime({"--version"}, dir);
  auto h = run_runtime_split({"-h", "game.qor"}, dir);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.output, help.output);
  auto v = run_runtime_split({"-V"}, dir);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.output, version.output);
  for (const std::string bad : {"-x", "-help", "--bogus", "-hV"}) {
    SCOPED_TRACE(bad);
    auto run = run_runtime_split({bad, "game.qor"}, dir);
    EXPECT_EQ(run.status, kUsage);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "qorlune: " + bad + ": unknown option\n" + kUsageLine +
                              "Try 'qorlune --help' for the options.\n");
  }
  // A name that is only a dash, or follows "--", is the game's.
  auto dash = run_runtime_split({"--", "-x"}, dir);
  EXPECT_EQ(dash.output, kCannotOpen);
  EXPECT_EQ(dash.errors, "qorlune: -x: No such file or directory\n");
}

// The largest numbers that fit are taken as they are.
TEST(Options, LargestNumbersAreAccepted) {
  std::string dir = make_temp_dir();
  std::string game = save(dir, "count.qor", assemble_or_fail(frame_counter_program(3)));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frames", "9223372036854775807"}, {"--scale", "16"},
        {"--dump-frame", "9223372036854775807=never.png"}, {"--frames", "00000000000000000000000004"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv = args;
    argv.push_back(game);
    // (A frame never reached is told on standard error.)
    auto run = run_runtime_split(argv, dir);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_EQ(run.output, "reached\n");
  }
}

// --frames N (or QORLUNE_FRAMES=N) ends the run after N frames: a game that
// exits in frame K shows whether frame K was reached.
TEST(Options, FramesEndsTheRun) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    int exit_frame;
    bool reached;
  };
  const Case cases[] = {
      {{"--frames", "3"}, {}, 3, true},
      {{"--frames", "3"}, {}, 4, false},
      {{"--frames=1"}, {}, 1, true},
      {{"--frames=1"}, {}, 2, false},
      {{}, {{"QORLUNE_FRAMES", "3"}}, 3, true},
      {{}, {{"QORLUNE_FRAMES", "3"}}, 4, false},
      {{"--frames", "0"}, {}, 60, true},
      {{}, {{"QORLUNE_FRAMES", "0"}}, 60, true},
      {{}, {}, 60, true},
      // The command line comes after the environment.
      {{"--frames", "0"}, {{"QORLUNE_FRAMES", "2"}}, 5, true},
      {{"--frames", "2"}, {{"QORLUNE_FRAMES", "0"}}, 5, false},
      // Repeated options: the last one counts.
      {{"--frames", "9", "--frames", "2"}, {}, 5, false},
      {{"--dispatch", "switch", "--frames", "3"}, {}, 3, true},
      {{"--dispatch", "switch", "--frames", "3"}, {}, 4, false},
      {{}, {{"QORLUNE_DISPATCH", "switch"}, {"QORLUNE_FRAMES", "3"}}, 4, false},
  };
  std::string dir = make_temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.env) +
                 ", exits in frame " + std::to_string(c.exit_frame));
    std::vector<std::string> argv = c.args;
    argv.push_back(save(dir, "count.qor", assemble_or_fail(frame_counter_program(c.exit_frame))));
    auto run = run_runtime(argv, dir, c.env);
    EXPECT_EQ(run.status, c.reached ? c.exit_frame : 26);
    EXPECT_EQ(run.output, c.reached ? "reached\n" : "");
  }
}

// "--" ends our options, so an image's name may look like one.
TEST(Options, DoubleDashEndsOurOptions) {
  std::string dir = make_temp_dir();
  save(dir, "--frames", assemble_or_fail(join_arguments_program()));
  save(dir, "count.qor", assemble_or_fail(frame_counter_program(4)));

  // The image "--frames" is the game's argument 0; our "--" is not counted.
  auto run = run_runtime({"--", "--frames", "2", "--"}, dir);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, joined({"--frames", "2", "--"}));

  run = run_runtime({"--frames", "2", "--", "count.qor", "--frames", "9"}, dir);
  EXPECT_EQ(run.status, 26) << "the options before -- still count";
  EXPECT_EQ(run.output, "");
}

// A self-contained game's arguments are all the game's; the environment
// still reaches the runtime.
TEST(Options, SelfContainedGameTakesOptionsFromTheEnvironmentOnly) {
  std::string dir = make_temp_dir();
  std::string game = save_executable(
      dir, "game", qorasm::make_self_contained(runtime_bytes(), assemble_or_fail(frame_counter_program(4)), {}));
  std::string joiner = save_executable(
      dir, "joiner", qorasm::make_self_contained(runtime_bytes(), assemble_or_fail(join_arguments_program()), {}));

  auto run = run_file({game, "--frames", "2"}, dir);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.output, "reached\n");

  run = run_file({game}, dir, {{"QORLUNE_FRAMES", "2"}});
  EXPECT_EQ(run.status, 26);
  EXPECT_EQ(run.output, "");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"--bogus"}, {"--", "x"}, {"--frames"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv = {joiner};
    argv.insert(argv.end(), args.begin(), args.end());
    run = run_file(argv, dir);
    EXPECT_EQ(run.status, int(args.size()));
    EXPECT_EQ(run.output, joined(args));
  }

  run = run_file({joiner, "a"}, dir, {{"QORLUNE_HELP", "1"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("--frames"), std::string::npos) << run.output;

  run = run_file({joiner}, dir, {{"QORLUNE_DISPATCH", "fast"}});
  EXPECT_EQ(run.status, kUsage);
  EXPECT_NE(run.errors.find("QORLUNE_DISPATCH"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace loadtest
