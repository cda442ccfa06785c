/*
 * qorlune/plugin.h - the interface between the Qorlune runtime and its
 * plug-ins (shared objects loaded at start-up or by the game).
 *
 * A plug-in is a C shared object with up to three entry points:
 *
 *   qormain(import, export)      required; called first, when it loads
 *   qorlibrary(announce)         required; called second, to announce
 *                                external functions
 *   qorend(import, remove)       optional; called when it is unloaded
 *
 * Runtime and plug-ins meet in one export pool of (name, pointer) pairs.
 * The runtime puts its services (QOR_SERVICE_*) into the pool before any
 * plug-in loads; a plug-in takes them with `import` and adds hooks
 * (QOR_HOOK_*) and anything else with `export`. Hooks are looked up once, at
 * the end of the game's first frame: a hook exported later is never called.
 *
 * Everything runs on the runtime's one thread. See docs/plugins.md.
 */
#ifndef QORLUNE_PLUGIN_H
#define QORLUNE_PLUGIN_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QORLUNE_PLUGIN_API 1

/* Marks an entry point (or anything else) as visible from outside the
   shared object, also when it is built with -fvisibility=hidden. */
#if defined(__GNUC__) || defined(__clang__)
#define QOR_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QOR_PLUGIN_EXPORT
#endif

/* ---- The export pool ------------------------------------------------------ */

/* The value exported under `name`, or NULL. Also NULL for every name while
   the last plug-in load before it failed (and before any load happened). */
typedef void *(*qor_import_fn)(const char *name);
/* Adds (name, value); nonzero when added, 0 when the name was already
   there (the first export of a name wins) or the pool is full. The name is
   not copied: pass a string that lives as long as the plug-in. */
typedef int (*qor_export_fn)(const char *name, void *value);
/* Removes the entry `name` from the pool. */
typedef void (*qor_remove_export_fn)(const char *name);
/* Announces an external function. Announced functions fill the runtime's
   table in order (slot 0, 1, 2, ...), and the game calls them by slot
   number. `params` is only shown in the runtime's trace. Announcements of
   plug-ins that are loaded automatically at start-up are ignored. */
typedef void (*qor_announce_fn)(const char *name, void *function, int params);

/* ---- Entry points ----------------------------------------------------------
   Each is looked up under its plain name, then with a leading underscore,
   then with the prefix "W?". */
typedef void (*qor_main_entry_fn)(qor_import_fn import, qor_export_fn export_);
typedef void (*qor_library_entry_fn)(qor_announce_fn announce);
typedef void (*qor_end_entry_fn)(qor_import_fn import, qor_remove_export_fn remove);

#define QOR_ENTRY_MAIN "qormain"
#define QOR_ENTRY_LIBRARY "qorlibrary"
#define QOR_ENTRY_END "qorend"

/* Export this name with a non-null value from qormain to stay loaded when
   found at start-up; without it an automatically found plug-in is closed. */
#define QOR_AUTOLOAD "Autoload"

