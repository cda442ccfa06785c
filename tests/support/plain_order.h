// The plain order of a frame, as the rules state it: each pick of the
// scheduler, each layer of the painter and each step of a type scan looks at
// every record again. The runtime keeps ordered structures instead; tests and
// benchmarks install these to compare.
#pragma once

#include <cstdint>

#include "video/layers.h"

namespace qortest {

// The live process that has not run in this frame with the highest priority
// (the lowest id among equals); 0 when there is none.
int32_t plain_pick_process();
// The deepest layer still waiting; processes first, and a later kind of the
// table displaces an earlier one at equal depth.
bool plain_pick_layer(qor::LayerChoice& choice);
// From `from` upward in steps of a record, the first record up to id_end of
// that process type, or the first position past id_end.
int64_t plain_next_of_type(int32_t type, int64_t from);

// Makes the runtime use the three above (true) or its own structures (false).
void use_plain_order(bool plain);

}  // namespace qortest
