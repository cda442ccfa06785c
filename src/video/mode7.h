// Mode-7 planes: a graphic drawn as a floor (or a ceiling) in perspective,
// seen from a camera that follows a process, inside a screen window, with an
// optional second graphic tiled around it; the processes standing on it are
// drawn as scaled sprites, farthest first.
//
// Glossary:
//   seno, coseno    sine and cosine by angle in 4096ths of a turn, 8.24 fixed point
//   init_sin_cos    builds them (once, at start-up)
//   im7             the ten planes' own state (the game sees the blocks at w::m7)
//   pinta_m7        draws plane n: floor, hook, sprites
//   pinta_modo7     the floor alone
//   post_process_m7 plug-in hook between a plane's floor and its sprites
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"
#include "core/data_area.h"
#include "video/target.h"

namespace qor {

constexpr int32_t kTurnSteps = 4096;
extern int32_t seno[kTurnSteps + 1];
extern int32_t coseno[kTurnSteps + 1];
void init_sin_cos();

// The graphics are kept by code and looked up in every frame, so that a
// graphic unloaded while the plane shows it is simply no longer drawn.
struct Mode7Plane {
  bool on = false;
  int32_t x = 0, y = 0, w = 0, h = 0;  // the window, from the region at start
  int32_t file = 0;
  int32_t floor_code = 0;  // 0: none
  int32_t outer_code = 0;  // 0: none (or not a power of two each way)
};
extern Mode7Plane im7[kPlanes];

using Mode7Hook = void (*)();
extern Mode7Hook post_process_m7;

bool mode7_active(int32_t n);
// Stops plane n (0..9) as stop_mode7 does; set_mode uses it.
void stop_mode7_plane(int32_t n);

// A graphic's pixels and size; pixels null when there is none.
struct Texture {
  const uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0;
};
// The camera: position in 16.16 on the floor, direction index 0..4096.
struct Camera {
  int32_t cx = 0, cy = 0, a = 0;
};
// Draws the floor of the window (wx, wy, ww, wh) into t (clipped to t's clip)
// with the plane block's height, horizon, focal width and fill colour.
void pinta_modo7(const Target& t, int32_t wx, int32_t wy, int32_t ww, int32_t wh,
                 const int32_t* block, Texture floor, Texture outer, Camera cam);
void pinta_m7(int32_t n, const Target& screen);

int32_t bi_start_mode7(int32_t* a);
int32_t bi_stop_mode7(int32_t* a);

void mode7_reset();

extern const BuiltinRows mode7_builtins;

}  // namespace qor
