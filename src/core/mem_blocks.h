// The game's extra blocks of words (`malloc`, `free`). They are carved out of
// the data area's reserved range, after `mem`, so a block is addressed by word
// indexes like the data area itself and every access stays one comparison
// against `mem_words`, which grows to cover the blocks in use.
//
// Glossary:
//   qormalloc  the 256 block entries; first = 0 marks a free entry
//   first      word index of a block's first usable word (always odd)
//   limit      first + the words asked for: the index just past the block
#pragma once

#include <cstdint>

namespace qor {

struct MemBlock {
  int32_t first = 0, limit = 0;
  int32_t start = 0;  // first word the entry holds (first or first - 1)
};

inline constexpr int kMaxBlocks = 256;
extern MemBlock qormalloc[kMaxBlocks];

enum class BlockFailure { none, table_full, bad_size, no_memory };

// A block of n zeroed words; its first index, or 0 with the reason in *why.
int32_t block_alloc(int32_t n, BlockFailure* why);
// Releases the block that starts at w; false when none does.
bool block_free(int32_t w);
// The block that holds word w (first <= w <= limit), or nullptr.
const MemBlock* block_holding(int32_t w);

void mem_blocks_reset();

}  // namespace qor
