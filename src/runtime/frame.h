// The run loop and the frame cycle: input, bookkeeping and pacing before the
// processes run, the scheduler, and composition and presentation after.
//
// Glossary:
//   interprete        start-up, frames until the game ends, shut-down
//   frame_start       per-frame bookkeeping before the processes run
//   frame_end         composition and presentation after they ran
//   ultimo_reloj      clock at the previous frame start
//   ireloj            frame interval (hundredths); freloj when the next frame is due
//   max_saltos        frames in a row that may skip drawing when late (0..10)
//   volcados_saltados frames skipped in a row so far
//   saltar_volcado    1 when this frame is neither drawn nor presented
//   ffps / dfps       smoothed frame rate reached / frame rate asked for
//   ss_*              screen-saver state; last_*_check the last activity sums
//   ss_init, ss_frame, ss_end  screen-saver hooks of plug-ins
//   old_dump_type / old_restore_type  the game's dump and restore types as
//                     they were when the frame started
#pragma once

#include <cstdint>
#include "core/builtin_registry.h"

namespace qor {

extern uint32_t ultimo_reloj;
extern double ireloj, freloj;
extern int32_t max_saltos, volcados_saltados, saltar_volcado;
extern float ffps;
extern int32_t dfps;

extern int32_t ss_status, ss_time, ss_time_counter, ss_exit;
extern int32_t last_key_check, last_mou_check, last_joy_check;

extern int32_t old_dump_type, old_restore_type;

// Plug-in hooks of the frame cycle (null: not set), looked up at the end of
// the first frame.
extern void (*background_to_buffer)();  // instead of restoring the background
extern void (*pre_process_buffer)();    // after the restore, before drawing
extern void (*post_process_buffer)();   // after every layer is drawn
extern void (*buffer_to_video)();       // instead of presenting the frame
extern void (*post_process)();          // after each run of a process
extern void (*ss_init)();               // the screen saver starts
extern void (*ss_frame)();              // one saver frame; the saver runs only with it
extern void (*ss_end)();                // the screen saver ends
// Host option: end the run after this many frames (0 = no limit).
extern int64_t frame_limit;
// Frames started so far; the frame running now has this number (first 1).
extern int64_t frame_number;

void interprete();
void frame_start();
// Runs every process that is due in this frame, by priority.
void schedule();
void frame_end();
// The pacing step of frame_start: waits for the frame's due time, or marks
// a late frame to skip drawing while skips are allowed.
void frame_pacing();

// Called from the interpreter (and the scheduler) when the platform's
// attention flag is up: a frame is running long. Looks for a quit request
// without touching what the game sees, and ends the run (status 26) once a
// request has waited about a second for the frame to end. Reports the
// instruction at `fault_ip` of process `id`.
[[gnu::cold]] [[gnu::noinline]] void attend_long_frame();

// Takes the mouse words as the position the last poll left (start-up).
void remember_mouse_position();

// Built-in 42: set_fps(fps, skips).
int32_t bi_set_fps(int32_t* a);

// Serves the player's hot keys (screenshot, full screen, recording) for the
// finished picture, then presents it.
void present_frame(const uint8_t* buffer);

void frame_reset();

extern const BuiltinRows frame_builtins;

}  // namespace qor
