// The sort built-in on 100,000 records of each key type (a word, a string
// inside the record, the address of a string) and the shuffle, each against
// std::sort of the same keys in the same run; and the expression evaluator
// on a 60-item expression. Every iteration starts from the same unsorted
// array (the peers copy their keys too); the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "library/calculate.h"
#include "library/maths.h"
#include "library/sort.h"
#include "runtime/runtime.h"
#include "times_reporter.h"

namespace {

constexpr int32_t kCount = 100000;
constexpr int32_t kStringWords = 4;  // up to 15 characters and the terminator
constexpr int32_t kArray = 2000;
constexpr int32_t kStrings = kArray + kCount * kStringWords;
constexpr int32_t kWords = kStrings + kCount * kStringWords;

enum Kind { word_keys = 0, inline_strings = 1, string_addresses = 2, shuffle = 3 };

// Reproducible keys spread over the whole 32-bit range.
std::vector<int32_t> random_words() {
  std::vector<int32_t> v(kCount);
  uint32_t s = 2024;
  for (int32_t& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<int32_t>(s);
  }
  return v;
}

std::string name_of(int32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "n%08x", static_cast<uint32_t>(v));
  return t;
}

// The data area with the unsorted array of `kind` at kArray; returns a copy
// of the array's words to restore it from.
std::vector<int32_t> prepare(Kind kind) {
  qor::runtime_reset();
  if (!qor::arena_create(kWords + qor::kExtraWords)) return {};
  qor::imem_max = kWords;
  std::vector<int32_t> keys = random_words();
  for (int32_t k = 0; k < kCount; k++) {
    std::string n = name_of(keys[size_t(k)]);
    if (kind == inline_strings)
      std::memcpy(qor::memb + 4 * (kArray + kStringWords * k), n.c_str(), n.size() + 1);
    else if (kind == string_addresses) {
      std::memcpy(qor::memb + 4 * (kStrings + kStringWords * k), n.c_str(), n.size() + 1);
      qor::mem[kArray + k] = kStrings + kStringWords * k;
    } else {
      qor::mem[kArray + k] = keys[size_t(k)];
    }
  }
  int32_t words = kind == inline_strings ? kCount * kStringWords : kCount;
  return {qor::mem + kArray, qor::mem + kArray + words};
}

void BM_Sort(benchmark::State& state, Kind kind) {
  std::vector<int32_t> start = prepare(kind);
  if (start.empty()) {
    state.SkipWithError("out of memory");
    return;
  }
  int32_t size = kind == inline_strings ? kStringWords : 1;
  int32_t type = kind == shuffle ? 0 : int32_t(kind);
  int32_t mode = kind == shuffle ? 2 : 0;
  qor::init_rnd(7);
  for (auto _ : state) {
    std::memcpy(qor::mem + kArray, start.data(), start.size() * 4);
    qor::sort_array(kArray, size, kCount, 0, type, mode);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  qor::runtime_reset();
}

void BM_StdSort(benchmark::State& state, Kind kind) {
  std::vector<int32_t> words = random_words();
  std::vector<std::string> names;
  for (int32_t v : words) names.push_back(name_of(v));
  std::vector<const char*> start;
  for (const std::string& n : names) start.push_back(n.c_str());
  for (auto _ : state) {
    if (kind == word_keys || kind == shuffle) {
      std::vector<int32_t> v = words;
      std::sort(v.begin(), v.end());
      benchmark::DoNotOptimize(v.data());
    } else {
      std::vector<const char*> v = start;
      std::sort(v.begin(), v.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
      benchmark::DoNotOptimize(v.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// 60 postfix items: 30 numbers, 29 operators and one change of sign.
std::string sixty_items() {
  const char* ops[] = {"+", "*", "-", "/", " mod ", " xor ", "<<", " or "};
  std::string s = "-(1";
  for (int k = 2; k <= 30; k++) s += ops[k % 8] + std::to_string(k % 9 + 1);
  return s + ")";
}

void BM_Calculate(benchmark::State& state) {
  std::string text = sixty_items();
  for (auto _ : state) benchmark::DoNotOptimize(qor::calculate(text.c_str()));
  state.SetLabel(text);
}

BENCHMARK_CAPTURE(BM_Sort, words, word_keys)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSort, words, word_keys)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, inline_strings, inline_strings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSort, inline_strings, inline_strings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, string_addresses, string_addresses)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSort, string_addresses, string_addresses)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, shuffle, shuffle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSort, shuffle, shuffle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calculate)->Unit(benchmark::kNanosecond);

// Each sort's time against std::sort's, after the table.
void print_ratios(qorbench::Times& times) {
  for (const char* kind : {"words", "inline_strings", "string_addresses", "shuffle"}) {
    double ours = times[std::string("BM_Sort/") + kind];
    double peer = times[std::string("BM_StdSort/") + kind];
    if (ours > 0 && peer > 0)
      std::printf("sort of 100000 %s: %.2f ms, std::sort %.2f ms: ratio %.2f (sort/std::sort)\n", kind,
                  ours, peer, ours / peer);
  }
}

}  // namespace

int main(int argc, char** argv) { return qorbench::run_with_ratios(argc, argv, print_ratios); }
