// The starfield example game, as the build makes it (image, palette and
// graphs from examples/starfield), played headless from recorded input: a
// round with a hit and a crash, quitting with Esc, and the same steering
// from the keyboard, the d-pad and the stick. Dumped frames are compared
// with references in tests/fixtures/ and checked for the ship, the shots
// and the fades, so a wrong reference cannot pass.
//
// QORLUNE_UPDATE_GOLDEN=1 rewrites the references from the runs (then look
// at them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

// Where the build puts the game: beside the runtime, in examples/starfield.
std::string game_dir() { return (fs::path(QORLUNE_BIN).parent_path() / "examples" / "starfield").string(); }

// A dumped frame as 8-bit RGB; empty when it cannot be read.
using Shot = qortest::Picture;
Shot load_shot(const std::string& path) { return qortest::read_png(path); }

// Colours of examples/starfield/palette.txt as presented: the 6-bit
// components times 4 (all of them are multiples of 4 already). The ship is
// 16 x 16, centred at (8, 8); its cockpit is columns 7 and 8, rows 4 to 7,
// so the cockpit's right column is the ship's x. A shot is 2 wide, centred
// at column 1.
struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kCockpit{200, 232, 252};
constexpr Colour kHull{56, 136, 252};
constexpr Colour kShot{252, 224, 64};
constexpr Colour kText{252, 208, 64};

// The box around every pixel of one colour; count 0 when there is none.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};

Box find(const Shot& s, Colour c) {
  Box b;
  for (uint32_t y = 0; y < s.h; y++)
    for (uint32_t x = 0; x < s.w; x++) {
      const uint8_t* p = &s.rgb[(size_t(y) * s.w + x) * 3];
      if (p[0] != c.r || p[1] != c.g || p[2] != c.b) continue;
      b.x0 = std::min(b.x0, int(x));
      b.y0 = std::min(b.y0, int(y));
      b.x1 = std::max(b.x1, int(x));
      b.y1 = std::max(b.y1, int(y));
      b.count++;
    }
  return b;
}

bool all_black(const Shot& s) {
  for (uint8_t v : s.rgb)
    if (v != 0) return false;
  return !s.rgb.empty();
}

struct Play {
  qortest::CommandRun run;
  std::string frames;  // the folder holding every presented frame
  size_t frame_count = 0;
  std::string path(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", n);
    return frames + name;
  }
  Shot frame(int n) const { return load_shot(path(n)); }
};

// Plays the game from `input` (a recorded-input file's text) until it ends,
// or for `frames` frames when that is not 0.
Play play(const std::string& input, int frames = 0) {
  Play p;
  std::string dir = qortest::make_temp_dir();
  qortest::write_text(dir + "/input.txt", input);
  p.frames = dir + "/frames";
  fs::create_directory(p.frames);
  std::vector<std::string> argv = {QORLUNE_BIN, "--input", dir + "/input.txt", "--dump-frames", p.frames};
  if (frames) argv.insert(argv.end(), {"--frames", std::to_string(frames)});
  argv.push_back("starfield.qor");
  p.run = qortest::run_command(argv, game_dir(), {}, 60);
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(p.frames)) p.frame_count++;
  return p;
}

std::string fixture(const std::string& name) {
  return std::string(QORLUNE_SOURCE_DIR) + "/tests/fixtures/" + name + ".png";
}

// Frame `n` of the play is the reference picture `name`, pixel for pixel.
void expect_reference(const Play& p, int n, const std::string& name) {
  SCOPED_TRACE(name);
  const std::string dumped = p.path(n);
  if (std::getenv("QORLUNE_UPDATE_GOLDEN")) {
    qortest::write_file(fixture(name), qortest::read_file(dumped));
    return;
  }
  Shot want = load_shot(fixture(name));
  Shot got = load_shot(dumped);
  ASSERT_FALSE(want.rgb.empty()) << "missing reference " << fixture(name);
  ASSERT_FALSE(got.rgb.empty()) << "frame " << n << " was not dumped";
  ASSERT_EQ(got.w, want.w);
  ASSERT_EQ(got.h, want.h);
  size_t differing = 0;
  for (size_t i = 0; i < got.rgb.size(); i += 3)
    differing += got.rgb[i] != want.rgb[i] || got.rgb[i + 1] != want.rgb[i + 1] || got.rgb[i + 2] != want.rgb[i + 2];
  EXPECT_EQ(differing, 0u) << "pixels of frame " << n << " that differ from the reference";
}

class DemoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(game_dir() + "/starfield.fpg"))
      GTEST_FAIL() << "the starfield game is not built: build the examples target";
  }
};

