// The graphics table and the FPG, MAP and PCX loaders.
#include "resources/graphics.h"

#include "runtime/errors.h"

namespace qor {

GraphicsEntry g[kGraphicsFiles];
int32_t next_map_code = 1000;

int32_t bi_load_fpg(int32_t*) { not_available("the built-in load_fpg (3)"); }
int32_t bi_unload_fpg(int32_t*) { not_available("the built-in unload_fpg (20)"); }
int32_t bi_load_map(int32_t*) { not_available("the built-in load_map/pcx (73)"); }
int32_t bi_unload_map(int32_t*) { not_available("the built-in unload_map/pcx (75)"); }
int32_t bi_new_map(int32_t*) { not_available("the built-in new_map (87)"); }
int32_t bi_load_screen(int32_t*) { not_available("the built-in load_screen (164)"); }

void init_graphics_table() {
  for (GraphicsEntry& entry : g) entry = {};
  g[0].codes.assign(2000, nullptr);
  next_map_code = 1000;
}

void graphics_reset() { init_graphics_table(); }

}  // namespace qor
