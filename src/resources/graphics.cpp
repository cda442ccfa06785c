// The graphics table and the FPG, MAP and PCX loaders.
//
// Every file is untrusted: a graph entry, a MAP or a PCX is used only after
// its sizes were checked against the bytes actually loaded, and a failed load
// leaves the table, the palette and next_map_code as they were.
#include "resources/graphics.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "resources/lookup.h"
#include "resources/palette_files.h"
#include "resources/pcx.h"
#include "core/allocation.h"
#include "core/errors.h"
#include "core/mem_checked.h"

namespace qor {

GraphicsEntry g[kGraphicsFiles];
int32_t next_map_code = 1000;
ImageHook process_fpg = nullptr;
ImageHook process_map = nullptr;

namespace {

constexpr int32_t kFirstMapCode = 1000;
constexpr int32_t kMapCodes = 1000;
constexpr int32_t kMaxNewMapSide = 32768;

// The blocks of the separate maps, by code - 1000 (file 0's codes 1000..1999
// point into them).
std::unique_ptr<uint8_t[]> map_blocks[kMapCodes];

uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// All 1000 codes of separate maps in use: reported as running out of room.
int32_t maps_full() {
  e(100);
  return 0;
}

// Reports why a fetch failed; true when the bytes are there.
bool fetched(Fetch f, int missing_error) {
  switch (f) {
    case Fetch::ok: return true;
    case Fetch::not_found: e(missing_error); break;
    case Fetch::no_memory: e(100); break;
    case Fetch::empty_entry: e(200); break;
  }
  return false;
}

// load_fpg traces its name only when it goes to the disk: the pack file
// (when there is one) is asked first, and only once.
Fetch fetch_fpg(char* name, std::vector<uint8_t>& bytes) {
  const std::string as_given = name;
  if (npackfiles > 0) {
    Fetch f = fetch_from_pack(name, bytes);
    if (f != Fetch::not_found) return f;
  }
  std::printf("fpg wanted is [%s]\n", name);
  return fetch_from_disk(name, bytes, as_given.c_str());
}

// Walks the graph entries of the FPG image of `file` into its code table.
// The walk stops at the first entry whose code is outside 1..999, whose
// sizes are negative or do not fit its length field, or which runs past the
// end of the image: the entries before it stay usable.
void walk_fpg(int32_t file, bool remap_pixels, const uint8_t remap[256]) {
  std::vector<uint8_t>& image = g[file].file_image;
  std::vector<uint8_t*>& codes = g[file].codes;
  uint8_t* base = image.data();
  const size_t size = image.size();
  const uint8_t* pal = base + kFpgPaletteOffset;
  size_t off = kFpgFirstEntry;
  while (size - off >= size_t(kMapHeaderBytes)) {
    uint8_t* m = base + off;
    int32_t code = map_i32(m, 0);
    if (code < 1 || code > 999) break;
    int64_t length = map_i32(m, 4);
    int64_t w = map_width(m), h = map_height(m), n = map_points(m);
    if (w < 0 || h < 0 || n < 0) break;
    int64_t need = kMapHeaderBytes + 4 * n + w * h;
    if (length < need || length > int64_t(size - off)) break;
    codes[size_t(code)] = m;
    if (remap_pixels) adaptar(map_pixels(m), w * h, pal, remap);
    off += size_t(length);
  }
}

// A separate map block of `bytes` bytes, zeroed; nullptr when memory ran out.
std::unique_ptr<uint8_t[]> new_block(size_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

void set_separate_header(uint8_t* block, int32_t w, int32_t h, int32_t n) {
  uint8_t* m = block + kSeparateHeaderOffset;
  map_set_i32(m, 52, w);
  map_set_i32(m, 56, h);
  map_set_i32(m, 60, n);
}

// A MAP file image; the bytes become the map's block.
int32_t load_map_file(std::vector<uint8_t>& bytes) {
  if (process_map) process_map(bytes.data(), int32_t(bytes.size()));
  const size_t size = bytes.size();
  if (size < kMapFilePoints + 2) {
    e(144);
    return 0;
  }
  int64_t w = u16_at(&bytes[8]), h = u16_at(&bytes[10]), n = u16_at(&bytes[kMapFilePoints]);
  // The points and the pixels must be in the file.
  int64_t need = int64_t(kMapFilePoints) + 2 + 4 * n + w * h;
  if (need > int64_t(size)) {
    e(144);
    return 0;
  }
  if (free_map_code() == 0) return maps_full();
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) {
    e(100);
    return 0;
  }
  std::memcpy(block.get(), bytes.data(), size);
  bytes = {};
  const uint8_t* pal = block.get() + kMapPaletteOffset;
  uint8_t remap[256];
  uint8_t* pixels = block.get() + kMapFilePoints + 2 + 4 * n;
  if (palette_step(pal, remap)) adaptar(pixels, w * h, pal, remap);
  set_separate_header(block.get(), int32_t(w), int32_t(h), int32_t(n));
  return register_map(std::move(block), kSeparateHeaderOffset);
}

int32_t load_pcx(std::vector<uint8_t>& bytes, const PcxInfo& info) {
  if (free_map_code() == 0) return maps_full();
  const int64_t area = int64_t(info.width) * info.height;
  const size_t pixels_at = kSeparateHeaderOffset + kMapHeaderBytes;
  std::unique_ptr<uint8_t[]> block = new_block(pixels_at + size_t(area));
  if (!block) {
    e(100);
    return 0;
  }
  uint8_t pal[768];
  if (!pcx_decode(bytes.data(), bytes.size(), info, block.get() + pixels_at, pal)) {
    e(144);
    return 0;
  }
  bytes = {};
  std::memcpy(pcxdac, pal, sizeof pal);
  uint8_t remap[256];
  if (palette_step(pcxdac, remap)) adaptar(block.get() + pixels_at, area, pcxdac, remap);
  set_separate_header(block.get(), info.width, info.height, 0);
  return register_map(std::move(block), kSeparateHeaderOffset);
}

}  // namespace

int32_t load_map_named(char* name) {
  std::vector<uint8_t> bytes;
  if (!fetched(fetch_resource(name, bytes), 143)) return 0;
  if (bytes.size() >= 7 && std::memcmp(bytes.data(), kMapMagic, 7) == 0) return load_map_file(bytes);
  PcxInfo info;
  if (pcx_header(bytes.data(), bytes.size(), info) == PcxHeader::ok) return load_pcx(bytes, info);
  e(144);
  return 0;
}

void map_centre(const uint8_t* m, int32_t& x, int32_t& y) {
  if (map_points(m) > 0) {
    uint16_t px = u16_at(m + 64), py = u16_at(m + 66);
    if (px != 0xFFFF) {
      x = px;
      y = py;
      return;
    }
  }
  x = map_width(m) / 2;
  y = map_height(m) / 2;
}

int32_t map_code_error(int32_t file, int32_t graph) {
  if (file < 0 || file >= kGraphicsFiles) return 109;
  if (graph < 1 || graph >= (file == 0 ? 2000 : 1000)) return 110;
  if (g[file].codes.empty()) return 111;
  return 0;
}

uint8_t* map_find(int32_t file, int32_t graph) {
  return map_code_error(file, graph) ? nullptr : g[file].codes[size_t(graph)];
}

uint8_t* map_lookup(int32_t file, int32_t graph) {
  if (const int32_t error = map_code_error(file, graph)) {
    e(error);
    return nullptr;
  }
  uint8_t* m = g[file].codes[size_t(graph)];
  if (!m) e(121);
  return m;
}

int32_t free_map_code() {
  int32_t code = next_map_code;
  if (code < kFirstMapCode || code >= kFirstMapCode + kMapCodes) code = kFirstMapCode;
  for (int32_t tries = 0; tries < kMapCodes; tries++) {
    if (!map_blocks[code - kFirstMapCode]) return code;
    if (++code == kFirstMapCode + kMapCodes) code = kFirstMapCode;
  }
  return 0;
}

int32_t register_map(std::unique_ptr<uint8_t[]> block, size_t header_offset) {
  int32_t code = free_map_code();
  if (code == 0 || !block) return maps_full();
  g[0].codes[size_t(code)] = block.get() + header_offset;
  map_blocks[code - kFirstMapCode] = std::move(block);
  next_map_code = code;
  return code;
}

void release_map(int32_t code) {
  if (code < kFirstMapCode || code >= kFirstMapCode + kMapCodes) return;
  if (!map_blocks[code - kFirstMapCode]) return;
  map_blocks[code - kFirstMapCode].reset();
  g[0].codes[size_t(code)] = nullptr;
}

int32_t bi_load_fpg(int32_t* a) {
  char* name = string_arg(a[0]);
  int32_t file = 0;
  while (file < kGraphicsFiles && !g[file].file_image.empty()) file++;
  if (file == kGraphicsFiles) {
    e(104);
    return 0;
  }
  std::vector<uint8_t*> table;
  if (file != 0 && !try_resize(table, 1000)) {
    e(100);
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!fetched(fetch_fpg(name, bytes), 105)) return 0;
  // Shorter than the palette and the unused block is not an FPG either.
  if (bytes.size() < kFpgFirstEntry || std::memcmp(bytes.data(), kFpgMagic, 7) != 0) {
    e(106);
    return 0;
  }
  if (process_fpg) process_fpg(bytes.data(), int32_t(bytes.size()));
  uint8_t remap[256];
  bool differs = palette_step(bytes.data() + kFpgPaletteOffset, remap);
  g[file].file_image = std::move(bytes);
  if (file == 0) {
    std::fill(g[0].codes.begin(), g[0].codes.begin() + 1000, nullptr);
  } else {
    g[file].codes = std::move(table);
  }
  walk_fpg(file, differs, remap);
  return file;
}

int32_t bi_unload_fpg(int32_t* a) {
  int32_t file = a[0];
  if (file < 0 || file >= kGraphicsFiles) {
    e(109);
    return 0;
  }
  GraphicsEntry& entry = g[file];
  if (entry.file_image.empty())
    e(109);
  else
    std::vector<uint8_t>().swap(entry.file_image);
  if (file == 0)
    std::fill(entry.codes.begin(), entry.codes.begin() + 1000, nullptr);
  else
    std::vector<uint8_t*>().swap(entry.codes);
  return 0;
}

int32_t bi_load_map(int32_t* a) { return load_map_named(string_arg(a[0])); }

int32_t bi_unload_map(int32_t* a) {
  release_map(a[0]);
  return a[0];
}

int32_t bi_new_map(int32_t* a) {
  int32_t w = a[0], h = a[1], cx = a[2], cy = a[3], colour = a[4];
  if (w < 1 || w > kMaxNewMapSide || h < 1 || h > kMaxNewMapSide) {
    e(153);
    return 0;
  }
  if (colour < 0 || colour > 255) {
    e(154);
    return 0;
  }
  if (cx < 0 || cx >= w || cy < 0 || cy >= h) {
    e(155);
    return 0;
  }
  if (free_map_code() == 0) return maps_full();
  const size_t pixels_at = kSeparateHeaderOffset + kMapHeaderBytes + 4;
  const size_t area = size_t(w) * size_t(h);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[pixels_at + area]);
  if (!block) {
    e(100);
    return 0;
  }
  std::memset(block.get(), 0, pixels_at);
  set_separate_header(block.get(), w, h, 1);
  uint8_t* point = block.get() + kSeparateHeaderOffset + kMapHeaderBytes;
  int16_t px = int16_t(cx), py = int16_t(cy);
  std::memcpy(point, &px, 2);
  std::memcpy(point + 2, &py, 2);
  std::memset(block.get() + pixels_at, colour, area);
  return register_map(std::move(block), kSeparateHeaderOffset);
}

void init_graphics_table() {
  for (GraphicsEntry& entry : g) entry = {};
  for (std::unique_ptr<uint8_t[]>& block : map_blocks) block.reset();
  g[0].codes.assign(2000, nullptr);
  next_map_code = 1000;
}

void graphics_reset() {
  init_graphics_table();
  process_fpg = nullptr;
  process_map = nullptr;
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {3, "load_fpg", 1, bi_load_fpg},
    {20, "unload_fpg", 1, bi_unload_fpg},
    {73, "load_map/pcx", 1, bi_load_map},
    {75, "unload_map/pcx", 1, bi_unload_map},
    {87, "new_map", 5, bi_new_map},
};
}  // namespace

const BuiltinRows graphics_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
