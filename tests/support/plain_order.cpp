/*
 * Supplies plain full-scan versions of three runtime choices: the next process to run, the next
 * layer to paint and the next process of a given type. use_plain_order installs all three
 * together, or passes nullptr for all of them.
 */
#include "plain_order.h"

#include <climits>

#include "core/data_area.h"
#include "core/mem_checked.h"
#include "core/record_watch.h"
#include "runtime/run_queue.h"

namespace qortest {

using namespace qor;

int32_t plain_pick_process() {
  int32_t chosen = 0;
  int32_t best = INT32_MIN;
  for (int32_t i = id_start; i <= id_end; i += iloc_len) {
    // The strict > keeps the first slot among equal priorities; a result of 0 means no process was
    // ready.
    if (mem[i + f::status] == st_alive && mem[i + f::done_flag] == 0 && mem[i + f::priority] > best) {
      chosen = i;
      best = mem[i + f::priority];
    }
  }
  return chosen;
}

bool plain_pick_layer(LayerChoice& choice) {
  bool found = false;
  int32_t max = INT32_MIN;
  auto consider = [&](Layer kind, int32_t which, bool ties_win) {
    if (!layer_waits(kind, which)) return;
    int32_t depth = layer_depth(kind, which);
    // Processes win only with a greater depth, while other layers also win on equal depth, so at a
    // tie the last tie-winning layer scanned beats the earlier ones, and among processes the first
    // one keeps it.
    if (depth > max || (ties_win && depth == max)) {
      choice = {kind, which};
      max = depth;
      found = true;
    }
  };
  for (int32_t i = id_start; i <= id_end; i += iloc_len) consider(Layer::process, i, false);
  for (int32_t n = 0; n < kPlanes; n++) consider(Layer::mode7_plane, n, true);
  for (int32_t n = 0; n < kPlanes; n++) consider(Layer::scroll_plane, n, true);
  consider(Layer::texts, 0, true);
  consider(Layer::mouse, 0, true);
  consider(Layer::drawings, 0, true);
  return found;
}

int64_t plain_next_of_type(int32_t type, int64_t from) {
  int64_t i = from;
  for (; i <= id_end; i += iloc_len)
    if (field(int32_t(i), f::process_type) == type) return i;
  // With no match, this returns the first index past id_end.
  return i;
}

void use_plain_order(bool plain) {
  pick_processes_with(plain ? plain_pick_process : nullptr);
  pick_layers_with(plain ? plain_pick_layer : nullptr);
  scan_types_with(plain ? plain_next_of_type : nullptr);
}

}  // namespace qortest
