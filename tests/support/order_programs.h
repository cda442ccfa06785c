// Random programs for comparing the runtime's order of a frame with the
// plain rescan: processes of three types that create, kill, wake, put to
// sleep and freeze each other, change their own and each other's priority
// and depth through every store form, scan with get_id and collision, and
// yield with whole and partial frames. Run twice, once with the runtime's
// ordered structures and once with the plain rescan, they must pick and paint
// the same things in the same order, frame by frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qortest {

// A source of choices: a number below `bound` (bound > 0).
using Choose = std::function<uint32_t(uint32_t bound)>;

std::string order_program(const Choose& choose);

// What a run did, frame by frame: every pick of the scheduler, every layer
// painted, and at each frame's end a checksum of the data area.
struct OrderTrace {
  bool ran = false;
  std::string error;
  std::vector<int64_t> events;
  int status = -1;
};
OrderTrace run_order_program(const std::string& source, int64_t frames, bool plain);

// The first difference of two traces, or "" when they are equal.
std::string trace_difference(const OrderTrace& fast, const OrderTrace& plain);

}  // namespace qortest
