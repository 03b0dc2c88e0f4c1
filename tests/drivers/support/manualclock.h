#pragma once

#include "drivers/clock.h"

namespace kr::test {

// Replaces the program clock while it lives; time moves only through set and advance.
// One at a time.
class ManualClock
{
public:
    explicit ManualClock(double start = 100.0)
    {
        current() = start;
        testing::setClockSource(&ManualClock::read);
    }
    ~ManualClock() { testing::setClockSource(nullptr); }
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    double time() const { return current(); }
    void set(double t) { current() = t; }
    void advance(double dt) { current() += dt; }

private:
    static double &current()
    {
        static double t = 0;
        return t;
    }
    static double read() { return current(); }
};

} // namespace kr::test
