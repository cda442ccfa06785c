// Keyboard, text, mouse and gamepad input seen by a game run by the real
// binary, driven by a recorded input file: keys and text through the event
// queue, the gamepad through a virtual device plugged in mid-run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc_program.h"
#include "process_runner.h"

namespace {

struct GameRun {
  int status;
  std::string text;  // what the game printed
  std::string full;  // everything on standard output, the runtime's lines too
};

// A main process that appends `statements` to its record in each of its
// first `frames` frames, each frame's values ending in "/", then prints it.
std::string each_frame(const std::string& statements, int frames) {
  return "process main\n@loop:\n" + statements + "    %say '/'\n" +
         "    push g_a|pre_inc|push " + std::to_string(frames) +
         "|lt|jump_false @done\n    frame\n    jump @loop\n@done:\n    %show\nend\n";
}

GameRun play(const std::string& body, const std::string& input) {
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(proctest::program(body)));
  qortest::write_text(dir + "/input.txt", input);
  qortest::CommandRun r = qortest::run_command(
      {QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash", "--input", "input.txt", "game.qor"},
      dir, {}, 30);
  return {r.status, qortest::without_video_lines(r.output), r.output};
}

TEST(InputGame, KeysAndTextReachTheGame) {
  const std::string body = each_frame(R"(
    %num push_global ascii
    %num push_global scan_code
    %num push_global shift_state
    %num push 30|call_builtin key
)", 12);
  const std::string input =
      "2 key down 42\n"
      "2 key down 30 A\n"
      "3 key up 30\n"
      "4 key up 42\n"
      "4 key down 3 U+E9\n"
      "5 key up 3\n"
      "5 key down 30 a\n"
      "6 key repeat 30 a\n"
      "7 key up 30\n"
      "7 text z\n"
      "8 key down 29\n"
      "8 key down 46\n"
      "9 key up 46\n"
      "9 key up 29\n"
      "9 key down 28\n"
      "10 key up 28\n"
      "10 key down 82\n"
      "11 key down 30 a\n"
      "12 key up 30\n";
  GameRun r = play(body, input);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(r.text,
            "0 0 0 0 /"        // 1: nothing yet
            "65 30 2 1 /"      // 2: Shift+A
            "0 0 2 0 /"        // 3: A let go, Shift still held
            "3 3 0 0 /"        // 4: é on the 2 key gives its scan code
            "97 30 0 1 /"      // 5: a
            "97 30 0 1 /"      // 6: a repeated
            "122 0 0 0 /"      // 7: a character without a key
            "3 46 4 0 /"       // 8: Ctrl+C
            "13 28 0 0 /"      // 9: Return
            "0 82 128 0 /"     // 10: Insert
            "97 30 128 1 /"    // 11: the Insert bit collects
            "0 0 0 0 /\n");    // 12: cleared by the next key-up
}

TEST(InputGame, KeyboardStartsBeforeTheFirstVideoMode) {
  GameRun r = play("process main\n %say 'x'|%show\nend\n", "");
  EXPECT_EQ(r.status, 0) << r.full;
  EXPECT_TRUE(r.full.starts_with("SDL KEY INIT\nsetting new video mode 320 200 ")) << r.full;
  EXPECT_EQ(r.full.find("SDL KEY INIT", 1), std::string::npos) << "printed once: " << r.full;
  EXPECT_EQ(r.text, "x\n");
}

TEST(InputGame, AltThenXQuitsButXThenAltDoesNot) {
  const std::string body = each_frame("    %num push_global scan_code\n", 8);
  GameRun quit = play(body, "3 key down 56\n5 key down 45\n");
  EXPECT_EQ(quit.status, 26);
  EXPECT_EQ(quit.text, "") << "the run ended before the game printed";
  GameRun go_on = play(body, "3 key down 45\n5 key down 56\n");
  EXPECT_EQ(go_on.status, 0);
  EXPECT_EQ(go_on.text, "0 /0 /45 /0 /56 /0 /0 /0 /\n");
}

TEST(InputGame, MouseIsHeldInsideTheScreen) {
  const std::string body = each_frame(R"(
    %num push_global mouse
    %num push_global mouse+1
    %num push_global mouse+9
    %num push_global mouse+10
    %num push_global mouse+11
)", 4);
  GameRun r = play(body, "2 mouse 320 200 2\n3 mouse -10 -5 4\n4 mouse 5 199 1\n");
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(r.text,
            "160 100 0 0 0 /"   // 1: the centre
            "319 199 0 1 0 /"   // 2: the middle button alone; held inside
            "0 0 0 0 1 /"       // 3
            "5 199 1 0 0 /\n");
}

TEST(InputGame, GamepadPluggedInMidRun) {
  const std::string body = each_frame(R"(
    %num push_global joystick_present
    %num push_global joy
    %num push_global joy+1
    %num push_global joy+4
    %num push_global joy+5
    %num push_global joy+6
    %num push_global joy+7
    %num push 0|call_builtin get_joy_button
    %num push 0|call_builtin get_joy_position
    %num push 1|call_builtin get_joy_position
)", 7);
  const std::string input =
      "2 joy attach\n"
      "3 joy button 0 down\n"
      "3 joy axis 0 -32768\n"
      "4 joy button 0 up\n"
      "4 joy axis 0 0\n"
      "4 joy button 11 down\n"
      "4 joy button 1 down\n"
      "5 joy axis 1 32767\n"
      "6 joy detach\n"
      "7 joy attach\n";
  GameRun r = play(body, input);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(r.text,
            "0 0 0 0 0 0 0 0 0 0 /"       // 1: nothing attached
            "1 0 0 0 0 0 0 0 0 0 /"       // 2: plugged in
            "1 1 0 1 0 0 0 1 -327 0 /"    // 3: A, stick left
            "1 0 1 0 0 1 0 0 0 0 /"       // 4: B, d-pad up
            "1 0 1 0 0 1 1 0 0 327 /"     // 5: stick down too
            "0 0 0 0 0 0 0 0 0 0 /"       // 6: unplugged
            "1 0 0 0 0 0 0 0 0 0 /\n");   // 7: plugged in again, at rest
}

TEST(InputGame, AxisNumberOutOfRangeIsError134) {
  for (const char* axis : {"4", "-1"}) {
    SCOPED_TRACE(axis);
    proctest::expect_error(std::string("process main\n %num push ") + axis +
                               "|call_builtin get_joy_position\n %show\nend\n",
                           "Error 134 (get_joy_position)");
  }
  proctest::expect_case({"ignored, it gives 0",
                         "process main\n push 134|call_builtin_drop ignore_error\n"
                         " %num push -1|call_builtin get_joy_position\n"
                         " %num push 4|call_builtin get_joy_position\n %show\nend\n",
                         "0 0 \n"});
}

}  // namespace
