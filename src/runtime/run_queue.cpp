// The scheduler's queue of processes due in this frame.
#include "runtime/run_queue.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "core/data_area.h"
#include "core/record_watch.h"

namespace qor {

namespace {

// A queue entry: the priority it was queued with, then the record, ordered
// so that the greatest key is the highest priority with the lowest id.
using Key = uint64_t;
Key key_of(int32_t priority, int32_t r) {
  return (uint64_t(uint32_t(priority) ^ 0x80000000u) << 32) | uint64_t(~uint32_t(r));
}
int32_t record_of(Key k) { return int32_t(~uint32_t(k)); }
int32_t priority_of(Key k) { return int32_t(uint32_t(k >> 32) ^ 0x80000000u); }

struct Queue {
  // Queued at the start of the frame, greatest first, taken from `next` on.
  std::vector<Key> sorted;
  size_t next = 0;
  // Queued during the frame: a heap.
  std::vector<Key> later;
  bool rebuild = true;
  ProcessPick pick = nullptr;
  PickObserver observer = nullptr;
};
Queue queue;

// What a pass over the records requires of the chosen one. A priority of
// -2147483648 never beats the pass's starting value.
bool due(int32_t r) {
  if (r < id_start || r > id_end) return false;
  const int32_t* p = mem + r;
  return p[f::status] == st_alive && p[f::done_flag] == 0 && p[f::priority] != INT32_MIN;
}

// An entry stands while its record is due with the priority it was queued with.
bool stands(Key k) {
  int32_t r = record_of(k);
  return due(r) && mem[r + f::priority] == priority_of(k);
}

void queue_record(int32_t r) {
  if (!due(r)) return;
  queue.later.push_back(key_of(mem[r + f::priority], r));
  std::push_heap(queue.later.begin(), queue.later.end());
}

void queue_everything() { queue.rebuild = true; }

void rebuild() {
  queue.rebuild = false;
  queue.sorted.clear();
  queue.later.clear();
  queue.next = 0;
  for (int32_t r = id_start; r <= id_end; r += iloc_len)
    if (due(r)) queue.sorted.push_back(key_of(mem[r + f::priority], r));
  // Records come in id order; with one priority for all they are sorted already.
  if (!std::is_sorted(queue.sorted.begin(), queue.sorted.end(), std::greater<Key>()))
    std::sort(queue.sorted.begin(), queue.sorted.end(), std::greater<Key>());
}

}  // namespace

void run_queue_begin() {
  listen_to_records({queue_record, queue_everything});
  queue.rebuild = true;
}

int32_t pick_process() {
  if (queue.pick) return queue.pick();
  drain_record_marks();
  // Without marks (no process area laid out) every pick looks at every record.
  if (!records_watched()) queue.rebuild = true;
  if (queue.rebuild) rebuild();
  // Entries that no longer stand are dropped: a record that becomes due
  // again, or changes its priority, is marked and queued anew.
  while (queue.next < queue.sorted.size() && !stands(queue.sorted[queue.next])) queue.next++;
  while (!queue.later.empty() && !stands(queue.later.front())) {
    std::pop_heap(queue.later.begin(), queue.later.end());
    queue.later.pop_back();
  }
  const bool have_sorted = queue.next < queue.sorted.size();
  if (!have_sorted && queue.later.empty()) return 0;
  Key k;
  if (have_sorted && (queue.later.empty() || queue.sorted[queue.next] >= queue.later.front())) {
    k = queue.sorted[queue.next++];
  } else {
    k = queue.later.front();
    std::pop_heap(queue.later.begin(), queue.later.end());
    queue.later.pop_back();
  }
  // The chosen process may be due again after it ran: look at it then.
  const int32_t r = record_of(k);
  note_record(r);
  return r;
}

void pick_processes_with(ProcessPick pick) { queue.pick = pick; }
void observe_picks(PickObserver observer) { queue.observer = observer; }
void notify_pick(int32_t process) {
  if (queue.observer) queue.observer(process);
}

void run_queue_reset() {
  ProcessPick pick = queue.pick;
  PickObserver observer = queue.observer;
  queue = Queue{};
  queue.pick = pick;
  queue.observer = observer;
}

}  // namespace qor
