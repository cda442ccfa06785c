// Scroll planes: a window onto one large graphic, or onto a front graphic
// with a back graphic seen through its colour-0 pixels, that follows a
// process or goes where the program puts it; the processes of coordinate
// type 1 are drawn inside it.
//
// Glossary:
//   iscroll        the ten planes' state (window, buffers, positions, run table)
//   snum           the plane being started, stopped, moved or drawn
//   set_scroll     refills one layer of plane snum at a position
//   move_scroll    moves one layer by (mx, my): one column or row at a time
//                  for short moves, a refill for long ones
//   mover_scroll   the per-frame update of plane snum (following or requested)
//   scroll_simple  draws a one-layer plane, then its processes
//   scroll_parallax draws a two-layer plane, then its processes
//   pinta_sprites_scroll  draws the plane's processes, deepest first
//   kill_invisible removes the processes that no active plane can show
//   post_process_scroll  plug-in hook: after a plane's picture, before its processes
//
// A layer's window buffer is a ring of width x height bytes plus one spare
// row that repeats the ring's first row, so every window row is contiguous:
// window pixel (i, j) is buf[(start + j * width + i) mod (width * height)],
// and it always shows graphic pixel ((x + i) mod W, (y + j) mod H).
//
// Layers keep the (file, graph) they show and find the graphic again each
// time they read it: a graphic unloaded or replaced by one of another size
// is no longer read, and the window keeps what it last showed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/builtin_registry.h"
#include "core/data_area.h"
#include "video/target.h"

namespace qor {

// Runs of one window row of a front layer: alternately colour 0 (first, may
// be empty) and not; count is the index of the last run, or kRunsFull when
// the row had more runs than fit when it was last fetched whole (it is then
// drawn pixel by pixel, which gives the same picture).
constexpr int32_t kRuns = 32;
constexpr int32_t kRunsFull = kRuns;
struct RunRow {
  int32_t count;
  int16_t run[kRuns];
};

struct ScrollLayer {
  std::vector<uint8_t> buf;  // width * (height + 1)
  int64_t start = 0;         // ring offset of the window's top-left pixel
  int32_t x = 0, y = 0;      // position: the graphic pixel at the window's top-left
  const uint8_t* map = nullptr;  // the graphic's header when the plane started
  int32_t file = 0, graph = 0;
  int32_t w = 0, h = 0;      // the graphic's size
};

struct IScroll {
  int32_t on = 0;  // 0 inactive, 1 one layer, 2 front and back
  int32_t x = 0, y = 0, an = 0, al = 0;  // the window on screen
  int32_t wrap = 0;  // bits: front x, front y, back x, back y
  ScrollLayer front, back;
  int32_t run_row = 0;  // run-table row of the window's first row
  std::vector<RunRow> runs;
};

extern IScroll iscroll[kPlanes];
extern int32_t snum;
extern void (*post_process_scroll)();

// Layer p (0 front, 1 back) of plane snum.
void set_scroll(int32_t p, int64_t x, int64_t y);
void move_scroll(int32_t p, int64_t mx, int64_t my);
void mover_scroll(bool two);
void scroll_simple(const Target& t);
void scroll_parallax(const Target& t);
void pinta_sprites_scroll();
void kill_invisible();

// Stops plane n (0..9) as stop_scroll does, without the range check.
void stop_scroll_plane(int32_t n);
// Updates and draws plane n into `t` (the painter's step).
void pinta_scroll(int32_t n, const Target& t);

int32_t bi_start_scroll(int32_t* a);
int32_t bi_stop_scroll(int32_t* a);
int32_t bi_refresh_scroll(int32_t* a);
int32_t bi_move_scroll(int32_t* a);

void scroll_reset();

extern const BuiltinRows scroll_builtins;

}  // namespace qor
