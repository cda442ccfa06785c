// A game that never ends its frame can still be stopped: a stop signal, the
// window closed, Alt+X or Ctrl+Esc end the run about a second later with
// status 26 and a line naming the instruction and the process that were
// running; a second stop signal ends it at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "qorasm.h"
#include "virtual_screen.h"

namespace {

using namespace std::chrono_literals;

// Generous bounds for a loaded machine; none of them is what a test checks.
constexpr auto kStartBound = 30s;
constexpr auto kEndBound = 10s;

// Makes the empty file "ready.map", so that the test knows the game is
// about to spin, then loops at @spin for ever. The loop's `jump @spin` is the
// last backward jump of every game here.
std::string spinning(const std::string& before, const std::string& loop = "") {
  return before +
         "    push 0\n"
         "    push 1\n    push 1\n    push 0\n    push 0\n    push 0\n"
         "    call_builtin new_map\n"
         "    push \"ready.map\"\n"
         "    call_builtin_drop save_map\n"
         "@spin:\n" + loop + "    jump @spin\nend\n";
}

struct StuckGame {
  const char* name;
  std::string source;
  int process;          // the stuck process: 0 = main, 1 = the first one it created
  std::vector<int> at;  // where the report may point, in words after @spin
};

// The ways a frame can fail to end.
const std::vector<StuckGame>& stuck_games() {
  static const std::vector<StuckGame> games = {
      {"never_frames", spinning("process main\n"), 0, {0}},
      {"after_frames", spinning("process main\n    frame\n    frame\n    frame\n"), 0, {0}},
      // The main process goes on framing; its child frames once, then spins.
      {"child_after_frames",
       spinning("process main\n    call_process child\n    pop\n@idle:\n    frame\n"
                "    jump @idle\nend\nprocess child\n    frame\n"),
       1, {0}},
      // FRAME(0) yields without using up the frame: the scheduler picks the
      // process again and again. Either the jump or the yield may be named.
      {"zero_percent_frames", spinning("process main\n    frame\n", "    push 0\n    frame_fraction\n"),
       0, {2, 3}},
  };
  return games;
}

uint32_t header_word(const std::vector<uint8_t>& image, int k) {
  const size_t at = 602 + 4 * size_t(k);  // after the stub of the default format
  return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
         uint32_t(image[at + 3]) << 24;
}

// The reports the run may give, worked out from the image alone: @spin's
// address from the disassembler, the process from the layout rule (records
// follow the data end, made odd, and the root record; each is header 5 +
// header 6 words, made even; the main process has the first record after the
// root, and a process created while all are in use the next one).
std::vector<std::string> expected_reports(const std::vector<uint8_t>& image, const StuckGame& g) {
  std::string listing, error;
  if (!qorasm::disassemble(image, &listing, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  int64_t spin = -1;
  std::string seen;  // labels met so far
  const std::regex label_or_jump(R"((L\d+):|jump (L\d+)\b)");
  for (std::sregex_iterator it(listing.begin(), listing.end(), label_or_jump), end; it != end; ++it) {
    if ((*it)[1].matched) seen += " " + (*it)[1].str() + " ";
    if ((*it)[2].matched && seen.find(" " + (*it)[2].str() + " ") != std::string::npos)
      spin = std::stoll((*it)[2].str().substr(1));
  }
  if (spin < 0) {
    ADD_FAILURE() << "no loop in\n" << listing;
    return {};
  }
  uint32_t imem = header_word(image, 8) | 1;
  uint32_t len = header_word(image, 5) + header_word(image, 6);
  len += len & 1;
  uint32_t process = imem + len * uint32_t(1 + g.process);
  std::vector<std::string> reports;
  for (int at : g.at)
    reports.push_back("Stopped while running the instruction at " + std::to_string(spin + at) +
                      " of process " + std::to_string(process) + ":");
  return reports;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Waits until the game has made its file (it is about to spin).
bool wait_ready(const std::string& dir) {
  auto until = std::chrono::steady_clock::now() + kStartBound;
  while (std::chrono::steady_clock::now() < until) {
    if (exists(dir + "/ready.map")) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The report is one of the expected ones, given once.
void expect_report(const std::string& output, const std::vector<std::string>& reports) {
  int found = 0;
  for (const std::string& r : reports) found += count(output, r);
  EXPECT_EQ(found, 1) << "wanted one of the lines starting with\n  "
                      << (reports.empty() ? "" : reports.front()) << "\ngot:\n" << output;
  EXPECT_EQ(count(output, "Stopped"), 1) << output;
}

// Signals of one kind that are sent while one is still pending merge into
// one: waits until the process has taken `sig` in.
void wait_delivered(pid_t pid, int sig) {
  auto until = std::chrono::steady_clock::now() + kEndBound;
  while (std::chrono::steady_clock::now() < until) {
    std::string status = qortest::read_file_text("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (const char* key : {"SigPnd:", "ShdPnd:"}) {
      size_t at = status.find(key);
      if (at != std::string::npos)
        pending |= (std::stoull(status.substr(at + std::strlen(key)), nullptr, 16) >> (sig - 1)) & 1;
    }
    if (!pending) return;
    std::this_thread::sleep_for(5ms);
  }
}

pid_t start_headless(const std::string& dir, const std::string& source) {
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(source));
  return qortest::spawn({QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash", "game.qor"},
                        {}, dir);
}

// ---- Headless: stop signals ----------------------------------------------------

struct SignalCase {
  size_t game;  // index into stuck_games()
  int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << stuck_games()[c.game].name << ", signal " << c.sig;
}

class StopStuckGame : public testing::TestWithParam<SignalCase> {};

TEST_P(StopStuckGame, StopSignalEndsTheRunNamingWhatRan) {
  const StuckGame& g = stuck_games()[GetParam().game];
  std::string dir = qortest::make_temp_dir();
  pid_t pid = start_headless(dir, g.source);
  ASSERT_GT(pid, 0);
  std::vector<std::string> e = expected_reports(qortest::read_file(dir + "/game.qor"), g);
  if (!wait_ready(dir)) {
    qortest::stop(pid);
    FAIL() << "the game did not start:\n" << qortest::read_file_text(dir + "/output.txt");
  }
  kill(pid, GetParam().sig);
  int status = qortest::wait_exit(pid, kEndBound);
  if (status < 0) qortest::stop(pid);
  std::string output = qortest::read_file_text(dir + "/output.txt");
  EXPECT_EQ(status, 26) << output;
  expect_report(output, e);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopStuckGame,
                         testing::Values(SignalCase{0, SIGTERM}, SignalCase{0, SIGINT},
                                         SignalCase{1, SIGTERM}, SignalCase{2, SIGINT},
                                         SignalCase{3, SIGTERM}),
                         [](const testing::TestParamInfo<SignalCase>& i) {
                           return std::string(stuck_games()[i.param.game].name) +
                                  (i.param.sig == SIGINT ? "_sigint" : "_sigterm");
                         });

TEST(StopSignal, SecondOneEndsAtOnce) {
  const StuckGame& g = stuck_games()[0];
  std::string dir = qortest::make_temp_dir();
  pid_t pid = start_headless(dir, g.source);
  ASSERT_GT(pid, 0);
  if (!wait_ready(dir)) {
    qortest::stop(pid);
    FAIL() << "the game did not start:\n" << qortest::read_file_text(dir + "/output.txt");
  }
  kill(pid, SIGINT);
  wait_delivered(pid, SIGINT);
  kill(pid, SIGINT);
  int status = qortest::wait_exit(pid, kEndBound);
  if (status < 0) qortest::stop(pid);
  std::string output = qortest::read_file_text(dir + "/output.txt");
  EXPECT_EQ(status, 26) << output;
  // Not the report that comes after the second of grace.
  EXPECT_EQ(count(output, "Stopped at once by a second stop signal\n"), 1) << output;
  EXPECT_EQ(count(output, "Stopped while running"), 0) << output;
}

// A game that ends its frames takes the usual way out: no report.
TEST(StopSignal, GameThatFramesQuitsAtTheFrameEnd) {
  for (int sig : {SIGTERM, SIGINT}) {
    std::string dir = qortest::make_temp_dir();
    pid_t pid = start_headless(dir, spinning("process main\n", "    frame\n"));
    ASSERT_GT(pid, 0);
    if (!wait_ready(dir)) {
      qortest::stop(pid);
      FAIL() << "the game did not start:\n" << qortest::read_file_text(dir + "/output.txt");
    }
    kill(pid, sig);
    int status = qortest::wait_exit(pid, kEndBound);
    if (status < 0) qortest::stop(pid);
    std::string output = qortest::read_file_text(dir + "/output.txt");
    EXPECT_EQ(status, 26) << "signal " << sig << "\n" << output;
    EXPECT_EQ(count(output, "Stopped"), 0) << output;
  }
}

// ---- In a window: signals, closing, Alt+X, Ctrl+Esc -------------------------------

struct WindowCase {
  const char* name;
  // Asks the game in the window to quit.
  void (*ask)(const qortest::VirtualScreen& screen, pid_t pid);
};

void press(const qortest::VirtualScreen& screen, const std::string& keys) {
  auto r = screen.x("xdotool search --onlyvisible --name '^Qorlune$' windowfocus --sync key " + keys);
  EXPECT_EQ(r.status, 0) << r.output;
}

const WindowCase kWindowCases[] = {
    {"sigterm", [](const qortest::VirtualScreen&, pid_t pid) { kill(pid, SIGTERM); }},
    {"window_closed",
     [](const qortest::VirtualScreen& screen, pid_t) { EXPECT_TRUE(screen.close_window()); }},
    {"alt_x", [](const qortest::VirtualScreen& screen, pid_t) { press(screen, "alt+x"); }},
    {"ctrl_esc", [](const qortest::VirtualScreen& screen, pid_t) { press(screen, "ctrl+Escape"); }},
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class StopStuckGameInWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(StopStuckGameInWindow, QuitRequestEndsTheRun) {
  if (!qortest::window_tools_present()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick";
  qortest::VirtualScreen screen;
  ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
  const StuckGame& g = stuck_games()[1];
  std::string dir = qortest::make_temp_dir();
  int x0, y0, w, h;
  pid_t pid = qortest::launch(screen, dir, g.source, {}, false, &x0, &y0, &w, &h);
  ASSERT_GT(pid, 0) << "no window; the game said:\n"
                    << qortest::read_file_text(dir + "/output.txt") << "\nthe server shows:\n"
                    << screen.describe();
  std::vector<std::string> e = expected_reports(qortest::read_file(dir + "/game.qor"), g);
  if (!wait_ready(dir)) {
    qortest::stop(pid);
    FAIL() << "the game did not start:\n" << qortest::read_file_text(dir + "/output.txt");
  }
  GetParam().ask(screen, pid);
  int status = qortest::wait_exit(pid, kEndBound);
  if (status < 0) qortest::stop(pid);
  std::string output = qortest::read_file_text(dir + "/output.txt");
  EXPECT_EQ(status, 26) << output;
  expect_report(output, e);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopStuckGameInWindow, testing::ValuesIn(kWindowCases),
                         [](const testing::TestParamInfo<WindowCase>& i) { return i.param.name; });

}  // namespace
