// The built-in sort: records of several words ordered by a word key, a string
// inside the record or the address of a string, ascending or descending; the
// shuffle; and arrays or keys that reach outside the data area.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/termination.h"
#include "library/maths.h"
#include "runtime/builtins.h"
#include "runtime/runtime.h"
#include "builtin_call.h"

namespace qor {
namespace {

constexpr int kSort = 112;
constexpr int32_t kArray = 2001;
constexpr int32_t kStrings = 3001;  // strings that type-2 keys point at, 4 words apart

class SortTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::fresh_data_area(4000));
  }
  void TearDown() override { runtime_reset(); }

  static int32_t sort(int32_t a, int32_t size, int32_t count, int32_t key, int32_t type, int32_t mode) {
    int32_t args[6] = {a, size, count, key, type, mode};
    v_function = kSort;
    return builtin_implementation(kSort)(args);
  }
  static void set_words(int32_t at, const std::vector<int32_t>& v) {
    std::copy(v.begin(), v.end(), mem + at);
  }
  static std::vector<int32_t> words(int32_t at, size_t n) { return {mem + at, mem + at + n}; }
  static void put(int32_t w, const std::string& s) {
    std::memset(memb + 4 * w, 0, 16);
    std::memcpy(memb + 4 * w, s.data(), s.size());
  }
  static std::string text(int32_t w) { return reinterpret_cast<const char*>(memb + 4 * w); }

  static void expect_fault(std::vector<int32_t> args) {
    std::vector<int32_t> before = words(kArray, 64);
    testing::internal::CaptureStdout();
    bool ended = false;
    try {
      sort(args[0], args[1], args[2], args[3], args[4], args[5]);
    } catch (const qortest::RunEnded&) {
      ended = true;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended);
    EXPECT_NE(out.find("outside the data area"), std::string::npos) << out;
    EXPECT_EQ(words(kArray, 64), before) << "nothing moved";
  }
};

struct WordCase {
  const char* name;
  int32_t size, key, mode;
  std::vector<int32_t> before, after;
};

TEST_F(SortTest, WordKeysAscendingAndDescending) {
  const WordCase cases[] = {
      {"ascending", 1, 0, 0, {3, 1, 2}, {1, 2, 3}},
      {"descending", 1, 0, 1, {3, 1, 2}, {3, 2, 1}},
      {"negative keys", 1, 0, 0, {0, -5, 7, -1}, {-5, -1, 0, 7}},
      // Keys far apart: their wrapped difference has the wrong sign.
      {"keys far apart", 1, 0, 0, {2000000000, -2000000000, 0}, {-2000000000, 0, 2000000000}},
      {"extremes", 1, 0, 0, {INT32_MAX, INT32_MIN, 1, -1}, {INT32_MIN, -1, 1, INT32_MAX}},
      {"extremes descending", 1, 0, 1, {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, 0, INT32_MIN}},
      // Records of two words move whole; the key is the second word.
      {"records by their second word", 2, 1, 0, {10, 3, 20, 1, 30, 2}, {20, 1, 30, 2, 10, 3}},
      {"records descending", 2, 1, 1, {10, 3, 20, 1, 30, 2}, {10, 3, 30, 2, 20, 1}},
      {"equal keys keep their order", 2, 0, 0, {5, 1, 4, 2, 5, 3, 4, 4}, {4, 2, 4, 4, 5, 1, 5, 3}},
      {"one record", 3, 2, 0, {9, 8, 7}, {9, 8, 7}},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_words(kArray, c.before);
    mem[kArray + int32_t(c.before.size())] = 0x5A5A5A5A;
    int32_t count = int32_t(c.before.size()) / c.size;
    EXPECT_EQ(sort(kArray, c.size, count, c.key, 0, c.mode), kArray);
    EXPECT_EQ(words(kArray, c.before.size()), c.after);
    EXPECT_EQ(mem[kArray + int32_t(c.before.size())], 0x5A5A5A5A) << "the word after is not touched";
  }
}

TEST_F(SortTest, StringKeysInsideTheRecordOrByAddress) {
  const std::vector<std::string> names = {"pear", "apple", "fig", "\xC8", "zoo", "app"};
  const std::vector<std::string> ascending = {"app", "apple", "fig", "pear", "zoo", "\xC8"};
  for (int32_t mode : {0, 1}) {
    std::vector<std::string> want = ascending;
    if (mode == 1) std::reverse(want.begin(), want.end());
    // Type 1: records of 4 words, an id word then the string from word 1.
    for (size_t k = 0; k < names.size(); k++) {
      mem[kArray + 4 * int32_t(k)] = int32_t(k);
      put(kArray + 4 * int32_t(k) + 1, names[k]);
    }
    sort(kArray, 4, int32_t(names.size()), 1, 1, mode);
    for (size_t k = 0; k < want.size(); k++) {
      EXPECT_EQ(text(kArray + 4 * int32_t(k) + 1), want[k]) << mode << " " << k;
      EXPECT_EQ(names[size_t(mem[kArray + 4 * int32_t(k)])], want[k]) << "the id moved along";
    }
    // Type 2: records of 2 words, the string's address then an id.
    for (size_t k = 0; k < names.size(); k++) {
      put(kStrings + 4 * int32_t(k), names[k]);
      mem[kArray + 2 * int32_t(k)] = kStrings + 4 * int32_t(k);
      mem[kArray + 2 * int32_t(k) + 1] = int32_t(k);
    }
    sort(kArray, 2, int32_t(names.size()), 0, 2, mode);
    for (size_t k = 0; k < want.size(); k++) {
      EXPECT_EQ(text(mem[kArray + 2 * int32_t(k)]), want[k]) << mode << " " << k;
      EXPECT_EQ(names[size_t(mem[kArray + 2 * int32_t(k) + 1])], want[k]);
    }
  }
}

