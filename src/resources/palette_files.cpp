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

#include <cstring>

#include "runtime/errors.h"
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

int32_t bi_load_pal(int32_t*) { not_available("the built-in load_pal (2)"); }
int32_t bi_force_pal(int32_t*) { not_available("the built-in force_pal (165)"); }

void palette_files_reset() {
  paleta_cargada = 0;
  adaptar_paleta = 0;
  std::memset(pcxdac, 0, sizeof pcxdac);
  installed = {};
}

}  // namespace qor
