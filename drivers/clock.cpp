/*
 * Gives the program its seconds: from a test's clock source when one is set, otherwise from an
 * elapsed timer started on first use. The source pointer is atomic, so threads can read it while
 * it is replaced.
 */
#include "drivers/clock.h"

#include <QElapsedTimer>

#include <atomic>

namespace kr {

namespace {

std::atomic<testing::ClockSource> clockSource{nullptr};

double monotonicSeconds()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) * 1e-9;
}

} // namespace

double now()
{
    if (testing::ClockSource source = clockSource.load(std::memory_order_acquire))
        return source();
    return monotonicSeconds();
}

namespace testing {

void setClockSource(ClockSource source)
{
    clockSource.store(source, std::memory_order_release);
}

} // namespace testing

} // namespace kr
