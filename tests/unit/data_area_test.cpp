#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

// The address space this process uses now, in bytes (VmSize).
size_t address_space_in_use() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

TEST(DataArea, ArenaFitsUnderAnAddressSpaceLimit) {
  // 256 MiB more than in use: the 1 GiB range cannot be had, a data area of
  // 4 MiB with room for blocks can. Checked in a child, which alone is limited.
  const size_t in_use = address_space_in_use();
  ASSERT_GT(in_use, 0u);
  const uint32_t words = 1u << 20;
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{in_use + (size_t(256) << 20), in_use + (size_t(256) << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    if (!arena_create(words)) _exit(11);
    size_t bytes = arena_reserved_bytes();
    if (bytes >= (size_t(1) << 30) || bytes < size_t(words) * 4) _exit(12);
    mem[words - 1] = 7;  // the last word is usable
    if (mem_words != words || memb[4 * (words - 1)] != 7) _exit(13);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "10 limit, 11 no arena, 12 reserved size, 13 words";
}

TEST(Opcodes, TableMatchesList) {
  EXPECT_STREQ(kOpcodeInfo[op_bit_or].name, "or");
  EXPECT_EQ(kOpcodeInfo[op_push4].words, 5);
  EXPECT_EQ(kOpcodeInfo[126].name, nullptr);
  EXPECT_EQ(kOpcodeInfo[255].words, 1);
}

}  // namespace
}  // namespace qor
