// Interpreter speed: an integer loop written as compiled code would be (a
// frame of many processes is measured in bench_processes.cpp). The same loop in Lua 5.4 runs in the same
// program as the reference; the ratio is printed at the end. Built with
// QORLUNE_MEASURE_CHECKS, it also runs the loop without memory checks and
// prints what the checks cost.
#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "qorasm.h"
#include "core/data_area.h"
#include "runtime/frame.h"
#include "runtime/interpreter.h"
#include "runtime/loader.h"
#include "runtime/runtime.h"
#include "runtime/startup.h"
#include "core/termination.h"
#include "bench_load.h"
#include "times_reporter.h"

namespace {

constexpr int kLoopCount = 1000000;
// Instructions the loop body below executes per iteration.
constexpr int kOpsPerIteration = 16;

const char* kLoopSource = R"(
.global i
.global s
process main
loop:
    push_global i
    push 1000000
    lt
    jump_false done
    push s
    push_global s
    push_global i
    push 3
    mul
    add
    store_pop
    push i
    push_global i
    push 1
    add
    store_pop
    jump loop
done:
    frame
    jump done
end
)";

const char* kLuaLoop = R"(
local i, s = 0, 0
while i < 1000000 do
  s = s + i * 3
  i = i + 1
end
return s
)";

using qorbench::load;

void run_frame() {
  qor::frame_start();
  qor::schedule();
}

void BM_IntegerLoop(benchmark::State& state, qor::Dispatch dispatch) {
  qor::set_dispatch(dispatch);
  for (auto _ : state) {
    state.PauseTiming();
    load(kLoopSource);
    state.ResumeTiming();
    run_frame();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kLoopCount) * kOpsPerIteration);
  state.counters["ns_per_op"] = benchmark::Counter(
      double(state.iterations()) * kLoopCount * kOpsPerIteration,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LuaLoop(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, kLuaLoop) != LUA_OK) throw std::runtime_error("lua");
  int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK_CAPTURE(BM_IntegerLoop, goto, qor::Dispatch::computed_goto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IntegerLoop, switch, qor::Dispatch::switch_loop)->Unit(benchmark::kMillisecond);
#ifdef QORLUNE_MEASURE_CHECKS
BENCHMARK_CAPTURE(BM_IntegerLoop, unchecked, qor::Dispatch::unchecked)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

// The loop's time against Lua's, after the table.
void print_ratios(qorbench::Times& times) {
  double unchecked = times["BM_IntegerLoop/unchecked"];
  if (unchecked > 0)
    std::printf("memory checks: checked loop %.2f ms, unchecked %.2f ms: the checks cost %.1f%%\n",
                times["BM_IntegerLoop/goto"], unchecked,
                100.0 * (times["BM_IntegerLoop/goto"] / unchecked - 1.0));
  double lua = times["BM_LuaLoop"];
  for (const char* name : {"BM_IntegerLoop/goto", "BM_IntegerLoop/switch"}) {
    double q = times[name];
    if (lua > 0 && q > 0)
      std::printf("%s: %.2f ms per 1e6 iterations, Lua 5.4 %.2f ms: ratio %.2f (qorlune/lua)\n", name,
                  q, lua, q / lua);
  }
}

}  // namespace

int main(int argc, char** argv) { return qorbench::run_with_ratios(argc, argv, print_ratios); }
