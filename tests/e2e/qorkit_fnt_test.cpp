// qorkit fnt with the real runtime: a grid of glyphs drawn by ImageMagick
// becomes a font that a game loads and writes with; the frame shows ink
// exactly where the trimmed glyphs fall. Bad grids are refused in words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imagemagick.h"
#include "process_runner.h"

namespace {

const std::string kQorkit = QORKIT_BIN;

using qortest::have_imagemagick;
using qortest::run_ok;

// Cells of 6x8 from 'A': 'A' a red block four columns wide, 'B' one blue
// pixel in its third column (so three columns wide), 'C' blank (absent).
void make_grid(const std::string& dir) {
  run_ok({"convert", "-size", "18x8", "xc:none", "-fill", "#FF0000", "-draw", "rectangle 0,0 3,7", "-fill",
          "#0000FF", "-draw", "point 8,3", "PNG32:grid.png"},
         dir);
}

TEST(QorkitFntE2E, GameWritesWithAFontMadeFromAGrid) {
  if (!have_imagemagick()) GTEST_SKIP() << "no ImageMagick";
  const std::string dir = qortest::make_temp_dir();
  make_grid(dir);
  run_ok({kQorkit, "fnt", "font.fnt", "grid.png", "--cell", "6x8", "--first", "65"}, dir);
  // The font's palette becomes the screen's, so the frame shows its colours.
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(R"(process main
    push "font.fnt"
    call_builtin_drop load_pal
    push "font.fnt"
    call_builtin load_fnt
    push 100
    push 50
    push 0
    push "ABCAB"
    call_builtin_drop write
@loop:
    frame
    jump @loop
end
)"));
  const std::vector<uint8_t> rgb = qortest::last_frame_rgb(dir);
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u);

  // Widths 4 and 3; 'C' is absent, so it advances by the space width,
  // (4 + 3) / 2 / 2 = 1.
  struct Ink {
    int x0, x1, y0, y1;  // inclusive
    uint8_t r, g, b;
  };
  const Ink inks[] = {
      {100, 103, 50, 57, 252, 0, 0},  // A
      {106, 106, 53, 53, 0, 0, 252},  // B
      {108, 111, 50, 57, 252, 0, 0},  // A after B and the absent C
      {114, 114, 53, 53, 0, 0, 252},  // B
  };
  int wrong = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      uint8_t want[3] = {0, 0, 0};
      for (const Ink& k : inks)
        if (x >= k.x0 && x <= k.x1 && y >= k.y0 && y <= k.y1) want[0] = k.r, want[1] = k.g, want[2] = k.b;
      const uint8_t* p = &rgb[(size_t(y) * 320 + size_t(x)) * 3];
      if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2]) {
        if (++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << ","
                        << int(p[2]) << ", want " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
      }
    }
  EXPECT_EQ(wrong, 0);
}

TEST(QorkitFntE2E, BadGridsAndArgumentsAreRefusedAndWriteNothing) {
  if (!have_imagemagick()) GTEST_SKIP() << "no ImageMagick";
  const std::string dir = qortest::make_temp_dir();
  make_grid(dir);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"fnt", "out"}, 2, "fnt needs OUT.fnt and one GRID picture"},
      {{"fnt", "out", "grid.png", "--cell"}, 2, "--cell needs a value"},
      {{"fnt", "out", "grid.png", "--cell", "6by8"}, 2, "bad cell size \"6by8\""},
      {{"fnt", "out", "grid.png", "--first", "300"}, 2, "bad first character \"300\""},
      {{"fnt", "out", "grid.png", "--cell", "5x8"}, 2,
       "grid.png: the picture (18x8) is not a whole number of 5x8 cells"},
      {{"fnt", "out", "grid.png", "--cell", "6x8", "--first", "255"}, 2,
       "grid.png: the cell at row 1, column 2 would be character 256, past 255, but it is not blank"},
      {{"fnt", "out", "missing.png"}, 2, "missing.png: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kQorkit};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    qortest::CommandRun r = qortest::run_command(argv, dir);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find("qorkit: " + c.message), std::string::npos) << r.output;
    struct stat st;
    EXPECT_NE(stat((dir + "/out").c_str(), &st), 0) << "no output file after an error";
  }
  qortest::CommandRun help = qortest::run_command({kQorkit, "help"}, dir);
  EXPECT_NE(help.output.find("fnt OUT.fnt GRID [--palette P] [--cell WxH] [--first N]"), std::string::npos)
      << help.output;
}

}  // namespace
