// Checked access to the data area and the evaluation stack for built-ins and
// the slower instructions. Each check is one unsigned comparison; a failed
// check ends the game with a fault naming the instruction (errors.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_blocks.h"

namespace qor {

// Word w of the data area.
inline int32_t& word_at(int32_t w) {
  if (static_cast<uint32_t>(w) >= mem_words) [[unlikely]]
    fault_data_access(w);
  return mem[w];
}

// Field `field` of the record at `rec` (ids come from data the game can write).
inline int32_t& field(int32_t rec, int32_t fieldoff) {
  uint32_t w = static_cast<uint32_t>(rec) + static_cast<uint32_t>(fieldoff);
  if (w >= mem_words) [[unlikely]]
    fault_data_access(int64_t(rec) + fieldoff);
  return mem[w];
}

// Checks that words [w, w + n) lie inside the data area.
inline void check_words(int64_t w, int64_t n) {
  if (w < 0 || n < 0 || w + n > int64_t(mem_words)) [[unlikely]]
    fault_data_access(w < 0 || w >= int64_t(mem_words) ? w : w + n - 1);
}

// Byte k of the word b: the 32-bit wrap of 4*b + k is the byte address, as
// compiled code computes it.
inline uint8_t& byte_at(int32_t b, int32_t k) {
  uint32_t a = 4u * static_cast<uint32_t>(b) + static_cast<uint32_t>(k);
  if (a >= 4u * mem_words) [[unlikely]]
    fault_data_access(int64_t(b) + (int64_t(k) >> 2));
  return memb[a];
}

// 16-bit element k from the word b.
inline uint16_t& half_at(int32_t b, int32_t k) {
  uint32_t a = 2u * static_cast<uint32_t>(b) + static_cast<uint32_t>(k);
  if (a >= 2u * mem_words) [[unlikely]]
    fault_data_access(int64_t(b) + (int64_t(k) >> 1));
  return memw[a];
}

// Length of the zero-terminated string at word w. A string with no terminator
// before the end of the data area would be read past that end.
inline uint32_t string_length_at(int32_t w) {
  if (static_cast<uint32_t>(w) >= mem_words) [[unlikely]]
    fault_data_access(w);
  const uint8_t* p = memb + 4u * static_cast<uint32_t>(w);
  size_t room = 4u * (mem_words - static_cast<uint32_t>(w));
  size_t len = strnlen(reinterpret_cast<const char*>(p), room);
  if (len == room) [[unlikely]]
    fault_data_access(mem_words);
  return static_cast<uint32_t>(len);
}

// The string a built-in receives at word w, checked to end inside the data
// area. It stays the game's own bytes: the loaders rewrite backslashes in
// place, so the game sees the name they used.
inline char* string_arg(int32_t w) {
  string_length_at(w);
  return reinterpret_cast<char*>(memb + 4u * static_cast<uint32_t>(w));
}

// The address check of every built-in that takes a buffer: `bytes` bytes from
// word b lie wholly inside the program part (words 1 to imem_max) or wholly
// inside one block. A negative length, or a range that starts in one area and
// ends in another, is refused. The program part, where nearly every buffer
// lies, is settled by comparing the two ends.
inline bool buffer_fits(int32_t b, int64_t bytes) {
  if (bytes < 0 || bytes > (int64_t(1) << 34)) return false;
  const int64_t end = int64_t(b) + (bytes + 3) / 4;  // the word just past the range
  if (b >= 1 && b <= imem_max && end <= int64_t(imem_max) + 1) [[likely]]
    return true;
  const MemBlock* m = block_holding(b);
  return m && end <= m->limit;
}

// The same for `words` words.
inline bool words_fit(int32_t b, int64_t words) { return words >= 0 && buffer_fits(b, words * 4); }

}  // namespace qor
