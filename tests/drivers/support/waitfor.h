#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace kr::testing {

// Runs the event loop until the condition holds or ms have passed. It waits for events, never
// sleeps: an answer is seen the moment it is handled, and the drivers' timers keep their times.
inline bool waitFor(const std::function<bool()> &condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer wake; // ends the last wait at the deadline when nothing else happens
    wake.setSingleShot(true);
    wake.start(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace kr::testing
