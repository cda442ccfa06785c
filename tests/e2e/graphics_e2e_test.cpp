// Graphic files seen from outside: a game loads FPG, MAP and PCX files from
// its directory, makes and releases maps, is told about files it cannot use,
// and shows a PCX with load_screen in the frame the runtime presents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../unit/graphics_files.h"
#include "proc_program.h"
#include "pictures.h"
#include "process_runner.h"

namespace {

using qortest::gfx::Bytes;

struct GameRun {
  int status;
  std::string output;
};

GameRun run_game(const std::string& dir, const std::string& body, std::vector<std::string> options = {}) {
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(proctest::program(body)));
  std::vector<std::string> argv = {QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  qortest::CommandRun r = qortest::run_command(argv, dir, {}, 30);
  return {r.status, r.output};
}

// What the game recorded with %num and printed with %show.
std::string shown(std::string output) {
  if (!output.empty() && output.back() == '\n') output.pop_back();
  size_t at = output.rfind('\n');
  return at == std::string::npos ? output : output.substr(at + 1);
}

TEST(GraphicsE2E, LoadsMakesAndReleases) {
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/hero.fpg", qortest::gfx::fpg({qortest::gfx::graph(1, 4, 2),
                                                            qortest::gfx::graph(2, 3, 3)}));
  qortest::write_file(dir + "/tile.map", qortest::gfx::map_file(2, 2, {{1, 1}}));
  qortest::write_file(dir + "/pic.pcx", qortest::gfx::pcx(3, 1, {4, 5, 6}, 1));
  GameRun run = run_game(dir, R"(
process main
    %num push "hero.fpg"|call_builtin load_fpg
    %num push "HERO.FPG"|call_builtin load_fpg
    %num push 0|call_builtin unload_fpg
    %num push "hero.fpg"|call_builtin load_fpg
    %num push "tile.map"|call_builtin load_map/pcx
    %num push "pic.pcx"|call_builtin load_map/pcx
    %num push 5|push 4|push 2|push 3|push 9|call_builtin new_map
    %num push 1001|call_builtin unload_map/pcx
    %num push 5|call_builtin unload_map/pcx
    %num push 2|push 2|push 0|push 0|push 1|call_builtin new_map
    %show
end
)");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(shown(run.output), "0 1 0 0 1000 1001 1002 1001 5 1003 ") << run.output;
  EXPECT_NE(run.output.find("fpg wanted is [hero.fpg]"), std::string::npos) << run.output;
}

