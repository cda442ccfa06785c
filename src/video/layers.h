// The painter: after the processes ran, every layer of the picture is
// painted into copia in depth order, deepest first. Each kind of layer is one
// row of a table (its instances, depth, whether it waits to be painted, how
// it paints, the boxes it leaves), so a new kind is one row and one paint
// function.
//
// Glossary:
//   Layer           the kinds: processes, mode-7 planes, scroll planes, texts,
//                   the mouse pointer, drawings
//   text_z, draw_z  the depths of the text and drawing layers (global words)
#pragma once

#include <cstdint>

namespace qor {

enum class Layer { drawings, mouse, texts, scroll_plane, mode7_plane, process };

// Paints every layer of this frame. `poll_pointer` runs just before the
// pointer is painted, so that it shows where the latest poll left it.
void paint_layers(void (*poll_pointer)());
// Registers the boxes painted by paint_layers for presentation (and for the
// next frame's restore).
void register_painted_areas();
// True when scroll plane 0 hides the whole background, which then needs no restore.
bool scroll0_covers_screen();

// What paint_layers painted, in painter's order (for tests; nullptr
// normally). `which` is the record for a process, the plane number for a
// plane, 0 otherwise.
using LayerObserver = void (*)(Layer layer, int32_t which);
void observe_layers(LayerObserver observer);

// The painter's choice of the next layer: a kind and which one of it.
struct LayerChoice {
  Layer kind;
  int32_t which;
};
// Replaces the painter's own choice (tests compare it with a pass over every
// layer); returns false when nothing is left. nullptr = the painter's own.
using LayerPick = bool (*)(LayerChoice& choice);
void pick_layers_with(LayerPick pick);
// Whether a layer waits to be painted in this frame, and its depth.
bool layer_waits(Layer kind, int32_t which);
int32_t layer_depth(Layer kind, int32_t which);

// Forgets what was painted; an observer and a replaced choice stay.
void layers_reset();

}  // namespace qor
