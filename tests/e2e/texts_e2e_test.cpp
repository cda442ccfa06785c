// Texts in the frames the runtime presents: every alignment around its
// anchor, compared with a reference picture and with the boxes the
// alignments give; a live integer that moves each frame, shown exactly as
// the same number written as a string.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"

namespace {

struct Frame {
  std::vector<uint8_t> rgb;  // 320 x 200 x 3
  std::string output;
};

// Runs `source` for `frames` frames and decodes the last one.
Frame run_frame(const std::string& source, int frames, const std::string& keep_png = "") {
  Frame f;
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(source));
  const std::string n = std::to_string(frames);
  qortest::CommandRun r = qortest::run_command(
      {QORLUNE_BIN, "--frames", n, "--dump-frame", n + "=shot.png", "game.qor"}, dir, {}, 30);
  f.output = r.output;
  EXPECT_EQ(r.status, 26) << r.output;
  if (!keep_png.empty()) std::filesystem::copy_file(dir + "/shot.png", keep_png, std::filesystem::copy_options::overwrite_existing);
  f.rgb = qortest::read_png(dir + "/shot.png").rgb;
  return f;
}

std::vector<uint8_t> rgb_of(const std::string& png) { return qortest::read_png(png).rgb; }

bool lit(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = &rgb[(size_t(y) * 320 + size_t(x)) * 3];
  return p[0] == 252 && p[1] == 252 && p[2] == 252;  // white: grey 63
}

// "Ag" (12 x 8 in the system font) at nine anchors, alignment k at anchor
// (60 + 100 * (k % 3), 40 + 60 * (k / 3)).
std::string alignments_program() {
  std::string s = "process main\n";
  for (int k = 0; k < 9; k++) {
    s += "    push 0\n    push " + std::to_string(60 + 100 * (k % 3)) + "\n    push " +
         std::to_string(40 + 60 * (k / 3)) + "\n    push " + std::to_string(k) +
         "\n    push \"Ag\"\n    call_builtin_drop write\n";
  }
  s += "@loop:\n    frame\n    jump @loop\nend\n";
  return s;
}

TEST(TextsE2E, EveryAlignmentAroundItsAnchor) {
  const std::string golden = std::string(QORLUNE_SOURCE_DIR) + "/tests/fixtures/texts_alignments.png";
  const bool update = std::getenv("QORLUNE_UPDATE_GOLDEN") != nullptr;
  Frame f = run_frame(alignments_program(), 40, update ? golden : "");
  ASSERT_EQ(f.rgb.size(), 320u * 200u * 3u) << f.output;

  // The rules, independently of the reference: white ink only inside the
  // box each alignment gives, and some in every box.
  struct Box {
    int x0, y0;
  };
  std::vector<Box> boxes;
  for (int k = 0; k < 9; k++) {
    int x = 60 + 100 * (k % 3), y = 40 + 60 * (k / 3);
    int col = k % 3, row = k / 3;
    boxes.push_back({col == 0 ? x : col == 1 ? x - 6 : x - 12, row == 0 ? y : row == 1 ? y - 4 : y - 8});
  }
  std::vector<int> ink(9, 0);
  int stray = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      if (!lit(f.rgb, x, y)) continue;
      bool inside = false;
      for (size_t k = 0; k < boxes.size(); k++)
        if (x >= boxes[k].x0 && x < boxes[k].x0 + 12 && y >= boxes[k].y0 && y < boxes[k].y0 + 8) {
          inside = true;
          ink[k]++;
        }
      if (!inside && stray++ < 5) ADD_FAILURE() << "ink outside every box at " << x << ", " << y;
    }
  for (int k = 0; k < 9; k++) EXPECT_GT(ink[size_t(k)], 10) << "alignment " << k;

  std::vector<uint8_t> want = rgb_of(golden);
  ASSERT_EQ(want.size(), f.rgb.size()) << "reference missing; run with QORLUNE_UPDATE_GOLDEN=1";
  EXPECT_TRUE(want == f.rgb) << "the frame differs from " << golden;
}

// A counter written with write_int, moved right each frame and cut at the
// top edge, ends in the same picture as the final number written as a
// string at the final place: nothing is left where it was drawn before.
TEST(TextsE2E, LiveIntegerMatchesItsStringAndLeavesNoTrail) {
  const std::string live = R"(
.global counter = -3
process main
    push 0
    push 10
    push -3
    push 0
    push counter
    call_builtin_drop write_int
@loop:
    frame
    push counter
    push 7
    add_assign
    pop
    push 1
    push_global counter
    push 10
    add
    push -3
    call_builtin_drop move_text
    jump @loop
end
)";
  // After 12 frames the counter has gone up 11 times: -3 + 77 = 74, at x 84.
  const std::string fixed = R"(
process main
    push 0
    push 84
    push -3
    push 0
    push "74"
    call_builtin_drop write
@loop:
    frame
    jump @loop
end
)";
  Frame a = run_frame(live, 12), b = run_frame(fixed, 12);
  ASSERT_EQ(a.rgb.size(), 320u * 200u * 3u) << a.output;
  ASSERT_EQ(b.rgb.size(), a.rgb.size()) << b.output;
  EXPECT_TRUE(a.rgb == b.rgb);
  int shown = 0;
  for (int y = 0; y < 5; y++)
    for (int x = 84; x < 96; x++) shown += lit(a.rgb, x, y);
  EXPECT_GT(shown, 4) << "the number is on screen";
}

}  // namespace
