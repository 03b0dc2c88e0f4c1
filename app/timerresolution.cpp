#include "app/timerresolution.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <timeapi.h>
#include <windows.h>
#endif

namespace kr {

TimerResolution::TimerResolution()
{
#ifdef Q_OS_WIN
    timeBeginPeriod(1);
#endif
}

TimerResolution::~TimerResolution()
{
#ifdef Q_OS_WIN
    timeEndPeriod(1);
#endif
}

} // namespace kr
