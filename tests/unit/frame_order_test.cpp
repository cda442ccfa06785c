// The order of a frame with the runtime's ordered structures against the
// plain rescan: random programs whose processes create, kill, wake, sleep and
// freeze each other, rewrite priorities, depths and states through every
// store form, and scan with get_id and collision must pick, paint and leave
// the data area exactly alike, frame by frame.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "order_programs.h"

namespace qortest {
namespace {

TEST(FrameOrder, RandomProgramsPickAndPaintAsThePlainRescan) {
  size_t picks_and_paints = 0;
  for (uint32_t seed = 1; seed <= 120; seed++) {
    std::mt19937 rng(seed);
    std::string src = order_program([&](uint32_t bound) { return uint32_t(rng() % bound); });
    OrderTrace fast = run_order_program(src, 12, false);
    OrderTrace plain = run_order_program(src, 12, true);
    ASSERT_TRUE(fast.ran) << fast.error << "\n" << src;
    EXPECT_EQ(trace_difference(fast, plain), "") << "seed " << seed << "\n" << src;
    picks_and_paints += fast.events.size();
  }
  // The programs do run: some hundred picks and paints each on average.
  EXPECT_GT(picks_and_paints, 120u * 100u);
}

// Hand-written cases a random program may miss.
TEST(FrameOrder, WritesToOtherRecordsAreSeenAtTheNextPick) {
  struct Case {
    const char* name;
    const char* src;
  };
  const Case cases[] = {
      {"a process lifts a later one above the rest by a byte store",
       R"(
.global other
process main
    push other
    call_process low
    store_pop
    call_process low
    pop
@loop:
    push_global other
    push 96
    push 9
    byte_store
    pop
    frame
    jump @loop
end
process low
@l:
    push_local_address priority
    push -1
    store_pop
    frame
    jump @l
end
)"},
      {"a sleeping process woken by a 16-bit store and a frozen one by store_const",
       R"(
.global a, b
process main
    push a
    call_process sleeper
    store_pop
    push b
    call_process sleeper
    store_pop
@loop:
    push_global a
    push 8
    push 2
    half_store
    pop
    push_global b
    add_const 4
    store_const 4
    frame
    jump @loop
end
process sleeper
@l:
    push_id
    add_const 4
    store_const 3
    push_local_address z
    push_local z
    push 1
    add
    store_pop
    frame
    jump @l
end
)"},
  };
  for (const Case& c : cases) {
    OrderTrace fast = run_order_program(c.src, 5, false);
    OrderTrace plain = run_order_program(c.src, 5, true);
    ASSERT_TRUE(fast.ran) << c.name << ": " << fast.error;
    EXPECT_EQ(trace_difference(fast, plain), "") << c.name;
  }
}

}  // namespace
}  // namespace qortest
