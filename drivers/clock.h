#pragma once

namespace kr {

// The program clock: seconds since its first call, from a monotonic timer. Every sample time,
// time-out and schedule in the program is a value of this clock. Safe to call from any thread.
double now();

namespace testing {

// Replaces the program clock, for tests that need to control time; null restores the
// monotonic clock. Never called by the program itself. ManualTime (drivers/manualtime.h) uses
// it and also runs the timers of ClockTimer.
using ClockSource = double (*)();
void setClockSource(ClockSource source);

} // namespace testing

} // namespace kr
