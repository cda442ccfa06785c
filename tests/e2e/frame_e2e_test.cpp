// The frame cycle seen from outside: recorded input replayed at given
// frames, bad input files, quitting with Ctrl+Esc, and timers that make runs
// under the fixed clock repeat exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc_program.h"
#include "process_runner.h"

namespace {

struct GameRun {
  int status;
  std::string output;
};

// Runs `body` (the process-test macros apply) with the given runtime options.
GameRun run_game(const std::string& body, std::vector<std::string> options,
             const std::string& input_text = "") {
  std::string dir = qortest::make_temp_dir();
  std::vector<uint8_t> image = qortest::assemble_or_fail(proctest::program(body));
  qortest::write_file(dir + "/game.qor", image);
  if (!input_text.empty()) qortest::write_text(dir + "/input.txt", input_text);
  std::vector<std::string> argv = {QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  qortest::CommandRun r = qortest::run_command(argv, dir, {}, 30);
  return {r.status, r.output};
}

// What the game printed, after the lines the runtime prints at start-up.
std::string game_text(const std::string& output) {
  size_t at = output.find("Set mode: ");
  if (at == std::string::npos) return output;
  size_t nl = output.find('\n', at);
  return nl == std::string::npos ? "" : output.substr(nl + 1);
}

// A main process that runs `statements` in each of its first `frames` frames
// (g_a is the number of frames before this one) and then prints its record.
std::string each_frame(const std::string& statements, int frames) {
  return "process main\n@loop:\n" + statements + "    push g_a|pre_inc|push " + std::to_string(frames) +
         "|lt|jump_false @done\n    frame\n    jump @loop\n@done:\n    %show\nend\n";
}

// Each frame from 1 to 6: key 77 (right arrow), key 57 (space), mouse x, y and
// left button, then "/".
const std::string kInputWatcher = each_frame(R"(
    %num push 77|call_builtin key
    %num push 57|call_builtin key
    %num push_global mouse
    %num push_global mouse+1
    %num push_global mouse+9
    %say '/'
)", 6);

TEST(FrameInput, EventsArriveAtTheStartOfTheirFrame) {
  const std::string input =
      "# right arrow held in frames 2 and 3, space tapped in 5\n"
      "2 key down 77\n"
      "4 key up 77\n"
      "5 key down 57\n"
      "6 key up 57\n"
      "3 mouse 10 20 1   # listed after later frames: sorted\n"
      "4 mouse 500 -3\n";
  GameRun r = run_game(kInputWatcher, {"--input", "input.txt"}, input);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(game_text(r.output),
            "0 0 160 100 0 /"     // frame 1: nothing yet; the pointer at the centre
            "1 0 160 100 0 /"     // 2: right arrow down
            "1 0 10 20 1 /"       // 3: pointer moved, left button held
            "0 0 319 0 0 /"       // 4: arrow up; the pointer kept inside the screen
            "0 1 319 0 0 /"       // 5: space down
            "0 0 319 0 0 /\n");   // 6: space up
}

TEST(FrameInput, TheEnvironmentVariableWorksLikeTheOption) {
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(proctest::program(kInputWatcher)));
  qortest::write_text(dir + "/keys.txt", "1 key down 77\n");
  qortest::CommandRun r =
      qortest::run_command({QORLUNE_BIN, "game.qor"}, dir, {{"QORLUNE_INPUT", "keys.txt"}}, 30);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(game_text(r.output).substr(0, 15), "1 0 160 100 0 /");
}

TEST(FrameInput, BadFilesStopBeforeTheGameStarts) {
  struct Case {
    const char* name;
    const char* text;        // nullptr: no file at all
    const char* message;
  };
  const Case cases[] = {
      {"missing file", nullptr,
       "qorlune: input file \"input.txt\": No such file or directory\n"
       "Error: input file \"input.txt\", cannot read it\n"},
      {"bad scan code", "1 key down 77\n\n3 key down 200\n",
       "Error: input file \"input.txt\", line 3: the scan code must be from 1 to 127, not \"200\"\n"},
      {"unknown event", "2 joystick 1\n",
       "Error: input file \"input.txt\", line 1: unknown event \"joystick\" (expected key, text, mouse or joy)\n"},
  };
  for (const Case& c : cases) {
    std::string dir = qortest::make_temp_dir();
    qortest::write_file(dir + "/game.qor",
                        qortest::assemble_or_fail(proctest::program("process main\n %say 'x'|%show\nend\n")));
    if (c.text) qortest::write_text(dir + "/input.txt", c.text);
    qortest::CommandRun r = qortest::run_command(
        {QORLUNE_BIN, "--headless", "--no-splash", "--input", "input.txt", "game.qor"}, dir, {}, 30);
    EXPECT_EQ(r.status, 26) << c.name;
    // The keyboard has started; no video mode was opened.
    EXPECT_EQ(r.output, std::string("SDL KEY INIT\n") + c.message) << c.name;
  }
}

TEST(FrameInput, CtrlAndEscTogetherEndTheRun) {
  // The game would print and end with status 0 in frame 10; Ctrl+Esc in
  // frame 3 ends the run after that frame, with status 26 and nothing printed.
  const char* body = R"(
process main
@loop:
    push g_a|pre_inc|push 10|lt|jump_false @done
    frame
    jump @loop
@done:
    %say 'x'
    %show
end
)";
  GameRun quit = run_game(body, {"--input", "input.txt"}, "3 key down 29\n3 key down 1\n");
  EXPECT_EQ(quit.status, 26) << quit.output;
  EXPECT_EQ(game_text(quit.output), "");
  GameRun esc_only = run_game(body, {"--input", "input.txt"}, "3 key down 1\n");
  EXPECT_EQ(esc_only.status, 0) << esc_only.output;
  EXPECT_EQ(game_text(esc_only.output), "x\n");
}

TEST(FrameClock, FixedClockRunsRepeatExactly) {
  // Timer 0 and the frame rate, printed every frame for 30 frames: 24 fps,
  // then 20 fps from frame 15 on. Two runs give the same text, and the timer
  // follows the frame intervals exactly.
  const std::string body = each_frame(R"(
    %num push_global timer
    %num push_global fps
    push_global g_a|push 14|eq|jump_false @same
    push 20|push 0|call_builtin_drop set_fps
@same:
)", 30);
  GameRun first = run_game(body, {});
  GameRun second = run_game(body, {});
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output, second.output);
  std::vector<long> numbers;
  std::string text = game_text(first.output);
  for (size_t i = 0; i < text.size();) {
    size_t sp = text.find(' ', i);
    if (sp == std::string::npos) break;
    numbers.push_back(std::stol(text.substr(i, sp - i)));
    i = sp + 1;
  }
  ASSERT_EQ(numbers.size(), 60u) << text;
  // Frame k up to 15 starts at 100k/24 hundredths; set_fps in frame 15 makes
  // every later frame 5 hundredths long.
  EXPECT_EQ(numbers[0], 4);            // frame 1
  EXPECT_EQ(numbers[2 * 11], 50);      // frame 12: 1200/24
  EXPECT_EQ(numbers[2 * 14], 62);      // frame 15: 1500/24 = 62.5
  EXPECT_EQ(numbers[2 * 15], 67);      // frame 16: 67.5
  EXPECT_EQ(numbers[2 * 29], 137);     // frame 30: 62.5 + 15 * 5
  EXPECT_EQ(numbers[2 * 29 + 1], 20) << "the smoothed rate has come down to 20";
}

}  // namespace
