// The real window under a virtual X server: the picture is scaled by whole
// factors into crisp blocks of the right colours, and a click lands on the
// game pixel under the pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "process_runner.h"
#include "resources/splash.h"
#include "virtual_screen.h"

namespace {

using namespace std::chrono_literals;
using qortest::launch;
using qortest::stop;
using qortest::VirtualScreen;
using qortest::wait_exit;

const char* kIdleGame = "process main\n@loop:\n    frame\n    jump @loop\nend\n";

class WindowTest : public testing::TestWithParam<int> {};

// The start-up picture at scale k: every game pixel is a k x k block of its colour.
TEST_P(WindowTest, SplashIsScaledIntoCrispBlocks) {
  if (!qortest::window_tools_present()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick";
  const int k = GetParam();
  VirtualScreen screen;
  ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
  std::string dir = qortest::make_temp_dir();
  int x0, y0, w, h;
  pid_t game = launch(screen, dir, kIdleGame, {"--scale", std::to_string(k)}, true, &x0, &y0, &w, &h);
  bool found = game > 0;
  const qor::SplashPicture& s = qor::splash_picture();
  // Pixels of the window that differ from the splash scaled into k x k blocks,
  // each described (at most `limit` of them).
  auto differences = [&](const std::vector<uint8_t>& px, size_t limit) {
    std::vector<std::string> out;
    for (int y = 0; y < h && out.size() < limit; y++)
      for (int x = 0; x < w && out.size() < limit; x++) {
        uint8_t c = s.pixels[(y / k) * s.width + x / k];
        const uint8_t* got = &px[(size_t(y) * w + x) * 3];
        for (int ch = 0; ch < 3; ch++)
          if (got[ch] != s.palette[3 * c + ch] * 4) {
            out.push_back("window pixel " + std::to_string(x) + "," + std::to_string(y) +
                          " channel " + std::to_string(ch) + " is " + std::to_string(got[ch]) +
                          ", game colour " + std::to_string(c) + " wants " +
                          std::to_string(s.palette[3 * c + ch] * 4));
            break;
          }
      }
    return out;
  };
  // The first present may reach the screen a while after the window maps on a
  // loaded machine: look again until it shows, well within the splash's time.
  std::vector<uint8_t> px;
  bool right_size = found && w == 320 * k && h == 200 * k;
  for (int look = 0; right_size && look < 12; look++) {
    std::this_thread::sleep_for(300ms);
    px = screen.grab(x0, y0, w, h, dir);
    if (px.size() != size_t(w) * h * 3 || differences(px, 1).empty()) break;
  }
  stop(game);
  ASSERT_TRUE(found) << "no window; the game said:\n"
                     << qortest::read_file_text(dir + "/output.txt") << "\nthe server shows:\n"
                     << screen.describe();
  EXPECT_EQ(w, 320 * k);
  EXPECT_EQ(h, 200 * k);
  ASSERT_EQ(px.size(), size_t(w) * h * 3);
  for (const std::string& d : differences(px, 10)) ADD_FAILURE() << d;
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowTest, testing::Values(2, 3));

// A click at the window position of a game pixel reaches the game as that
// pixel, also when the picture is stretched to 4:3.
struct ClickCase {
  int scale;
  bool aspect;
  int gx, gy;
  int window_w, window_h;
};

class WindowPointer : public testing::TestWithParam<ClickCase> {};

TEST_P(WindowPointer, ClickReachesTheGamePixel) {
  if (!qortest::window_tools_present()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick";
  const ClickCase c = GetParam();
  VirtualScreen screen;
  ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
  std::string dir = qortest::make_temp_dir();
  // Exit status: (x - gx + 8) * 16 + (y - gy + 8); 136 when both match.
  std::string game = "process main\n@loop:\n    frame\n    push_global mouse+9\n"
                     "    jump_false @loop\n    push \"clicked\"\n"
                     "    push_global mouse\n    push " + std::to_string(c.gx - 8) + "\n    sub\n"
                     "    push 16\n    mul\n"
                     "    push_global mouse+1\n    push " + std::to_string(c.gy - 8) + "\n    sub\n"
                     "    add\n    call_builtin exit\nend\n";
  std::vector<std::string> options = {"--scale", std::to_string(c.scale)};
  if (c.aspect) options.push_back("--aspect");
  int x0, y0, w, h;
  pid_t pid = launch(screen, dir, game, options, false, &x0, &y0, &w, &h);
  bool found = pid > 0;
  ASSERT_TRUE(found) << "no window; the game said:\n"
                     << qortest::read_file_text(dir + "/output.txt") << "\nthe server shows:\n"
                     << screen.describe();
  EXPECT_EQ(w, c.window_w);
  EXPECT_EQ(h, c.window_h);
  std::this_thread::sleep_for(300ms);
  qor::platform::Rect r =
      qor::platform::picture_rect(w, h, 320, qor::platform::logical_height(320, 200, c.aspect));
  int wx, wy;
  qor::platform::game_to_window(r, 320, 200, c.gx, c.gy, &wx, &wy);
  // The button is held across frames. On a loaded machine the window may not
  // take input yet when it first maps: click again until the game answers.
  int status = -1;
  for (int click = 0; click < 5 && status < 0; click++) {
    auto run = screen.x("xdotool mousemove " + std::to_string(x0 + wx) + " " +
                        std::to_string(y0 + wy) + " sleep 0.2 mousedown 1 sleep 0.3 mouseup 1");
    EXPECT_EQ(run.status, 0) << run.output;
    status = wait_exit(pid, 3s);
  }
  if (status < 0) stop(pid);
  EXPECT_EQ(status, 136) << "x off by " << status / 16 - 8 << ", y off by " << status % 16 - 8;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowPointer,
                         testing::Values(ClickCase{3, false, 123, 77, 960, 600},
                                         ClickCase{2, true, 201, 150, 640, 480},
                                         ClickCase{1, false, 319, 0, 320, 200}),
                         [](const testing::TestParamInfo<ClickCase>& i) {
                           return "scale" + std::to_string(i.param.scale) +
                                  (i.param.aspect ? "_aspect" : "");
                         });

}  // namespace
