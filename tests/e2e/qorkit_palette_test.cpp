// qorkit and palettes, with pictures made by ImageMagick: pictures whose
// colours the palette lacks are named with how far off they are, a font made
// without --palette shows its colours with the runtime's default palette,
// and pal builds a palette from an RGB picture of at most 256 colours.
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

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A palette of red (colour 0), red (1) and blue (2); colours 3..255 black.
void make_palette(const std::string& dir) {
  qortest::write_text(dir + "/colours.txt", "255 0 0\n255 0 0\n0 0 255\n");
  run_ok({kQorkit, "pal", "game.pal", "colours.txt"}, dir);
}

TEST(QorkitPaletteE2E, PicturesWithColoursOutsideThePaletteAreNamed) {
  if (!have_imagemagick()) GTEST_SKIP() << "no ImageMagick";
  const std::string dir = qortest::make_temp_dir();
  make_palette(dir);
  // inside: red and blue, and black, all in the palette.
  run_ok({"convert", "-size", "4x4", "xc:#FF0000", "-fill", "#0000FF", "-draw", "point 1,1", "-fill", "#000000",
          "-draw", "point 2,2", "PNG24:inside.png"},
         dir);
  // outside: three green pixels and one orange one in a red picture.
  run_ok({"convert", "-size", "4x4", "xc:#FF0000", "-fill", "#00FF00", "-draw", "point 0,0", "-draw",
          "point 1,0", "-draw", "point 2,0", "-fill", "#FF8000", "-draw", "point 3,3", "PNG24:outside.png"},
         dir);
  qortest::CommandRun r = qortest::run_command(
      {kQorkit, "fpg", "game.fpg", "--palette", "game.pal", "1=inside.png", "2=outside.png"}, dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(exists(dir + "/game.fpg"));
  // Green (0,255,0) is 255 from black and sqrt(2)x255 = 361 from red and
  // from blue: it becomes black, 255 away. Orange (255,128,0) is 128 from
  // red. The largest is green's.
  const std::vector<std::string> want = {
      "qorkit: warning: outside.png: 4 pixels in 2 colours are not in the palette and take the nearest "
      "colours (largest distance 255 of 441: #00ff00 drawn as #000000)"};
  EXPECT_EQ(lines_starting(r.output, "qorkit:"), want) << r.output;
}

// ImageMagick saves a picture of few colours as an indexed PNG with a
// palette of only those colours. Without --palette the first such
// picture's palette is used, so a second one with other colours turns black
// (and the first, whose one colour is colour 0, is never drawn): both named.
TEST(QorkitPaletteE2E, IndexedPicturesWithPalettesOfTheirOwnAreNamed) {
  if (!have_imagemagick()) GTEST_SKIP() << "no ImageMagick";
  const std::string dir = qortest::make_temp_dir();
  run_ok({"convert", "-size", "4x4", "xc:#FF0000", "PNG8:red.png"}, dir);
  run_ok({"convert", "-size", "4x2", "xc:#00FF00", "PNG8:green.png"}, dir);
  qortest::CommandRun r = qortest::run_command({kQorkit, "fpg", "game.fpg", "1=red.png", "2=green.png"}, dir);
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> warnings = lines_starting(r.output, "qorkit: warning:");
  ASSERT_EQ(warnings.size(), 2u) << r.output;
  EXPECT_EQ(warnings[0],
            "qorkit: warning: red.png: all its 16 pixels keep colour 0, which the game never draws: the "
            "picture would be invisible (put the background colour first in the palette, or give --palette)");
  // red.png's palette holds red alone: colours 1..255 are black.
  EXPECT_EQ(warnings[1],
            "qorkit: warning: green.png: 8 pixels in 1 colour is not in the palette and take the nearest "
            "colours (largest distance 255 of 441: #00ff00 drawn as #000000)");

  // With a palette that holds both colours, nothing to say.
  qortest::write_text(dir + "/colours.txt", "0 0 0\n255 0 0\n0 255 0\n");
  run_ok({kQorkit, "pal", "both.pal", "colours.txt"}, dir);
  r = qortest::run_command({kQorkit, "fpg", "game.fpg", "--palette", "both.pal", "1=red.png", "2=green.png"}, dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

// A white font made without --palette, written by a game that keeps the
// default palette, shows white: 63, 63, 63 in the palette's 0..63 terms,
// presented as 252.
TEST(QorkitPaletteE2E, FontWithoutPaletteKeepsItsColoursOnTheDefaultPalette) {
  if (!have_imagemagick()) GTEST_SKIP() << "no ImageMagick";
  const std::string dir = qortest::make_temp_dir();
  run_ok({"convert", "-size", "8x8", "xc:none", "-fill", "#FFFFFF", "-draw", "rectangle 0,0 3,7",
          "PNG32:white.png"},
         dir);
  qortest::CommandRun made = qortest::run_command({kQorkit, "fnt", "white.fnt", "white.png", "--first", "65"}, dir);
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(made.output, "") << "white is in the default palette";
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(R"(process main
    push "white.fnt"
    call_builtin load_fnt
    push 100
    push 50
    push 0
    push "A"
    call_builtin_drop write
@loop:
    frame
    jump @loop
end
)"));
  const std::vector<uint8_t> rgb = qortest::last_frame_rgb(dir);
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
  int wrong = 0;
  for (int y = 50; y <= 57; y++)
    for (int x = 100; x <= 103; x++) {
      const uint8_t* p = &rgb[(size_t(y) * 320 + size_t(x)) * 3];
      if (p[0] != 252 || p[1] != 252 || p[2] != 252) {
        if (++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
      }
    }
  EXPECT_EQ(wrong, 0);
}

std::vector<uint8_t> palette_of(const std::vector<uint8_t>& pal_file) {
  if (pal_file.size() < 8 + 768) return {};
  return std::vector<uint8_t>(pal_file.begin() + 8, pal_file.begin() + 8 + 768);
}

TEST(QorkitPaletteE2E, PalTakesTheColoursOfAnRgbPicture) {
  if (!have_imagemagick()) GTEST_SKIP() << "no ImageMagick";
  const std::string dir = qortest::make_temp_dir();
  // Left to right: blue, transparent, red, blue again, white.
  run_ok({"convert", "xc:#0000FF", "xc:none", "xc:#FF0000", "xc:#0000FF", "xc:#FFFFFF", "+append",
          "PNG32:swatch.png"},
         dir);
  run_ok({kQorkit, "pal", "swatch.pal", "swatch.png"}, dir);
  const std::vector<uint8_t> pal = palette_of(qortest::read_file(dir + "/swatch.pal"));
  ASSERT_EQ(pal.size(), 768u);
  // First appearances: blue, red, white; 8-bit components divided by 4.
  std::vector<uint8_t> want(768, 0);
  const uint8_t colours[][3] = {{0, 0, 63}, {63, 0, 0}, {63, 63, 63}};
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++) want[size_t(3 * c + k)] = colours[c][k];
  EXPECT_EQ(pal, want);

  // 256 different greys are accepted, one colour each in order.
  run_ok({"convert", "-size", "256x1", "gradient:black-white", "-depth", "8", "PNG24:greys.png"}, dir);
  run_ok({"convert", "greys.png", "-depth", "8", "rgb:greys.rgb"}, dir);
  const std::vector<uint8_t> greys = qortest::read_file(dir + "/greys.rgb");
  ASSERT_EQ(greys.size(), 256u * 3u);
  run_ok({kQorkit, "pal", "greys.pal", "greys.png"}, dir);
  std::vector<uint8_t> want_greys(768);
  for (size_t i = 0; i < 768; i++) want_greys[i] = uint8_t(greys[i] >> 2);
  EXPECT_EQ(palette_of(qortest::read_file(dir + "/greys.pal")), want_greys);

  // 729 colours are refused with status 2 and write nothing.
  run_ok({"convert", "hald:3", "PNG24:many.png"}, dir);
  qortest::CommandRun r = qortest::run_command({kQorkit, "pal", "many.pal", "many.png"}, dir);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("qorkit: many.png: 729 colours, more than the 256 a palette holds"), std::string::npos)
      << r.output;
  EXPECT_FALSE(exists(dir + "/many.pal"));
}

}  // namespace
