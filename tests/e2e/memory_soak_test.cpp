// Long headless runs with the resident memory of the runtime read from the
// kernel while it plays: what a game does every frame, over and over, must
// not make the runtime grow. Memory is compared between the start and the
// end of the same run, never against the clock, and the speed is only shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"

namespace {

// VmRSS of a running process in kB, 0 once it is gone.
long resident_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> kb;
      return kb;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

struct SampledRun {
  qortest::CommandRun run;
  std::vector<long> rss_kb;  // one sample about every 20 ms
  double seconds = 0;
};

// Runs game.qor of `dir` headless on the fixed clock for `frames` frames.
SampledRun run_sampled(const std::string& dir, int frames, const std::vector<std::string>& extra = {}) {
  SampledRun s;
  std::vector<std::string> argv{QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash", "--frames",
                                std::to_string(frames)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("game.qor");
  auto start = std::chrono::steady_clock::now();
  s.run = qortest::run_command_watched(
      argv, dir, {}, 900,
      [&](int pid) {
        if (long kb = resident_kb(pid)) s.rss_kb.push_back(kb);
      },
      20);
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return s;
}

// Memory late in the run (the last quarter of the samples) stays within
// `bound_kb` of memory once warmed up (the second eighth), so a steady loss
// of memory per frame shows however fast the machine is.
void expect_flat(const SampledRun& s, long bound_kb, const char* what) {
  const size_t n = s.rss_kb.size();
  ASSERT_GE(n, 16u) << "too few samples to judge";
  const long warm = *std::max_element(s.rss_kb.begin() + long(n / 8), s.rss_kb.begin() + long(n / 4));
  const long late = *std::max_element(s.rss_kb.begin() + long(3 * n / 4), s.rss_kb.end());
  std::printf("%s: %.1f s, %zu samples, resident %ld kB after warm-up, %ld kB at the end\n", what,
              s.seconds, n, warm, late);
  EXPECT_LE(late, warm + bound_kb) << what << ": resident memory grew from " << warm << " kB to " << late
                                   << " kB";
}

constexpr long kBoundKb = 2048;

// A process that pushes 200 words and then waits for its function, which
// only ever yields.
const std::string kWaitingHolder = R"(
process holder
    private n
    push_local_address n
    push 200
    store_pop
@fill:
    push 7
    push_local_address n
    pre_dec
    push 0
    gt
    jump_false @call
    jump @fill
@call:
    call_process slow
    frame
end

function slow
    frame
end
)";

// Every frame a waiting holder has its saved-stack word zeroed by the game
// and is then killed.
const std::string kOverwrittenSavedStacks = R"(.global h
process main
@loop:
    push h
    call_process holder
    store_pop
    push_global h
    add_const saved_stack
    push 0
    store_pop
    push_global h
    push 100
    call_builtin_drop signal
    frame
    jump @loop
end
)" + kWaitingHolder;

TEST(MemorySoakE2E, KilledCallersWithOverwrittenSavedStacksGiveTheirMemoryBack) {
  const std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(kOverwrittenSavedStacks));
  SampledRun s = run_sampled(dir, 40000);
  ASSERT_EQ(s.run.status, 26) << s.run.output;
  EXPECT_EQ(s.run.output.find("Error"), std::string::npos) << s.run.output;
  expect_flat(s, kBoundKb, "overwritten saved stacks, 40000 frames");
}

// Every frame: an FPG and a font loaded and released, two texts written and
// deleted, put, xput and map_put on the FPG's graphs, a map made, drawn into
// with map_xput and released, a sprite process that lives three frames, a
// caller killed while it waits for its function (its saved-stack word zeroed
// every other frame), and now and then let_me_alone.
const std::string kEveryFrameChurn = R"(.global fpg, fnt, txt, num, counter, h, scratch
.set restore_type = 1
process main
@loop:
    push fpg
    push "soak.fpg"
    call_builtin load_fpg
    store_pop
    push fnt
    push "soak.fnt"
    call_builtin load_fnt
    store_pop
    push txt
    push_global fnt
    push 10
    push 10
    push 0
    push "ABBA"
    call_builtin write
    store_pop
    push num
    push 0
    push 10
    push 30
    push 0
    push counter
    call_builtin write_int
    store_pop
    push4 0, 1, 100, 80     ; the FPG always lands in file 0, the first free one
    call_builtin_drop put
    push4 0, 1, 160, 100
    push_global counter
    mul_const 7000
    push3 150, 0, 0
    call_builtin_drop xput
    push4 0, 2, 1, 3
    push 3
    call_builtin_drop map_put
    push scratch
    push4 24, 24, 12, 12
    push 5
    call_builtin new_map
    store_pop
    push 0
    push_global scratch
    push3 1, 12, 12
    push_global counter
    mul_const 9000
    push2 80, 0
    call_builtin_drop map_xput
    push_global scratch
    call_builtin_drop unload_map/pcx
    call_process sprite
    pop
    push h
    call_process holder
    store_pop
    push_global counter
    push 1
    and
    jump_false @keep_word
    push_global h
    add_const saved_stack
    push 0
    store_pop
