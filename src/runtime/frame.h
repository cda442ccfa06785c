// The run loop and the frame cycle.
//
// Glossary:
//   interprete   start-up, frames until the game ends, shut-down
//   frame_start  per-frame bookkeeping before the processes run
//   frame_end    composition and presentation after they ran
//   old_dump_type / old_restore_type  the game's dump and restore types as
//                they were when the frame started
#pragma once

#include <cstdint>

namespace qor {

extern int32_t old_dump_type, old_restore_type;
// Pacing: frames that may skip drawing when late, and the frame interval in
// hundredths of a second.
extern int32_t max_saltos;
extern double ireloj;
// Host option: end the run after this many frames (0 = no limit).
extern int64_t frame_limit;

void interprete();
void frame_start();
// Runs every process that is due in this frame, by priority.
void schedule();
void frame_end();

void frame_reset();

}  // namespace qor
