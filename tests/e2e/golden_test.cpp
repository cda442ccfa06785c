// Golden pictures: small programs paint the background, fade and change
// mode; the frame the runtime dumps is compared pixel by pixel with a
// reference PNG in tests/fixtures/, and a few pixels are also checked against
// the colours the palette rules give, so a wrong reference cannot pass.
//
// QORLUNE_UPDATE_GOLDEN=1 rewrites the references from the runs (then look at
// them, and let the pixel checks below vouch for them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"
#include "video/palette.h"

namespace {

using qortest::Picture;
using qortest::read_png;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb pixel(const Picture& p, uint32_t x, uint32_t y) {
  size_t at = (size_t(y) * p.w + x) * 3;
  return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// Grey k of the default palette (entries 0..15 are a grey ramp from 0 to 63)
// with a fade level per channel, as presented (6-bit component times 4).
Rgb grey(int k, int lr, int lg, int lb) {
  int v = qor::system_dac[3 * k];
  auto ch = [&](int level) {
    int c = v - level;
    return 4 * (c < 0 ? 0 : c > 63 ? 63 : c);
  };
  return {ch(lr), ch(lg), ch(lb)};
}

// The picture: a bar at y = 20 of greys 0..15 (ten pixels each), colour 15
// in two corners and, copied with get_pixel, at (100, 100); put_pixel
// outside the screen changes nothing. A nonzero `mode` is set first;
// `at_frame` runs in frame `frame` (0: never).
std::string painter(int mode, int w, int h, int frame, const std::string& at_frame) {
  std::string set_mode =
      mode ? "    push " + std::to_string(mode) + "\n    call_builtin_drop set_mode\n" : "";
  return R"(
.set restore_type = 1
.global i, n
process main
)" + set_mode + R"(
    call_builtin clear_screen
    pop
@bar:
    push_global i
    push 20
    push_global i
    push 10
    quot
    call_builtin_drop put_pixel
    push i
    pre_inc
    push 160
    lt
    jump_false @bar_done
    jump @bar
@bar_done:
    push 0
    push 0
    push 15
    call_builtin_drop put_pixel
    push )" + std::to_string(w - 1) + R"(
    push )" + std::to_string(h - 1) + R"(
    push 15
    call_builtin_drop put_pixel
    push 100
    push 100
    push 150
    push 20
    call_builtin get_pixel
    call_builtin_drop put_pixel
    push -1
    push 5
    push 15
    call_builtin_drop put_pixel
    push 5
    push 100000
    push 15
    call_builtin_drop put_pixel
@loop:
    push n
    pre_inc
    push )" + std::to_string(frame) + R"(
    eq
    jump_false @skip
)" + at_frame + R"(
@skip:
    frame
    jump @loop
end
)";
}

struct Case {
  const char* name;     // also the fixture's name: tests/fixtures/NAME.png
  std::string source;
  int dump_frame;
  uint32_t w, h;
  int lr, lg, lb;       // fade levels the picture is shown with
};

std::vector<Case> cases() {
  return {
      // Start-up fades in from black by 8 a frame; the first step is taken
      // at start-up, so frame 3 ends at level 32 and frame 7 at 0.
      {"golden_fade_in_frame3", painter(0, 320, 200, 0, ""), 3, 320, 200, 32, 32, 32},
      {"golden_background", painter(0, 320, 200, 0, ""), 10, 320, 200, 0, 0, 0},
      // fade(50, 100, 0, 64) in frame 10: targets 32, 0, 64 reached in one step.
      {"golden_fade_colour", painter(0, 320, 200, 10, "    push4 50, 100, 0, 64\n    call_builtin_drop fade\n"),
       10, 320, 200, 32, 0, 64},
      // fade_off in frame 10 steps 8 a frame: 8, 16, 24 at the end of frame 12.
      {"golden_fade_off", painter(0, 320, 200, 10, "    call_builtin_drop fade_off\n"), 12, 320, 200, 24, 24, 24},
      // fade(200, 200, 200, 64): everything white at once.
      {"golden_fade_white", painter(0, 320, 200, 10, "    push4 200, 200, 200, 64\n    call_builtin_drop fade\n"),
       10, 320, 200, -64, -64, -64},
      // set_mode in frame 1 fades out, opens 320 x 240 and fades in again over
      // 8 frames; the picture is painted into the new background.
      {"golden_set_mode", painter(320240, 320, 240, 0, ""),
       12, 320, 240, 0, 0, 0},
  };
}

std::string fixture(const std::string& name) {
  return std::string(QORLUNE_SOURCE_DIR) + "/tests/fixtures/" + name + ".png";
}

TEST(Golden, DumpedFramesMatchTheirReferences) {
  const bool update = std::getenv("QORLUNE_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::string dir = qortest::make_temp_dir();
    std::vector<uint8_t> image = qortest::assemble_or_fail(c.source);
    ASSERT_FALSE(image.empty());
    qortest::write_file(dir + "/game.qor", image);
    std::string shot = std::to_string(c.dump_frame) + "=shot.png";
    qortest::CommandRun run = qortest::run_command(
        {QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash", "--frames",
         std::to_string(c.dump_frame), "--dump-frame", shot, "game.qor"},
        dir, {}, 30);
    EXPECT_EQ(run.status, 26) << run.output;
    Picture got = read_png(dir + "/shot.png");
    ASSERT_FALSE(got.rgb.empty()) << "no frame dumped\n" << run.output;
    ASSERT_EQ(got.w, c.w);
    ASSERT_EQ(got.h, c.h);

    // The rules, independently of the reference.
    auto g = [&](int k) { return grey(k, c.lr, c.lg, c.lb); };
    EXPECT_EQ(pixel(got, 0, 0), g(15)) << "corner";
    EXPECT_EQ(pixel(got, c.w - 1, c.h - 1), g(15)) << "far corner";
    EXPECT_EQ(pixel(got, 100, 100), g(15)) << "copied with get_pixel";
    for (int k = 0; k < 16; k++) {
      EXPECT_EQ(pixel(got, 10 * k, 20), g(k)) << "bar, grey " << k;
      EXPECT_EQ(pixel(got, 10 * k + 9, 20), g(k)) << "bar, grey " << k;
    }
    EXPECT_EQ(pixel(got, 160, 20), g(0)) << "after the bar";
    EXPECT_EQ(pixel(got, 0, 5), g(0)) << "beside put_pixel(-1, 5)";
    EXPECT_EQ(pixel(got, 5, c.h - 1), g(0)) << "below the screen nothing was drawn";

    if (update) {
      std::vector<uint8_t> bytes = qortest::read_file(dir + "/shot.png");
      qortest::write_file(fixture(c.name), bytes);
      continue;
    }
    Picture want = read_png(fixture(c.name));
    ASSERT_FALSE(want.rgb.empty()) << "missing reference " << fixture(c.name);
    ASSERT_EQ(want.w, got.w);
    ASSERT_EQ(want.h, got.h);
    size_t differing = 0;
    for (size_t i = 0; i < got.rgb.size(); i += 3)
      differing += got.rgb[i] != want.rgb[i] || got.rgb[i + 1] != want.rgb[i + 1] ||
                   got.rgb[i + 2] != want.rgb[i + 2];
    EXPECT_EQ(differing, 0u) << "pixels that differ from the reference";
  }
}

}  // namespace
