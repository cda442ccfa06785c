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

}  // namespace
