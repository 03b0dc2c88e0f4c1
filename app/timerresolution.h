#pragma once

namespace kr {

// Holds the system timer resolution at 1 ms for its lifetime, so the 30 ms executor tick and
// the 5 ms driver pumps keep their pace. Where the system's timers are already fine-grained
// (Linux), it asks for nothing.
class TimerResolution
{
public:
    TimerResolution();
    ~TimerResolution();

    TimerResolution(const TimerResolution &) = delete;
    TimerResolution &operator=(const TimerResolution &) = delete;
};

} // namespace kr
