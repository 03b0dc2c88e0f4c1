#include "app/timerresolution.h"

namespace kr {

// Linux timers are high-resolution already: the 30 ms executor tick and the 5 ms driver pumps
// keep their pace without asking the system for anything.
TimerResolution::TimerResolution() = default;

TimerResolution::~TimerResolution() = default;

} // namespace kr