@keep_word:
    push_global h
    push 100
    call_builtin_drop signal
    push_global counter
    push 255
    and
    push 100
    eq
    jump_false @no_clear
    call_builtin_drop let_me_alone
@no_clear:
    frame
    push_global txt
    call_builtin_drop delete_text
    push_global num
    call_builtin_drop delete_text
    push_global fnt
    call_builtin_drop unload_fnt
    push_global fpg
    call_builtin_drop unload_fpg
    push counter
    post_inc
    pop
    jump @loop
end

process sprite
    private n
    push_local_address graphic
    push 1
    store_pop
    push_local_address x
    push_global counter
    push 300
    mod
    store_pop
    push_local_address y
    push 150
    store_pop
    push_local_address n
    push 3
    store_pop
@live:
    frame
    push_local_address n
    pre_dec
    push 0
    gt
    jump_false @done
    jump @live
@done:
end
)" + kWaitingHolder;

bool have_imagemagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

void run_ok(const std::vector<std::string>& argv, const std::string& cwd) {
  qortest::CommandRun r = qortest::run_command(argv, cwd);
  ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.output;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

TEST(MemorySoakE2E, TwoHundredThousandFramesOfLoadingDrawingAndProcessesStayFlat) {
  if (!have_imagemagick()) GTEST_SKIP() << "no ImageMagick";
  const std::string dir = qortest::make_temp_dir();
  // Graph 1: a red square inside a transparent 16x16; graph 2: a green
  // 32x24 with a yellow block. Font: 'A' a red block, 'B' one blue pixel.
  run_ok({"convert", "-size", "16x16", "xc:none", "-fill", "#FF0000", "-draw", "rectangle 2,2 13,13",
          "PNG32:a.png"},
         dir);
  run_ok({"convert", "-size", "32x24", "xc:#00FF00", "-fill", "#FFFF00", "-draw", "rectangle 4,4 20,12",
          "PNG32:b.png"},
         dir);
  run_ok({"convert", "-size", "18x8", "xc:none", "-fill", "#FF0000", "-draw", "rectangle 0,0 3,7", "-fill",
          "#0000FF", "-draw", "point 8,3", "PNG32:grid.png"},
         dir);
  run_ok({QORKIT_BIN, "fpg", "soak.fpg", "1=a.png", "2=b.png"}, dir);
  // The font shares the FPG's palette, the one the screen shows.
  run_ok({QORKIT_BIN, "fnt", "soak.fnt", "grid.png", "--palette", "soak.fpg", "--cell", "6x8", "--first", "65"},
         dir);
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(kEveryFrameChurn));

  constexpr int kFrames = 200000;
  const std::string last = std::to_string(kFrames);
  SampledRun s = run_sampled(dir, kFrames, {"--dump-frame", last + "=last.png"});
  ASSERT_EQ(s.run.status, 26) << s.run.output.substr(0, 2000);
  EXPECT_EQ(s.run.output.find("Error"), std::string::npos);
  // Both files really were loaded in every frame.
  EXPECT_EQ(count_of(s.run.output, "trying to load [soak.fpg]"), size_t(kFrames));
  EXPECT_EQ(count_of(s.run.output, "trying to load [soak.fnt]"), size_t(kFrames));
  expect_flat(s, kBoundKb, "loading, drawing and processes, 200000 frames");

  // The last frame still shows each kind of drawing in the red of the FPG
  // and font: put at (100, 80), xput at (160, 100), the sprite made in that
  // frame at x = 199999 mod 300, and the 'A' of the text at (10, 10).
  qortest::Picture p = qortest::read_png(dir + "/last.png");
  ASSERT_EQ(p.rgb.size(), 320u * 200u * 3u);
  struct Spot {
    const char* what;
    int x, y;
  };
  for (const Spot& spot : {Spot{"put", 100, 80}, Spot{"xput", 160, 100}, Spot{"sprite", 199, 150},
                           Spot{"text", 11, 12}}) {
    const uint8_t* px = &p.rgb[(size_t(spot.y) * 320 + size_t(spot.x)) * 3];
    EXPECT_TRUE(px[0] == 252 && px[1] == 0 && px[2] == 0)
        << spot.what << " at " << spot.x << "," << spot.y << " is " << int(px[0]) << "," << int(px[1]) << ","
        << int(px[2]);
  }
}

}  // namespace
