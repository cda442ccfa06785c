// The presentation hot keys act once per press and never wait for the key to
// be let go: recorded input lets keys go only at a later frame, so a wait
// would never end in a window, and headless every held frame would act again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "virtual_screen.h"

namespace {

// Twenty frames, then "done" and status 0.
const char* const kTwentyFrames = R"(
.global n
process main
@loop:
    frame
    push n
    push_global n
    push 1
    add
    store_pop
    push_global n
    push 20
    lt
    jump_false @done
    jump @loop
@done:
    push "done"
    push 0
    call_builtin exit
end
)";

struct HotKeyCase {
  const char* name;
  bool window;
  std::string input;
  int snapshots;  // SNAP files the run leaves
};

// Held from frame 3 to frame 8 (Alt+Enter to frame 9: six frames, so that
// acting on every held frame would leave the screen as it was).
const std::string kCtrlAltP =
    "3 key down 29\n3 key down 56\n3 key down 25\n8 key up 25\n8 key up 56\n8 key up 29\n";
const std::string kAltEnter = "3 key down 56\n3 key down 28\n9 key up 28\n9 key up 56\n";

void PrintTo(const HotKeyCase& c, std::ostream* os) { *os << c.name; }

class HotKeysOnRecordedInput : public testing::TestWithParam<HotKeyCase> {};

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST_P(HotKeysOnRecordedInput, ActOnceAndTheGameGoesOn) {
  const HotKeyCase& c = GetParam();
  if (c.window && !qortest::window_tools_present())
    GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick";
  std::unique_ptr<qortest::VirtualScreen> screen;
  std::vector<std::pair<std::string, std::string>> env;
  if (c.window) {
    screen = std::make_unique<qortest::VirtualScreen>();
    ASSERT_TRUE(screen->ready()) << "Xvfb did not start";
    env = {{"DISPLAY", screen->display()}, {"QORLUNE_HEADLESS", "0"}};
  }
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(kTwentyFrames));
  qortest::write_text(dir + "/input.txt", c.input);
  std::vector<std::string> argv = {QORLUNE_BIN, "--fixed-clock", "--no-splash", "--input",
                                   "input.txt", "game.qor"};
  if (!c.window) argv.insert(argv.begin() + 1, "--headless");
  qortest::CommandRun r;
  // A freshly started server now and then refuses the first connection; the
  // game then says so and runs headless, which is not what is tested here.
  for (int attempt = 0; attempt < 2; attempt++) {
    for (int k = 0; k < 4; k++) std::remove((dir + "/SNAP000" + std::to_string(k) + ".PCX").c_str());
    r = qortest::run_command(argv, dir, env, 30);
    if (r.output.find("No display available") == std::string::npos) break;
  }
  if (c.window) {
    EXPECT_EQ(r.output.find("No display available"), std::string::npos) << r.output;
  }
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("done"), std::string::npos) << r.output;
  for (int k = 0; k < 4; k++)
    EXPECT_EQ(exists(dir + "/SNAP000" + std::to_string(k) + ".PCX"), k < c.snapshots)
        << "SNAP000" << k << ".PCX";
}

INSTANTIATE_TEST_SUITE_P(Cases, HotKeysOnRecordedInput,
                         testing::Values(HotKeyCase{"snapshot_headless", false, kCtrlAltP, 1},
                                         HotKeyCase{"snapshot_window", true, kCtrlAltP, 1},
                                         HotKeyCase{"full_screen_window", true, kAltEnter, 0}),
                         [](const testing::TestParamInfo<HotKeyCase>& i) { return i.param.name; });

}  // namespace
