/* A plug-in for the tests, built in several variants by defining:
 *   PROBE_NAME        its name in what it prints (a string)
 *   PROBE_ID          a small number that its functions add to their results
 *   PROBE_AUTOLOAD    exports "Autoload"
 *   PROBE_NO_MAIN     has no main entry
 *   PROBE_NO_LIBRARY  has no library entry
 *   PROBE_NO_END      has no end entry
 *   PROBE_ALL_HOOKS   instead: exports every hook, each counting its calls,
 *                     and announces one function, hooks(k), the calls of
 *                     hook k (in the order of the QOR_HOOK_ names)
 * Its main entry exports "probe_<NAME>" and tries "probe_shared" (printing
 * whether it got it), and hooks that count their calls: pre_process_buffer
 * and process_active_palette. Its library entry announces three functions:
 *   value()    pushes PROBE_ID * 100 + pre_process_buffer calls
 *   add(a, b)  a + b + PROBE_ID * 1000
 *   palette()  process_active_palette calls so far
 * Its end entry prints the counts.
 */
#include <qorlune/plugin.h>

#ifndef PROBE_NAME
#define PROBE_NAME "probe"
#endif
#ifndef PROBE_ID
#define PROBE_ID 1
#endif

static qor_runtime rt;
static int32_t drawn, palettes;

/* Not static: a variant without entry points does not use them. */
void count_drawn(void);
void count_palette(void);
void value(void);
void add(void);
void palette(void);

void count_drawn(void) { drawn++; }
void count_palette(void) { palettes++; }

void value(void) { qor_return(&rt, 0, PROBE_ID * 100 + drawn); }
void add(void) { qor_return(&rt, 2, qor_arg(&rt, 2, 0) + qor_arg(&rt, 2, 1) + PROBE_ID * 1000); }
void palette(void) { qor_return(&rt, 0, palettes); }

#ifdef PROBE_ALL_HOOKS
static const char *const hook_names[] = {
    QOR_HOOK_SET_VIDEO_MODE,      QOR_HOOK_PROCESS_PALETTE,    QOR_HOOK_PROCESS_ACTIVE_PALETTE,
    QOR_HOOK_PROCESS_FPG,         QOR_HOOK_PROCESS_MAP,        QOR_HOOK_PROCESS_FNT,
    QOR_HOOK_BACKGROUND_TO_BUFFER, QOR_HOOK_PRE_PROCESS_BUFFER, QOR_HOOK_POST_PROCESS_SCROLL,
    QOR_HOOK_POST_PROCESS_M7,     QOR_HOOK_POST_PROCESS_BUFFER, QOR_HOOK_BUFFER_TO_VIDEO,
    QOR_HOOK_POST_PROCESS,        QOR_HOOK_PUT_SPRITE,         QOR_HOOK_SS_INIT,
    QOR_HOOK_SS_FRAME,            QOR_HOOK_SS_END};
#define HOOKS ((int)(sizeof hook_names / sizeof hook_names[0]))
static int32_t hook_calls[HOOKS];

#define PLAIN(k) static void plain_##k(void) { hook_calls[k]++; }
PLAIN(0) PLAIN(1) PLAIN(2) PLAIN(6) PLAIN(7) PLAIN(8) PLAIN(9) PLAIN(10) PLAIN(11) PLAIN(12)
PLAIN(14) PLAIN(15) PLAIN(16)
static void image_3(uint8_t *image, int32_t length) { hook_calls[3] += image && length > 0; }
static void image_4(uint8_t *image, int32_t length) { hook_calls[4] += image && length > 0; }
static void image_5(uint8_t *image, int32_t length) { hook_calls[5] += image && length > 0; }
static void sprite_13(uint8_t *pixels, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx,
                      int32_t cy, int32_t angle, int32_t size, int32_t flags) {
  (void)x, (void)y, (void)cx, (void)cy, (void)angle, (void)size, (void)flags;
  hook_calls[13] += pixels && w > 0 && h > 0;
}

static void hooks(void) {
  int32_t k = qor_arg(&rt, 1, 0);
  qor_return(&rt, 1, k >= 0 && k < HOOKS ? hook_calls[k] : -1);
}

QOR_PLUGIN_EXPORT void qormain(qor_import_fn import, qor_export_fn export_) {
  void *const fn[HOOKS] = {
      QOR_FUNCTION(plain_0),  QOR_FUNCTION(plain_1),  QOR_FUNCTION(plain_2),
      QOR_FUNCTION(image_3),  QOR_FUNCTION(image_4),  QOR_FUNCTION(image_5),
      QOR_FUNCTION(plain_6),  QOR_FUNCTION(plain_7),  QOR_FUNCTION(plain_8),
      QOR_FUNCTION(plain_9),  QOR_FUNCTION(plain_10), QOR_FUNCTION(plain_11),
      QOR_FUNCTION(plain_12), QOR_FUNCTION(sprite_13), QOR_FUNCTION(plain_14),
      QOR_FUNCTION(plain_15), QOR_FUNCTION(plain_16)};
  int k;
  qor_import_runtime(import, &rt);
  for (k = 0; k < HOOKS; k++) export_(hook_names[k], fn[k]);
}

QOR_PLUGIN_EXPORT void qorlibrary(qor_announce_fn announce) {
  announce("hooks", QOR_FUNCTION(hooks), 1);
}
#else

#ifndef PROBE_NO_MAIN
QOR_PLUGIN_EXPORT void qormain(qor_import_fn import, qor_export_fn export_) {
  static int yes = 1;
  int shared;
  qor_import_runtime(import, &rt);
  export_("probe_" PROBE_NAME, &rt);
  shared = export_("probe_shared", &drawn);
  printf("probe %s: main, shared %d\n", PROBE_NAME, shared);
  export_(QOR_HOOK_PRE_PROCESS_BUFFER, QOR_FUNCTION(count_drawn));
  export_(QOR_HOOK_PROCESS_ACTIVE_PALETTE, QOR_FUNCTION(count_palette));
#ifdef PROBE_AUTOLOAD
  export_(QOR_AUTOLOAD, &yes);
#else
  (void)yes;
#endif
}
#endif

#ifndef PROBE_NO_LIBRARY
QOR_PLUGIN_EXPORT void qorlibrary(qor_announce_fn announce) {
  announce("value", QOR_FUNCTION(value), 0);
  announce("add", QOR_FUNCTION(add), 2);
  announce("palette", QOR_FUNCTION(palette), 0);
}
#endif

#ifndef PROBE_NO_END
QOR_PLUGIN_EXPORT void qorend(qor_import_fn import, qor_remove_export_fn remove) {
  (void)import;
  remove("probe_" PROBE_NAME);
  printf("probe %s: end, %d drawn, %d palettes\n", PROBE_NAME, (int)drawn, (int)palettes);
}
#endif
#endif /* PROBE_ALL_HOOKS */
