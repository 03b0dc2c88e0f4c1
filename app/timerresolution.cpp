/*
 * Requests 1 ms timer resolution on Windows and releases it with the same value; elsewhere does
 * nothing.
 */
#include "app/timerresolution.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
// windows.h must come first.
#include <windows.h>

#include <timeapi.h>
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
