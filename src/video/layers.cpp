// The painter's table of layer kinds and the loop that picks them by depth.
#include "video/layers.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <vector>

#include "core/data_area.h"
#include "core/errors.h"
#include "resources/fonts.h"
#include "video/drawings.h"
#include "video/mode7.h"
#include "video/scroll.h"
#include "video/sprites.h"
#include "video/target.h"
#include "video/texts.h"
#include "video/video.h"

namespace qor {

namespace {

constexpr int kLayerKinds = 6;

struct Painter {
  // A plane or single layer painted in this frame; a process keeps that in
  // its own record (done_flag), where the scheduler also looks.
  bool painted[kLayerKinds][kPlanes] = {};
  // The pointer's box as its blit left it; x1 = -1 when it was not drawn.
  int32_t mouse_box[4] = {0, 0, -1, 0};
  void (*poll_pointer)() = nullptr;
  LayerObserver observer = nullptr;
  LayerPick pick = nullptr;
  // The processes waiting to be painted, deepest first and by id among equal
  // depths (keys of depth_key), taken from `next` on.
  std::vector<uint64_t> processes;
  size_t next = 0;
  // The deepest waiting layer that is not a process, found again only after
  // such a layer was painted: painting a process changes no plane, text,
  // pointer or drawing word, and no record word the order reads.
  bool others_known = false;
  bool other_waits = false;
  Layer other_kind = Layer::drawings;
  int32_t other_which = 0, other_depth = 0;
};
Painter painter;

bool& painted(Layer kind, int32_t which) { return painter.painted[int(kind)][which]; }

// Registers an inclusive box. Boxes of any size are accepted: one whose
// width or height does not fit 32 bits is cut to the screen first, which
// registers the same spans.
void register_box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  auto fits = [](int64_t start, int64_t len) {
    return len >= INT32_MIN && len <= INT32_MAX && start + len <= INT32_MAX;
  };
  if (!fits(x0, w) || !fits(y0, h)) {
    if (x0 < 0) w += x0, x0 = 0;
    if (y0 < 0) h += y0, y0 = 0;
    w = std::min<int64_t>(w, vga_an), h = std::min<int64_t>(h, vga_al);
    if (x0 >= vga_an || y0 >= vga_al || w <= 0 || h <= 0) return;
  }
  volcado_parcial(int32_t(x0), int32_t(y0), int32_t(w), int32_t(h));
}

// ---- Processes in screen coordinates ----------------------------------------

// Greater for a deeper process, and for a lower id at equal depth.
uint64_t depth_key(int32_t z, int32_t id) {
  return (uint64_t(uint32_t(z) ^ 0x80000000u) << 32) | uint64_t(~uint32_t(id));
}
int32_t key_depth(uint64_t k) { return int32_t(uint32_t(k >> 32) ^ 0x80000000u); }
int32_t key_record(uint64_t k) { return int32_t(~uint32_t(k)); }

int32_t process_depth(int32_t id) { return mem[id + f::z]; }

bool process_waits(int32_t id) {
  const int32_t* r = mem + id;
  int32_t st = r[f::status];
  return (st == st_alive || st == st_frozen) && r[f::coordinate_type] == 0 && r[f::done_flag] == 0;
}

void paint_process(int32_t id) {
  if (mem[id + f::graphic] > 0 || mem[id + f::direction_table] > 0) {
    pinta_sprite(id);
  }
  mem[id + f::done_flag] = 1;
}

void process_boxes() {
  for (int32_t i = id_start; i <= id_end; i += iloc_len) {
    const int32_t* r = mem + i;
    if (r[f::box_x1] == -1) continue;
    register_box(r[f::box_x0], r[f::box_y0], r[f::box_x1], r[f::box_y1]);
  }
}

// ---- Mode-7 planes --------------------------------------------------------------

int32_t m7_depth(int32_t n) { return mem[m7_block(n) + m7_word::depth]; }
bool m7_waits(int32_t n) { return mode7_active(n) && !painted(Layer::mode7_plane, n); }
void paint_m7(int32_t n) {
  pinta_m7(n, screen_target());
  painted(Layer::mode7_plane, n) = true;
}

// ---- Scroll planes ------------------------------------------------------------

int32_t scroll_depth(int32_t n) { return mem[scroll_block(n) + scroll_word::depth]; }
bool scroll_waits(int32_t n) { return iscroll[n].on && !painted(Layer::scroll_plane, n); }

void paint_scroll(int32_t n) {
  painted(Layer::scroll_plane, n) = true;
  pinta_scroll(n, screen_target());
}

// Each active plane's window, whether or not it drew anything, by plane
// number: mode-7 plane n, then scroll plane n.
void plane_boxes() {
  for (int32_t n = 0; n < kPlanes; n++) {
    if (const Mode7Plane& p = im7[n]; p.on && p.w > 0 && p.h > 0)
      register_box(p.x, p.y, int64_t(p.x) + p.w - 1, int64_t(p.y) + p.h - 1);
    if (const IScroll& s = iscroll[n]; s.on)
      register_box(s.x, s.y, int64_t(s.x) + s.an - 1, int64_t(s.y) + s.al - 1);
  }
}

// ---- Texts --------------------------------------------------------------------

int32_t texts_depth(int32_t) { return mem[w::text_z]; }
bool texts_wait(int32_t) { return !painted(Layer::texts, 0); }

void paint_texts(int32_t) {
  if (any_text_in_use()) {
    for (int32_t slot : nullstring)
      if (slot > 0 && uint32_t(slot) < mem_words) memb[4u * uint32_t(slot)] = 0;
    pinta_textos(0);
  }
  painted(Layer::texts, 0) = true;
}

void text_boxes() {
  for (const Texto& t : texto) {
    // Boxes a hostile font made empty or inverted hold nothing to show.
    if (!t.font || t.drawn_w <= 0 || t.drawn_h <= 0) continue;
    register_box(t.drawn_x, t.drawn_y, int64_t(t.drawn_x) + t.drawn_w - 1, int64_t(t.drawn_y) + t.drawn_h - 1);
  }
}

// ---- The mouse pointer --------------------------------------------------------

int32_t mouse_depth(int32_t) { return mem[w::mouse + mouse_word::z]; }
bool mouse_waits(int32_t) { return !painted(Layer::mouse, 0); }

void paint_mouse(int32_t) {
  if (painter.poll_pointer) painter.poll_pointer();
  x1s = -1;
  // A pointer without a valid graphic is simply not drawn: no report.
  v_function = -1;
  const int32_t* m = mem + w::mouse;
  put_sprite(m[mouse_word::file], m[mouse_word::graphic], m[mouse_word::x], m[mouse_word::y],
             m[mouse_word::angle], m[mouse_word::size], m[mouse_word::flags], m[mouse_word::region],
             screen_target());
  painted(Layer::mouse, 0) = true;
  painter.mouse_box[0] = x0s, painter.mouse_box[1] = y0s;
  painter.mouse_box[2] = x1s, painter.mouse_box[3] = y1s;
}

void mouse_boxes() {
  const int32_t* b = painter.mouse_box;
  if (painted(Layer::mouse, 0) && b[2] != -1) register_box(b[0], b[1], b[2], b[3]);
}

// ---- Drawings ------------------------------------------------------------------

int32_t drawings_depth(int32_t) { return mem[w::draw_z]; }
bool drawings_wait(int32_t) { return !painted(Layer::drawings, 0); }
void paint_drawings(int32_t) {
  if (any_drawing_in_use()) pinta_drawings(screen_target());
  painted(Layer::drawings, 0) = true;
}

// What the drawings covered is restored in the next frame like any other
// layer, so a drawing that moves leaves no trail and a translucent one is not
// blended over itself frame after frame.
void drawing_boxes() {
  if (!painted(Layer::drawings, 0)) return;
  const Target t = screen_target();
  for (int32_t i = 0; i < kDrawings; i++)
    if (int32_t x0, y0, x1, y1; drawing_box(i, t, x0, y0, x1, y1)) register_box(x0, y0, x1, y1);
}

// ---- The table ------------------------------------------------------------------

struct Instances {
  int32_t first, last, step;
};
Instances records() { return {id_start, id_end, iloc_len}; }
Instances planes() { return {0, kPlanes - 1, 1}; }
Instances single() { return {0, 0, 1}; }

struct LayerRow {
  Layer kind;
  Instances (*instances)();
  int32_t (*depth)(int32_t which);
  bool (*waits)(int32_t which);  // shown in this frame and not painted yet
  void (*paint)(int32_t which);  // paints it and marks it painted
  void (*boxes)();               // registers what the kind painted; may be null
};

// Candidates are looked at in this order. A deeper one wins; at equal depth
// a later one displaces an earlier one, except among processes, where the
// lowest id stays (and a process at the very lowest depth is never painted).
// So at equal depth the painting order is: drawings, mouse, texts, scroll
// planes 9..0, mode-7 planes 9..0, processes by id.
constexpr LayerRow kLayers[] = {
    {Layer::process, records, process_depth, process_waits, paint_process, process_boxes},
    {Layer::mode7_plane, planes, m7_depth, m7_waits, paint_m7, plane_boxes},
    {Layer::scroll_plane, planes, scroll_depth, scroll_waits, paint_scroll, nullptr},
    {Layer::texts, single, texts_depth, texts_wait, paint_texts, text_boxes},
    {Layer::mouse, single, mouse_depth, mouse_waits, paint_mouse, mouse_boxes},
    {Layer::drawings, single, drawings_depth, drawings_wait, paint_drawings, drawing_boxes},
};
static_assert(std::size(kLayers) == kLayerKinds, "one row for every kind of layer");

// Boxes are registered in their own order: the span table keeps two spans a
// row, so the order decides how boxes merge.
constexpr Layer kBoxOrder[] = {Layer::process, Layer::mode7_plane, Layer::scroll_plane,
                               Layer::mouse, Layer::texts, Layer::drawings};

const LayerRow& row_of(Layer kind) {
  for (const LayerRow& row : kLayers)
    if (row.kind == kind) return row;
  return kLayers[0];
}

// The processes that wait to be painted, in painting order. A process at the
// very lowest depth never beats the loop's starting value: it is not painted.
void order_processes() {
  painter.processes.clear();
  painter.next = 0;
  for (int32_t i = id_start; i <= id_end; i += iloc_len)
    if (process_waits(i) && process_depth(i) != INT32_MIN)
      painter.processes.push_back(depth_key(process_depth(i), i));
  if (!std::is_sorted(painter.processes.begin(), painter.processes.end(), std::greater<uint64_t>()))
    std::sort(painter.processes.begin(), painter.processes.end(), std::greater<uint64_t>());
  painter.others_known = false;
}

// The deepest waiting layer other than the processes; at equal depth the
// later candidate of the table wins.
void find_other_layer() {
  painter.others_known = true;
  painter.other_waits = false;
  int32_t max = INT32_MIN;
  for (const LayerRow& row : kLayers) {
    if (row.kind == Layer::process) continue;
    Instances in = row.instances();
    for (int32_t k = in.first; k <= in.last; k += in.step) {
      if (!row.waits(k)) continue;
      int32_t depth = row.depth(k);
      if (depth >= max) {
        painter.other_waits = true;
        painter.other_kind = row.kind, painter.other_which = k, painter.other_depth = max = depth;
      }
    }
  }
}

// The choice of a pass over every layer: the deepest process (lowest id among
// equals) unless another layer is at least as deep.
bool choose_layer(LayerChoice& c) {
  std::vector<uint64_t>& order = painter.processes;
  while (painter.next < order.size()) {
    int32_t r = key_record(order[painter.next]);
    if (process_waits(r) && process_depth(r) == key_depth(order[painter.next])) break;
    painter.next++;
  }
  if (!painter.others_known) find_other_layer();
  bool process = painter.next < order.size();
  if (painter.other_waits && (!process || painter.other_depth >= key_depth(order[painter.next]))) {
    c = {painter.other_kind, painter.other_which};
    painter.others_known = false;
    return true;
  }
  if (!process) return false;
  c = {Layer::process, key_record(order[painter.next++])};
  return true;
}

// One pass of the painter's loop: paints the deepest layer not yet painted,
// or returns false when all are done.
bool paint_next_layer() {
  LayerChoice c{};
  if (!(painter.pick ? painter.pick(c) : choose_layer(c))) return false;
  row_of(c.kind).paint(c.which);
  // A plug-in hook that runs inside a plane's painting may change any record:
  // the processes still waiting are ordered again.
  if ((c.kind == Layer::scroll_plane && post_process_scroll) || (c.kind == Layer::mode7_plane && post_process_m7))
    order_processes();
  if (painter.observer) painter.observer(c.kind, c.which);
  return true;
}

}  // namespace

