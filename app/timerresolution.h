#pragma once

namespace kr {

// Holds the system timer resolution at 1 ms for its lifetime, so the 30 ms executor tick and
// the 5 ms driver pumps keep their pace. Each platform has its own implementation in its own
// folder (app/linux, app/windows); only the one of the platform being built is compiled.
class TimerResolution
{
public:
    TimerResolution();
    ~TimerResolution();

    TimerResolution(const TimerResolution &) = delete;
    TimerResolution &operator=(const TimerResolution &) = delete;
};

} // namespace kr
