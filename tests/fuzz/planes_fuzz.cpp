// Fuzzes the mode-7 and drawing built-ins: a sequence of operations with any
// arguments (start_mode7, stop_mode7, draw, move_draw, delete_draw, new
// graphics, regions, plane block words, fields of the processes standing on
// the planes), painted into the screen after every few steps. The sanitizers
// catch any access outside a buffer; the screen must stay whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "resources/graphics.h"
#include "runtime/builtins.h"
#include "video/drawings.h"
#include "video/mode7.h"
#include "video/palette.h"
#include "video/target.h"
#include "video/transparency.h"
#include "video/video.h"

namespace {

using namespace qor;

constexpr int32_t kImemMax = 4096;
constexpr int32_t kRecordWords = 40;
constexpr int32_t kRecords = 8;
constexpr int32_t kFirstRecord = 2001;

struct Input {
  const uint8_t* p;
  const uint8_t* end;
  bool more() const { return p < end; }
  uint8_t byte() { return p < end ? *p++ : 0; }
  // Mostly small values, sometimes the extremes.
  int32_t value() {
    const uint8_t kind = byte();
    int32_t v = 0;
    for (int k = 0; k < 4; k++) v = int32_t(uint32_t(v) << 8 | byte());
    switch (kind & 3) {
      case 0: return int8_t(v);
      case 1: return int16_t(v);
      case 2: return (kind & 4) ? INT32_MIN + (v & 7) : INT32_MAX - (v & 7);
      default: return v;
    }
  }
};

void call(int number, int32_t* args) {
  v_function = number;
  try {
    builtin_implementation(number)(args);
  } catch (const fuzz::RunEnded&) {
  }
}

void paint_everything() {
  const Target screen = screen_target();
  for (int32_t n = 0; n < kPlanes; n++) pinta_m7(n, screen);
  pinta_drawings(screen);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_runtime();
  if (!arena_create(kImemMax + kExtraWords)) std::abort();
  imem_max = kImemMax;
  vga_an = 320;
  vga_al = 200;
  alloc_frame_buffers(vga_an, vga_al);
  if (!alloc_transparency_tables()) return 0;
  // The table of the default palette, built once: a rebuild per input would
  // cost more than the input.
  static uint8_t saved_ghost[65536];
  static bool have_ghost = false;
  if (!have_ghost) {
    std::memcpy(paleta, system_dac, sizeof paleta);
    init_ghost();
    crear_ghost();
    std::memcpy(saved_ghost, ghost, sizeof saved_ghost);
    have_ghost = true;
  }
  std::memcpy(ghost, saved_ghost, sizeof saved_ghost);
  init_graphics_table();
  init_sin_cos();
  for (Region& r : region) r = {0, vga_an, 0, vga_al};
  iloc_len = kRecordWords;
  id_init = kFirstRecord;
  id_start = kFirstRecord + kRecordWords;
  id_end = id_start + (kRecords - 1) * kRecordWords;
  for (int32_t k = 0; k < kRecords; k++) {
    int32_t* r = mem + id_start + k * kRecordWords;
    r[f::id] = id_start + k * kRecordWords;
    r[f::status] = st_alive;
    r[f::coordinate_type] = k == 0 ? 0 : 2;
    r[f::size] = 100;
    procesos++;
  }

  Input in{data, data + size};
  int steps = 0;
  while (in.more() && steps++ < 64) {
    int32_t a[8];
    const int op = in.byte() % 11;
    switch (op) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4: {
        // draw, move_draw, delete_draw, start_mode7, stop_mode7
        static const int kCalls[][2] = {{148, 8}, {150, 7}, {149, 1}, {54, 6}, {55, 1}};
        const int number = kCalls[op][0];
        for (int k = 0; k < kCalls[op][1]; k++) a[k] = in.value();
        if (number == 148) a[0] &= 7;  // mostly valid types, so that shapes get drawn
        if (number == 54) a[0] &= 15, a[1] &= 1;  // a plane and a file that often exist
        call(number, a);
        break;
      }
      case 5:
        a[0] = in.byte() % 40 + 1, a[1] = in.byte() % 40 + 1;
        a[2] = in.byte() % a[0], a[3] = in.byte() % a[1], a[4] = in.byte();
        call(87, a);  // new_map
        break;
      case 6: {
        Region& r = region[in.byte() % 32];
        const int32_t x = in.byte() % 330, y = in.byte() % 210;
        r = {x, std::min(vga_an, x + in.byte() * 2), y, std::min(vga_al, y + in.byte())};
        if (r.x1 < r.x0) r.x1 = r.x0;
        if (r.y1 < r.y0) r.y1 = r.y0;
        break;
      }
      case 7: {
        const int32_t n = in.byte() % kPlanes;
        mem[m7_block(n) + in.byte() % kM7BlockWords] = in.value();
        break;
      }
      case 8: {
        // The camera's or a standing process's position, angle, graphic...
        const int32_t rec = id_start + (in.byte() % kRecords) * kRecordWords;
        static const int32_t fields[] = {f::x, f::y, f::z, f::angle, f::size, f::flags, f::graphic,
                                         f::file, f::height, f::plane_mask, f::resolution,
                                         f::direction_table, f::status};
        const int32_t field = fields[in.byte() % (sizeof fields / sizeof fields[0])];
        int32_t v = in.value();
        if (field == f::status) v = st_alive + (v & 2);  // alive or frozen
        mem[rec + field] = v;
        break;
      }
      case 9:
        mem[m7_block(in.byte() % kPlanes) + m7_word::follow] = id_start + (in.byte() % (kRecords + 1)) * kRecordWords;
        break;
      default:
        paint_everything();
        break;
    }
  }
  paint_everything();
  return 0;
}
