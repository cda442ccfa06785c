// Game time in hundredths of a second, from the platform's millisecond ticks
// or from a fixed clock that moves only when the frame cycle says so.
#include "core/clock.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/platform.h"

namespace qor {

uint32_t reloj = 0;

namespace {
void platform_sleep(uint32_t ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
const TickSource kPlatformTicks = {platform::ticks_ms, platform_sleep};

struct ClockState {
  const TickSource* source = &kPlatformTicks;
  uint32_t last_ms = 0;      // ticks at the previous read
  uint32_t carry_ms = 0;     // milliseconds read but not yet a whole hundredth
  bool fixed = false;
  double fixed_time = 0;     // exact time of the fixed clock; reloj is its integer part
};
ClockState clk;

void set_fixed_time(double t) {
  clk.fixed_time = t;
  // Sums of intervals like 100/24 fall a hair short of whole numbers; the
  // nudge keeps 24 frames at 24 fps exactly one second.
  reloj = static_cast<uint32_t>(static_cast<uint64_t>(std::floor(t + 1e-7)));
}
}  // namespace

uint32_t get_reloj() {
  if (clk.fixed) return reloj;
  // The difference is taken in milliseconds, before dividing: 2^32 is not a
  // multiple of 10, so tenths of the tick count jump when it wraps.
  uint32_t now = clk.source->ticks_ms();
  uint64_t elapsed = uint64_t(uint32_t(now - clk.last_ms)) + clk.carry_ms;
  clk.last_ms = now;
  reloj += static_cast<uint32_t>(elapsed / 10);
  clk.carry_ms = static_cast<uint32_t>(elapsed % 10);
  return reloj;
}

void use_fixed_clock(bool on) {
  clk.fixed = on;
  if (on) set_fixed_time(reloj);
}

bool fixed_clock() { return clk.fixed; }

void advance_fixed_clock(double interval) {
  if (clk.fixed) set_fixed_time(clk.fixed_time + interval);
}

void wait_until(uint32_t when) {
  if (clk.fixed) {
    // Time passes at once: the frame still starts exactly when it is due.
    if (reloj < when) set_fixed_time(when);
    return;
  }
  for (;;) {
    uint32_t now = get_reloj();
    if (now >= when) return;
    uint32_t left = when - now;
    // Sleeping is coarse; the last hundredth is spun so the frame is not late.
    clk.source->sleep_ms(left > 1 ? 10 * (left - 1) : 0);
  }
}

void nap_ms(uint32_t ms) { clk.source->sleep_ms(ms); }

void set_tick_source(const TickSource* source) {
  clk.source = source ? source : &kPlatformTicks;
}

void clock_reset() {
  reloj = 0;
  clk = ClockState{};
}

}  // namespace qor
