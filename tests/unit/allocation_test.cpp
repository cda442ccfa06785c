// Allocations sized by input: running out of memory is a false result with
// nothing half-made left behind, never an exception that ends the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "core/allocation.h"

namespace qor {
namespace {

// An element whose construction fails as an allocation does.
struct NoRoom {
  NoRoom() { throw std::bad_alloc(); }
};

TEST(Allocation, FailuresAreResults) {
  std::vector<uint8_t> bytes(5, 9);
  // More than any vector can hold: the length check, not the allocator, fails.
  EXPECT_FALSE(try_resize(bytes, SIZE_MAX));
  EXPECT_TRUE(bytes.empty());

  std::vector<NoRoom> none;
  EXPECT_FALSE(try_resize(none, 3));
  EXPECT_TRUE(none.empty());

  EXPECT_TRUE(try_resize(bytes, 4));
  EXPECT_EQ(bytes, std::vector<uint8_t>(4, 0));

  int ran = 0;
  EXPECT_TRUE(within_memory([&] { ran++; }));
  EXPECT_FALSE(within_memory([&] {
    ran++;
    throw std::bad_alloc();
  }));
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace qor
