/* stripes_saver: a screen saver. It asks to be loaded automatically (any
 * game started in its folder gets it), starts after one second without a
 * key, pointer or joystick move, and fills the screen with diagonal stripes
 * of the grey ramp (colours 0..15) that move one pixel per saver frame. The
 * runtime ends it when the player becomes active; the game's picture then
 * comes back.
 */
#include <qorlune/plugin.h>

static qor_runtime rt;
static int32_t t;

static void saver_init(void) { t = 0; }

static void saver_frame(void) {
  uint8_t *buffer = *rt.buffer;
  int32_t w = *rt.wide, h = *rt.height, x, y;
  t++;
  for (y = 0; y < h; y++)
    for (x = 0; x < w; x++) buffer[(size_t)y * (size_t)w + (size_t)x] = (uint8_t)(((x + y + t) / 8) % 16);
}

QOR_PLUGIN_EXPORT void qormain(qor_import_fn import, qor_export_fn export_) {
  static int yes = 1;
  if (!qor_import_runtime(import, &rt)) return;
  export_(QOR_AUTOLOAD, &yes);
  *rt.ss_time = 100; /* hundredths of a second */
  export_(QOR_HOOK_SS_INIT, QOR_FUNCTION(saver_init));
  export_(QOR_HOOK_SS_FRAME, QOR_FUNCTION(saver_frame));
}

QOR_PLUGIN_EXPORT void qorlibrary(qor_announce_fn announce) { (void)announce; }