// The ship starts at (160, 180). Right for 5 frames takes it to x = 180, a
// shot there meets the rock falling down that column, and a gamepad stick
// then steers the ship right into the path of another rock: game over, the
// wreck burns under "GAME OVER", the screen fades out and the game ends
// with status 0.
TEST_F(DemoE2E, ARoundWithAHitAndACrash) {
  Play p = play(R"(12 key down 77
17 key up 77
30 key down 57
31 key up 57
50 joy attach
60 joy axis 0 32767
85 joy axis 0 0
)");
  ASSERT_EQ(p.run.status, 0) << p.run.output;
  EXPECT_NE(p.run.output.find("Game over"), std::string::npos) << p.run.output;

  Box cockpit = find(p.frame(40), kCockpit);
  EXPECT_EQ(cockpit.x1, 180) << "five steps of 4 to the right";
  Box shot = find(p.frame(40), kShot);
  ASSERT_GT(shot.count, 0) << "the shot is on its way";
  EXPECT_EQ(shot.x0, 179);
  EXPECT_LT(shot.y1, cockpit.y0);
  EXPECT_EQ(find(p.frame(50), kShot).count, 0) << "the shot ended on the rock";

  // The score, written at (46, 4) with the game's font: "0" until the hit,
  // "10" after it, which has more ink.
  auto score_ink = [&](int n) {
    Shot s = p.frame(n);
    Shot number;
    number.w = 24;
    number.h = 8;
    for (uint32_t y = 4; y < 12; y++)
      number.rgb.insert(number.rgb.end(), s.rgb.begin() + (y * 320 + 46) * 3, s.rgb.begin() + (y * 320 + 70) * 3);
    return find(number, kText).count;
  };
  EXPECT_GT(score_ink(30), 0);
  EXPECT_EQ(score_ink(30), score_ink(40)) << "no score before the hit";
  EXPECT_GT(score_ink(50), score_ink(40)) << "10 after it";

  EXPECT_EQ(find(p.frame(120), kCockpit).x1, 280) << "25 frames of the stick pushed right";
  EXPECT_EQ(find(p.frame(140), kHull).count, 0) << "the ship is a wreck";
  EXPECT_TRUE(all_black(p.frame(int(p.frame_count)))) << "the game ends faded out";
  EXPECT_FALSE(all_black(p.frame(int(p.frame_count) - 2))) << "black from the eighth step on";

  expect_reference(p, 40, "demo_round_shot");
  expect_reference(p, 48, "demo_round_hit");
  expect_reference(p, 140, "demo_round_wreck");
}

// Esc in frame 20: the game fades out over 8 frames, says goodbye and ends
// with status 0; the first frames fade in from black.
TEST_F(DemoE2E, EscFadesOutAndQuits) {
  Play p = play("20 key down 1\n");
  ASSERT_EQ(p.run.status, 0) << p.run.output;
  EXPECT_NE(p.run.output.find("Bye"), std::string::npos) << p.run.output;
  EXPECT_EQ(p.frame_count, 28u) << "Esc seen in frame 20, then 8 steps of fade";
  EXPECT_TRUE(all_black(p.frame(28)));
  EXPECT_FALSE(all_black(p.frame(20)));
  // Fading in: the hull is darker in frame 3 than once the fade is over.
  Box dim = find(p.frame(3), kHull), lit = find(p.frame(12), kHull);
  EXPECT_EQ(dim.count, 0) << "not yet at full brightness";
  EXPECT_GT(lit.count, 0);
  expect_reference(p, 12, "demo_start");
}

// Left for 10 frames and up for 5, firing at once: the keyboard, the d-pad
// and the left stick give the same frames.
TEST_F(DemoE2E, KeysDpadAndStickSteerAlike) {
  struct Case {
    const char* name;
    const char* input;
  };
  const Case cases[] = {
      {"keys", "10 key down 75\n20 key up 75\n10 key down 72\n15 key up 72\n10 key down 57\n11 key up 57\n"},
      {"d-pad", "1 joy attach\n10 joy button 13 down\n20 joy button 13 up\n10 joy button 11 down\n"
                "15 joy button 11 up\n10 joy button 0 down\n11 joy button 0 up\n"},
      {"stick", "1 joy attach\n10 joy axis 0 -32768\n20 joy axis 0 0\n10 joy axis 1 -20000\n"
                "15 joy axis 1 0\n10 joy button 0 down\n11 joy button 0 up\n"},
  };
  const int kFrame = 24;
  Shot first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play p = play(c.input, kFrame);
    EXPECT_EQ(p.run.status, 26) << p.run.output;
    Shot s = p.frame(kFrame);
    Box cockpit = find(s, kCockpit);
    ASSERT_GT(cockpit.count, 0);
    EXPECT_EQ(cockpit.x1, 120) << "ten steps of 4 to the left";
    EXPECT_EQ(cockpit.y0, 180 - 20 - 4) << "five steps of 4 up; the cockpit starts 4 rows below the centre";
    EXPECT_GT(find(s, kShot).count, 0) << "fired";
    if (first.rgb.empty())
      first = s;
    else
      EXPECT_TRUE(s.rgb == first.rgb) << "the same frame as with the keys";
  }
}

}  // namespace
