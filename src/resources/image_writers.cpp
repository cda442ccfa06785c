// PCX, MAP and PNG writers.
#include "resources/image_writers.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resources/graphics.h"
#include "resources/lookup.h"
#include "resources/palette_files.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "video/palette.h"

namespace qor {

namespace {

// Stores the low 16 bits of v in little-endian order; larger values wrap, which is why save_mapcx
// refuses sides above kMaxWrittenSide.
void put16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

int32_t graba_PCX(const uint8_t* pixels, int32_t w, int32_t h, std::FILE* f) {
  uint8_t header[128] = {};
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = 8;
  // The PCX window fields hold inclusive maximum coordinates, so a 320 x 200 image stores 319 and
  // 199.
  put16(header + 8, w - 1);
  put16(header + 10, h - 1);
  put16(header + 12, w);
  put16(header + 14, h);
  header[65] = 1;
  put16(header + 66, w);
  put16(header + 70, w);
  put16(header + 72, h);

  // Worst case is two bytes per pixel (a count byte plus the value), e.g. 3 x 2 pixels all >= 64
  // and all different take 12 bytes; a zero size still asks for one byte so that malloc cannot
  // return null for an empty request.
  size_t cap = 2 * size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0);
  auto* out = static_cast<uint8_t*>(std::malloc(cap ? cap : 1));
  if (!out) return 1;
  size_t n = 0;
  for (int32_t y = 0; y < h; y++) {
    const uint8_t* row = pixels + size_t(y) * w;
    for (int32_t x = 0; x < w;) {
      uint8_t v = row[x];
      int32_t run = 1;
      while (x + run < w && run < 63 && row[x + run] == v) run++;
      // A single pixel below 64 is written bare; any value of 64 or more gets a count byte so that
      // it cannot be read as one, e.g. a lone 200 becomes 193, 200.
      if (run >= 2 || v >= 64) out[n++] = uint8_t(192 + run);
      out[n++] = v;
      x += run;
    }
  }
  std::fwrite(header, 1, sizeof header, f);
  std::fwrite(out, 1, n, f);
  std::free(out);
  uint8_t pal[769];
  pal[0] = 12;
  // The palette entries are scaled by 4 (63 becomes 252), and the leading 12 marks the palette
  // block that follows the pixel data.
  for (int i = 0; i < 768; i++) pal[i + 1] = uint8_t(paleta[i] * 4);
  std::fwrite(pal, 1, sizeof pal, f);
  return 0;
}

int32_t graba_MAP(const uint8_t* pixels, int32_t w, int32_t h, std::FILE* f) {
  uint8_t header[kMapFileHeaderBytes] = {};
  std::memcpy(header, kMapMagic, sizeof kMapMagic);
  put16(header + 8, w);
  put16(header + 10, h);
  header[12] = 1;
  std::memcpy(header + 48, paleta, 768);
  put_default_colour_ranges(header + 816);
  // Bytes 1392..1393: no control points.
  std::fwrite(header, 1, sizeof header, f);
  // Pixels go out row by row with no padding, w * h bytes.
  std::fwrite(pixels, 1, size_t(w) * size_t(h), f);
  return 0;
}

int32_t save_mapcx(int32_t* a, int kind) {
  // The file is named by a copy cut to 255 bytes; opening it rewrites the
  // backslashes of the game's own string, as every save does.
  char* given = string_arg(a[2]);
  std::string name = given;
  if (name.size() > 255) name.resize(255);

  const uint8_t* m = map_lookup(a[0], a[1]);
  if (!m) return 0;
  const int32_t w = map_width(m), h = map_height(m);
  // The file formats hold 16-bit sizes, and an empty picture is no image:
  // such a map is refused as a bad size before any file is touched.
  if (w < 1 || h < 1 || w > kMaxWrittenSide || h > kMaxWrittenSide) {
    std::fprintf(stderr, "%s: a %d x %d map cannot be written (each side 1 to %d)\n",
                 kind == 1 ? "save_pcx" : "save_map", w, h, kMaxWrittenSide);
    e(153);
    return 0;
  }
  // The map is found before the backslashes of the game's string are rewritten.
  const uint8_t* pixels = map_pixels(m);
  rewrite_backslashes(given);
  WriteResult r = open_save_file(name.data(), [&](std::FILE* f) {
    return (kind == 1 ? graba_PCX(pixels, w, h, f) : graba_MAP(pixels, w, h, f)) == 0;
  });
  // A write that was abandoned reports error 100; any other failure reports 123.
  if (r.status == WriteStatus::abandoned) {
    e(100);
    return 0;
  }
  if (!r.ok()) {
    e(123);
    return 0;
  }
  return 1;
}

int32_t bi_save_pcx(int32_t* a) { return save_mapcx(a, 1); }
int32_t bi_save_map(int32_t* a) { return save_mapcx(a, 0); }

bool write_png(std::FILE* f, const uint8_t* pixels, int32_t w, int32_t h, const uint32_t* argb) {
  if (w <= 0 || h <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(w) * 3);
  // The row buffer holds three bytes per pixel (R, G, B).
  volatile bool ok = false;  // survives libpng's longjmp
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < h; y++) {
      const uint8_t* src = pixels + size_t(y) * w;
      for (int32_t x = 0; x < w; x++) {
        // Each pixel index selects an ARGB entry; the top byte (alpha) is dropped, and bits 16, 8
        // and 0 give red, green and blue.
        uint32_t c = argb[src[x]];
        row[3 * x] = uint8_t(c >> 16);
        row[3 * x + 1] = uint8_t(c >> 8);
        row[3 * x + 2] = uint8_t(c);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return ok;
}


namespace {
// Both built-ins take three arguments: a[0] file, a[1] graph and a[2] the file name.
constexpr BuiltinRow kBuiltinRows[] = {
    {140, "save_pcx", 3, bi_save_pcx},
    {151, "save_map", 3, bi_save_map},
};
}  // namespace

const BuiltinRows image_writer_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
