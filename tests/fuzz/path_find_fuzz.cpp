// Fuzzes path finding: an obstacle map of any size up to the grid's limit
// and past it, any cell size, process position, target and array. The
// data area outside the array and the map itself must be as they were.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/data_area.h"
#include "fuzz_support.h"
#include "resources/graphics.h"
#include "runtime/builtins.h"

namespace {

using qor::fuzz::take;

constexpr int32_t kImemMax = 4096;
constexpr int32_t kRecord = 3001;

}  // namespace

// One runtime for every input: the search's work arrays are allocated once,
// as in a game, and the inputs run at a useful pace.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::fresh_runtime();
  if (!qor::arena_create(kImemMax + qor::kExtraWords)) std::abort();
  qor::imem_max = kImemMax;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  init_graphics_table();
  std::memset(mem, 0, sizeof(int32_t) * (kImemMax + 1));
  id = kRecord;

  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const uint8_t shape = take<uint8_t>(p, end);
  // Mostly small maps; now and then the largest grid or one past it.
  int32_t w = take<uint8_t>(p, end) % 40 + 1, h = take<uint8_t>(p, end) % 40 + 1;
  if ((shape & 3) == 3) w = 254 + (shape >> 4 & 1);
  if ((shape & 12) == 12) h = 254 + (shape >> 5 & 1);
  const int32_t tile = take<int16_t>(p, end);
  mem[kRecord + f::x] = take<int32_t>(p, end);
  mem[kRecord + f::y] = take<int32_t>(p, end);
  const int32_t mode = take<uint8_t>(p, end) & 1;
  const int32_t tx = take<int32_t>(p, end), ty = take<int32_t>(p, end);
  const int32_t array = take<int16_t>(p, end), length = take<int16_t>(p, end);

  const size_t header = 1330, cells = size_t(w) * size_t(h);
  std::unique_ptr<uint8_t[]> block(new uint8_t[header + 64 + cells]());
  uint8_t* m = block.get() + header;
  map_set_i32(m, 52, w);
  map_set_i32(m, 56, h);
  map_set_i32(m, 60, 0);
  // Each input byte blocks cells by its bits; past the input, a pattern.
  uint8_t* pixels = map_pixels(m);
  for (size_t k = 0; k < cells; k++)
    pixels[k] = p + k / 8 < end ? (p[k / 8] >> (k % 8) & 1) * 9 : uint8_t((k * 7 % 11) == 0);
  const std::vector<uint8_t> map_before(pixels, pixels + cells);
  const int32_t code = register_map(std::move(block), header);
  if (code == 0) return 0;

  const std::vector<int32_t> area_before(mem, mem + kImemMax + 1);
  for (int number : {84, 85, 86}) {
    std::vector<int32_t> args = {mode, 0, code, tile, tx, ty, array, length, 0};
    int32_t* a = number == 84 ? args.data() : args.data() + 1;
    try {
      builtin_implementation(number)(a);
    } catch (const fuzz::RunEnded&) {
    }
  }
  if (std::memcmp(map_pixels(g[0].codes[size_t(code)]), map_before.data(), cells) != 0) std::abort();
  for (int32_t k = 0; k <= kImemMax; k++) {
    const bool in_array = k >= array && int64_t(k) < int64_t(array) + length;
    if (!in_array && mem[k] != area_before[size_t(k)]) std::abort();
  }
  return 0;
}
