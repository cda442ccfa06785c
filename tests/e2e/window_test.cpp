// The real window under a virtual X server: the picture is scaled by whole
// factors into crisp blocks of the right colours, and a click lands on the
// game pixel under the pointer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "process_runner.h"
#include "resources/splash.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Output goes to cwd/output.txt (or nowhere without cwd).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_add,
            const std::string& cwd = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  for (const std::string& e : env_add) env.push_back(e);
  std::vector<char*> a, en;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) en.push_back(const_cast<char*>(s.c_str()));
  en.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  std::string out = cwd.empty() ? "/dev/null" : cwd + "/output.txt";
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), en.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void stop(pid_t pid, int sig = SIGKILL) {
  if (pid <= 0) return;
  kill(pid, sig);
  waitpid(pid, nullptr, 0);
}

// Waits for the child to end; its exit status, or -1 after the timeout.
int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// A private X server for one test.
class VirtualScreen {
 public:
  VirtualScreen() {
    // Xvfb picks a free display itself and writes its number to a pipe, so
    // tests running side by side never share a server.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = spawn({"/usr/bin/env", "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                  "1280x1024x24", "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    std::string number;
    auto until = std::chrono::steady_clock::now() + 20s;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n == 1 && c == '\n') break;
      if (n == 1) {
        number += c;
      } else if (n == 0) {
        break;
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    for (int i = 0; i < 100 && pid_ > 0; i++) {
      if (x("xdotool getdisplaygeometry").status == 0) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  ~VirtualScreen() { stop(pid_, SIGTERM); }  // lets it remove its lock file
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

  qortest::CommandRun x(const std::string& command) const {
    return qortest::run_command({"/bin/sh", "-c", command}, "", {{"DISPLAY", display_}}, 20);
  }

  // Position and size of the game's window, once it is mapped.
  bool find_window(int* x0, int* y0, int* w, int* h) const {
    // Generous: a loaded machine may take long to bring up the renderer.
    for (int i = 0; i < 300; i++) {
      auto r = x("xdotool search --onlyvisible --name '^Qorlune$' getwindowgeometry --shell");
      if (r.status == 0 && std::sscanf(r.output.c_str() + r.output.find("X="),
                                       "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", x0, y0, w, h) == 4)
        return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // What the server shows, for a failure message.
  std::string describe() const {
    return x("xwininfo -root -tree | head -40; echo; xdotool search --name Qorlune").output;
  }

  // The screen's pixels in the rectangle, as RGB bytes.
  std::vector<uint8_t> grab(int x0, int y0, int w, int h, const std::string& dir) const {
    std::string out = dir + "/shot.rgb";
    char crop[64];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", w, h, x0, y0);
    auto r = x("xwd -root -silent | convert xwd:- -crop " + std::string(crop) + " -depth 8 rgb:" + out);
    EXPECT_EQ(r.status, 0) << r.output;
    return qortest::read_file(out);
  }

 private:
  std::string display_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace
namespace qortest {
std::string read_file_text(const std::string& path) {
  std::vector<uint8_t> b = read_file(path);
  return std::string(b.begin(), b.end());
}
}  // namespace qortest
namespace {

bool tools_present() {
  return have("Xvfb") && have("xdotool") && have("xwd") && have("convert");
}

// Assembles `source` into dir/game.qor and runs it on the virtual screen.
pid_t start_game(const VirtualScreen& screen, const std::string& dir, const std::string& source,
                 const std::vector<std::string>& options, bool splash) {
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(source));
  std::vector<std::string> argv = {QORLUNE_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  return spawn(argv,
               {"DISPLAY=" + screen.display(), "QORLUNE_HEADLESS=0",
                std::string("QORLUNE_NO_SPLASH=") + (splash ? "0" : "1"), "QORLUNE_FIXED_CLOCK=0"},
               dir);
}

// Starts the game and waits for its window. Now and then the X connection
// of a freshly started server fails and the game goes on headless (it says
// why); the game is then started once more.
pid_t launch(const VirtualScreen& screen, const std::string& dir, const std::string& source,
             const std::vector<std::string>& options, bool splash, int* x0, int* y0, int* w,
             int* h) {
  for (int attempt = 0; attempt < 2; attempt++) {
    pid_t pid = start_game(screen, dir, source, options, splash);
    if (pid <= 0) return -1;
    if (screen.find_window(x0, y0, w, h)) return pid;
    stop(pid);
  }
  return -1;
}

const char* kIdleGame = "process main\n@loop:\n    frame\n    jump @loop\nend\n";

class WindowTest : public testing::TestWithParam<int> {};

// The start-up picture at scale k: every game pixel is a k x k block of its colour.
TEST_P(WindowTest, SplashIsScaledIntoCrispBlocks) {
  if (!tools_present()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick";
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
  if (!tools_present()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick";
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
