// The frame cycle: pacing and skipping under a hand-driven clock, set_fps,
// timers and the frame rate under the fixed clock, frame percentages,
// background restore types, the painter's order of layers and the palette
// step.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/data_area.h"
#include "runtime/frame.h"
#include "runtime/runtime.h"
#include "video/layers.h"
#include "video/video.h"
#include "vm_harness.h"

namespace qor {
namespace {

// ---- Pacing ------------------------------------------------------------------

uint32_t fake_ms = 0;
uint32_t fake_ticks() { return fake_ms; }
void fake_sleep(uint32_t ms) { fake_ms += ms == 0 ? 1 : ms; }
const TickSource kFake = {fake_ticks, fake_sleep};

struct PacedFrame {
  bool skipped;
  double freloj_after;
  uint32_t clock_after;  // the clock when the frame may start
};

// Frame k (from 1) starts at `start_ms[k-1]` (the time its processes and
// drawing of the previous frame left the clock at; 0 = whatever the last wait
// left), under max_saltos `skips` and 10 frames a second.
std::vector<PacedFrame> pace(int32_t skips, const std::vector<uint32_t>& start_ms) {
  runtime_reset();
  set_tick_source(&kFake);
  fake_ms = 0;
  get_reloj();
  int32_t args[2] = {10, skips};
  bi_set_fps(args);
  freloj = ireloj;
  std::vector<PacedFrame> out;
  for (uint32_t ms : start_ms) {
    if (ms) fake_ms = ms;
    frame_pacing();
    out.push_back({saltar_volcado == 1, freloj, reloj});
  }
  set_tick_source(nullptr);
  return out;
}

TEST(FramePacing, LateFramesSkipOnlyAsManyAsAllowed) {
  struct Case {
    const char* name;
    int32_t skips;
    std::vector<uint32_t> start_ms;
    std::vector<PacedFrame> want;
  };
  // Interval 10 hundredths; a frame is late when the clock passed
  // freloj + 10/3.
  const Case cases[] = {
      {"on time: each frame waits for its due time",
       0,
       {0, 0, 0},
       {{false, 20, 10}, {false, 30, 20}, {false, 40, 30}}},
      {"a little late but within a third of an interval: no skip, no reset",
       2,
       {130, 230, 330},
       {{false, 20, 13}, {false, 30, 23}, {false, 40, 33}}},
      {"max_saltos 0, slow machine: never skipped, the schedule restarts from now",
       0,
       {300, 600, 900},
       {{false, 40, 30}, {false, 70, 60}, {false, 100, 90}}},
      {"max_saltos 2, constantly slow: two skipped, the third drawn and reset",
       2,
       {300, 600, 900, 1200, 1500, 1800},
       {{true, 20, 30},
        {true, 30, 60},
        {false, 100, 90},
        {true, 110, 120},
        {true, 120, 150},
        {false, 190, 180}}},
      {"catching up: late frames skip until the schedule passes the clock, then wait",
       10,
       {300, 0, 0, 0},
       {{true, 20, 30}, {true, 30, 30}, {false, 40, 30}, {false, 50, 40}}},
  };
  for (const Case& c : cases) {
    std::vector<PacedFrame> got = pace(c.skips, c.start_ms);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].skipped, c.want[i].skipped) << c.name << ", frame " << i + 1;
      EXPECT_DOUBLE_EQ(got[i].freloj_after, c.want[i].freloj_after) << c.name << ", frame " << i + 1;
      EXPECT_EQ(got[i].clock_after, c.want[i].clock_after) << c.name << ", frame " << i + 1;
    }
  }
}

TEST(FramePacing, SetFpsClampsRateAndSkips) {
  struct Case {
    int32_t fps, skips;
    int32_t result;
    double interval;
    int32_t max_skips;
  };
  const Case cases[] = {
      {0, 20, 4, 25, 10},     {1000, -1, 100, 1, 0}, {24, 2, 24, 100.0 / 24, 2},
      {3, 0, 4, 25, 0},       {4, 10, 4, 25, 10},    {100, 11, 100, 1, 10},
      {101, 5, 100, 1, 5},    {-7, 0, 4, 25, 0},     {INT32_MIN, INT32_MIN, 4, 25, 0},
      {INT32_MAX, INT32_MAX, 100, 1, 10}, {30, 1, 30, 100.0 / 30, 1},
  };
  for (const Case& c : cases) {
    frame_reset();
    int32_t args[2] = {c.fps, c.skips};
    EXPECT_EQ(bi_set_fps(args), c.result) << c.fps << ", " << c.skips;
    EXPECT_DOUBLE_EQ(ireloj, c.interval) << c.fps << ", " << c.skips;
    EXPECT_EQ(max_saltos, c.max_skips) << c.fps << ", " << c.skips;
    EXPECT_EQ(dfps, c.result) << c.fps << ", " << c.skips;
  }
}

