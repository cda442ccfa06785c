// Watching the record words that decide the order of a frame, so that the
// scheduler and the type scans of get_id, collision and signal keep ordered
// structures instead of rescanning every record for every pick.
//
// Every write that can reach a process record notes the word it wrote
// (note_write / note_writes); a write whose place nobody tracked (a built-in
// that writes where the game tells it, a plug-in) calls note_unknown_writes.
// Noting a word only marks its record; the consumers read the record's words
// afresh when they drain the marks, so a noted write is seen exactly as a
// rescan would see it.
//
// Glossary:
//   watched words   status, done_flag, priority and process_type of a record
//   drain           hands the marked records to the consumers and clears the marks
#pragma once

#include <cstdint>

#include "core/data_area.h"

namespace qor {

// The words of the process area: [watch_lo, watch_lo + watch_span).
extern uint32_t watch_lo, watch_span;

[[gnu::noinline]] void note_record_word(uint32_t w);
void note_record_words(int64_t w, int64_t n);

// A write of word w.
inline void note_write(uint32_t w) {
  if (w - watch_lo < watch_span) [[unlikely]]
    note_record_word(w);
}
// A write of n words from w.
inline void note_writes(int64_t w, int64_t n) {
  if (n > 0 && w < int64_t(watch_lo) + watch_span && w + n > int64_t(watch_lo)) note_record_words(w, n);
}
// A write of byte a or 16-bit element a of the data area.
inline void note_byte_write(uint32_t a) { note_write(a >> 2); }
inline void note_half_write(uint32_t a) { note_write(a >> 1); }
// Whether writes are being noted (the process area is laid out).
inline bool records_watched() { return watch_span != 0; }
// Something may have changed any record.
void note_unknown_writes();
// Marks record r (on the record grid) as changed.
void note_record(int32_t r);
// The scan range grew from old_end to id_end: the records it now covers may
// hold anything.
void note_range_grown(int32_t old_end);

// Starts watching the process area laid out from id_init (start-up).
void watch_start();

// The consumer of the marks in the runtime (the scheduler): `record` for each
// changed record, `everything` when anything may have changed.
struct WatchListener {
  void (*record)(int32_t r);
  void (*everything)();
};
void listen_to_records(WatchListener listener);

// Hands every marked record to the listener and the type index.
void drain_record_marks();

// ---- Type scans -------------------------------------------------------------
// The first position i >= from on from's step of iloc_len with i <= id_end
// whose process_type word is `type`; when there is none, the first position
// of that step past id_end (so a scan that stores where it stopped stores the
// same as a scan over every record).
int64_t next_of_type(int32_t type, int64_t from);
// The same by looking at every record in turn (the reference).
int64_t next_of_type_by_rescan(int32_t type, int64_t from);

// Replaces next_of_type (tests compare with the rescan); nullptr = the index.
using TypeScan = int64_t (*)(int32_t type, int64_t from);
void scan_types_with(TypeScan scan);

void record_watch_reset();

}  // namespace qor
