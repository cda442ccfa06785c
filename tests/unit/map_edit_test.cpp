// Painting onto the background and defining regions.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "library/map_edit.h"
#include "runtime/runtime.h"
#include "video/video.h"
#include "vm_harness.h"

namespace qor {
namespace {

// The fixture resets the runtime and sets up a 320 x 200 screen before each test. It resets again
// afterwards, so no state leaks into other suites.
class MapEditTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime_reset();
    vga_an = 320;
    vga_al = 200;
    // The screen size is set before the buffers are allocated, because alloc_frame_buffers is
    // given vga_an and vga_al.
    alloc_frame_buffers(vga_an, vga_al);
  }
  void TearDown() override { runtime_reset(); }
};

TEST_F(MapEditTest, DefineRegionCutsTheRectangleToTheScreen) {
  struct Case {
    int32_t n, x, y, w, h;
    Region want;
  };
  // Regions are cut to x 0 to 320 and y 0 to 200, with x1 = x + w and y1 = y + h. For example,
  // (-10, -10, 50, 50) covers -10 to 40 and is cut to 0 to 40.
  const Case cases[] = {
      {1, -10, -10, 50, 50, {0, 40, 0, 40}},
      {0, 10, 20, 30, 40, {10, 40, 20, 60}},
      {31, 300, 190, 50, 50, {300, 320, 190, 200}},
      {5, 320, 0, 10, 10, {320, 320, 0, 10}},           // width 0: an empty region
      {6, 0, 0, 0, 0, {0, 0, 0, 0}},
      {7, -5, -5, INT32_MAX, INT32_MAX, {0, 320, 0, 200}},  // no overflow while cutting
      {8, 0, 0, INT32_MAX, INT32_MAX, {0, 320, 0, 200}},
  };
  for (const Case& c : cases) {
    int32_t a[5] = {c.n, c.x, c.y, c.w, c.h};
    // bi_define_region answers 1 on success.
    EXPECT_EQ(bi_define_region(a), 1) << c.n;
    EXPECT_EQ(region[c.n].x0, c.want.x0) << c.n;
    EXPECT_EQ(region[c.n].x1, c.want.x1) << c.n;
    EXPECT_EQ(region[c.n].y0, c.want.y0) << c.n;
    EXPECT_EQ(region[c.n].y1, c.want.y1) << c.n;
  }
}

TEST_F(MapEditTest, PixelsOnTheBackgroundOnlyInsideTheScreen) {
  struct Case {
    int32_t x, y, c;
    bool inside;
  };
  // The colours 0x1FF and -1 keep only the low byte 0xFF. The INT32 extremes count as off the
  // screen.
  const Case cases[] = {
      {0, 0, 5, true},      {319, 199, 0x1FF, true}, {160, 100, -1, true},
      {-1, 0, 5, false},    {320, 0, 5, false},      {0, 200, 5, false},
      {0, -1, 5, false},    {INT32_MIN, 0, 5, false}, {0, INT32_MAX, 5, false},
  };
  for (const Case& c : cases) {
    int32_t put[3] = {c.x, c.y, c.c};
    // The result is the x argument even when the pixel is off the screen and nothing is written.
    EXPECT_EQ(bi_put_pixel(put), c.x) << "the result is the x argument";
    int32_t get[2] = {c.x, c.y};
    EXPECT_EQ(bi_get_pixel(get), c.inside ? (c.c & 0xFF) : 0) << c.x << ", " << c.y;
  }
  int count = 0;
  for (int32_t i = 0; i < vga_an * vga_al; i++) count += copia2[i] != 0;
  // Each of the three inside colours has a non-zero low byte, so exactly three bytes change. The
  // last one, at (319, 199), holds 0xFF from 0x1FF.
  EXPECT_EQ(count, 3) << "only the three pixels inside were painted";
  EXPECT_EQ(copia2[vga_an * vga_al - 1], 0xFF);
  int touched = 0;
  for (int32_t i = 0; i < vga_an * vga_al; i++) touched += copia[i] != 0;
  EXPECT_EQ(touched, 0) << "the frame buffer is not touched";
  // bi_clear_screen answers 0 and must zero every byte of copia2.
  int32_t none[1] = {0};
  EXPECT_EQ(bi_clear_screen(none), 0);
  for (int32_t i = 0; i < vga_an * vga_al; i++) ASSERT_EQ(copia2[i], 0) << i;
}

// Errors as the game sees them: reported with the built-in's name, the run
// ends unless the error is ignored, and then the result is 0.
TEST(MapEditErrors, DefineRegionReportsItsErrors) {
  struct Case {
    const char* args;
    int error;
  };
  const Case cases[] = {
      {"1, 400, 0, 10", 120},   // wholly right of the screen
      {"1, 0, 300, 10", 120},   // wholly below
      {"1, 0, 0, -1", 120},     // negative width
      {"32, 0, 0, 10", 108},
      {"-1, 0, 0, 10", 108},
      {"40, 400, 0, 10", 120},  // the rectangle is checked before the number
      {"1, -2147483648, 0, 2147483647", 120},  // x + w = -1
      {"1, 2147483647, 0, 2147483647", 120},   // far right, no overflow
  };
  for (const Case& c : cases) {
    // Each case string gives the region number, x, y and width, and the height is always 10. The
    // program stores define_region's result in result, which starts at 77, and must end with
    // status 26 and the named error.
    std::string src = std::string(".global result = 77\nprocess main\n    push result\n    push4 ") + c.args +
                      "\n    push 10\n    call_builtin define_region\n    store_pop\n"
                      "    push \"done\"\n    push 0\n    call_builtin exit\nend\n";
    qortest::VmRun run = qortest::run_program(src);
    ASSERT_TRUE(run.loaded) << run.asm_error;
    EXPECT_EQ(run.status, 26) << c.args;
    EXPECT_NE(run.output.find("Error " + std::to_string(c.error) + " (define_region)"), std::string::npos)
        << c.args << "\n" << run.output;
    // Prefixing .options 512 runs the same program with the error ignored. It must then finish
    // with status 0, and result (word 1597) must hold 0 instead of 77.
    std::string ignored = ".options 512\n" + src;
    run = qortest::run_program(ignored);
    EXPECT_EQ(run.status, 0) << c.args << "\n" << run.output;
    EXPECT_EQ(qortest::word(1597), 0) << c.args << ": an ignored error leaves 0";
  }
}

}  // namespace
}  // namespace qor
