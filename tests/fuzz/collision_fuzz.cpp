// Fuzzes collision and out_region: process records whose words are any
// values (positions, graphics, files, sizes, angles, flags, direction
// tables, coordinate types, plane masks, resolutions, scan cursors), two
// graphics of any small size and centre, active scroll planes with any
// window and position, any mouse position, and any id and region. Nothing
// may crash, and the calls may change only the words they own: the caller's
// scan cursor and the candidates' flags.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/data_area.h"
#include "fuzz_support.h"
#include "resources/graphics.h"
#include "runtime/builtins.h"
#include "video/scroll.h"
#include "video/transparency.h"
#include "video/video.h"

namespace {

using qor::fuzz::take;

constexpr int32_t kImemMax = 4096;
constexpr int32_t kRoot = 1001;
constexpr int32_t kRecordWords = 40;
constexpr int32_t kRecords = 6;
constexpr int32_t kTable = 2000;  // direction tables may point here, or anywhere

int32_t add_map(const uint8_t*& p, const uint8_t* end) {
  using namespace qor;
  const int32_t w = take<uint8_t>(p, end) % 24, h = take<uint8_t>(p, end) % 24;
  const int16_t cx = take<int16_t>(p, end), cy = take<int16_t>(p, end);
  const bool with_point = take<uint8_t>(p, end) & 1;
  const size_t header = 1330, points = with_point ? 1 : 0;
  std::unique_ptr<uint8_t[]> block(new uint8_t[header + 64 + 4 * points + size_t(w * h)]());
  uint8_t* m = block.get() + header;
  map_set_i32(m, 52, w);
  map_set_i32(m, 56, h);
  map_set_i32(m, 60, int32_t(points));
  if (with_point) {
    std::memcpy(m + 64, &cx, 2);
    std::memcpy(m + 66, &cy, 2);
  }
  uint8_t* pixels = map_pixels(m);
  for (int32_t k = 0; k < w * h; k++) pixels[k] = p < end ? *p++ : uint8_t(k % 3);
  return register_map(std::move(block), header);
}

}  // namespace

// One runtime for every input, as in a game: the mask is kept from call to call.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::fresh_runtime();
  if (!qor::arena_create(kImemMax + qor::kExtraWords)) std::abort();
  qor::imem_max = kImemMax;
  // Translucent callers blend into the mask, as the runtime has the table from start-up.
  if (!qor::alloc_transparency_tables()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  std::memset(mem, 0, sizeof(int32_t) * (kImemMax + 1));
  for (IScroll& pl : iscroll) pl.on = 0;
  vga_an = 320, vga_al = 200;
  init_graphics_table();
  iloc_len = kRecordWords;
  id_init = kRoot;
  id_start = kRoot + kRecordWords;
  id_end = kRoot + kRecordWords * kRecords;

  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const int32_t codes[2] = {add_map(p, end), add_map(p, end)};

  // Records: small values mostly, so that sprites meet; any value now and then.
  for (int32_t r = id_init; r <= id_end; r += kRecordWords) {
    mem[r + f::id] = r;
    const uint8_t pick = take<uint8_t>(p, end);
    mem[r + f::status] = pick & 7;
    mem[r + f::process_type] = (pick >> 3) & 3;
    mem[r + f::coordinate_type] = (pick >> 5) & 3;
    mem[r + f::graphic] = codes[pick >> 7];
    mem[r + f::x] = take<int8_t>(p, end) + 100;
    mem[r + f::y] = take<int8_t>(p, end) + 100;
    mem[r + f::size] = 100;
    const uint8_t extras = take<uint8_t>(p, end);
    // Sizes up to 20 times: a larger caller only makes a larger mask to clear.
    if (extras & 1) mem[r + f::size] = take<int16_t>(p, end) % 2000;
    if (extras & 2) mem[r + f::angle] = take<int32_t>(p, end);
    if (extras & 4) mem[r + f::flags] = take<int32_t>(p, end);
    if (extras & 8) mem[r + f::direction_table] = kTable + (take<uint8_t>(p, end) & 7);
    if (extras & 16) mem[r + f::plane_mask] = take<int16_t>(p, end);
    if (extras & 32) mem[r + f::resolution] = take<int8_t>(p, end);
    if (extras & 64) mem[r + f::file] = take<int8_t>(p, end);
    if (extras & 128) {
      // Any word of the record, any value.
      const int32_t k = take<uint8_t>(p, end) % kRecordWords;
      mem[r + k] = take<int32_t>(p, end);
      mem[r + f::id] = r;
    }
  }
  for (int32_t k = 0; k < 12; k++) mem[kTable + k] = take<int8_t>(p, end);
  mem[kTable] = take<int16_t>(p, end);
  for (int32_t n = 0; n < 3; n++) {
    IScroll& pl = iscroll[take<uint8_t>(p, end) % kPlanes];
    pl.on = 1;
    pl.x = take<int16_t>(p, end), pl.y = take<int16_t>(p, end);
    pl.an = take<int16_t>(p, end), pl.al = take<int16_t>(p, end);
    pl.front.x = take<int32_t>(p, end), pl.front.y = take<int32_t>(p, end);
  }
  mem[w::mouse + mouse_word::x] = take<int16_t>(p, end);
  mem[w::mouse + mouse_word::y] = take<int16_t>(p, end);
  const int32_t n = take<uint8_t>(p, end) % 34;
  region[n % 32] = {take<int16_t>(p, end), take<int16_t>(p, end), take<int16_t>(p, end),
                    take<int16_t>(p, end)};

  const std::vector<int32_t> before(mem, mem + kImemMax + 1);
  id = id_start + kRecordWords * (take<uint8_t>(p, end) % kRecords);
  for (int call = 0; call < 4; call++) {
    int32_t args[2] = {take<int8_t>(p, end) & 3, 0};
    try {
      builtin_implementation(8)(args);
    } catch (const fuzz::RunEnded&) {
    }
  }
  int32_t args[3] = {take<int32_t>(p, end), n == 33 ? take<int32_t>(p, end) : n, 0};
  if (args[0] & 1) args[0] = id_start + kRecordWords * (args[0] >> 1 & 7);
  try {
    builtin_implementation(6)(args);
  } catch (const fuzz::RunEnded&) {
  }
  for (int32_t k = 0; k <= kImemMax; k++) {
    const bool owned = k >= id_init && k < id_end + kRecordWords &&
                       ((k - id_init) % kRecordWords == f::flags ||
                        (k == id + f::scan_position || k == id + f::scan_type));
    if (!owned && mem[k] != before[size_t(k)]) std::abort();
  }
  return 0;
}
