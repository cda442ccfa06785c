// Marks on changed process records, and the index of records by process type.
#include "core/record_watch.h"

#include "core/errors.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <vector>

namespace qor {

uint32_t watch_lo = 0, watch_span = 0;

namespace {

struct Watch {
  int32_t slots = 0;               // records the process area holds
  std::vector<uint8_t> marked;     // by slot
  std::vector<int32_t> marks;      // marked records, in the order marked
  bool unknown = false;
  WatchListener listener{nullptr, nullptr};
  TypeScan scan = nullptr;
};
Watch watch;

// The records by process_type, as the marks last showed them. Every record up
// to id_end whose process_type is t is in by_type[t] once the index is fresh.
struct TypeIndex {
  bool fresh = false;
  std::map<int32_t, std::set<int32_t>> by_type;
  std::vector<uint8_t> indexed;    // by slot
  std::vector<int32_t> type_of;    // by slot, the type it is indexed under
};
TypeIndex types;

bool watched_offset(int32_t off) {
  return off == f::status || off == f::done_flag || off == f::priority || off == f::process_type;
}

int32_t slot_of(int32_t r) { return (r - id_init) / iloc_len; }

void mark_slot(int32_t slot) {
  if (slot < 0 || slot >= watch.slots || watch.marked[size_t(slot)]) return;
  watch.marked[size_t(slot)] = 1;
  watch.marks.push_back(id_init + slot * iloc_len);
}

void index_record(int32_t r) {
  const size_t k = size_t(slot_of(r));
  const int32_t t = mem[r + f::process_type];
  if (types.indexed[k]) {
    if (types.type_of[k] == t) return;
    types.by_type[types.type_of[k]].erase(r);
  }
  types.indexed[k] = 1;
  types.type_of[k] = t;
  types.by_type[t].insert(r);
}

// Brings the index up to date with every record up to id_end.
void refresh_index() {
  if (types.indexed.size() != size_t(watch.slots)) {
    types.by_type.clear();
    types.indexed.assign(size_t(watch.slots), 0);
    types.type_of.assign(size_t(watch.slots), 0);
  }
  for (int64_t r = id_init; r <= id_end && slot_of(int32_t(r)) < watch.slots; r += iloc_len)
    index_record(int32_t(r));
  types.fresh = true;
}

int64_t past_end(int64_t from) {
  if (from > id_end) return from;
  return from + ((int64_t(id_end) - from) / iloc_len + 1) * iloc_len;
}

}  // namespace

void note_record_word(uint32_t w) {
  const uint32_t rel = w - watch_lo, len = static_cast<uint32_t>(iloc_len);
  const uint32_t slot = rel / len;
  if (watched_offset(int32_t(rel - slot * len))) mark_slot(int32_t(slot));
}

void note_record_words(int64_t w, int64_t n) {
  int64_t lo = std::max<int64_t>(w, watch_lo), hi = std::min<int64_t>(w + n, int64_t(watch_lo) + watch_span);
  if (lo >= hi) return;
  // A long write may as well be anything.
  if ((hi - lo) / iloc_len > 64) return note_unknown_writes();
  for (int64_t s = (lo - watch_lo) / iloc_len; s <= (hi - 1 - watch_lo) / iloc_len; s++) mark_slot(int32_t(s));
}

void note_unknown_writes() { watch.unknown = true; }

void note_record(int32_t r) {
  if (watch.slots > 0 && r >= id_init && (r - id_init) % iloc_len == 0) mark_slot(slot_of(r));
}

void note_range_grown(int32_t old_end) {
  for (int64_t r = int64_t(old_end) + iloc_len; r <= id_end; r += iloc_len) note_record(int32_t(r));
}

void watch_start() {
  watch.marks.clear();
  watch.unknown = true;
  types = TypeIndex{};
  if (iloc_len <= 0 || id_init <= 0 || imem_max - iloc_len < id_init) {
    watch.slots = 0;
    watch_lo = watch_span = 0;
    return;
  }
  watch.slots = (imem_max - iloc_len - id_init) / iloc_len + 1;
  watch.marked.assign(size_t(watch.slots), 0);
  watch_lo = uint32_t(id_init);
  watch_span = uint32_t(watch.slots) * uint32_t(iloc_len);
}

void listen_to_records(WatchListener listener) { watch.listener = listener; }

void drain_record_marks() {
  if (watch.unknown) {
    watch.unknown = false;
    for (int32_t r : watch.marks) watch.marked[size_t(slot_of(r))] = 0;
    watch.marks.clear();
    types.fresh = false;
    if (watch.listener.everything) watch.listener.everything();
    return;
  }
  // The listener may note records as it goes: take the list first.
  for (size_t k = 0; k < watch.marks.size(); k++) {
    int32_t r = watch.marks[k];
    watch.marked[size_t(slot_of(r))] = 0;
    if (types.fresh) index_record(r);
    if (watch.listener.record) watch.listener.record(r);
  }
  watch.marks.clear();
}

int64_t next_of_type_by_rescan(int32_t type, int64_t from) {
  if (iloc_len <= 0) return int64_t(id_end) + 1;
  int64_t i = from;
  for (; i <= id_end; i += iloc_len) {
    // A start the game wrote may lie anywhere: outside is a fault, as for any access.
    if (i + f::process_type < 0 || i + f::process_type >= int64_t(mem_words)) fault_data_access(i + f::process_type);
    if (mem[i + f::process_type] == type) return i;
  }
  return i;
}

int64_t next_of_type(int32_t type, int64_t from) {
  if (watch.scan) return watch.scan(type, from);
  // A scan the game moved off the record grid looks at what it finds there.
  if (watch.slots == 0 || from < id_init || (from - id_init) % iloc_len)
    return next_of_type_by_rescan(type, from);
  drain_record_marks();
  if (!types.fresh) refresh_index();
  auto it = types.by_type.find(type);
  if (it == types.by_type.end()) return past_end(from);
  for (auto r = it->second.lower_bound(int32_t(std::min<int64_t>(from, INT32_MAX))); r != it->second.end(); ++r) {
    if (*r > id_end) break;
    if (mem[*r + f::process_type] == type) return *r;
  }
  return past_end(from);
}

void scan_types_with(TypeScan scan) { watch.scan = scan; }

void record_watch_reset() {
  TypeScan keep = watch.scan;
  WatchListener listener = watch.listener;
  watch = Watch{};
  watch.scan = keep;
  watch.listener = listener;
  types = TypeIndex{};
  watch_lo = watch_span = 0;
}

}  // namespace qor
