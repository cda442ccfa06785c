// Sprites in the frames the runtime presents: a moving process drawn at its
// position with nothing left behind where it was, a process clipped by its
// region, and the mouse pointer drawn on top with its own graphic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"
#include "video/palette.h"

namespace {

// The frame dumped as 8-bit RGB.
std::vector<uint8_t> rgb_of_png(const std::string& dir, const std::string& png) {
  return qortest::read_png(dir + "/" + png).rgb;
}

struct Rect {
  int x0, y0, x1, y1;  // inclusive
  int colour;          // palette index of the default palette
};

// Runs `source` for `frames` frames, dumps the last one and checks every
// pixel: inside the first rectangle that holds it the rectangle's colour,
// elsewhere colour 0.
void expect_frame(const std::string& source, int frames, const std::vector<Rect>& rects) {
  std::string dir = qortest::make_temp_dir();
  std::string lines = source;  // statements joined by '|' go on lines of their own
  for (size_t at; (at = lines.find('|')) != std::string::npos;) lines.replace(at, 1, "\n    ");
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(lines));
  const std::string n = std::to_string(frames);
  qortest::CommandRun r = qortest::run_command(
      {QORLUNE_BIN, "--frames", n, "--dump-frame", n + "=shot.png", "game.qor"}, dir, {}, 30);
  EXPECT_EQ(r.status, 26) << r.output;
  std::vector<uint8_t> rgb = rgb_of_png(dir, "shot.png");
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u) << r.output;
  int wrong = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      int k = 0;
      for (const Rect& q : rects)
        if (x >= q.x0 && x <= q.x1 && y >= q.y0 && y <= q.y1) {
          k = q.colour;
          break;
        }
      const uint8_t* got = &rgb[(size_t(y) * 320 + size_t(x)) * 3];
      for (int c = 0; c < 3; c++)
        if (got[c] != qor::system_dac[3 * k + c] * 4 && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << " is " << int(got[c])
                        << ", want colour " << k;
    }
  EXPECT_EQ(wrong, 0);
}

// The pointer's graphic: a new 3 x 3 map of colour 40 centred at (1, 1).
const std::string kPointer =
    "push mouse+4|push 3|push 3|push 1|push 1|push 40|call_builtin new_map|store_pop";

// A 5 x 4 map of colour 15 centred at (2, 2) moves 2 pixels right each
// frame from x = 100. With partial restore and partial dump only the drawn
// boxes are restored, so frame 30 must show it at 158 and nothing at the
// places it was drawn before.
TEST(SpritesE2E, AMovingProcessLeavesNoTrail) {
  expect_frame(R"(
process main
    push_local_address graphic
    push 5|push 4|push 2|push 2|push 15|call_builtin new_map
    store_pop
    push_local_address x|push 100|store_pop
    push_local_address y|push 50|store_pop
@loop:
    frame
    push_local_address x|push 2|add_assign|pop
    jump @loop
end
)",
               30, {{156, 48, 160, 51, 15}});
}

// Region 1 keeps x 0..99: a 20-wide sprite centred at x = 100 shows only
// its left half; the mouse pointer (colour 40, 3 x 3, centred) is drawn at
// the position the game gave the mouse, on top of the process.
TEST(SpritesE2E, RegionsClipAndThePointerIsDrawnOnTop) {
  expect_frame(R"(
process main
    push 1|push 0|push 0|push 100|push 200|call_builtin_drop define_region
    push_local_address region|push 1|store_pop
    push_local_address graphic
    push 20|push 10|push 10|push 5|push 15|call_builtin new_map
    store_pop
    push_local_address x|push 100|store_pop
    push_local_address y|push 60|store_pop
    )" + kPointer + R"(
    push mouse|push 95|store_pop
    push mouse+1|push 60|store_pop
@loop:
    frame
    jump @loop
end
)",
               30, {{94, 59, 96, 61, 40}, {90, 55, 99, 64, 15}});
}

// The pointer moves 3 pixels right each frame from x = 50: its box is
// registered like a process's, so frame 30 shows it only where it is now.
TEST(SpritesE2E, AMovingPointerLeavesNoTrail) {
  expect_frame(R"(
process main
    )" + kPointer + R"(
    push mouse|push 50|store_pop
    push mouse+1|push 20|store_pop
@loop:
    frame
    push mouse|push 3|add_assign|pop
    jump @loop
end
)",
               30, {{136, 19, 138, 21, 40}});
}

// A pointer scaled a billion times covers the whole screen; its enormous
// box is registered without trouble.
TEST(SpritesE2E, AHugePointerCoversTheScreen) {
  expect_frame(R"(
process main
    )" + kPointer + R"(
    push mouse+6|push 1000000000|store_pop
@loop:
    frame
    jump @loop
end
)",
               30, {{0, 0, 319, 199, 40}});
}

}  // namespace