TEST(GraphicsE2E, FilesTheGameCannotUse) {
  Bytes cut = qortest::gfx::fpg({qortest::gfx::graph(1, 2, 2)});
  cut[0] = 'F';
  struct Case {
    const char* call;
    int error;
    const char* builtin;
  };
  const Case cases[] = {
      {"push \"none.fpg\"|call_builtin load_fpg", 105, "load_fpg"},
      {"push \"bad.fpg\"|call_builtin load_fpg", 106, "load_fpg"},
      {"push \"none.map\"|call_builtin load_map/pcx", 143, "load_map/pcx"},
      {"push \"bad.fpg\"|call_builtin load_map/pcx", 144, "load_map/pcx"},
      {"push \"none.pcx\"|call_builtin load_screen", 143, "load_screen"},
      {"push 64|call_builtin unload_fpg", 109, "unload_fpg"},
      {"push 9|push 9|push 9|push 0|push 0|call_builtin new_map", 155, "new_map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::string dir = qortest::make_temp_dir();
    qortest::write_file(dir + "/bad.fpg", cut);
    GameRun run = run_game(dir, std::string("process main\n    %num ") + c.call + "\n    %show\nend\n");
    EXPECT_EQ(run.status, 26) << run.output;
    std::string want = "Error " + std::to_string(c.error) + " (" + c.builtin + ")";
    EXPECT_NE(run.output.find(want), std::string::npos) << run.output;
    // Ignored, the call leaves 0 and the game goes on.
    run = run_game(dir, "process main\n    push " + std::to_string(c.error) +
                            "|call_builtin_drop ignore_error\n    %num " + c.call + "\n    %show\nend\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(shown(run.output), "0 ") << run.output;
  }
}

// The frame as 8-bit RGB.
std::vector<uint8_t> rgb_of_png(const std::string& dir, const std::string& png) {
  return qortest::read_png(dir + "/" + png).rgb;
}

// load_screen of a PCX with padded lines: the first file decides the
// palette, the picture sits at the top-left of the background, and the frame
// presented once the fade-in is over shows exactly its colours.
TEST(GraphicsE2E, LoadScreenShowsThePicture) {
  std::string dir = qortest::make_temp_dir();
  const int w = 37, h = 21;
  Bytes pixels(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels[size_t(y * w + x)] = uint8_t((x * 7 + y * 3) % 256);
  Bytes pal(768);
  for (int i = 0; i < 256; i++) {
    pal[3 * i] = uint8_t(i % 64);
    pal[3 * i + 1] = uint8_t((i / 4) % 64);
    pal[3 * i + 2] = uint8_t(63 - i % 64);
  }
  qortest::write_file(dir + "/screen.pcx", qortest::gfx::pcx(w, h, pixels, 1, pal));
  // Complete restore: the frame starts from the whole background.
  GameRun run = run_game(dir, R"(
.set restore_type = 1
process main
    push "screen.pcx"|call_builtin_drop load_screen
@loop:
    frame
    jump @loop
end
)", {"--frames", "30", "--dump-frame", "30=shot.png"});
  EXPECT_EQ(run.status, 26) << run.output;
  std::vector<uint8_t> rgb = rgb_of_png(dir, "shot.png");
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u) << run.output;
  for (uint32_t y = 0; y < 200; y++)
    for (uint32_t x = 0; x < 320; x++) {
      uint8_t k = x < uint32_t(w) && y < uint32_t(h) ? pixels[y * w + x] : 0;
      const uint8_t* got = &rgb[(size_t(y) * 320 + x) * 3];
      for (int c = 0; c < 3; c++)
        ASSERT_EQ(got[c], pal[3 * k + size_t(c)] * 4) << "pixel " << x << ", " << y << " channel " << c;
    }
}

// Lines whose bytes per line are below the width: the run that ends a line
// writes its count plus the difference (modulo 256), and nothing is written
// outside the map. This decoder of the rule gives the expected pixels.
Bytes decode_by_the_rule(const Bytes& f, int32_t w, int32_t h, int32_t bpl) {
  Bytes out(size_t(w) * size_t(h), 0);
  const int64_t limit = int64_t(h) * bpl;
  int64_t total = 0, line = 0, at = 0;
  for (size_t pos = 128; pos < f.size();) {
    int64_t count = 1;
    uint8_t value = f[pos++];
    if (value >= 192) count = value & 63, value = f[pos++];
    total += count, line += count;
    const bool last = total > limit;
    if (last) {
      count = (count - (total - limit)) % 256;
    } else if (line == bpl) {
      count = (count - (bpl - w)) % 256;
      line = 0;
    }
    if (count < 0) count += 256;
    for (int64_t k = 0; k < count; k++, at++)
      if (at < int64_t(out.size())) out[size_t(at)] = value;
    if (last) break;
  }
  return out;
}

// The program prints every pixel of the loaded map, row by row.
std::string print_pixels(const std::string& file, int32_t w, int32_t h) {
  std::string s = ".global code\nprocess main\n    push code|push \"" + file + "\"|call_builtin load_map/pcx|store_pop\n";
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      s += "    %num push 0|push_global code|push " + std::to_string(x) + "|push " + std::to_string(y) +
           "|call_builtin map_get_pixel\n";
  return s + "    %show\nend\n";
}

std::string numbers(const Bytes& px) {
  std::string s;
  for (uint8_t v : px) s += std::to_string(v) + " ";
  return s;
}

TEST(GraphicsE2E, PcxLinesShorterThanTheWidth) {
  std::string dir = qortest::make_temp_dir();
  struct Case {
    const char* name;
    int32_t w, h, bpl;
    Bytes tokens;
    Bytes want;  // worked out by hand from the rule
  };
  const Case cases[] = {
      // 1; 2 ends a line: 1 + 1; 3; 4 ends the last line: 1 + 1; 12 ends the image.
      {"one byte short", 3, 2, 2, {1, 2, 3, 4, 12}, {1, 2, 2, 3, 4, 4}},
      // A run of 2 ends each line and grows by 2.
      {"half the width", 4, 2, 2, {0xC2, 5, 0xC2, 6, 12}, {5, 5, 5, 5, 6, 6, 6, 6}},
      // 1 + 299 = 300 is 44 modulo 256: the rest of the line stays 0.
      {"the count wraps", 300, 1, 1, {9, 12}, [] {
         Bytes b(300, 0);
         std::fill(b.begin(), b.begin() + 44, 9);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = qortest::gfx::pcx_header(c.w, c.h, c.bpl);
    f.insert(f.end(), c.tokens.begin(), c.tokens.end());
    for (uint8_t v : qortest::gfx::ramp_palette()) f.push_back(uint8_t(v * 4));
    qortest::write_file(dir + "/short.pcx", f);
    ASSERT_EQ(decode_by_the_rule(f, c.w, c.h, c.bpl), c.want);
    GameRun run = run_game(dir, print_pixels("short.pcx", c.w, c.h));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(shown(run.output), numbers(c.want)) << run.output;
  }
}

// A PCX written by ImageMagick with its bytes per line lowered below the width.
TEST(GraphicsE2E, ImageMagickPcxWithShortenedLines) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  std::string dir = qortest::make_temp_dir();
  const int32_t w = 7, h = 3;
  const std::string cmd = "cd '" + dir + "' && convert -size 7x3 xc:black -fill '#ff0000' -draw 'point 1,0' "
                          "-fill '#00ff00' -draw 'line 3,1 6,1' -fill '#0000ff' -draw 'point 5,2' "
                          "-type Palette -depth 8 PCX:im.pcx";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Bytes f = qortest::read_file(dir + "/im.pcx");
  ASSERT_GT(f.size(), 128u + 769u);
  ASSERT_EQ(f[65], 1) << "one plane";
  ASSERT_GE(f[66] | (f[67] << 8), w) << "ImageMagick writes whole lines";
  for (int32_t bpl : {5, 3}) {
    SCOPED_TRACE("bytes per line " + std::to_string(bpl));
    f[66] = uint8_t(bpl), f[67] = 0;
    qortest::write_file(dir + "/short.pcx", f);
    GameRun run = run_game(dir, print_pixels("short.pcx", w, h));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(shown(run.output), numbers(decode_by_the_rule(f, w, h, bpl))) << run.output;
  }
}

}  // namespace