// ---- Programs run frame by frame --------------------------------------------

qortest::VmRun run_ok(const std::string& src, int64_t frames) {
  qortest::VmRun run = qortest::run_program(src, frames);
  EXPECT_TRUE(run.assembled) << run.asm_error;
  EXPECT_TRUE(run.loaded);
  return run;
}

// Under the fixed clock a frame at 24 fps lasts 100/24 hundredths, at 20 fps
// exactly 5. Frame k of a game that switches to 20 fps in its first frame
// starts at 100/24 + 5 (k - 1).
TEST(FrameClock, TimersAndFrameRateUnderTheFixedClock) {
  const char* src = R"(
.global t1, fps1, second, t31, fps31, frames
process main
    push 20
    push 0
    call_builtin_drop set_fps
    push t1
    push_global timer
    store_pop
    push fps1
    push_global fps
    store_pop
    push timer+3
    push 0
    store_pop                 ; timer 3 counts from frame 1
@loop:
    push frames
    pre_inc
    pop
    frame
    push_global frames
    push 20
    eq
    jump_false @not21
    push second
    push_global timer+3
    store_pop
@not21:
    push_global frames
    push 30
    lt
    jump_false @done
    jump @loop
@done:
    push t31
    push_global timer
    store_pop
    push fps31
    push_global fps
    store_pop
    push "ok"
    push 0
    call_builtin exit
end
)";
  qortest::VmRun run = run_ok(src, 0);
  EXPECT_EQ(run.status, 0) << run.output;
  const int32_t g = 1597;
  EXPECT_EQ(qortest::word(g + 0), 4) << "timer in frame 1: the first 100/24 hundredths";
  EXPECT_EQ(qortest::word(g + 1), 24) << "fps in frame 1: (9 * 24 + 100 / 4) / 10 = 24.1";
  EXPECT_EQ(qortest::word(g + 2), 100) << "20 frames at 20 fps are one second";
  EXPECT_EQ(qortest::word(g + 3), 154) << "timer in frame 31: 100/24 + 150";
  EXPECT_EQ(qortest::word(g + 4), 20) << "fps after 30 frames of 5 hundredths";
}

// The real clock over ticks that move only while the runtime sleeps (the
// game itself takes no time). Start-up counts as the first frame interval:
// the first frame starts at once and sees what the fixed clock shows it;
// every later frame sleeps once, to its due time (the timers count that
// sleep at the next frame start, as they count any wait).
TEST(FrameClock, OnTheRealClockTheFirstFrameStartsAtOnce) {
  const char* src = R"(
.global t1, fps1, t2, t3
process main
    push t1
    push_global timer
    store_pop
    push fps1
    push_global fps
    store_pop
    frame
    push t2
    push_global timer
    store_pop
    frame
    push t3
    push_global timer
    store_pop
    push "ok"
    push 0
    call_builtin exit
end
)";
  static std::vector<uint32_t> sleeps;
  sleeps.clear();
  static const TickSource kCounted = {fake_ticks, [](uint32_t ms) {
                                        sleeps.push_back(ms);
                                        fake_sleep(ms);
                                      }};
  fake_ms = 1000;  // start-up took a second
  qortest::VmRun real = qortest::run_program(src, 0, {}, false, &kCounted);
  EXPECT_EQ(real.status, 0) << real.output;
  const int32_t g = 1597;
  EXPECT_EQ(qortest::word(g + 0), 4) << "timer in frame 1: the first 100/24 hundredths";
  EXPECT_EQ(qortest::word(g + 1), 24) << "fps in frame 1, as on the fixed clock";
  EXPECT_EQ(qortest::word(g + 2), 4) << "frame 2: the time up to its wait";
  EXPECT_EQ(qortest::word(g + 3), 8) << "frame 3: the wait for frame 2 added";
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{40, 40})) << "no wait before frame 1, one sleep before each later one";
  run_ok(src, 0);
  const int32_t on_fixed_clock[] = {4, 24, 8, 12};
  for (int k = 0; k < 4; k++) EXPECT_EQ(qortest::word(g + k), on_fixed_clock[k]) << "fixed clock, word " << k;
}

