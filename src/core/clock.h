// Game time. The clock is either the real one (SDL ticks) or a fixed one that
// advances exactly one frame interval at every frame start and never waits,
// so that headless runs are reproducible.
//
// Glossary:
//   reloj         hundredths of a second since start-up
//   get_reloj     reads the clock (advancing reloj by the ticks since the last read)
//   wait_until    waits for a clock time; under the fixed clock the time is simply reached
#pragma once

#include <cstdint>

namespace qor {

extern uint32_t reloj;

uint32_t get_reloj();
// Fixed clock: get_reloj only changes at advance_fixed_clock.
void use_fixed_clock(bool on);
bool fixed_clock();
// Called at each frame start under the fixed clock: adds one frame interval.
void advance_fixed_clock(double interval);
// Waits until the clock reaches `when` (hundredths) by sleeping; returns at
// once under the fixed clock.
void wait_until(uint32_t when);
// The clock reads `hundredths` from now on, counting from this moment.
void start_clock_at(uint32_t hundredths);
// Gives the processor away for about `ms` milliseconds (not game time).
void nap_ms(uint32_t ms);

// Where the real clock gets its time: the platform's ticks and a sleep.
// Tests install their own to drive the clock by hand (sleeping then moves
// their ticks forward); nullptr puts the platform's back.
struct TickSource {
  uint32_t (*ticks_ms)();
  void (*sleep_ms)(uint32_t ms);
};
void set_tick_source(const TickSource* source);

void clock_reset();

}  // namespace qor
