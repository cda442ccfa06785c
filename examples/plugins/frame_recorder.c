/* frame_recorder: replaces presentation. Instead of showing each frame, the
 * runtime hands it to this plug-in, which writes it as a binary PPM picture
 * (frame0001.ppm, frame0002.ppm, ... up to 9999) in the working directory,
 * in the colours of the displayed palette. Useful to capture a game without
 * a window; the runtime's own hot keys are not served while it presents.
 */
#include <qorlune/plugin.h>

static qor_runtime rt;
static int frames;

static void record(void) {
  char name[32];
  FILE *f;
  int32_t w = *rt.wide, h = *rt.height;
  const uint8_t *buffer = *rt.buffer;
  size_t i, n = (size_t)w * (size_t)h;
  if (frames >= 9999) return;
  snprintf(name, sizeof name, "frame%04d.ppm", ++frames);
  f = rt.qor_fopen(name, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", (int)w, (int)h);
  for (i = 0; i < n; i++) {
    const uint8_t *c = rt.active_palette + 3 * buffer[i];
    uint8_t rgb[3];
    rgb[0] = (uint8_t)(c[0] * 4);
    rgb[1] = (uint8_t)(c[1] * 4);
    rgb[2] = (uint8_t)(c[2] * 4);
    fwrite(rgb, 1, 3, f);
  }
  rt.qor_fclose(f);
}

QOR_PLUGIN_EXPORT void qormain(qor_import_fn import, qor_export_fn export_) {
  if (!qor_import_runtime(import, &rt)) return;
  export_(QOR_HOOK_BUFFER_TO_VIDEO, QOR_FUNCTION(record));
}

QOR_PLUGIN_EXPORT void qorlibrary(qor_announce_fn announce) { (void)announce; }