/* ---- Services the runtime exports, in the order it exports them ------------ */
#define QOR_SERVICE_FOPEN "qor_fopen"                /* qor_fopen_fn */
#define QOR_SERVICE_FCLOSE "qor_fclose"              /* qor_fclose_fn */
#define QOR_SERVICE_MALLOC "qor_malloc"              /* qor_malloc_fn */
#define QOR_SERVICE_FREE "qor_free"                  /* qor_free_fn */
#define QOR_SERVICE_RAND "qor_rand"                  /* qor_rand_fn */
#define QOR_SERVICE_TEXT_OUT "qor_text_out"          /* qor_text_out_fn */
#define QOR_SERVICE_STACK "stack"                    /* int32_t *: the evaluation stack */
#define QOR_SERVICE_SP "sp"                          /* int32_t *: its top index */
#define QOR_SERVICE_WIDE "wide"                      /* int32_t *: screen width */
#define QOR_SERVICE_HEIGHT "height"                  /* int32_t *: screen height */
#define QOR_SERVICE_BUFFER "buffer"                  /* uint8_t **: frame buffer */
#define QOR_SERVICE_BACKGROUND "background"          /* uint8_t **: background */
#define QOR_SERVICE_SS_TIME "ss_time"                /* int32_t *: idle time, 1/100 s */
#define QOR_SERVICE_SS_STATUS "ss_status"            /* int32_t *: saver enabled */
#define QOR_SERVICE_SS_EXIT "ss_exit"                /* int32_t *: nonzero ends the saver */
#define QOR_SERVICE_PROCESS_SIZE "process_size"      /* int32_t *: words per process */
#define QOR_SERVICE_ID "id_offset"                   /* int32_t *: running process */
#define QOR_SERVICE_ID_INIT "id_init_offset"         /* int32_t *: the root record */
#define QOR_SERVICE_ID_START "id_start_offset"       /* int32_t *: first process */
#define QOR_SERVICE_ID_END "id_end_offset"           /* int32_t *: last process */
#define QOR_SERVICE_SET_PALETTE "set_palette"        /* int32_t *: pending uploads */
#define QOR_SERVICE_GHOST "ghost"                    /* uint8_t **: 256x256 table */
#define QOR_SERVICE_REGION "region"                  /* qor_region[32] */
#define QOR_SERVICE_MEM "mem"                        /* int32_t *: the data area */
#define QOR_SERVICE_PALETTE "palette"                /* uint8_t[768], 0..63 */
#define QOR_SERVICE_ACTIVE_PALETTE "active_palette"  /* uint8_t[768], 0..63 */
#define QOR_SERVICE_KEY "key"                        /* uint8_t[128] by PC scan code */

/* ---- Hooks the runtime looks up --------------------------------------------
   All take no arguments unless their type says otherwise. */
#define QOR_HOOK_SET_VIDEO_MODE "set_video_mode"      /* replaces opening the mode */
#define QOR_HOOK_PROCESS_PALETTE "process_palette"    /* before a new palette is installed */
#define QOR_HOOK_PROCESS_ACTIVE_PALETTE "process_active_palette" /* after each displayed palette */
#define QOR_HOOK_PROCESS_FPG "process_fpg"            /* qor_image_hook_fn */
#define QOR_HOOK_PROCESS_MAP "process_map"            /* qor_image_hook_fn */
#define QOR_HOOK_PROCESS_FNT "process_fnt"            /* qor_image_hook_fn */
#define QOR_HOOK_BACKGROUND_TO_BUFFER "background_to_buffer" /* replaces the restore */
#define QOR_HOOK_PRE_PROCESS_BUFFER "pre_process_buffer"     /* before drawing */
#define QOR_HOOK_POST_PROCESS_SCROLL "post_process_scroll"   /* before a plane's sprites */
#define QOR_HOOK_POST_PROCESS_M7 "post_process_m7"    /* after a mode-7 floor */
#define QOR_HOOK_POST_PROCESS_BUFFER "post_process_buffer"   /* after all layers */
#define QOR_HOOK_BUFFER_TO_VIDEO "buffer_to_video"    /* replaces presentation */
#define QOR_HOOK_POST_PROCESS "post_process"          /* after each process ran */
#define QOR_HOOK_PUT_SPRITE "put_sprite"              /* qor_put_sprite_fn */
#define QOR_HOOK_SS_INIT "ss_init"                    /* the screen saver starts */
#define QOR_HOOK_SS_FRAME "ss_frame"                  /* one saver frame; enables it */
#define QOR_HOOK_SS_END "ss_end"                      /* the screen saver ends */

/* ---- Types of services and hooks ------------------------------------------ */
typedef FILE *(*qor_fopen_fn)(const char *path, const char *mode);
typedef int (*qor_fclose_fn)(FILE *stream);
typedef void *(*qor_malloc_fn)(size_t size);
typedef void (*qor_free_fn)(void *block);
/* A random integer from min to max (swapped when max < min). */
typedef int32_t (*qor_rand_fn)(int32_t min, int32_t max);
/* Writes text in the system font into the frame buffer. */
typedef void (*qor_text_out_fn)(const char *text, int32_t x, int32_t y);
typedef void (*qor_hook_fn)(void);
/* A file image as loaded, which the hook may change in place. */
typedef void (*qor_image_hook_fn)(uint8_t *image, int32_t length);
/* Draws one screen sprite instead of the runtime: its pixels (w x h, row
   after row), its position, centre, angle (1/1000 degree), size (percent)
   and flags. */
typedef void (*qor_put_sprite_fn)(uint8_t *pixels, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t cx, int32_t cy, int32_t angle, int32_t size,
                                  int32_t flags);
