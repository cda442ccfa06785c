// The order in which the scheduler picks processes within a frame: among the
// live processes that have not run in this frame, the highest priority, the
// lowest id on ties. Kept as an ordered queue whose entries are checked
// against the records when they come up, and fed by the record marks of
// record_watch.h, so a pick costs a logarithm instead of a pass over every
// record, and sees every record word exactly as a pass would.
//
// Glossary:
//   pick    the next process to run (0 = none is due)
#pragma once

#include <cstdint>

namespace qor {

// Starts the frame's queue from the records as they are now.
void run_queue_begin();
// The process a pass over every record would choose now (0 = none).
int32_t pick_process();

// Replaces pick_process (tests compare it with the rescan); nullptr = the queue.
using ProcessPick = int32_t (*)();
void pick_processes_with(ProcessPick pick);
// Called with every pick of the scheduler, in order (tests); nullptr = none.
using PickObserver = void (*)(int32_t process);
void observe_picks(PickObserver observer);
void notify_pick(int32_t process);

void run_queue_reset();

}  // namespace qor
