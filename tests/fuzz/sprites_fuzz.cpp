// Fuzzes the sprite blitters: a graphic of any small size with any centre,
// drawn at any position, angle, size, flags and region into a small buffer.
// Every byte outside the target buffer must stay as it was. The top bits of
// the flags byte, which the blitters ignore, pick the instruction-set level
// of their inner loops (one this machine lacks leaves the best one).
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "resources/graphics.h"
#include "video/sprites.h"
#include "video/transparency.h"
#include "video/video.h"

namespace {

using qor::fuzz::take;

constexpr int32_t kW = 40, kH = 30, kGuard = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  fuzz::fresh_runtime();
  if (!alloc_transparency_tables()) return 0;

  const uint8_t* p = data;
  const uint8_t* end = data + size;
  int32_t w = take<uint8_t>(p, end) % 48 + 1;
  int32_t h = take<uint8_t>(p, end) % 48 + 1;
  int16_t cx = take<int16_t>(p, end), cy = take<int16_t>(p, end);
  bool with_point = take<uint8_t>(p, end) & 1;
  int32_t x = take<int16_t>(p, end), y = take<int16_t>(p, end);
  int32_t angle = take<int32_t>(p, end);
  int32_t size_pct = take<int16_t>(p, end);
  int32_t flags = take<uint8_t>(p, end);
  use_span_level(kSpanLevels[size_t(flags >> 6) % std::size(kSpanLevels)]);
  int32_t region_n = take<uint8_t>(p, end) % 34;
  int32_t rx = take<int8_t>(p, end), ry = take<int8_t>(p, end);
  int32_t rw = take<uint8_t>(p, end), rh = take<uint8_t>(p, end);
  if (region_n < 32) region[region_n] = {rx, rx + rw, ry, ry + rh};

  // A separate map: 1330 bytes before its header, then points and pixels.
  const size_t header = 1330, points = with_point ? 1 : 0;
  size_t bytes = header + 64 + 4 * points + size_t(w) * size_t(h);
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
  uint8_t* m = block.get() + header;
  map_set_i32(m, 52, w);
  map_set_i32(m, 56, h);
  map_set_i32(m, 60, int32_t(points));
  if (with_point) {
    std::memcpy(m + 64, &cx, 2);
    std::memcpy(m + 66, &cy, 2);
  }
  uint8_t* pixels = map_pixels(m);
  for (size_t k = 0; k < size_t(w) * size_t(h); k++) pixels[k] = p < end ? *p++ : uint8_t(k);
  int32_t code = register_map(std::move(block), header);
  if (code == 0) return 0;

  std::vector<uint8_t> area(size_t(kGuard) * 2 + kW * kH, 0xA5);
  uint8_t* target = area.data() + kGuard;
  std::memset(target, 0, kW * kH);
  try {
    put_sprite(0, code, x, y, angle, size_pct, flags, region_n, whole_target(target, kW, kH));
  } catch (const fuzz::RunEnded&) {
  }
  for (int32_t k = 0; k < kGuard; k++)
    if (area[size_t(k)] != 0xA5 || area[size_t(kGuard + kW * kH + k)] != 0xA5) std::abort();
  return 0;
}
