// Palette files and palette adaptation.
//
// Palettes are compared byte for byte, never by checksum: the checksum keeps
// only the last 31 bytes of a palette (each doubling shifts the earlier ones
// out of 32 bits), so two different palettes often share it and a graphic
// would then be left unmapped under forcing. `palcrc` is still kept, exactly
// as defined, for whoever exports or compares it.
//
// Glossary (besides the header's):
//   installed        copy of the palette installed last through the fade wrap
//   installed_crc    palcrc right after that install; a different palcrc means
//                    someone else installed a palette since
#include "resources/palette_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/graphics.h"
#include "resources/lookup.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "video/palette.h"

namespace qor {

int32_t paleta_cargada = 0;
int32_t adaptar_paleta = 0;
uint8_t pcxdac[768];

namespace {

struct Installed {
  uint8_t palette[768];
  int32_t crc = 0;
  bool known = false;
};
Installed installed;

// T[0] = 0: colour 0 stays transparent whatever its colour in the file.
void build_remap(const uint8_t pal[768], uint8_t remap[256]) {
  remap[0] = 0;
  for (int i = 1; i < 256; i++) remap[i] = find_color(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]);
}

}  // namespace

int32_t palette_crc(const uint8_t pal[768]) {
  uint32_t crc = 0;
  for (int i = 0; i < 768; i++) crc = (crc + pal[i]) * 2u;
  return static_cast<int32_t>(crc);
}

bool same_as_installed(const uint8_t pal[768]) {
  const uint8_t* current = installed.known && installed.crc == palcrc ? installed.palette : paleta;
  return std::memcmp(pal, current, 768) == 0;
}

void install_palette(const uint8_t pal[768]) {
  if (dacout_r < 63 || dacout_g < 63 || dacout_b < 63) {
    hacer_fade = 1;
    int32_t unused[1] = {0};
    bi_fade_off(unused);
  }
  std::memmove(paleta, pal, 768);
  nueva_paleta();
  std::memcpy(installed.palette, paleta, 768);
  installed.crc = palcrc;
  installed.known = true;
}

bool palette_step(const uint8_t pal[768], uint8_t remap[256]) {
  if (!paleta_cargada) {
    if (std::memcmp(pal, paleta, 768) != 0) install_palette(pal);
    paleta_cargada = 1;
  }
  if (same_as_installed(pal)) return false;
  build_remap(pal, remap);
  return true;
}

void adaptar(uint8_t* pixels, int64_t count, const uint8_t pal[768], const uint8_t* remap) {
  if (!adaptar_paleta) return;
  uint8_t table[256];
  if (!remap) {
    if (same_as_installed(pal)) return;
    build_remap(pal, table);
    remap = table;
  }
  for (int64_t i = 0; i < count; i++) pixels[i] = remap[pixels[i]];
}

namespace {

// What load_pal looks at: the first kPalReadBytes bytes of the file and, when
// the file holds at least 768 bytes, its last 768.
struct PalSource {
  std::vector<uint8_t> head;
  std::vector<uint8_t> tail;
};

void take_from_bytes(const std::vector<uint8_t>& bytes, PalSource& src) {
  src.head.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), kPalReadBytes));
  if (bytes.size() >= 768) src.tail.assign(bytes.end() - 768, bytes.end());
}

void take_from_stream(std::FILE* f, PalSource& src) {
  src.head.resize(kPalReadBytes);
  src.head.resize(std::fread(src.head.data(), 1, kPalReadBytes, f));
  if (std::fseek(f, 0, SEEK_END) != 0) return;
  long size = std::ftell(f);
  if (size < 768 || std::fseek(f, size - 768, SEEK_SET) != 0) return;
  src.tail.resize(768);
  if (std::fread(src.tail.data(), 1, 768, f) != 768) src.tail.clear();
}

// Reads the file's bytes that can hold a palette; reports the lookup's error.
bool read_pal_source(char* name, PalSource& src) {
  const std::string as_given = name;
  int32_t r = read_packfile(name);
  if (r == -2) {
    e(100);
    return false;
  }
  if (r != -1) {
    std::vector<uint8_t> bytes = std::move(packptr);
    packptr.clear();
    if (r < 1) {
      e(200);
      return false;
    }
    take_from_bytes(bytes, src);
    return true;
  }
  bool no_memory = false;
  std::FILE* f = qor_open_file(name, no_memory, as_given.c_str());
  if (!f) {
    e(no_memory ? 100 : 102);
    return false;
  }
  take_from_stream(f, src);
  std::fclose(f);
  return true;
}

bool has_magic(const std::vector<uint8_t>& head, const uint8_t (&magic)[7]) {
  return head.size() >= 7 && std::memcmp(head.data(), magic, 7) == 0;
}

// Finds the palette by the file's kind. A file too short to hold the palette
// its kind places counts as none of the kinds.
bool find_palette(const PalSource& src, uint8_t pal[768]) {
  const std::vector<uint8_t>& h = src.head;
  size_t at = 0;
  if (has_magic(h, kPalMagic) || has_magic(h, kFpgMagic) || has_magic(h, kFntMagic)) {
    at = 8;
  } else if (has_magic(h, kMapMagic)) {
    at = 48;
  } else if (h.size() > 65 && h[2] == 1 && h[3] == 8 && h[65] == 1) {
    if (src.tail.size() != 768) return false;
    for (int i = 0; i < 768; i++) pal[i] = uint8_t(src.tail[size_t(i)] >> 2);
    return true;
  } else {
    return false;
  }
  if (h.size() < at + 768) return false;
  std::memcpy(pal, h.data() + at, 768);
  return true;
}

int32_t load_pal(char* name) {
  if (adaptar_paleta) {
    e(183);
    return 0;
  }
  PalSource src;
  if (!read_pal_source(name, src)) return 0;
  uint8_t pal[768];
  if (!find_palette(src, pal)) {
    e(103);
    return 0;
  }
  if (std::memcmp(pal, paleta, 768) != 0) install_palette(pal);
  paleta_cargada = 1;
  return 1;
}

}  // namespace

int32_t bi_load_pal(int32_t* a) { return load_pal(string_arg(a[0])); }

int32_t bi_force_pal(int32_t* a) {
  adaptar_paleta = 0;
  if (a[0] == 0) return 0;
  int32_t r = load_pal(string_arg(a[0]));
  if (r != 0) adaptar_paleta = 1;
  return r;
}

void palette_files_reset() {
  paleta_cargada = 0;
  adaptar_paleta = 0;
  std::memset(pcxdac, 0, sizeof pcxdac);
  installed = {};
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {2, "load_pal", 1, bi_load_pal},
    {165, "force_pal", 1, bi_force_pal},
};
}  // namespace

const BuiltinRows palette_file_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
