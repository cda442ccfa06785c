// The window on a desktop with a window manager: full screen on request and
// by Alt+Enter (with the whole picture drawn again), the caption, a scale too
// large for the desktop, and the start-up picture that a key press or a click
// ends without taking the press away from the game.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "virtual_screen.h"

namespace {

using namespace std::chrono_literals;
using qortest::stop;
using qortest::VirtualScreen;
using qortest::wait_exit;

// The virtual screen's size (see VirtualScreen).
constexpr int kScreenW = 1280, kScreenH = 1024;

// Starts dir/game.qor (assembled from `source`) on the screen with the real
// clock; its output goes to dir/output.txt.
pid_t start(const VirtualScreen& screen, const std::string& dir, const std::string& source,
            const std::vector<std::string>& options, bool splash,
            const std::vector<std::string>& env = {}) {
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(source));
  std::vector<std::string> argv = {QORLUNE_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  std::vector<std::string> e = {"DISPLAY=" + screen.display(), "QORLUNE_HEADLESS=0",
                                std::string("QORLUNE_NO_SPLASH=") + (splash ? "0" : "1"),
                                "QORLUNE_FIXED_CLOCK=0", "XDG_CONFIG_HOME=/nonexistent/qorlune-tests"};
  e.insert(e.end(), env.begin(), env.end());
  return qortest::spawn(argv, e, dir);
}

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

// A screen with a window manager, or a reason to skip.
bool desktop(VirtualScreen& screen, std::string* why) {
  if (!qortest::window_tools_present() || !qortest::have("openbox")) {
    *why = "needs Xvfb, xdotool, xwd, ImageMagick and openbox";
    return false;
  }
  if (!screen.ready()) {
    *why = "Xvfb did not start";
    return false;
  }
  if (!screen.start_window_manager()) {
    *why = "openbox did not start";
    return false;
  }
  return true;
}

// Waits until the window has the size wanted (a window manager applies a
// change a moment later); its geometry as last seen.
Geometry wait_for_size(const VirtualScreen& screen, int w, int h, const std::string& title = "Qorlune") {
  Geometry g;
  for (int i = 0; i < 60; i++) {
    if (screen.find_window(&g.x, &g.y, &g.w, &g.h, title) && g.w == w && g.h == h) break;
    std::this_thread::sleep_for(100ms);
  }
  return g;
}

// Pixels of the rectangle that are not black.
int lit_pixels(const std::vector<uint8_t>& rgb) {
  int n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
  return n;
}

// The window's pixels less a thin edge, where a window manager may draw
// its frame: the game's text is far from the edges.
std::vector<uint8_t> inside(const VirtualScreen& screen, const Geometry& g, const std::string& dir) {
  return screen.grab(g.x + 8, g.y + 8, g.w - 16, g.h - 16, dir);
}

// A text written once, then frames without end: nothing draws it again.
const char* kStaticText = R"(
process main
    push 0
    push 160
    push 100
    push 4
    push "STATIC TEXT"
    call_builtin write
    pop
@loop:
    frame
    jump @loop
end
)";

// Alt+Enter switches to full screen and back; the picture shown each time is
// the whole frame, text included, at the largest whole scale that fits.
TEST(DesktopWindow, AltEnterShowsTheWholeFrame) {
  VirtualScreen screen;
  std::string why;
  if (!desktop(screen, &why)) GTEST_SKIP() << why;
  std::string dir = qortest::make_temp_dir();
  // Alt+Enter held over frames 72..74 (three seconds in) and 240..242.
  qortest::write_text(dir + "/input.txt",
                      "72 key down 56\n72 key down 28\n74 key up 28\n74 key up 56\n"
                      "240 key down 56\n240 key down 28\n242 key up 28\n242 key up 56\n");
  pid_t pid = start(screen, dir, kStaticText, {"--scale", "2", "--input", "input.txt"}, false);
  Geometry win = wait_for_size(screen, 640, 400);
  ASSERT_EQ(win.w, 640) << qortest::read_file_text(dir + "/output.txt") << screen.describe();
  // Past the fade-in from black, before the switch.
  std::this_thread::sleep_for(1000ms);
  int windowed = lit_pixels(inside(screen, win, dir));
  EXPECT_GT(windowed, 0) << "the text shows in the window";

  Geometry full = wait_for_size(screen, kScreenW, kScreenH);
  EXPECT_EQ(full.w, kScreenW);
  EXPECT_EQ(full.h, kScreenH);
  // Whole factor 4 (1280/320, 1024/200 = 5.12): each game pixel is 16 screen pixels, 2x2 before.
  int shown = 0;
  for (int look = 0; look < 10 && shown != windowed * 4; look++) {
    std::this_thread::sleep_for(200ms);
    shown = lit_pixels(inside(screen, {0, 0, kScreenW, kScreenH}, dir));
  }

  EXPECT_EQ(shown, windowed * 4) << "the whole frame is drawn in full screen";

  win = wait_for_size(screen, 640, 400);
  EXPECT_EQ(win.w, 640);
  int back = 0;
  for (int look = 0; look < 20 && back != windowed; look++) {
    std::this_thread::sleep_for(200ms);
    back = lit_pixels(inside(screen, win, dir));
  }
  EXPECT_EQ(back, windowed) << "and again in the window";
  stop(pid);
}

