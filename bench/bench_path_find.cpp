// path_find across 254 x 254 cells: a serpentine maze whose one route runs
// through every corridor (about 32,000 cells long), and an open field with
// scattered rocks, in both search orders. Beside them, a breadth-first
// flood of the same grid with a plain queue: the least a search that may
// visit every free cell has to do, so the ratio shows what the ordered open
// list and the trace add.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/data_area.h"
#include "resources/graphics.h"
#include "runtime/builtins.h"
#include "runtime/runtime.h"

namespace {

constexpr int32_t kSide = 254;
constexpr int32_t kImemMax = 8192;
constexpr int32_t kRecord = 5001, kArray = 6001, kArrayWords = 2000;

std::vector<uint8_t> maze() {
  std::vector<uint8_t> cells(kSide * kSide, 0);
  for (int32_t y = 1; y < kSide; y += 2)
    for (int32_t x = 0; x < kSide; x++) cells[size_t(y * kSide + x)] = 1;
  // Each wall is open at one end, alternately right and left.
  for (int32_t y = 1, k = 0; y < kSide; y += 2, k++) cells[size_t(y * kSide + (k % 2 ? 0 : kSide - 1))] = 0;
  return cells;
}

std::vector<uint8_t> field() {
  std::vector<uint8_t> cells(kSide * kSide, 0);
  uint32_t r = 12345;
  for (uint8_t& c : cells) {
    r = r * 1103515245u + 12345u;
    c = (r >> 16) % 100 < 20;
  }
  cells[0] = cells[size_t(kSide * kSide - 1)] = 0;
  return cells;
}

int32_t install(const std::vector<uint8_t>& cells) {
  qor::runtime_reset();
  if (!qor::arena_create(kImemMax + qor::kExtraWords)) return 0;
  qor::imem_max = kImemMax;
  qor::init_graphics_table();
  std::unique_ptr<uint8_t[]> block(new uint8_t[64 + cells.size()]());
  qor::map_set_i32(block.get(), 52, kSide);
  qor::map_set_i32(block.get(), 56, kSide);
  std::memcpy(qor::map_pixels(block.get()), cells.data(), cells.size());
  qor::id = kRecord;
  qor::mem[kRecord + qor::f::x] = 0;
  qor::mem[kRecord + qor::f::y] = 0;
  return qor::register_map(std::move(block), 0);
}

void BM_PathFind(benchmark::State& state, std::vector<uint8_t> (*grid)(), int32_t mode) {
  const int32_t code = install(grid());
  if (code == 0) {
    state.SkipWithError("no map");
    return;
  }
  qor::BuiltinFn path_find = qor::builtin_implementation(84);
  int32_t points = 0;
  for (auto _ : state) {
    int32_t a[8] = {mode, 0, code, 1, kSide - 1, kSide - 1, kArray, kArrayWords};
    points = path_find(a);
    benchmark::DoNotOptimize(points);
  }
  state.counters["way_points"] = points;
}

void BM_FloodReference(benchmark::State& state, std::vector<uint8_t> (*grid)()) {
  const std::vector<uint8_t> cells = grid();
  std::vector<uint32_t> dist(cells.size());
  std::vector<uint16_t> queue(cells.size());
  for (auto _ : state) {
    std::fill(dist.begin(), dist.end(), 0u);
    size_t head = 0, tail = 0;
    queue[tail++] = 0;
    dist[0] = 1;
    while (head < tail) {
      const int32_t c = queue[head++], x = c % kSide, y = c / kSide;
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        const int32_t nx = x + dx, ny = y + dy, n = ny * kSide + nx;
        if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide || cells[size_t(n)] || dist[size_t(n)]) continue;
        dist[size_t(n)] = dist[size_t(c)] + 10;
        queue[tail++] = uint16_t(n);
      }
    }
    benchmark::DoNotOptimize(dist.data());
  }
}

BENCHMARK_CAPTURE(BM_PathFind, maze_nearest_first, maze, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PathFind, maze_cheapest_first, maze, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloodReference, maze, maze)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PathFind, field_nearest_first, field, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PathFind, field_cheapest_first, field, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloodReference, field, field)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