/* An external function: no C arguments; see the calling convention below. */
typedef void (*qor_external_fn)(void);

/* A clipping region: x1 and y1 are exclusive. */
typedef struct qor_region {
  int32_t x0, x1, y0, y1;
} qor_region;

/* ---- Every service at once ------------------------------------------------- */
typedef struct qor_runtime {
  qor_fopen_fn qor_fopen;
  qor_fclose_fn qor_fclose;
  qor_malloc_fn qor_malloc;
  qor_free_fn qor_free;
  qor_rand_fn qor_rand;
  qor_text_out_fn qor_text_out;
  int32_t *stack;
  int32_t *sp;
  int32_t *wide;
  int32_t *height;
  uint8_t **buffer;
  uint8_t **background;
  int32_t *ss_time;
  int32_t *ss_status;
  int32_t *ss_exit;
  int32_t *process_size;
  int32_t *id;
  int32_t *id_init;
  int32_t *id_start;
  int32_t *id_end;
  int32_t *set_palette;
  uint8_t **ghost;
  qor_region *region;
  int32_t *mem;
  uint8_t *palette;
  uint8_t *active_palette;
  uint8_t *key;
} qor_runtime;

/* Fills `rt` from the pool through `import`; 1 when every service was
   found, 0 otherwise (the missing ones are NULL). */
static inline int qor_import_runtime(qor_import_fn import, qor_runtime *rt) {
  static const char *const names[] = {
      QOR_SERVICE_FOPEN,    QOR_SERVICE_FCLOSE,       QOR_SERVICE_MALLOC,
      QOR_SERVICE_FREE,     QOR_SERVICE_RAND,         QOR_SERVICE_TEXT_OUT,
      QOR_SERVICE_STACK,    QOR_SERVICE_SP,           QOR_SERVICE_WIDE,
      QOR_SERVICE_HEIGHT,   QOR_SERVICE_BUFFER,       QOR_SERVICE_BACKGROUND,
      QOR_SERVICE_SS_TIME,  QOR_SERVICE_SS_STATUS,    QOR_SERVICE_SS_EXIT,
      QOR_SERVICE_PROCESS_SIZE, QOR_SERVICE_ID,       QOR_SERVICE_ID_INIT,
      QOR_SERVICE_ID_START, QOR_SERVICE_ID_END,       QOR_SERVICE_SET_PALETTE,
      QOR_SERVICE_GHOST,    QOR_SERVICE_REGION,       QOR_SERVICE_MEM,
      QOR_SERVICE_PALETTE,  QOR_SERVICE_ACTIVE_PALETTE, QOR_SERVICE_KEY};
  /* Every member is one pointer, in the order of `names`. */
  void *slot[sizeof names / sizeof names[0]];
  int all = 1;
  size_t i;
  for (i = 0; i < sizeof names / sizeof names[0]; i++) {
    slot[i] = import(names[i]);
    if (!slot[i]) all = 0;
  }
  memcpy(rt, slot, sizeof slot);
  return all;
}

/* A function as the void pointer that `export_` and `announce` take (POSIX
   guarantees that function and data pointers convert both ways):
   export_(QOR_HOOK_SS_FRAME, QOR_FUNCTION(my_frame)). */
static inline void *qor_function_pointer(void (*function)(void)) {
  void *p;
  memcpy(&p, &function, sizeof p);
  return p;
}
#define QOR_FUNCTION(f) qor_function_pointer((void (*)(void))(f))

/* ---- Calling convention of external functions ------------------------------
   An external function takes its arguments from the evaluation stack and
   leaves one result in place of the first, like the runtime's built-ins:
   with n arguments they are stack[*sp - n + 1] .. stack[*sp] (the first one
   deepest), and the function leaves *sp at *sp - n + 1 with the result at
   stack[*sp]. A function of no arguments pushes its result. */
static inline int32_t qor_arg(const qor_runtime *rt, int count, int index) {
  return rt->stack[*rt->sp - count + 1 + index];
}
static inline void qor_return(qor_runtime *rt, int count, int32_t value) {
  *rt->sp -= count - 1;
  rt->stack[*rt->sp] = value;
}

#ifdef __cplusplus
}
#endif

#endif /* QORLUNE_PLUGIN_H */
