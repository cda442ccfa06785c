// Error reporting by the real runtime: run-time errors and their texts,
// ignored errors, ignore-errors mode, fatal errors, and the message-text
// block at the end of the runtime's file (plain, enciphered or missing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

// key(k); if the error does not end the game, exits with key's result.
std::string key_program(int64_t k) {
  return "process main\n    push \"carried on\"\n    push " + std::to_string(k) +
         "\n    call_builtin key\n    call_builtin exit\nend\n";
}

qortest::CommandRun run_source(const std::string& source, std::vector<std::string> options = {},
                               Env env = {}) {
  std::string dir = make_temp_dir();
  options.push_back(save(dir, "game.qor", assemble_or_fail(source)));
  return run_runtime(options, dir, std::move(env));
}

// ---- Run-time errors ------------------------------------------------------------

TEST(RunTimeError, ReportsNumberBuiltinAndTextThenEnds) {
  const std::string report = error_report(101, "key");
  for (const std::string dispatch : {"decoded", "goto", "switch"}) {
    for (int64_t k : {0LL, 128LL, -1LL, 1000LL, -2147483648LL, 2147483647LL}) {
      SCOPED_TRACE(dispatch + ": key(" + std::to_string(k) + ")");
      auto run = run_source(key_program(k), {"--dispatch", dispatch});
      EXPECT_EQ(run.status, 26);
      EXPECT_EQ(run.output, report);
    }
    for (int64_t k : {1LL, 127LL}) {
      SCOPED_TRACE(dispatch + ": key(" + std::to_string(k) + ") is no error");
      auto run = run_source(key_program(k), {"--dispatch", dispatch});
      EXPECT_EQ(run.status, 0) << "no key is pressed";
      EXPECT_EQ(run.output, "carried on\n");
    }
  }
}

std::string ignore_calls(const std::vector<int>& numbers) {
  std::string s;
  for (int n : numbers) s += "    push " + std::to_string(n) + "\n    call_builtin_drop ignore_error\n";
  return s;
}

