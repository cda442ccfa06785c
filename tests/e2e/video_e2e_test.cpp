// Video output seen from outside, without a window: headless runs, PNG frame
// dumps, and the mode a game sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

using Env = std::vector<std::pair<std::string, std::string>>;

// Writes the assembled game to dir/game.qor and runs the binary with `options` before the game
// file, in `dir`, with the caller's environment entries followed by the two display variables.
qortest::CommandRun run_game(const std::string& dir, const std::string& source,
                             std::vector<std::string> options, Env env = {}) {
  qortest::write_file(dir + "/game.qor", assemble_or_fail(source));
  std::vector<std::string> argv = {QORLUNE_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  // Empty DISPLAY and WAYLAND_DISPLAY leave the runtime no display to open, so a run without
  // --headless has to find out for itself that it must go on headless.
  env.push_back({"DISPLAY", ""});
  env.push_back({"WAYLAND_DISPLAY", ""});
  return qortest::run_command(argv, dir, env, 60);
}

// Mode 0 adds no set_mode call, so the runtime keeps its default mode, which the tests expect to
// be 320x200; any other value is pushed as one number, such as 320240 for 320x240.
std::string looping_game(int mode) {
  std::string s = "process main\n";
  if (mode) s += "    push " + std::to_string(mode) + "\n    call_builtin_drop set_mode\n";
  return s + "@loop:\n    frame\n    jump @loop\nend\n";
}

// An empty or unreadable file counts as absent; every PNG the runtime writes has bytes.
bool exists(const std::string& path) { return !qortest::read_file(path).empty(); }

struct PngInfo {
  uint32_t w = 0, h = 0;
  int depth = 0, colour_type = -1;
};

// Reads the IHDR fields, which follow the 8-byte signature, a 4-byte length and the 4-byte chunk
// type: width at 16, height at 20 (big-endian), bit depth at 24, colour type at 25. A file shorter
// than 33 bytes or without "PNG" gives zero sizes and colour type -1, so every comparison fails.
PngInfo png_info(const std::string& path) {
  std::vector<uint8_t> b = qortest::read_file(path);
  PngInfo info;
  if (b.size() < 33 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return info;
  auto be32 = [&](size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
  };
  info.w = be32(16);
  info.h = be32(20);
  info.depth = b[24];
  info.colour_type = b[25];
  return info;
}

TEST(VideoE2E, NoDisplayMeansHeadless) {
  std::string dir = make_temp_dir();
  auto run = run_game(dir, looping_game(0), {"--frames", "2"}, {{"QORLUNE_HEADLESS", ""}});
  EXPECT_EQ(run.status, 26) << run.output;
  // One line: the reason in brackets, then that the run goes on headless.
  size_t at = run.output.find("No display available (");
  ASSERT_NE(at, std::string::npos) << run.output;
  // If no newline follows, `end` is npos and substr takes the rest of the output.
  size_t end = run.output.find('\n', at);
  EXPECT_NE(run.output.substr(at, end - at).find("): running headless"), std::string::npos)
      << run.output;
  // An explicit --headless must print no display notice and must still report the default mode.
  auto quiet = run_game(dir, looping_game(0), {"--headless", "--frames", "2"});
  EXPECT_EQ(quiet.status, 26) << quiet.output;
  EXPECT_EQ(quiet.output.find("No display"), std::string::npos) << quiet.output;
  EXPECT_NE(quiet.output.find("Set mode: 320,200\n"), std::string::npos) << quiet.output;
}

TEST(VideoE2E, DumpsPresentedFramesAsPng) {
  struct Case {
    int mode;
    uint32_t w, h;
  };
  // Each mode maps to its expected width and height: the default, 320x240 and 640x480.
  for (const Case& c : {Case{0, 320, 200}, Case{320240, 320, 240}, Case{640480, 640, 480}}) {
    SCOPED_TRACE(c.mode);
    std::string dir = make_temp_dir();
    // Frame 9 lies past a 4-frame run and must never be written; --dump-frames all writes every
    // presented frame into all/, numbered from 1 with six digits.
    auto run = run_game(dir, looping_game(c.mode),
                        {"--headless", "--fixed-clock", "--no-splash", "--frames", "4",
                         "--dump-frame", "2=second.png", "--dump-frame", "9=never.png",
                         "--dump-frames", "all"});
    EXPECT_EQ(run.status, 26) << run.output;
    PngInfo second = png_info(dir + "/second.png");
    EXPECT_EQ(second.w, c.w);
    EXPECT_EQ(second.h, c.h);
    EXPECT_EQ(second.depth, 8);
    EXPECT_EQ(second.colour_type, 2) << "RGB";
    EXPECT_FALSE(exists(dir + "/never.png"));
    for (int n = 1; n <= 4; n++) {
      char name[32];
      std::snprintf(name, sizeof name, "/all/frame%06d.png", n);
      EXPECT_EQ(png_info(dir + name).w, c.w) << name;
    }
    // Only the 4 presented frames are dumped, so a fifth file must not exist.
    EXPECT_FALSE(exists(dir + "/all/frame000005.png"));
    // The single dump of frame 2 and its numbered copy must be byte-identical.
    EXPECT_EQ(qortest::read_file(dir + "/second.png"), qortest::read_file(dir + "/all/frame000002.png"));
  }
}

// Every missing folder of --dump-frames is made; a --dump-frame past the
// run's last frame is told on standard error at the end, and only it.
TEST(VideoE2E, DumpFoldersAreMadeAndFramesNeverReachedAreTold) {
  std::string dir = make_temp_dir();
  qortest::write_file(dir + "/game.qor", assemble_or_fail(looping_game(0)));
  // Standard error is kept apart here so that its exact text can be compared.
  auto run = qortest::run_command_split(
      {QORLUNE_BIN, "--frames", "3", "--dump-frame", "3=last.png", "--dump-frame", "4=late.png",
       "--dump-frame", "90=never.png", "--dump-frames", "shots/run1/all", "game.qor"},
      dir);
  EXPECT_EQ(run.status, 26) << run.errors;
  for (int n = 1; n <= 3; n++) {
    char name[40];
    std::snprintf(name, sizeof name, "/shots/run1/all/frame%06d.png", n);
    EXPECT_EQ(png_info(dir + name).w, 320u) << name;
  }
  EXPECT_TRUE(exists(dir + "/last.png"));
  // Frame 3 is the last one presented and is written; only 4 and 90 are reported, each once, in
  // the order given.
  EXPECT_EQ(run.errors,
            "qorlune: --dump-frame 4=late.png: the run presented 3 frames; late.png was not written\n"
            "qorlune: --dump-frame 90=never.png: the run presented 3 frames; never.png was not written\n");
  // An absolute folder several levels deep.
  auto deep = qortest::run_command({QORLUNE_BIN, "--frames", "1", "--dump-frames", dir + "/a/b/c", "game.qor"}, dir);
  EXPECT_EQ(deep.status, 26) << deep.output;
  EXPECT_TRUE(exists(dir + "/a/b/c/frame000001.png")) << deep.output;
}

// A dump whose folder does not exist must name its path in the output, while the run still ends
// with the usual status.
TEST(VideoE2E, UnwritableDumpIsReportedAndTheRunGoesOn) {
  std::string dir = make_temp_dir();
  auto run = run_game(dir, looping_game(0),
                      {"--headless", "--fixed-clock", "--no-splash", "--frames", "2",
                       "--dump-frame", "1=no/such/dir/x.png"});
  EXPECT_EQ(run.status, 26) << run.output;
  EXPECT_NE(run.output.find("no/such/dir/x.png"), std::string::npos) << run.output;
}

}  // namespace
