// Video output: the frame buffers, the clipping regions, the video-mode
// table, the dirty-span table, presentation, and the start-up splash. The
// hot keys and frame dumps beside presentation are in host_features.
//
// Glossary:
//   copia          the frame buffer, vga_an x vga_al palette indexes; all drawing goes here
//   copia2         the background, restored into copia at the start of composition
//   vga_an, vga_al screen width and height in pixels
//   region         the 32 clipping regions {x0, x1, y0, y1}, x1 and y1 exclusive
//   clipx0..clipy1 the clip rectangle the blitters use
//   svmode         opens (or re-opens) the window for vga_an x vga_al
//   rvmode         gives the player's display back (leaves full screen)
//   detectar_vesa  fills the video-mode table in the data area
//   init_volcado   clears the dirty-span table
//   volcado_parcial registers a drawn rectangle (at most two spans per row)
//   restore        copies the registered spans from the background into a buffer
//   volcado        presents a buffer (after the hot keys), clears the span table
//   retrazo        waits for the vertical retrace (nothing to do)
//   splashtime     ms the start-up splash still shows (0 when over)
//   oldticks       tick count when the splash started
//   fsmode         1 while the window is full screen
//   scan           dirty-span table: per row, start and length of spans A and B
#pragma once

#include <cstdint>
#include "core/builtin_registry.h"

namespace qor {

struct Region {
  int32_t x0, x1, y0, y1;
};

extern uint8_t* copia;
extern uint8_t* copia2;
extern int32_t vga_an, vga_al;
extern Region region[32];
extern int32_t clipx0, clipx1, clipy0, clipy1;
extern int32_t splashtime;
extern uint32_t oldticks;
extern uint8_t fsmode;

constexpr int32_t kScanRows = 2048;
extern int16_t scan[kScanRows * 4];

// Largest screen the buffers and the span table take.
constexpr int32_t kMaxScreenWidth = 4096;
constexpr int32_t kMaxScreenHeight = kScanRows;

// Presentation colours: ARGB of the displayed palette (dac x 4).
extern uint32_t screen_argb[256];
// Frames presented by volcado since start-up (the first is 1); frames that
// skip drawing are not presented and not counted.
extern int64_t presented_frames;
// The last presented picture (also without a window), null before the
// first; its size goes to *w and *h.
const uint8_t* presented_picture(int32_t* w, int32_t* h);

// Allocates copia and copia2 (zeroed; copia2 with one spare row) for
// w x h; fatal error 1 when memory runs out.
void alloc_frame_buffers(int32_t w, int32_t h);
void detectar_vesa();
void svmode();
void rvmode();
void init_volcado();
void volcado_parcial(int32_t x, int32_t y, int32_t w, int32_t h);
void restore(uint8_t* dst, const uint8_t* src);
void volcado(const uint8_t* buffer);
void retrazo();
// True while the splash is still on display; turns it off when its time is over.
bool splash_on_display();
// Takes the splash off at once (the player pressed a key or clicked).
void end_splash();
// The displayed palette changed: rebuild the presentation table from it
// (768 components of 0..63).
void upload_palette(const uint8_t* dac);

// Plug-in hook (null: not set): opens the video mode instead of svmode when
// the game calls set_mode.
extern void (*set_video_mode)();

int32_t bi_set_mode(int32_t* a);

void video_reset();

extern const BuiltinRows video_builtins;

}  // namespace qor