void paint_layers(void (*poll_pointer)()) {
  for (int32_t i = id_start; i <= id_end; i += iloc_len) {
    mem[i + f::done_flag] = 0;
    mem[i + f::box_x1] = -1;
  }
  for (auto& kind : painter.painted) std::fill(std::begin(kind), std::end(kind), false);
  painter.mouse_box[2] = -1;
  painter.poll_pointer = poll_pointer;
  order_processes();
  while (paint_next_layer()) {
  }
}

void register_painted_areas() {
  for (Layer kind : kBoxOrder)
    if (const LayerRow& row = row_of(kind); row.boxes) row.boxes();
}

bool scroll0_covers_screen() {
  const IScroll& s = iscroll[0];
  return s.on && s.x == 0 && s.y == 0 && s.an == vga_an && s.al == vga_al;
}

void observe_layers(LayerObserver observer) { painter.observer = observer; }
void pick_layers_with(LayerPick pick) { painter.pick = pick; }

bool layer_waits(Layer kind, int32_t which) { return row_of(kind).waits(which); }
int32_t layer_depth(Layer kind, int32_t which) { return row_of(kind).depth(which); }

void layers_reset() {
  LayerObserver keep = painter.observer;
  LayerPick pick = painter.pick;
  painter = Painter{};
  painter.observer = keep;
  painter.pick = pick;
}

}  // namespace qor