// An ignored error lets the built-in carry on with its fallback: key leaves
// its argument as its result. ignore_error's own result is 0.
TEST(IgnoreError, IgnoredErrorCarriesOnWithTheFallback) {
  struct Case {
    std::string name;
    std::vector<int> ignored;
    int key;
    std::string output;
    int status;
  };
  const std::string report = error_report(101, "key");
  const Case cases[] = {
      {"ignored", {101}, 200, "carried on\n", 200},
      {"ignored twice", {101, 101}, 0, "carried on\n", 0},
      {"ignored among others", {5, 300, 101, -1}, 128, "carried on\n", 128},
      {"another number ignored", {102}, 0, report, 26},
      {"nothing ignored", {}, 0, report, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_source("process main\n" + ignore_calls(c.ignored) + "    push \"carried on\"\n    push " +
                          std::to_string(c.key) + "\n    call_builtin key\n    call_builtin exit\nend\n");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
  }
}

TEST(IgnoreError, ResultIsZero) {
  // 77 is new, then already in the list: both give 0, to which 9 is added.
  for (const std::vector<int>& before : {std::vector<int>{}, {77}}) {
    SCOPED_TRACE(before.size());
    auto run = run_source("process main\n" + ignore_calls(before) +
                          "    push \"r\"\n    push 77\n    call_builtin ignore_error\n    push 9\n"
                          "    add\n    call_builtin exit\nend\n");
    EXPECT_EQ(run.status, 9);
    EXPECT_EQ(run.output, "r\n");
  }
}

// The list holds 127 numbers; a number already in it takes no new place,
// and the 128th different number is error 168.
TEST(IgnoreError, ListHoldsOneHundredTwentySevenNumbers) {
  std::vector<int> others;  // 126 numbers besides 101
  for (int n = 1000; n < 1126; n++) others.push_back(n);
  std::vector<int> full = {101, 101};
  full.insert(full.end(), others.begin(), others.end());
  full.push_back(101);  // already there

  struct Case {
    std::string name;
    std::vector<int> numbers;
    std::string output;
    int status;
  };
  std::vector<int> one_more = full, again = full, with_168 = {168};
  one_more.push_back(5000);
  again.push_back(1125);
  with_168.insert(with_168.end(), others.begin(), others.end());
  with_168.push_back(5000);  // a 128th number, reported as 168, which is ignored
  const Case cases[] = {
      {"127 different numbers fit", full, "carried on\n", 7},
      {"a number already there fits", again, "carried on\n", 7},
      {"the 128th is error 168", one_more, error_report(168, "ignore_error"), 26},
      {"an ignored 168 lets the 128th pass", with_168, "carried on\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // key(0) after the list is full: 101 is still ignored where it was added.
    std::string tail = "    push \"carried on\"\n";
    tail += c.numbers.front() == 101 ? "    push 0\n    call_builtin key\n    push 7\n    add\n"
                                     : "    push 7\n";
    auto run = run_source("process main\n" + ignore_calls(c.numbers) + tail + "    call_builtin exit\nend\n");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
  }
}

// ---- Ignore-errors mode and fatal errors ----------------------------------------

// Creates `children` processes that live on, then prints "made" and exits 0.
std::string spawner_program(int max_processes, int children) {
  std::string s = ".max_processes " + std::to_string(max_processes) + "\nprocess main\n";
  for (int i = 0; i < children; i++) s += "    call_process child\n    pop\n";
  return s + "    push \"made\"\n    push 0\n    call_builtin exit\nend\n" +
         "process child\n@loop:\n    frame\n    jump @loop\nend\n";
}

// max_processes records hold that many processes, the main one included.
TEST(FatalError, TooManyProcesses) {
  for (int n : {1, 2, 5, 40}) {
    SCOPED_TRACE("max_processes " + std::to_string(n));
    auto fits = run_source(spawner_program(n, n - 1));
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(fits.output, "made\n");
    auto too_many = run_source(spawner_program(n, n));
    EXPECT_EQ(too_many.status, 26);
    EXPECT_EQ(too_many.output, "Error: Too many process!");
  }
}

// Pushes `depth` words, then creates a process that prints "made".
std::string deep_stack_program(int depth) {
  std::string s = "process main\n";
  for (int i = 0; i < depth; i++) s += "    push " + std::to_string(i) + "\n";
  return s + "    call_process child\nend\nprocess child\n    push \"made\"\n    push 0\n"
             "    call_builtin exit\nend\n";
}

TEST(FatalError, StackOverflowOnProcessCreation) {
  for (int depth : {0, 1, 2047, 2048}) {
    SCOPED_TRACE(depth);
    auto run = run_source(deep_stack_program(depth));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "made\n");
  }
  for (int depth : {2049, 2050, 2600}) {
    SCOPED_TRACE(depth);
    auto run = run_source(deep_stack_program(depth));
    EXPECT_EQ(run.status, 26);
    EXPECT_EQ(run.output, "Error: Stack overflow!");
  }
}

// With option bit 9 no run-time error ends the game; fatal errors still do.
TEST(IgnoreErrorsMode, RunTimeErrorsPassFatalErrorsDoNot) {
  std::vector<int> many;
  for (int n = 1000; n < 1200; n++) many.push_back(n);
  for (const std::string options : {"512", "640", "513"}) {
    SCOPED_TRACE("options " + options);
    const std::string header = ".options " + options + "\n";
    auto key = run_source(header + key_program(0));
    EXPECT_EQ(key.status, 0);
    EXPECT_EQ(key.output, "carried on\n");

    auto list = run_source(header + "process main\n" + ignore_calls(many) +
                           "    push \"carried on\"\n    push 3\n    call_builtin exit\nend\n");
    EXPECT_EQ(list.status, 3);
    EXPECT_EQ(list.output, "carried on\n");

    auto processes = run_source(header + spawner_program(2, 2));
    EXPECT_EQ(processes.status, 26);
    EXPECT_EQ(processes.output, "Error: Too many process!");

    auto stack = run_source(header + deep_stack_program(2049));
    EXPECT_EQ(stack.status, 26);
    EXPECT_EQ(stack.output, "Error: Stack overflow!");
  }
}

// ---- The message-text block -----------------------------------------------------

// A copy of the runtime, cut before its text block, with `block` appended.
std::string runtime_with_block(const std::string& dir, const Bytes& block) {
  Bytes file = runtime_without_block();
  file.insert(file.end(), block.begin(), block.end());
  return save_executable(dir, "qorlune", file);
}

// Writes a block with qortexts from `source_file`.
Bytes text_block(const std::string& dir, const std::string& source_file,
                 const std::vector<std::string>& options) {
  std::vector<std::string> argv = {kQortexts, "write", source_file, dir + "/block"};
  argv.insert(argv.end(), options.begin(), options.end());
  auto run = qortest::run_command(argv, dir, clean_env());
  EXPECT_EQ(run.status, 0) << run.output;
  return qortest::read_file(dir + "/block");
}

TEST(MessageTexts, TheBuiltRuntimeCarriesTheEnglishTexts) {
  auto run = run_source(kKeyZeroProgram);
  EXPECT_EQ(run.status, 26);
  EXPECT_EQ(run.output, "Error 101 (key) " + english_text(101) + "\n\n");
  EXPECT_NE(english_text(101), "");
}

TEST(MessageTexts, ATextOfOurOwnIsPrinted) {
  std::string dir = make_temp_dir();
  qortest::write_text(dir + "/texts.txt", "# test texts\n101 \"pressed \\\"nothing\\\"\"\n\"next\"\n");
  std::string runtime = runtime_with_block(dir, text_block(dir, dir + "/texts.txt", {}));
  std::string image = save(dir, "game.qor", assemble_or_fail(kKeyZeroProgram));
  auto run = run_file({runtime, image}, dir);
  EXPECT_EQ(run.status, 26);
  EXPECT_EQ(run.output, "Error 101 (key) pressed \"nothing\"\n\n");
}

// Without a usable block errors still print their number and the built-in,
// and nothing else goes wrong.
TEST(MessageTexts, NoBlock) {
  std::string dir = make_temp_dir();
  std::string image = save(dir, "game.qor", assemble_or_fail(kKeyZeroProgram));
  const uint64_t size = runtime_without_block().size();
  struct Case {
    std::string name;
    Bytes tail;
  };
  Bytes all_ones = {0xFF, 0xFF, 0xFF, 0xFF}, just_too_long(4), whole_file(4);
  put_u32(just_too_long, 0, uint32_t(size + 1));
  put_u32(whole_file, 0, uint32_t(size));
  const Case cases[] = {
      {"last four bytes zero", Bytes(4, 0)},
      {"length beyond the file", all_ones},
      {"length one byte beyond the file", just_too_long},
      {"the whole runtime taken as a block", whole_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string runtime = runtime_with_block(dir, c.tail);
    auto run = run_file({runtime, image}, dir);
    EXPECT_EQ(run.status, 26);
    EXPECT_EQ(run.output.rfind("Error 101 (key)", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find(english_text(101)), std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.size() - 2), "\n\n");
  }
  // A self-contained game made from such a runtime behaves the same.
  std::string game = save_executable(
      dir, "game", qorasm::make_self_contained(qortest::read_file(runtime_with_block(dir, Bytes(4, 0))),
                                               assemble_or_fail(kKeyZeroProgram), {}));
  auto run = run_file({game}, dir);
  EXPECT_EQ(run.status, 26);
  EXPECT_EQ(run.output.rfind("Error 101 (key)", 0), 0u) << run.output;
}

// An enciphered block is read with the key given by --text-key or
// QORLUNE_TEXT_KEY (a fixed key otherwise); with another key the texts are
// noise, and the runtime still reports and ends cleanly.
TEST(MessageTexts, EncipheredBlock) {
  struct Case {
    std::string name;
    std::vector<std::string> write_options;
    std::vector<std::string> run_options;
    Env env;
    bool readable;
  };
  const Case cases[] = {
      {"key by option", {"--encipher", "--key", "ABCD"}, {"--text-key", "ABCD"}, {}, true},
      {"key by environment", {"--encipher", "--key", "ABCD"}, {}, {{"QORLUNE_TEXT_KEY", "ABCD"}}, true},
      {"option beats environment", {"--encipher", "--key", "ABCD"}, {"--text-key", "ABCD"},
       {{"QORLUNE_TEXT_KEY", "WXYZ"}}, true},
      {"the fixed key on both sides", {"--encipher"}, {}, {}, true},
      {"no key given", {"--encipher", "--key", "ABCD"}, {}, {}, false},
      {"another key", {"--encipher", "--key", "ABCD"}, {"--text-key", "ABCE"}, {}, false},
      {"another key by environment", {"--encipher", "--key", "ABCD"}, {}, {{"QORLUNE_TEXT_KEY", "abcd"}}, false},
      {"a key for a plain block changes nothing", {}, {"--text-key", "ABCD"}, {}, true},
  };
  std::string dir = make_temp_dir();
  std::string image = save(dir, "game.qor", assemble_or_fail(kKeyZeroProgram));
  const std::string report = error_report(101, "key");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block = text_block(dir, kTextSource, c.write_options);
    std::string runtime = runtime_with_block(dir, block);
    std::vector<std::string> argv = {runtime};
    argv.insert(argv.end(), c.run_options.begin(), c.run_options.end());
    argv.push_back(image);
    auto run = run_file(argv, dir, c.env);
    EXPECT_EQ(run.status, 26);
    if (c.readable) {
      EXPECT_EQ(run.output, report);
    } else {
      EXPECT_EQ(run.output.rfind("Error 101 (key) ", 0), 0u) << run.output;
      EXPECT_EQ(run.output.find(english_text(101)), std::string::npos);
    }

    // The same runtime made into a self-contained game reads the same block.
    std::string game = save_executable(
        dir, "game", qorasm::make_self_contained(qortest::read_file(runtime), assemble_or_fail(kKeyZeroProgram), {}));
    Env env = c.env;
    if (!c.run_options.empty()) env.push_back({"QORLUNE_TEXT_KEY", c.run_options[1]});
    auto sc = run_file({game}, dir, env);
    EXPECT_EQ(sc.status, 26);
    if (c.readable) {
      EXPECT_EQ(sc.output, report);
    } else {
      EXPECT_EQ(sc.output.find(english_text(101)), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace loadtest
