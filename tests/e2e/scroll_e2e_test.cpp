// Scroll planes in the frames the runtime presents: a two-layer plane over
// the whole screen follows a process that moves every frame, the back layer
// moves at half the front's speed, and the process is drawn inside the
// plane. The expected frames are computed here from the scrolling rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../unit/graphics_files.h"
#include "pictures.h"
#include "process_runner.h"

namespace {

using qortest::gfx::Bytes;
using qortest::gfx::Graph;

constexpr int kW = 320, kH = 200;

int wrap_mod(int v, int m) { return ((v % m) + m) % m; }

// Front: see-through runs of several lengths, and rows that alternate at
// every pixel. Back: no colour 0.
int front_pixel(int x, int y) {
  if (y % 7 == 3) return x % 2 ? 0 : 200 + x % 50;
  if ((x / (1 + y % 5) + y) % 3 == 0) return 0;
  return 1 + (x * 7 + y * 3) % 150;
}
int back_pixel(int x, int y) { return 1 + (x * 11 + y * 5) % 250; }

Graph make(int code, int w, int h, int (*rule)(int, int)) {
  Graph gr = qortest::gfx::graph(code, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) gr.pixels.push_back(uint8_t(rule(x, y)));
  return gr;
}

// The palette index of a dumped pixel under the ramp palette (colour i is
// (i / 4, 63 - i / 4, i % 64) in 6-bit components).
int index_of(const uint8_t* rgb) { return rgb[0] + (rgb[2] / 4) % 4; }

// Frame n (from 1): the process is at (200 + 3 (n - 1), 150 + (n - 1)) and
// the front layer centres it in the 320 x 200 window. On frame 1 the front
// moves from (0, 0) to (40, 50), the back by half of that; afterwards the
// front moves (3, 1) a frame and the back (3 * 100 / 200, 1 * 100 / 200) =
// (1, 0). The process (8 x 6, colour 200, centred at (4, 3)) is drawn at
// its map position minus the front position.
TEST(ScrollE2E, TwoLayersFollowAProcessWithParallax) {
  const std::string dir = qortest::make_temp_dir();
  Graph sprite = qortest::gfx::graph(3, 8, 6);
  sprite.pixels.assign(48, 200);
  qortest::write_file(dir + "/scene.fpg", qortest::gfx::fpg({make(1, 64, 48, front_pixel),
                                                             make(2, 50, 30, back_pixel), sprite}));
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(R"(
.global fnum
process main
    push fnum
    push "scene.fpg"
    call_builtin load_fpg
    store_pop
    push 0
    push_global fnum
    push 1
    push 2
    push 0
    push 3
    call_builtin_drop start_scroll
    push scroll+1
    push_local id
    store_pop
    push_local_address coordinate_type
    push 1
    store_pop
    push_local_address file
    push_global fnum
    store_pop
    push_local_address graphic
    push 3
    store_pop
    push_local_address x
    push 200
    store_pop
    push_local_address y
    push 150
    store_pop
@loop:
    frame
    push_local_address x
    push 3
    add_assign
    pop
    push_local_address y
    push 1
    add_assign
    pop
    jump @loop
end
)"));
  std::filesystem::create_directories(dir + "/frames");
  qortest::CommandRun r = qortest::run_command(
      {QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash", "--frames", "40", "--dump-frames",
       "frames", "game.qor"},
      dir, {}, 60);
  EXPECT_EQ(r.status, 26) << r.output;
  for (int n : {20, 27, 40}) {
    SCOPED_TRACE("frame " + std::to_string(n));
    char name[64];
    std::snprintf(name, sizeof name, "/frames/frame%06d.png", n);
    const qortest::Picture pic = qortest::read_png(dir + name);
    ASSERT_EQ(pic.rgb.size(), size_t(kW) * kH * 3) << r.output;
    const int cx = 200 + 3 * (n - 1), cy = 150 + (n - 1);
    const int fx = cx - kW / 2, fy = cy - kH / 2;
    const int bx = 20 + (n - 1), by = 25;
    int wrong = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        int want = front_pixel(wrap_mod(fx + x, 64), wrap_mod(fy + y, 48));
        if (want == 0) want = back_pixel(wrap_mod(bx + x, 50), wrap_mod(by + y, 30));
        if (x >= cx - fx - 4 && x < cx - fx + 4 && y >= cy - fy - 3 && y < cy - fy + 3) want = 200;
        const int got = index_of(&pic.rgb[(size_t(y) * kW + size_t(x)) * 3]);
        if (got != want && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << " is " << got << ", want " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
