// Interpreter speed: an integer loop written as compiled code would be (as a
// `while` and as a `for`; a frame of many processes is measured in
// bench_processes.cpp). The same loops in Lua 5.4 run in the same program as
// the reference; the ratios are printed at the end. Built with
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

// s = (s + i * i) % 1000003 for i from 0 to 999999, as compiled code would
// be: a `while` that adds 1 to i by a store, and a `for` whose step is an
// increment. Instructions each executes per iteration are counted below.
// The test and the body, shared by both forms.
const std::string kTestAndBody = R"(
loop:
    push_global i
    push 1000000
    lt
    jump_false done
    push s
    push_global s
    push_global i
    push_global i
    mul
    add
    push 1000003
    mod
    store_pop
)";
const std::string kEnd = R"(
    jump loop
done:
    frame
    jump done
end
)";
const std::string kWhileSource = ".global i\n.global s\nprocess main\n" + kTestAndBody +
                                 "    push i\n    push_global i\n    push 1\n    add\n    store_pop\n" + kEnd;
constexpr int kWhileOps = 19;
const std::string kForSource = ".global i\n.global s\nprocess main\n    push i\n    push 0\n    store_pop\n" +
                               kTestAndBody + "    push i\n    post_inc\n    pop\n" + kEnd;
constexpr int kForOps = 17;

const char* kLuaWhile = R"(
local i, s = 0, 0
while i < 1000000 do
  s = (s + i * i) % 1000003
  i = i + 1
end
return s
)";

const char* kLuaFor = R"(
local s = 0
for i = 0, 999999 do
  s = (s + i * i) % 1000003
end
return s
)";

using qorbench::load;

void run_frame() {
  qor::frame_start();
  qor::schedule();
}

void BM_IntegerLoop(benchmark::State& state, qor::Dispatch dispatch, const std::string& source, int ops) {
  qor::set_dispatch(dispatch);
  for (auto _ : state) {
    state.PauseTiming();
    load(source);
    state.ResumeTiming();
    run_frame();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kLoopCount) * ops);
  state.counters["ns_per_op"] = benchmark::Counter(
      double(state.iterations()) * kLoopCount * ops,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LuaLoop(benchmark::State& state, const char* source) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, source) != LUA_OK) throw std::runtime_error("lua");
  int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}

#define LOOP(name, dispatch, source, ops) \
  BENCHMARK_CAPTURE(BM_IntegerLoop, name, dispatch, source, ops)->Unit(benchmark::kMillisecond)
LOOP(while_decoded, qor::Dispatch::decoded, kWhileSource, kWhileOps);
LOOP(for_decoded, qor::Dispatch::decoded, kForSource, kForOps);
LOOP(while_goto, qor::Dispatch::computed_goto, kWhileSource, kWhileOps);
LOOP(for_goto, qor::Dispatch::computed_goto, kForSource, kForOps);
LOOP(while_switch, qor::Dispatch::switch_loop, kWhileSource, kWhileOps);
#ifdef QORLUNE_MEASURE_CHECKS
LOOP(while_unchecked, qor::Dispatch::unchecked, kWhileSource, kWhileOps);
#endif
#undef LOOP
BENCHMARK_CAPTURE(BM_LuaLoop, while, kLuaWhile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LuaLoop, for, kLuaFor)->Unit(benchmark::kMillisecond);

// The loops' times against Lua's, after the table.
void print_ratios(qorbench::Times& times) {
  double decoded = times["BM_IntegerLoop/while_decoded"];
  if (decoded > 0)
    std::printf("while loop, decoded: %.2f ns per original instruction\n",
                1e6 * decoded / (double(kLoopCount) * kWhileOps));
  double checked = times["BM_IntegerLoop/while_goto"];
  double unchecked = times["BM_IntegerLoop/while_unchecked"];
  if (checked > 0)
    std::printf("while loop: %.2f ns per instruction with memory checks\n",
                1e6 * checked / (double(kLoopCount) * kWhileOps));
  if (unchecked > 0)
    std::printf("memory checks: checked loop %.2f ms (%.2f ns/instruction), unchecked %.2f ms "
                "(%.2f ns/instruction): the checks cost %.1f%%\n",
                checked, 1e6 * checked / (double(kLoopCount) * kWhileOps), unchecked,
                1e6 * unchecked / (double(kLoopCount) * kWhileOps),
                100.0 * (checked / unchecked - 1.0));
  const struct {
    const char* ours;
    const char* lua;
  } pairs[] = {{"BM_IntegerLoop/while_decoded", "BM_LuaLoop/while"},
               {"BM_IntegerLoop/for_decoded", "BM_LuaLoop/for"},
               {"BM_IntegerLoop/while_goto", "BM_LuaLoop/while"},
               {"BM_IntegerLoop/while_switch", "BM_LuaLoop/while"},
               {"BM_IntegerLoop/for_goto", "BM_LuaLoop/for"}};
  for (const auto& p : pairs) {
    double q = times[p.ours], lua = times[p.lua];
    if (lua > 0 && q > 0)
      std::printf("%s: %.2f ms per 1e6 iterations, %s %.2f ms: ratio %.2f (qorlune/lua)\n", p.ours,
                  q, p.lua, lua, q / lua);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return qorbench::run_with_ratios(argc, argv, print_ratios, qorbench::Clock::cpu);
}
