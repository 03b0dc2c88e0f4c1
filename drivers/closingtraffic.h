#pragma once

#include <QDeadlineTimer>

#include <functional>

class QObject;

namespace kr {

// The last messages of closed drivers on their way to the cameras, such as the stop of a camera
// that was moving. A driver's close hands them over here and returns at once, so closing never
// waits for a camera while the program runs; each job ends on its own and deletes itself. When
// the application object goes away, its end finishes whatever is left, waiting at most
// ExitWaitMs in all, so a camera still gets its stop when the program quits.
class ClosingTraffic
{
public:
    // At most this long the program's end waits for the cameras, all jobs together.
    static constexpr int ExitWaitMs = 1000;

    // Keeps job (a parentless object) until it is destroyed; finish must end the job's traffic
    // by the deadline without the event loop (blocking socket calls) and is called only at the
    // application's end, after which the job is deleted.
    static void hold(QObject *job, std::function<void(QDeadlineTimer)> finish);
    // Jobs still under way.
    static int pending();
    // Finishes every job still under way, as the application's end does (for tests).
    static void finishAll(QDeadlineTimer deadline = QDeadlineTimer(ExitWaitMs));
};

} // namespace kr
