// Fuzzes the scroll planes: hostile graphics (any small size, any start
// point), hostile regions (empty, inverted, past the screen), and a script
// of built-in calls, block words, process moves, graphics unloaded behind a
// plane's back and frames drawn. Every byte outside the screen must stay as
// it was; the sanitizers watch the planes' own buffers.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/data_area.h"
#include "fuzz_support.h"
#include "resources/graphics.h"
#include "runtime/interpreter.h"
#include "video/scroll.h"
#include "video/target.h"
#include "video/video.h"

using qor::fuzz::take;

namespace {

constexpr int32_t kW = 48, kH = 32, kGuard = 4096;
constexpr int32_t kFirst = 1001, kLen = 40, kRecords = 4;

// A small value most of the time, any value sometimes.
int32_t pick(const uint8_t*& p, const uint8_t* end, int32_t small) {
  const uint8_t how = take<uint8_t>(p, end);
  if (how & 0x80) return take<int32_t>(p, end);
  return int32_t(how % uint32_t(small)) - 2;
}

int32_t add_graphic(const uint8_t*& p, const uint8_t* end) {
  using namespace qor;
  const int32_t w = take<uint8_t>(p, end) % 64 + 1, h = take<uint8_t>(p, end) % 64 + 1;
  const bool point = take<uint8_t>(p, end) & 1;
  const uint16_t px = take<uint16_t>(p, end), py = take<uint16_t>(p, end);
  const size_t bytes = size_t(kMapHeaderBytes) + (point ? 4 : 0) + size_t(w) * size_t(h);
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
  uint8_t* m = block.get();
  map_set_i32(m, 52, w);
  map_set_i32(m, 56, h);
  map_set_i32(m, 60, point ? 1 : 0);
  if (point) std::memcpy(m + 64, &px, 2), std::memcpy(m + 66, &py, 2);
  uint8_t* pixels = map_pixels(m);
  const uint8_t pattern = take<uint8_t>(p, end);
  for (size_t k = 0; k < size_t(w) * size_t(h); k++) pixels[k] = uint8_t(((k * pattern) >> 3) & (k % 3 ? 0xFF : 0));
  return register_map(std::move(block), 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  fuzz::fresh_runtime();
  if (!arena_create(kFirst + kLen * kRecords + 64)) return 0;
  init_graphics_table();
  iloc_len = kLen;
  id_start = kFirst;
  id_end = kFirst + kLen * (kRecords - 1);
  procesos = kRecords;
  for (int32_t k = 0; k < kRecords; k++) {
    int32_t* r = mem + kFirst + k * kLen;
    r[f::id] = kFirst + k * kLen;
    r[f::status] = st_alive;
    r[f::size] = 100;
  }
  std::vector<uint8_t> area(size_t(kGuard) * 2 + kW * kH, 0xA5);
  uint8_t* screen = area.data() + kGuard;
  std::memset(screen, 0, kW * kH);
  copia = screen;
  vga_an = kW, vga_al = kH;

  const uint8_t* p = data;
  const uint8_t* end = data + size;
  int32_t codes[3] = {add_graphic(p, end), add_graphic(p, end), add_graphic(p, end)};
  for (int step = 0; step < 64 && p < end; step++) {
    const uint8_t op = take<uint8_t>(p, end) % 10;
    const int32_t n = pick(p, end, 14);
    try {
      switch (op) {
        case 0: {
          int32_t g1 = pick(p, end, 6), g2 = pick(p, end, 6);
          if (g1 >= 0 && g1 < 3) g1 = codes[g1];
          if (g2 >= 0 && g2 < 3) g2 = codes[g2];
          int32_t args[6] = {n, pick(p, end, 4), g1, g2, pick(p, end, 36), pick(p, end, 20)};
          bi_start_scroll(args);
          break;
        }
        case 1: {
          int32_t a = n;
          bi_stop_scroll(&a);
          break;
        }
        case 2: {
          int32_t a = n;
          bi_move_scroll(&a);
          break;
        }
        case 3: {
          int32_t a = n;
          bi_refresh_scroll(&a);
          break;
        }
        case 4: {  // a block word
          const int32_t word = take<uint8_t>(p, end) % kScrollBlockWords;
          mem[scroll_block(uint32_t(n) % kPlanes) + word] = pick(p, end, 40);
          break;
        }
        case 5: {  // the followed process moves
          int32_t* r = mem + kFirst + (uint32_t(n) % kRecords) * kLen;
          r[f::x] = pick(p, end, 120), r[f::y] = pick(p, end, 120);
          r[f::resolution] = pick(p, end, 4);
          r[f::coordinate_type] = pick(p, end, 5);
          r[f::plane_mask] = pick(p, end, 20);
          r[f::graphic] = codes[uint32_t(n) % 3];
          break;
        }
        case 6: {  // a region
          const int32_t x0 = pick(p, end, 80), y0 = pick(p, end, 60);
          // Wrapping sums: a region written from outside may hold anything.
          const uint32_t w = uint32_t(pick(p, end, 100)), h = uint32_t(pick(p, end, 100));
          region[uint32_t(n) % 32] = {x0, int32_t(uint32_t(x0) + w), y0, int32_t(uint32_t(y0) + h)};
          break;
        }
        case 7: {  // a graphic goes, another may take its code
          const int32_t k = int32_t(uint32_t(n) % 3);
          release_map(codes[k]);
          if (take<uint8_t>(p, end) & 1) codes[k] = add_graphic(p, end);
          break;
        }
        default: {  // a frame
          const int32_t plane = int32_t(uint32_t(n) % kPlanes);
          if (iscroll[plane].on) pinta_scroll(plane, screen_target());
          break;
        }
      }
    } catch (const fuzz::RunEnded&) {
    }
    for (int32_t k = 0; k < kGuard; k++)
      if (area[size_t(k)] != 0xA5 || area[size_t(kGuard + kW * kH + k)] != 0xA5) std::abort();
  }
  copia = nullptr;
  return 0;
}
