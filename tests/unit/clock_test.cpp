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

// The millisecond count wraps after 2^32 ms (about 49.7 days); the game clock
// goes on by exactly the time that passed, whole hundredths of the
// milliseconds since a reading on a whole hundredth, and keeps the leftover
// milliseconds for the next reading.
TEST_F(ClockTest, AdvancesByTheElapsedTimeAcrossTheTickWrap) {
  struct Case {
    const char* what;
    uint32_t first_ms;  // a whole number of hundredths since the count began
    uint32_t step_ms;
  };
  const Case cases[] = {
      {"7 ms steps through the wrap", 4294967270u, 7},
      {"1 ms steps through the wrap", 4294967290u, 1},
      {"13 ms steps from long before it", 4294966000u, 13},
      {"one step of an hour across it", 4294967290u, 3600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock_reset();
    set_tick_source(&kFake);
    fake_ms = c.first_ms;
    const uint32_t start = get_reloj();
    EXPECT_EQ(start, c.first_ms / 10);
    uint64_t elapsed = 0;
    for (int k = 1; k <= 400 && elapsed < 4000000; k++) {
      elapsed += c.step_ms;
      fake_ms = static_cast<uint32_t>(c.first_ms + elapsed);  // wraps as the platform's count does
      ASSERT_EQ(get_reloj() - start, uint32_t(elapsed / 10)) << "after " << elapsed << " ms";
    }
  }
}

TEST_F(ClockTest, ResettingTheClockKeepsCountingFromThePreviousReading) {
  fake_ms = 500;
  get_reloj();
  reloj = 0;  // start-up sets the clock back to 0
  fake_ms = 530;
  EXPECT_EQ(get_reloj(), 3u);
}

TEST_F(ClockTest, WaitSleepsOnceToTheDueTime) {
  struct Case {
    uint32_t start_ms, when;
    uint32_t sleep_ms;
  };
  // From a reading part-way through a hundredth the sleep is shorter by the
  // milliseconds already past it.
  const Case cases[] = {{1000, 150, 500}, {1004, 150, 496}, {1009, 101, 1}, {0, 1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_ms);
    clock_reset();
    set_tick_source(&kFake);
    sleeps.clear();
    fake_ms = c.start_ms;
    get_reloj();
    wait_until(c.when);
    EXPECT_EQ(reloj, c.when) << "never past the due time";
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], c.sleep_ms);
  }
}

// Ticks that lag behind a sleep (a coarse timer) cost another sleep, never a
// frame started early.
TEST_F(ClockTest, WaitSleepsAgainWhileTheTicksLag) {
  static bool lagging;
  lagging = true;
  static const TickSource kLagging = {fake_ticks, [](uint32_t ms) {
                                        sleeps.push_back(ms);
                                        fake_ms += lagging ? ms / 2 : ms;
                                        lagging = false;
                                      }};
  set_tick_source(&kLagging);
  fake_ms = 1000;
  get_reloj();
  wait_until(110);
  EXPECT_EQ(reloj, 110u);
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{100, 50}));
}

TEST_F(ClockTest, StartingTheClockAtATime) {
  fake_ms = 12345;
  get_reloj();
  start_clock_at(4);
  EXPECT_EQ(reloj, 4u);
  fake_ms += 9;
  EXPECT_EQ(get_reloj(), 4u) << "counting starts at the call";
  fake_ms += 1;
  EXPECT_EQ(get_reloj(), 5u);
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
