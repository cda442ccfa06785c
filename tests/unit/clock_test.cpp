// The game clock: hundredths from millisecond ticks, the fixed clock, and
// waiting for a due time.
#include <gtest/gtest.h>

#include <vector>

#include "core/clock.h"

namespace qor {
namespace {

// A hand-driven tick source: sleeping moves the ticks forward.
uint32_t fake_ms = 0;
std::vector<uint32_t> sleeps;
uint32_t fake_ticks() { return fake_ms; }
void fake_sleep(uint32_t ms) {
  sleeps.push_back(ms);
  fake_ms += ms == 0 ? 1 : ms;
}
const TickSource kFake = {fake_ticks, fake_sleep};

class ClockTest : public testing::Test {
 protected:
  void SetUp() override {
    clock_reset();
    fake_ms = 0;
    sleeps.clear();
    set_tick_source(&kFake);
  }
  void TearDown() override { clock_reset(); }
};

TEST_F(ClockTest, HundredthsAreTenthsOfTicksAddedAsDifferences) {
  struct Step {
    uint32_t ms;
    uint32_t reloj;
  };
  // Truncation happens on each reading, not on the sum: 9 ms then 19 ms is
  // 0 then 1 hundredth.
  const Step steps[] = {{0, 0}, {9, 0}, {19, 1}, {20, 2}, {1000, 100}, {1009, 100}, {1010, 101}};
  for (const Step& s : steps) {
    fake_ms = s.ms;
    EXPECT_EQ(get_reloj(), s.reloj) << "at " << s.ms << " ms";
    EXPECT_EQ(reloj, s.reloj);
  }
}

TEST_F(ClockTest, ResettingTheClockKeepsCountingFromThePreviousReading) {
  fake_ms = 500;
  get_reloj();
  reloj = 0;  // start-up sets the clock back to 0
  fake_ms = 530;
  EXPECT_EQ(get_reloj(), 3u);
}

TEST_F(ClockTest, WaitSleepsMostOfTheWayAndSpinsTheLastHundredth) {
  fake_ms = 1000;
  get_reloj();  // 100
  wait_until(150);
  EXPECT_GE(reloj, 150u);
  EXPECT_EQ(reloj, 150u) << "never far past the due time";
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.front(), 490u) << "the first sleep leaves one hundredth to spin";
  for (size_t i = 1; i < sleeps.size(); i++) EXPECT_EQ(sleeps[i], 0u);
}

TEST_F(ClockTest, WaitForAPastTimeReturnsAtOnce) {
  fake_ms = 1000;
  get_reloj();
  wait_until(90);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(reloj, 100u);
}

TEST_F(ClockTest, FixedClockMovesOnlyByFrameIntervals) {
  use_fixed_clock(true);
  ASSERT_TRUE(fixed_clock());
  fake_ms = 123456;
  EXPECT_EQ(get_reloj(), 0u) << "the ticks do not move the fixed clock";
  // 24 frames of 100/24 hundredths: the integer part of the exact sum.
  std::vector<uint32_t> seen;
  for (int i = 0; i < 24; i++) {
    advance_fixed_clock(100.0 / 24);
    seen.push_back(get_reloj());
  }
  EXPECT_EQ(seen[0], 4u);
  EXPECT_EQ(seen[1], 8u);
  EXPECT_EQ(seen[2], 12u);
  EXPECT_EQ(seen[5], 25u);
  EXPECT_EQ(seen[23], 100u) << "no drift after a second of frames";
  wait_until(90);
  EXPECT_EQ(reloj, 100u);
  wait_until(130);
  EXPECT_EQ(reloj, 130u) << "waiting under the fixed clock reaches the time at once";
  EXPECT_TRUE(sleeps.empty());
  advance_fixed_clock(100.0 / 24);
  EXPECT_EQ(reloj, 134u);
}

TEST_F(ClockTest, AdvancingTheRealClockDoesNothing) {
  fake_ms = 50;
  get_reloj();
  advance_fixed_clock(25);
  EXPECT_EQ(reloj, 5u);
}

}  // namespace
}  // namespace qor
