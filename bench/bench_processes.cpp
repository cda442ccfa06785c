// A frame of many processes: each moves a 16x16 sprite and executes FRAME;
// the frame is timed from its start through the drawing of every sprite
// (not the presentation), headless on the fixed clock. The same frames run
// with the plain rescan (every pick and every painted layer looks at every
// record again) in the same program; the speed-up and the growth of the time
// per frame with the number of processes are printed after the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench_load.h"
#include "core/data_area.h"
#include "plain_order.h"
#include "runtime/frame.h"
#include "runtime/interpreter.h"
#include "times_reporter.h"
#include "video/layers.h"
#include "video/video.h"

namespace {

constexpr int kCounts[] = {1000, 10000, 30000};

// Main makes one 16x16 map and n movers spread over the screen; each mover
// steps right, wraps at the edge, and waits for the next frame.
std::string movers_source(int n) {
  return ".header 3 = " + std::to_string(n + 16) + R"(
.global count, g
process main
    push g
    push 16
    push 16
    push 8
    push 8
    push 15
    call_builtin new_map
    store_pop
@make:
    push_global count
    push )" + std::to_string(n) + R"(
    lt
    jump_false @wait
    push_global count
    push 311
    mod
    push_global count
    push 13
    mul
    push 199
    mod
    push_global g
    call_process mover
    pop
    push count
    push_global count
    push 1
    add
    store_pop
    jump @make
@wait:
    frame
    jump @wait
end
process mover (x, y, graphic)
@fly:
    push_local_address x
    push 1
    add_assign
    push 328
    gt
    jump_false @on
    push_local_address x
    push -8
    store_pop
@on:
    frame
    jump @fly
end
)";
}

// One frame up to the picture: the processes, the background restore and
// every layer painted into the frame buffer.
void run_frame() {
  qor::frame_start();
  qor::schedule();
  qor::restore(qor::copia, qor::copia2);
  qor::init_volcado();
  qor::paint_layers(nullptr);
  qor::register_painted_areas();
}

void BM_ProcessFrame(benchmark::State& state, bool plain) {
  qor::set_dispatch(qor::Dispatch::computed_goto);
  int n = int(state.range(0));
  qortest::use_plain_order(false);
  qorbench::load(movers_source(n), true);
  qor::frame_start();
  qor::schedule();  // makes the movers
  qortest::use_plain_order(plain);
  for (auto _ : state) run_frame();
  qortest::use_plain_order(false);
  // What the last frame shows: the sprites were drawn (colour 15 on 0).
  int64_t shown = 0;
  for (int64_t k = 0; k < int64_t(qor::vga_an) * qor::vga_al; k++) shown += qor::copia[k] == 15;
  state.counters["pixels_shown"] = double(shown);
  state.counters["ns_per_process"] = benchmark::Counter(
      double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_ProcessFrame, ordered, false)
    ->Arg(kCounts[0])->Arg(kCounts[1])->Arg(kCounts[2])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessFrame, plain_rescan, true)
    ->Arg(kCounts[0])->Arg(kCounts[1])->Arg(kCounts[2])->Unit(benchmark::kMillisecond);

// CPU time per frame: on a shared machine the wall clock also counts the
// time other programs took.
void print_ratios(qorbench::Times& times) {
  auto at = [&](const char* kind, int n) {
    return times["BM_ProcessFrame/" + std::string(kind) + "/" + std::to_string(n) + "/cpu"];
  };
  for (int n : kCounts) {
    double ordered = at("ordered", n), plain = at("plain_rescan", n);
    if (ordered > 0 && plain > 0)
      std::printf("%d processes: %.3f ms CPU per frame, plain rescan %.3f ms: speed-up %.1f\n", n, ordered,
                  plain, plain / ordered);
  }
  const int lo = kCounts[0], hi = kCounts[2];
  for (const char* kind : {"ordered", "plain_rescan"}) {
    double a = at(kind, lo), b = at(kind, hi);
    if (a > 0 && b > 0)
      std::printf("%s: %d to %d processes (x%d): time per frame x%.1f, growth N^%.2f\n", kind, lo, hi,
                  hi / lo, b / a, std::log(b / a) / std::log(double(hi) / lo));
  }
}

}  // namespace

int main(int argc, char** argv) { return qorbench::run_with_ratios(argc, argv, print_ratios); }