TEST_F(SortTest, CallsThatSortNothing) {
  const std::vector<int32_t> before = {3, 1, 2, 9};
  struct Case {
    const char* name;
    int32_t size, count, type, mode;
  };
  const Case cases[] = {
      {"type 3", 1, 4, 3, 0},   {"type -1", 1, 4, -1, 1},     {"count 0", 1, 0, 0, 0},
      {"negative count", 1, -4, 0, 0}, {"size 0", 0, 4, 0, 0}, {"negative size", -1, 4, 0, 1},
      {"count 1", 4, 1, 0, 0},
  };
  for (const Case& c : cases) {
    set_words(kArray, before);
    EXPECT_EQ(sort(kArray, c.size, c.count, 0, c.type, c.mode), kArray) << c.name;
    EXPECT_EQ(words(kArray, 4), before) << c.name;
  }
}

// The shuffle's order, from its rule: 256 generator bytes X, and each
// record's place by h = X[k0] ^ X[k1] >> 1 ^ X[k2] >> 2 ^ X[k3] >> 3 of its key
// word's bytes, smaller h first (equal h in their first order).
std::vector<int32_t> shuffled_by_rule(std::vector<int32_t> keys) {
  uint8_t x[256];
  for (uint8_t& b : x) b = rnd();
  auto h = [&](int32_t v) {
    uint32_t u = uint32_t(v);
    return x[u & 255] ^ (x[(u >> 8) & 255] >> 1) ^ (x[(u >> 16) & 255] >> 2) ^ (x[u >> 24] >> 3);
  };
  std::stable_sort(keys.begin(), keys.end(), [&](int32_t a, int32_t b) { return h(a) < h(b); });
  return keys;
}

TEST_F(SortTest, ShuffleFollowsTheGeneratorAndTheKeys) {
  std::vector<int32_t> keys;
  for (int32_t k = 0; k < 40; k++) keys.push_back(k * 7919 - 100000);
  for (int32_t mode : {2, -1, 99, INT32_MIN}) {
    SCOPED_TRACE(mode);
    init_rnd(1234);
    std::vector<int32_t> want = shuffled_by_rule(keys);
    uint8_t next_after = rnd();
    init_rnd(1234);
    set_words(kArray, keys);
    // Whatever the type, even one that does not sort.
    EXPECT_EQ(sort(kArray, 1, int32_t(keys.size()), 0, 7, mode), kArray);
    EXPECT_EQ(words(kArray, keys.size()), want);
    EXPECT_EQ(rnd(), next_after) << "the generator moved 256 steps";
  }
  // Another generator state gives another order of the same records.
  init_rnd(77);
  std::vector<int32_t> other = shuffled_by_rule(keys);
  init_rnd(77);
  set_words(kArray, keys);
  sort(kArray, 1, int32_t(keys.size()), 0, 0, 2);
  EXPECT_EQ(words(kArray, keys.size()), other);
  init_rnd(1234);
  EXPECT_NE(other, shuffled_by_rule(keys));
}

TEST_F(SortTest, ArraysAndKeysOutsideTheDataAreaMoveNothing) {
  int32_t end = int32_t(mem_words);
  set_words(kArray, {5, 4, 3, 2, 1});
  expect_fault({end - 3, 1, 5, 0, 0, 0});          // the array runs past the end
  expect_fault({-2, 1, 5, 0, 0, 0});               // starts before the data area
  expect_fault({kArray, INT32_MAX, 2, 0, 0, 0});   // records of a huge size
  expect_fault({kArray, 1, 5, INT32_MAX, 0, 0});   // a key far beyond the record
  expect_fault({kArray, 1, 5, -kArray - 1, 0, 0}); // a key before the data area
  expect_fault({kArray, 1, 5, INT32_MIN, 0, 5});   // the shuffle reads keys too
  // Type 2: one address that points outside; type 1: a string that runs to
  // the end of the data area.
  for (int k = 0; k < 5; k++) mem[kArray + k] = kStrings;
  put(kStrings, "ok");
  mem[kArray + 3] = end + 10;
  expect_fault({kArray, 1, 5, 0, 2, 0});
  mem[kArray + 3] = -7;
  expect_fault({kArray, 1, 5, 0, 2, 1});
  std::memset(memb + 4 * (end - 2), 'x', 8);
  expect_fault({end - 2, 1, 2, 0, 1, 0});
}

}  // namespace
}  // namespace qor