// --fullscreen (or QORLUNE_FULLSCREEN) starts in full screen; --window wins
// over the variable.
TEST(DesktopWindow, FullscreenAndWindowOptions) {
  VirtualScreen screen;
  std::string why;
  if (!desktop(screen, &why)) GTEST_SKIP() << why;
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> env;
    int w, h;
  };
  const Case cases[] = {
      {{"--fullscreen"}, {}, kScreenW, kScreenH},
      {{}, {"QORLUNE_FULLSCREEN=1"}, kScreenW, kScreenH},
      {{"--window"}, {"QORLUNE_FULLSCREEN=1"}, 640, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + testing::PrintToString(c.env));
    std::string dir = qortest::make_temp_dir();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--scale", "2"});
    pid_t pid = start(screen, dir, kStaticText, options, false, c.env);
    Geometry g = wait_for_size(screen, c.w, c.h);
    EXPECT_EQ(g.w, c.w) << qortest::read_file_text(dir + "/output.txt");
    EXPECT_EQ(g.h, c.h);
    stop(pid);
  }
}

// --title names the window; a scale larger than the desktop is brought down
// to the largest that fits, and said so.
TEST(DesktopWindow, TitleAndTooLargeScale) {
  VirtualScreen screen;
  std::string why;
  if (!desktop(screen, &why)) GTEST_SKIP() << why;
  std::string dir = qortest::make_temp_dir();
  pid_t pid = start(screen, dir, kStaticText, {"--title", "Space Game", "--scale", "16"}, false);
  // The desktop's work area: the screen less what the manager keeps (nothing here).
  const int fits = std::min(kScreenW / 320, kScreenH / 200);
  Geometry g = wait_for_size(screen, 320 * fits, 200 * fits, "Space Game");
  std::string out = qortest::read_file_text(dir + "/output.txt");
  EXPECT_EQ(g.w, 320 * fits) << out << screen.describe();
  EXPECT_EQ(g.h, 200 * fits);
  EXPECT_NE(screen.x("xdotool search --name '^Qorlune$'").status, 0) << "no window keeps the default name";
  stop(pid);
  out = qortest::read_file_text(dir + "/output.txt");
  EXPECT_NE(out.find("qorlune: --scale 16 makes a 5120x3200 window, larger than the desktop (" +
                     std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "): using scale " +
                     std::to_string(fits) + "\n"),
            std::string::npos)
      << out;
}

// The game's first frame ends with status scan_code + 100 * left button.
const char* kFirstFrame = R"(
process main
    push "first frame"
    push_global scan_code
    push_global mouse+9
    push 100
    mul
    add
    call_builtin exit
end
)";

struct SplashCase {
  const char* name;
  std::string press;  // xdotool commands; "" for none
  int status;
};

class SplashEnds : public testing::TestWithParam<SplashCase> {};

// A key press or a click ends the start-up picture at once and reaches the
// game; with nothing pressed the picture stays its five seconds.
TEST_P(SplashEnds, ByAPressThatTheGameStillSees) {
  const SplashCase& c = GetParam();
  if (!qortest::window_tools_present()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick";
  VirtualScreen screen;
  ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
  std::string dir = qortest::make_temp_dir();
  int x0, y0, w, h;
  pid_t pid = qortest::launch(screen, dir, kFirstFrame, {"--scale", "1"}, true, &x0, &y0, &w, &h);
  ASSERT_GT(pid, 0) << qortest::read_file_text(dir + "/output.txt") << screen.describe();
  auto shown = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(500ms);
  if (!c.press.empty()) {
    auto pressed = screen.x("xdotool mousemove " + std::to_string(x0 + w / 2) + " " +
                            std::to_string(y0 + h / 2) + " " + c.press);
    EXPECT_EQ(pressed.status, 0) << pressed.output;
  }
  int status = wait_exit(pid, 10s);
  auto took = std::chrono::steady_clock::now() - shown;
  if (status < 0) stop(pid);
  EXPECT_EQ(status, c.status) << qortest::read_file_text(dir + "/output.txt");
  if (c.press.empty())
    // (Measured from the window's first sight, a moment after the picture's start.)
    EXPECT_GE(took, 4000ms) << "the picture keeps its time";
  else
    EXPECT_LT(took, 3000ms) << "the press ended the picture";
  screen.x("xdotool mouseup 1");
}

INSTANTIATE_TEST_SUITE_P(Presses, SplashEnds,
                         testing::Values(SplashCase{"nothing", "", 0},
                                         SplashCase{"key", "key a", 30},
                                         SplashCase{"click", "mousedown 1", 100}),
                         [](const testing::TestParamInfo<SplashCase>& i) { return i.param.name; });

}  // namespace
