#include "app/timerresolution.h"

// windows.h must come first.
#include <windows.h>

#include <timeapi.h>

namespace kr {

TimerResolution::TimerResolution()
{
    timeBeginPeriod(1);
}

TimerResolution::~TimerResolution()
{
    timeEndPeriod(1);
}

} // namespace kr
