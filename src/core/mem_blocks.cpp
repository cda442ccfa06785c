// Blocks carved from the arena after the data area, first fit.
#include "core/mem_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/data_area.h"

namespace qor {

MemBlock qormalloc[kMaxBlocks];

namespace {

// mem_words before the first block was carved: the data area's own size.
uint32_t data_words = 0;

uint32_t arena_words() { return uint32_t(std::min<size_t>(arena_reserved_bytes() / 4, INT32_MAX)); }

// Words [from, to) read as zero again. Whole pages are handed back to the
// system instead of written, so a large block costs nothing until it is used.
void zero_words(uint32_t from, uint32_t to) {
  uint8_t* a = memb + size_t(from) * 4;
  uint8_t* b = memb + size_t(to) * 4;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uint8_t* pa = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(a) + page - 1) & ~(page - 1));
  uint8_t* pb = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(b) & ~(page - 1));
  if (pa < pb && madvise(pa, size_t(pb - pa), MADV_DONTNEED) == 0) {
    std::memset(a, 0, size_t(pa - a));
    std::memset(pb, 0, size_t(b - pb));
  } else {
    std::memset(a, 0, size_t(b - a));
  }
}

void update_bound() {
  uint32_t top = data_words;
  for (const MemBlock& m : qormalloc)
    if (m.first) top = std::max(top, uint32_t(m.limit));
  mem_words = top;
}

}  // namespace

int32_t block_alloc(int32_t n, BlockFailure* why) {
  MemBlock* entry = nullptr;
  for (MemBlock& m : qormalloc)
    if (!m.first) {
      entry = &m;
      break;
    }
  *why = BlockFailure::none;
  if (!entry) return *why = BlockFailure::table_full, 0;
  if (n <= 0) return *why = BlockFailure::bad_size, 0;
  if (!mem) return *why = BlockFailure::no_memory, 0;
  bool any = false;
  for (const MemBlock& m : qormalloc) any |= m.first != 0;
  if (!any) data_words = mem_words;

  // The lowest gap that holds n words after an odd first index.
  const int64_t need = int64_t(n) + 1;
  int64_t at = data_words;
  for (;;) {
    bool moved = false;
    for (const MemBlock& m : qormalloc)
      if (m.first && m.start < at + need && m.limit > at) {
        at = m.limit;
        moved = true;
      }
    if (!moved) break;
  }
  if (at + need > int64_t(arena_words())) return *why = BlockFailure::no_memory, 0;
  const int32_t first = int32_t(at | 1);
  entry->start = int32_t(at);
  entry->first = first;
  entry->limit = first + n;
  zero_words(uint32_t(entry->start), uint32_t(entry->limit));
  update_bound();
  return first;
}

bool block_free(int32_t w) {
  if (w == 0) return false;
  for (MemBlock& m : qormalloc)
    if (m.first == w) {
      m = MemBlock{};
      update_bound();
      return true;
    }
  return false;
}

const MemBlock* block_holding(int32_t w) {
  if (w == 0) return nullptr;
  for (const MemBlock& m : qormalloc)
    if (m.first && m.first <= w && w <= m.limit) return &m;
  return nullptr;
}

void mem_blocks_reset() {
  for (MemBlock& m : qormalloc) m = MemBlock{};
  data_words = 0;
}

}  // namespace qor
