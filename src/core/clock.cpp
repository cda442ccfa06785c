// Game time in hundredths of a second, from the platform's millisecond ticks
// or from a fixed clock that moves only when the frame cycle says so.
#include "core/clock.h"

#include <algorithm>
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
  // One sleep to the due millisecond. Measured on Linux (bench_startup's
  // jitter figures), a sleep ends a tenth of a millisecond or so after its
  // time, far inside the hundredth the clock counts in, and a spin gains
  // nothing over it but a busy processor; a sleep never ends early, so the
  // loop only repeats when the ticks lag behind it.
  for (;;) {
    uint32_t now = get_reloj();
    if (now >= when) return;
    uint64_t left_ms = uint64_t(when - now) * 10 - clk.carry_ms;
    clk.source->sleep_ms(static_cast<uint32_t>(std::max<uint64_t>(left_ms, 1)));
  }
}

void start_clock_at(uint32_t hundredths) {
  if (clk.fixed) {
    set_fixed_time(hundredths);
    return;
  }
  clk.last_ms = clk.source->ticks_ms();
  clk.carry_ms = 0;
  reloj = hundredths;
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