// A process that executes FRAME(n) logs the frame numbers it runs in.
TEST(FrameSchedule, FramePercentagesSpreadARunOverFrames) {
  struct Case {
    int32_t percent;
    std::vector<int32_t> runs;  // frames in which the child ran, in order
  };
  const Case cases[] = {
      {300, {1, 4, 7}},
      {200, {1, 3, 5, 7}},
      {100, {1, 2, 3, 4, 5, 6, 7}},
      {50, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
  };
  for (const Case& c : cases) {
    std::string src = R"(
.global frameno, count
.array log 32
process main
    push frameno
    pre_inc
    pop
    call_process child
    pop
@loop:
    frame
    push frameno
    pre_inc
    pop
    jump @loop
end
process child
@again:
    push log
    push_global count
    add
    push_global frameno
    store_pop
    push count
    pre_inc
    pop
    push )" + std::to_string(c.percent) + R"(
    frame_fraction
    jump @again
end
)";
    run_ok(src, 7);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < qortest::word(1598) && i < 32; i++) got.push_back(qortest::word(1599 + i));
    EXPECT_EQ(got, c.runs) << "FRAME(" << c.percent << ")";
  }
}

// put_pixel paints the background; whether the frame buffer shows it depends
// on the restore type when the frame was composed.
TEST(FrameCompose, RestoreTypesDecideWhatTheBackgroundGivesBack) {
  struct Case {
    const char* name;
    int32_t restore_type;
    int64_t frames;
    int32_t want;  // pixel (5, 5) of the frame buffer after the last frame
  };
  const Case cases[] = {
      {"complete restore copies the background", 1, 1, 7},
      {"partial restore with nothing drawn restores nothing", 0, 3, 0},
      {"restore type 2: nothing is restored", 2, 3, 0},
      {"restore type -1: nothing is restored", -1, 3, 0},
  };
  for (const Case& c : cases) {
    std::string src = ".set restore_type = " + std::to_string(c.restore_type) + R"(
process main
    push 5
    push 5
    push 7
    call_builtin_drop put_pixel
@loop:
    frame
    jump @loop
end
)";
    run_ok(src, c.frames);
    ASSERT_NE(copia, nullptr) << c.name;
    EXPECT_EQ(copia[5 * vga_an + 5], c.want) << c.name;
    EXPECT_EQ(copia[5 * vga_an + 6], 0) << c.name;
  }
}

TEST(FrameCompose, WhatWasDrawnStaysWhenNothingIsRestored) {
  // Frame 1 shows the pixel (complete restore). In frame 2 the game clears
  // the background and turns restoring off: the frame buffer keeps the pixel.
  // In frame 3 it asks for restoring again; the type the frame started with
  // (2) is not 0, so the whole cleared background comes back at once.
  const char* src = R"(
.set restore_type = 1
process main
    push 5
    push 5
    push 7
    call_builtin_drop put_pixel
    frame
    call_builtin clear_screen
    pop
    push restore_type
    push 2
    store_pop
    frame
    push restore_type
    push 1
    store_pop
@loop:
    frame
    jump @loop
end
)";
  const int32_t want[] = {7, 7, 0};
  for (int64_t frames = 1; frames <= 3; frames++) {
    run_ok(src, frames);
    EXPECT_EQ(copia[5 * vga_an + 5], want[frames - 1]) << "after frame " << frames;
  }
}

// ---- Painter's order -----------------------------------------------------------

std::vector<std::pair<Layer, int32_t>> painted_layers;
void record_layer(Layer layer, int32_t which) { painted_layers.push_back({layer, which}); }

std::string layer_name(Layer l) {
  switch (l) {
    case Layer::drawings: return "drawings";
    case Layer::mouse: return "mouse";
    case Layer::texts: return "texts";
    case Layer::scroll_plane: return "scroll";
    case Layer::mode7_plane: return "mode7";
    case Layer::process: return "process";
  }
  return "?";
}

