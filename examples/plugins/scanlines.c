/* scanlines: a post-process effect. After every layer of a frame is drawn,
 * every odd row of the frame buffer is painted with colour 0, as on an old
 * monitor. The game keeps drawing as usual; only the picture changes.
 */
#include <qorlune/plugin.h>

static qor_runtime rt;

static void scanlines(void) {
  uint8_t *buffer = *rt.buffer;
  int32_t w = *rt.wide, h = *rt.height, y;
  for (y = 1; y < h; y += 2) memset(buffer + (size_t)y * (size_t)w, 0, (size_t)w);
}

QOR_PLUGIN_EXPORT void qormain(qor_import_fn import, qor_export_fn export_) {
  if (!qor_import_runtime(import, &rt)) return; /* an older runtime: no effect */
  export_(QOR_HOOK_POST_PROCESS_BUFFER, QOR_FUNCTION(scanlines));
}

QOR_PLUGIN_EXPORT void qorlibrary(qor_announce_fn announce) { (void)announce; }

QOR_PLUGIN_EXPORT void qorend(qor_import_fn import, qor_remove_export_fn remove) {
  (void)import;
  remove(QOR_HOOK_POST_PROCESS_BUFFER);
}
