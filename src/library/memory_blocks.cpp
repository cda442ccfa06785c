// `malloc`, `free` and `encode`.
#include "library/memory_blocks.h"

#include "core/errors.h"
#include "core/mem_blocks.h"
#include "core/mem_checked.h"
#include "core/seed_coder.h"

namespace qor {

namespace {

int32_t bi_malloc(int32_t* a) {
  BlockFailure why = BlockFailure::none;
  const int32_t first = block_alloc(a[0], &why);
  // block_alloc reports its reason through why. Each failure reports its own error code, after
  // which 0 is returned.
  switch (why) {
    case BlockFailure::none:
      return first;
    case BlockFailure::table_full:
      e(179);
      break;
    case BlockFailure::bad_size:
      e(181);
      break;
    case BlockFailure::no_memory:
      e(100);
      break;
  }
  return 0;
}

int32_t bi_free(int32_t* a) {
  // A block that block_free refuses reports error 180 and gives 0.
  if (block_free(a[0])) return 1;
  e(180);
  return 0;
}

int32_t bi_encode(int32_t* a) {
  const int32_t b = a[0], n = a[1];
  // The range is checked before any byte is read, so a block that does not fit reports error 182
  // untouched.
  if (!words_fit(b, n)) {
    e(182);
    return 0;
  }
  const char* key = string_arg(a[2]);
  SeedCoder s;
  // The keystream depends on the block length as well as the key, so the same key over another
  // length gives another stream.
  seed_coder_init(s, uint32_t(n) + kBlockSeedOffset, key);
  // The xor is skipped for an empty block, so byte_at is never asked for its first byte.
  if (n) seed_coder_xor(s, &byte_at(b, 0), size_t(n) * 4);
  return 1;
}

constexpr BuiltinRow kBuiltinRows[] = {
    {156, "malloc", 1, bi_malloc},
    {157, "free", 1, bi_free},
    {158, "encode", 3, bi_encode},
};

}  // namespace

const BuiltinRows memory_block_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
