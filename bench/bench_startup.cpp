// Start-up cost: the runtime started as a process on the README's hello
// program (it prints a line and ends in its first frame), headless and
// without the start-up picture, from exec to exit. In the same run
// `lua5.4 -e 'print(1)'` is the floor a small interpreter sets; the ratio is
// printed at the end. The example hello (four frames of three processes) runs
// beside it on the fixed clock, where frames never wait.
//
// Also the precision of the two ways to wait for a frame's due time: a sleep
// to it, and a spin that yields the processor until it has come. Each reports
// how late it ends (median and worst, microseconds); the clock counts
// hundredths of a second, so lateness far below 10000 us is invisible.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qorasm.h"
#include "times_reporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* kReadmeHello = R"(
process main
    push "Hello from Qorlune"
    push 0
    call_builtin exit
end
)";

// A program image written from assembly into the temporary directory.
std::string image(const std::string& source, const std::string& name) {
  qorasm::Result r = qorasm::assemble(source, name);
  if (!r.ok) throw std::runtime_error(r.error);
  fs::path out = fs::temp_directory_path() / ("qorlune_bench_" + std::to_string(getpid()) + "_" + name + ".qor");
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(r.image.data()),
                                             std::streamsize(r.image.size()));
  return out.string();
}

std::string file_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs argv to its end with its output thrown away; false when it cannot start.
bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

void spawn_loop(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state)
    if (!run(args)) {
      state.SkipWithError(("cannot run " + args[0]).c_str());
      return;
    }
}

void BM_QorluneHello(benchmark::State& state) {
  const std::string hello = image(kReadmeHello, "readme_hello");
  spawn_loop(state, {QORLUNE_RUNTIME, "--headless", "--no-splash", hello});
  fs::remove(hello);
}

void BM_QorluneExampleHello(benchmark::State& state) {
  const std::string hello = image(file_text(QORLUNE_EXAMPLE_HELLO), "example_hello");
  spawn_loop(state, {QORLUNE_RUNTIME, "--headless", "--no-splash", "--fixed-clock", hello});
  fs::remove(hello);
}

void BM_Lua(benchmark::State& state) { spawn_loop(state, {"lua5.4", "-e", "print(1)"}); }

// Waits `wait` for a due time 2 ms ahead and keeps how late it ended.
template <typename Wait>
void overshoot(benchmark::State& state, Wait wait) {
  using clock = std::chrono::steady_clock;
  std::vector<double> late;
  for (auto _ : state) {
    const clock::time_point due = clock::now() + std::chrono::milliseconds(2);
    wait(due);
    late.push_back(std::chrono::duration<double, std::micro>(clock::now() - due).count());
  }
  std::sort(late.begin(), late.end());
  state.counters["late_median_us"] = late[late.size() / 2];
  state.counters["late_p99_us"] = late[late.size() * 99 / 100];
  state.counters["late_max_us"] = late.back();
}

void BM_WaitBySleeping(benchmark::State& state) {
  overshoot(state, [](std::chrono::steady_clock::time_point due) { std::this_thread::sleep_until(due); });
}

void BM_WaitBySpinning(benchmark::State& state) {
  overshoot(state, [](std::chrono::steady_clock::time_point due) {
    while (std::chrono::steady_clock::now() < due) std::this_thread::yield();
  });
}

BENCHMARK(BM_WaitBySleeping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);
BENCHMARK(BM_WaitBySpinning)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);
BENCHMARK(BM_QorluneHello)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QorluneExampleHello)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lua)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_ratios(qorbench::Times& times) {
  double lua = times["BM_Lua"];
  for (const char* name : {"BM_QorluneHello", "BM_QorluneExampleHello"}) {
    double q = times[name];
    if (q > 0 && lua > 0)
      std::printf("%s: %.1f ms from start to exit, lua5.4 -e 'print(1)' %.1f ms: ratio %.2f\n",
                  name, q, lua, q / lua);
  }
}

}  // namespace

int main(int argc, char** argv) { return qorbench::run_with_ratios(argc, argv, print_ratios); }
