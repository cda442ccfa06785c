// Palette files and palette adaptation.
#include "resources/palette_files.h"

#include "runtime/errors.h"

namespace qor {

int32_t paleta_cargada = 0;
int32_t adaptar_paleta = 0;
uint8_t pcxdac[768];

int32_t bi_load_pal(int32_t*) { not_available("the built-in load_pal (2)"); }
int32_t bi_force_pal(int32_t*) { not_available("the built-in force_pal (165)"); }

void palette_files_reset() {
  paleta_cargada = 0;
  adaptar_paleta = 0;
}

}  // namespace qor
