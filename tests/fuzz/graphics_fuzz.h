// Shared set-up of the graphic-file fuzz targets: the input becomes a file in
// a scratch directory, a built-in loads it by name, and every map it left in
// the table is read whole, so a size that does not fit the bytes shows up.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "resources/graphics.h"
#include "resources/palette_files.h"
#include "runtime/builtins.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "video/palette.h"
#include "video/video.h"

namespace qor::fuzz {

constexpr int32_t kFuzzImemMax = 4096;
constexpr int32_t kNameWord = 2000;

inline void graphics_fuzz_init(const char* name) {
  quiet_stdout();
  fresh_runtime();
  enter_scratch_dir(name);
  if (!arena_create(kFuzzImemMax + kExtraWords)) std::abort();
  imem_max = kFuzzImemMax;
  vga_an = 320;
  vga_al = 200;
  alloc_frame_buffers(vga_an, vga_al);
}

// Reads every pixel, point and centre of every map in the table.
inline uint32_t touch_all_maps() {
  uint32_t sum = 0;
  for (const GraphicsEntry& entry : g)
    for (const uint8_t* m : entry.codes) {
      if (!m) continue;
      int32_t cx, cy;
      map_centre(m, cx, cy);
      sum += uint32_t(cx + cy);
      for (int32_t k = 0; k < map_points(m); k++) {
        int16_t x, y;
        map_point(m, k, x, y);
        sum += uint32_t(x + y);
      }
      const uint8_t* p = map_pixels(m);
      for (int64_t k = 0; k < int64_t(map_width(m)) * map_height(m); k++) sum += p[k];
    }
  return sum;
}

// Writes the input to `file`, then calls each built-in of `builtins` (-1
// ends the list) with that name. The palette counts as adopted (no
// transparency table rebuild) and is the file's own palette, taken from
// `palette_at` (or the last 768 bytes when it is negative), whenever the
// input is long enough: building a remap table is slow under the
// sanitizers, and the remapping only rewrites pixels that touch_all_maps
// reads anyway.
inline void run_graphics_input(const uint8_t* data, size_t size, const char* file, const int* builtins,
                               int64_t palette_at) {
  graphics_reset();
  paleta_cargada = 1;
  adaptar_paleta = 0;
  size_t at = palette_at >= 0 ? size_t(palette_at) : size - 768;
  if (size >= 768 && at <= size - 768)
    for (size_t i = 0; i < 768; i++) paleta[i] = palette_at < 0 ? data[at + i] >> 2 : data[at + i];
  std::FILE* f = std::fopen(file, "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (const int* b = builtins; *b >= 0; b++) {
    std::memset(memb + 4 * kNameWord, 0, 64);
    std::memcpy(memb + 4 * kNameWord, file, std::strlen(file));
    int32_t args[2] = {kNameWord, 0};
    v_function = *b;
    try {
      builtin_implementation(*b)(args);
    } catch (const RunEnded&) {
    }
  }
  static volatile uint32_t sink;
  sink = touch_all_maps();
}

}  // namespace qor::fuzz
