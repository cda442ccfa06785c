// Gamepads and joysticks through SDL's virtual devices: the two built-ins,
// the joy block, devices plugged in and out while the game runs, and the
// plain joystick without a hat.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "input/joystick.h"
#include "input/event_pump.h"
#include "input/keyboard.h"
#include "platform/platform.h"
#include "core/data_area.h"
#include "runtime/runtime.h"
#include "vm_harness.h"

namespace qor {
namespace {

using Block = std::array<int32_t, 8>;  // buttons 1..4, left, right, up, down

// Fixture whose SetUp leaves no device attached and joy_start already run, so each test begins
// with joystick_present at 0, as the first checks in several tests expect.
class JoystickTest : public testing::Test {
 protected:
  void SetUp() override {
    qortest::run_program("process main\nend\n");  // leaves a data area behind
    platform::init();
    // A device left by an earlier test would be found by joy_start below and break the not-present
    // starting state.
    platform::detach_virtual_joystick();
    tecla();
    // Runs after the poll so the detach above has been taken before a device is looked for.
    joy_start();
  }
  void TearDown() override {
    // Detached before the reset so the next test's SetUp starts without a device.
    platform::detach_virtual_joystick();
    runtime_reset();
  }
  // What a frame does: poll (hot-plug and device state), then fill the block.
  static void frame() {
    tecla();
    // read_joy fills the block at w::joy; with no device present the block is left as the game
    // wrote it.
    if (mem[w::joystick_present]) read_joy();
  }
  // Attaches, then runs one frame so the hot-plug is seen and joystick_present updated before the
  // test goes on.
  static void plug(bool controller, int hats = 0) {
    ASSERT_TRUE(platform::attach_virtual_joystick(controller, hats));
    frame();
  }
  // The built-in takes its argument by pointer, so the axis is copied into a local first.
  static int32_t position(int32_t axis) {
    int32_t a = axis;
    return bi_get_joy_position(&a);
  }
  static int32_t button(int32_t b) {
    int32_t a = b;
    return bi_get_joy_button(&a);
  }
  // Copies the eight block words into an array so a whole step can be compared in one check.
  static Block block() {
    Block b;
    for (int i = 0; i < 8; i++) b[size_t(i)] = mem[w::joy + i];
    return b;
  }
};

// Truncation is toward zero: 12345 gives 123, -199 gives -1, and -32768 gives -327, not -328.
TEST_F(JoystickTest, PositionIsTheAxisOverAHundredTruncated) {
  EXPECT_EQ(mem[w::joystick_present], 0);
  EXPECT_EQ(position(0), 0) << "no device";
  plug(true);
  const std::pair<int32_t, int32_t> cases[] = {
      {32767, 327}, {-32768, -327}, {99, 0}, {-99, 0}, {100, 1},
      {-100, -1},   {199, 1},       {-199, -1}, {12345, 123}, {0, 0},
  };
  for (int32_t axis = 0; axis < 4; axis++) {
    for (auto [value, want] : cases) {
      platform::set_virtual_axis(axis, value);
      frame();
      EXPECT_EQ(position(axis), want) << "axis " << axis << " at " << value;
      for (int32_t other = 0; other < 4; other++)
        if (other != axis) {
          EXPECT_EQ(position(other), 0) << "axis " << other;
        }
    }
    // Reset so this axis reads 0 while the next axis is checked and the other-axis checks hold.
    platform::set_virtual_axis(axis, 0);
  }
}

TEST_F(JoystickTest, ButtonsInTheStandardLayout) {
  plug(true);
  // Buttons 0 to 14: asking anything from -1 to 20 must give 1 only for the held one.
  for (int32_t b = 0; b < 15; b++) {
    platform::set_virtual_button(b, true);
    frame();
    for (int32_t k = -1; k <= 20; k++) EXPECT_EQ(button(k), k == b ? 1 : 0) << b << " down, asking " << k;
    platform::set_virtual_button(b, false);
  }
  platform::set_virtual_button(2, true);
  frame();
  // With the flag cleared the button reads 0 even though the device still holds it; restoring the
  // flag brings back 1 without another frame.
  mem[w::joystick_present] = 0;  // the game may say there is none
  EXPECT_EQ(button(2), 0);
  mem[w::joystick_present] = 1;
  EXPECT_EQ(button(2), 1);
  EXPECT_EQ(button(1000000), 0);
  EXPECT_EQ(button(INT32_MIN), 0);
}

// Steps are cumulative: each changes only the buttons and axes it lists. The block takes buttons 0
// to 3, then left, right, up, down from the left stick (axes 0 and 1, past 8192 from centre, so
// -8192 is still 0 and -8193 is 1) and from d-pad buttons 11 up, 12 down, 13 left, 14 right. Stick
// and d-pad can set opposite directions together, as in the step with d-pad right and stick left.
TEST_F(JoystickTest, HotPlugAndTheJoyBlockFollowingTheController) {
  struct Step {
    const char* name;
    std::vector<std::pair<int32_t, bool>> buttons;
    std::vector<std::pair<int32_t, int32_t>> axes;
    Block want;
  };
  const Step steps[] = {
      {"at rest", {}, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"A", {{0, true}}, {}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"B, X, Y and A let go", {{0, false}, {1, true}, {2, true}, {3, true}}, {}, {0, 1, 1, 1, 0, 0, 0, 0}},
      {"stick fully left", {{1, false}, {2, false}, {3, false}}, {{0, -32768}}, {0, 0, 0, 0, 1, 0, 0, 0}},
      {"stick a quarter left", {}, {{0, -8192}}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"stick past a quarter left", {}, {{0, -8193}}, {0, 0, 0, 0, 1, 0, 0, 0}},
      {"stick right and down", {}, {{0, 20000}, {1, 32767}}, {0, 0, 0, 0, 0, 1, 0, 1}},
      {"stick up", {}, {{0, 0}, {1, -9000}}, {0, 0, 0, 0, 0, 0, 1, 0}},
      {"right stick moves nothing", {}, {{1, 0}, {2, -32768}, {3, 32767}}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"d-pad up and left", {{11, true}, {13, true}}, {{2, 0}, {3, 0}}, {0, 0, 0, 0, 1, 0, 1, 0}},
      {"d-pad down and right", {{11, false}, {13, false}, {12, true}, {14, true}}, {}, {0, 0, 0, 0, 0, 1, 0, 1}},
      {"d-pad right, stick left", {{12, false}}, {{0, -32768}}, {0, 0, 0, 0, 1, 1, 0, 0}},
      {"Start is not in the block", {{14, false}, {6, true}}, {{0, 0}}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  EXPECT_EQ(mem[w::joystick_present], 0);
  plug(true);
  EXPECT_EQ(mem[w::joystick_present], 1) << "seen when plugged in";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    for (auto [b, down] : s.buttons) platform::set_virtual_button(b, down);
    for (auto [a, v] : s.axes) platform::set_virtual_axis(a, v);
    frame();
    EXPECT_EQ(block(), s.want);
  }
  platform::set_virtual_button(0, true);
  frame();
  EXPECT_EQ(block()[0], 1);
  // Unplugged while A is held: the block, buttons and axes must all drop to 0.
  platform::detach_virtual_joystick();
  frame();
  EXPECT_EQ(mem[w::joystick_present], 0) << "gone when unplugged";
  EXPECT_EQ(block(), (Block{0, 0, 0, 0, 0, 0, 0, 0})) << "nothing stays held";
  EXPECT_EQ(button(0), 0);
  EXPECT_EQ(position(0), 0);
  // Plugged in again: found again.
  plug(true);
  EXPECT_EQ(mem[w::joystick_present], 1);
}

TEST_F(JoystickTest, StartUpFindsAnAttachedController) {
  ASSERT_TRUE(platform::attach_virtual_joystick(true, 0));
  // Cleared so the 1 below can only come from joy_start.
  mem[w::joystick_present] = 0;
  joy_start();
  EXPECT_EQ(mem[w::joystick_present], 1);
  platform::set_virtual_axis(0, 32767);
  // Only the poll, no read_joy: position reads the device state, not the block.
  tecla();
  EXPECT_EQ(position(0), 327);
}

// Hat values are SDL bit masks (1 up, 2 right, 4 down, 8 left), so 3 is up and right. Buttons 0 to
// 3 fill the first four words, as on a controller.
TEST_F(JoystickTest, PlainJoystickWithAHat) {
  plug(false, 1);
  EXPECT_EQ(mem[w::joystick_present], 1);
  struct Step {
    const char* name;
    int32_t hat;
    int32_t button;  // held, -1 none
    Block want;
  };
  const Step steps[] = {
      {"hat left", 8, -1, {0, 0, 0, 0, 1, 0, 0, 0}},
      {"hat up and right", 3, -1, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"hat down, button 3", 4, 3, {0, 0, 0, 1, 0, 0, 0, 1}},
      {"button 7 is not in the block", 0, 7, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Sets all eight buttons each step, so only s.button is held; -1 leaves none held.
    for (int32_t b = 0; b < 8; b++) platform::set_virtual_button(b, b == s.button);
    platform::set_virtual_hat(s.hat);
    frame();
    EXPECT_EQ(block(), s.want);
    if (s.button >= 0) {
      EXPECT_EQ(button(s.button), 1);
    }
  }
  EXPECT_EQ(button(8), 0) << "a button it lacks";
  platform::set_virtual_axis(3, -32768);
  frame();
  EXPECT_EQ(position(3), -327);
}

// A plain joystick without a hat counts as present, yet buttons, axes and block are not read from
// it.
TEST_F(JoystickTest, PlainJoystickWithoutAHatIsPresentButNotRead) {
  plug(false, 0);
  EXPECT_EQ(mem[w::joystick_present], 1);
  Block sentinel = {7, 7, 7, 7, 7, 7, 7, 7};
  // Sevens in every word show whether the frame wrote any of the block.
  for (int i = 0; i < 8; i++) mem[w::joy + i] = 7;
  platform::set_virtual_button(0, true);
  platform::set_virtual_axis(0, 32767);
  frame();
  EXPECT_EQ(button(0), 0);
  EXPECT_EQ(position(0), 0);
  EXPECT_EQ(block(), sentinel) << "the block is the game's own";
  // A controller arriving now is taken, as none is in use.
  plug(true);
  platform::set_virtual_button(1, true);
  frame();
  EXPECT_EQ(button(1), 1);
}

}  // namespace
}  // namespace qor