// The layers painted in frame 1, processes named by their creation order
// (main = 0, then 1, 2, ...).
std::vector<std::string> paint_order(const std::string& src) {
  painted_layers.clear();
  observe_layers(record_layer);
  run_ok(src, 1);
  observe_layers(nullptr);
  std::vector<std::string> out;
  for (const auto& [layer, which] : painted_layers) {
    std::string s = layer_name(layer);
    if (layer == Layer::process) s += " " + std::to_string((which - id_start) / iloc_len);
    out.push_back(s);
  }
  return out;
}

struct Child {
  int64_t z;
  int32_t status, coordinate_type;
};

// `decls` and `main_code` first, then one child per entry, then FRAME.
std::string layer_program(const std::string& decls, const std::string& main_code,
                          const std::vector<Child>& children) {
  std::string src = decls + "\nprocess main\n" + main_code;
  for (const Child& c : children)
    src += "    push " + std::to_string(c.z) + "\n    push " + std::to_string(c.status) +
           "\n    push " + std::to_string(c.coordinate_type) + "\n    call_process child\n    pop\n";
  src += "    frame\nend\n"
         "process child (z, status, coordinate_type)\n"
         "@loop:\n    frame\n    jump @loop\nend\n";
  return src;
}

TEST(FrameCompose, EqualDepthsPaintDrawingsMouseTextsThenProcessesById) {
  // The pointer moved to depth 0 like everything else.
  std::string src = layer_program("", "    push mouse+2\n    push 0\n    store_pop\n",
                                  {{0, 2, 0}, {0, 2, 0}});
  std::vector<std::string> want = {"drawings", "mouse", "texts", "process 0", "process 1", "process 2"};
  EXPECT_EQ(paint_order(src), want);
}

TEST(FrameCompose, DeeperLayersFirstAndOnlyVisibleProcesses) {
  // main z 10; children: 1 alive at -1000, 2 at the lowest z (never chosen),
  // 3 frozen at 7 (drawn), 4 sleeping at 7 (not drawn), 5 in scroll
  // coordinates (not in the screen layer). Texts at 5, drawings at -600, the
  // pointer at its start-up depth -512.
  std::string src = layer_program(".set text_z = 5\n.set draw_z = -600",
                                  "    push_local_address z\n    push 10\n    store_pop\n",
                                  {{-1000, 2, 0}, {INT32_MIN, 2, 0}, {7, 4, 0}, {7, 3, 0}, {20, 2, 1}});
  std::vector<std::string> want = {"process 0", "process 3", "texts", "mouse", "drawings", "process 1"};
  EXPECT_EQ(paint_order(src), want);
}

TEST(FrameCompose, DrawingLayerGoesUnderThePointerOnlyWhenNotShallower) {
  struct Case {
    int32_t mouse_z, draw_z;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {0, 0, {"drawings", "mouse", "texts", "process 0"}},
      {0, 1, {"drawings", "mouse", "texts", "process 0"}},
      {1, 0, {"mouse", "drawings", "texts", "process 0"}},
      {-5, -1, {"texts", "drawings", "process 0", "mouse"}},
  };
  for (const Case& c : cases) {
    std::string src = layer_program(
        ".set draw_z = " + std::to_string(c.draw_z) + "\n.set text_z = 0",
        "    push_local_address z\n    push -1\n    store_pop\n    push mouse+2\n    push " +
            std::to_string(c.mouse_z) + "\n    store_pop\n",
        {});
    EXPECT_EQ(paint_order(src), c.want) << "mouse z " << c.mouse_z << ", draw_z " << c.draw_z;
  }
}

// ---- Palette step ----------------------------------------------------------------

TEST(FrameCompose, FadeInFromBlackSetsFadingWhileItLasts) {
  // The run starts at black and fades in by 8 a frame: start-up takes the
  // first step, then each frame end takes one until the level reaches 0.
  const char* src = R"(
.array seen 12
.global n
process main
@loop:
    push seen
    push_global n
    add
    push_global fading
    store_pop
    push n
    pre_inc
    pop
    frame
    jump @loop
end
)";
  run_ok(src, 12);
  std::vector<int32_t> got;
  for (int i = 0; i < 12; i++) got.push_back(qortest::word(1597 + i));
  const std::vector<int32_t> want = {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(got, want) << "the fading word seen in frames 1..12";
}

}  // namespace
}  // namespace qor
