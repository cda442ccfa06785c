// The built-in `sort`: sorts an array of records inside the data area by a
// key in each record, ascending or descending, or shuffles it.
//
// Every key is read and checked before anything moves, then a permutation is
// sorted and the records are moved once. So a key that points outside the
// data area stops the game with the array untouched, and a key whose bytes
// change while records move cannot lead the comparison astray.
//
// Glossary:
//   offset_clave  the key's offset in words inside a record
//   xlat_rnd      256 random bytes; a shuffled record's place comes from its
//                 key word's four bytes looked up in them
#include "library/sort.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/allocation.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "library/maths.h"

namespace qor {

namespace {

enum KeyType : int32_t { key_word = 0, key_inline_string = 1, key_string_address = 2 };

// A record's position in the array, paired with its sort key; the position
// also settles ties, so equal keys keep their order.
template <class K>
using Keyed = std::vector<std::pair<K, uint32_t>>;

// Order of the strings at two addresses, as the C library's strcmp.
bool string_before(const char* x, const char* y) { return std::strcmp(x, y) < 0; }

template <class K, class Less>
std::vector<uint32_t> sorted_positions(Keyed<K>& keyed, bool descending, Less less) {
  auto ascending = [&](const auto& x, const auto& y) {
    if (less(x.first, y.first)) return true;
    if (less(y.first, x.first)) return false;
    return x.second < y.second;
  };
  auto downward = [&](const auto& x, const auto& y) {
    if (less(y.first, x.first)) return true;
    if (less(x.first, y.first)) return false;
    return x.second < y.second;
  };
  if (descending)
    std::sort(keyed.begin(), keyed.end(), downward);
  else
    std::sort(keyed.begin(), keyed.end(), ascending);
  std::vector<uint32_t> order(keyed.size());
  for (size_t k = 0; k < keyed.size(); k++) order[k] = keyed[k].second;
  return order;
}

// The shuffle key of a record: its key word's bytes looked up in xlat_rnd.
uint8_t shuffle_hash(uint32_t v, const uint8_t* xlat_rnd) {
  return static_cast<uint8_t>(xlat_rnd[v & 0xFF] ^ (xlat_rnd[(v >> 8) & 0xFF] >> 1) ^
                              (xlat_rnd[(v >> 16) & 0xFF] >> 2) ^ (xlat_rnd[v >> 24] >> 3));
}

// Positions in the order of their hashes, equal hashes in their first order.
std::vector<uint32_t> shuffled_positions(const std::vector<uint8_t>& hash) {
  uint32_t start[257] = {};
  for (uint8_t h : hash) start[h + 1]++;
  for (int k = 0; k < 256; k++) start[k + 1] += start[k];
  std::vector<uint32_t> order(hash.size());
  for (uint32_t k = 0; k < hash.size(); k++) order[start[hash[k]]++] = k;
  return order;
}

}  // namespace

int32_t sort_array(int32_t a, int32_t size, int32_t count, int32_t offset_clave, int32_t type,
                   int32_t mode) {
  bool shuffle = mode != 0 && mode != 1;
  if (!shuffle && type != key_word && type != key_inline_string && type != key_string_address)
    return a;
  if (size <= 0 || count <= 0) {
    if (shuffle)
      for (int k = 0; k < 256; k++) rnd();  // the generator moves on all the same
    return a;
  }
  int64_t words = int64_t(size) * count;
  check_words(a, words);
  // Every record's key word lies inside the data area (the offset may point
  // outside the record: then the key is a neighbour's word, as given).
  int64_t first_key = int64_t(a) + offset_clave;
  int64_t last_key = first_key + int64_t(size) * (count - 1);
  check_words(std::min(first_key, last_key), 1);
  check_words(std::max(first_key, last_key), 1);
  auto key_at = [&](uint32_t k) { return static_cast<int32_t>(first_key + int64_t(size) * k); };
  auto string_at = [&](uint32_t k) { return type == key_inline_string ? key_at(k) : mem[key_at(k)]; };
  if (!shuffle && type != key_word)
    for (uint32_t k = 0; k < uint32_t(count); k++) string_arg(string_at(k));

  std::vector<uint32_t> order;
  bool ok = within_memory([&] {
    uint32_t n = static_cast<uint32_t>(count);
    if (shuffle) {
      uint8_t xlat_rnd[256];
      for (uint8_t& x : xlat_rnd) x = rnd();
      std::vector<uint8_t> hash(n);
      for (uint32_t k = 0; k < n; k++)
        hash[k] = shuffle_hash(static_cast<uint32_t>(mem[key_at(k)]), xlat_rnd);
      order = shuffled_positions(hash);
    } else if (type == key_word) {
      Keyed<int32_t> keyed(n);
      for (uint32_t k = 0; k < n; k++) keyed[k] = {mem[key_at(k)], k};
      // Keys compare by value, never by their wrapped difference, which
      // puts keys more than 2147483647 apart the wrong way round.
      order = sorted_positions(keyed, mode == 1, std::less<int32_t>());
    } else {
      Keyed<const char*> keyed(n);
      // Each string was checked to end inside the data area above.
      for (uint32_t k = 0; k < n; k++)
        keyed[k] = {reinterpret_cast<const char*>(memb) + 4ull * uint32_t(string_at(k)), k};
      order = sorted_positions(keyed, mode == 1, string_before);
    }
    // Records move once, through a copy of the whole array.
    std::vector<int32_t> copy(mem + a, mem + a + words);
    for (uint32_t k = 0; k < n; k++)
      std::memcpy(mem + a + int64_t(k) * size, copy.data() + int64_t(order[k]) * size,
                  size_t(size) * 4);
  });
  if (!ok) e(100);
  return a;
}

namespace {

int32_t bi_sort(int32_t* a) { return sort_array(a[0], a[1], a[2], a[3], a[4], a[5]); }

constexpr BuiltinRow kBuiltinRows[] = {
    {112, "sort", 6, bi_sort},
};
}  // namespace

const BuiltinRows sort_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
