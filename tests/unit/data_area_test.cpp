#include <gtest/gtest.h>

#include "core/data_area.h"
#include "core/opcodes.h"

namespace qor {
namespace {

TEST(DataArea, ArenaViewsShareStorage) {
  ASSERT_TRUE(arena_create(1024));
  mem[10] = 0x11223344;
  EXPECT_EQ(memb[40], 0x44);
  EXPECT_EQ(memb[43], 0x11);
  EXPECT_EQ(memw[20], 0x3344);
  EXPECT_EQ(memw[21], 0x1122);
  data_area_reset();
  EXPECT_EQ(mem, nullptr);
}

TEST(Opcodes, TableMatchesList) {
  EXPECT_STREQ(kOpcodeInfo[op_bit_or].name, "or");
  EXPECT_EQ(kOpcodeInfo[op_push4].words, 5);
  EXPECT_EQ(kOpcodeInfo[126].name, nullptr);
  EXPECT_EQ(kOpcodeInfo[255].words, 1);
}

}  // namespace
}  // namespace qor
