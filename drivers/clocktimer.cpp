/*
 * Runs each timer either on its QTimer or on the installed ManualTime, chosen anew at every start.
 * Both paths end in the same timeout signal, and m_manual remembers which one holds the timer, so
 * stop and the destructor know where to cancel it.
 */
#include "drivers/clocktimer.h"

#include "drivers/manualtime.h"

#include <algorithm>

namespace kr {

ClockTimer::ClockTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
}

ClockTimer::~ClockTimer()
{
    // The manual time keeps a plain pointer to this timer, which would dangle if the entry stayed.
    if (m_manual) {
        if (testing::ManualTime *time = testing::ManualTime::current())
            time->unschedule(this);
    }
}

void ClockTimer::setInterval(int ms)
{
    m_interval = std::max(ms, 0);
    m_timer.setInterval(m_interval);
}

void ClockTimer::setSingleShot(bool singleShot)
{
    m_singleShot = singleShot;
    m_timer.setSingleShot(singleShot);
}

bool ClockTimer::isActive() const
{
    return m_manual || m_timer.isActive();
}

void ClockTimer::start(int ms)
{
    setInterval(ms);
    start();
}

void ClockTimer::start()
{
    // Cancels on whichever side the timer ran before, so it cannot fire from both after a change.
    stop();
    if (testing::ManualTime *time = testing::ManualTime::current()) {
        m_manual = true;
        time->schedule(this);
        return;
    }
    m_timer.start();
}

void ClockTimer::stop()
{
    if (m_manual) {
        m_manual = false;
        if (testing::ManualTime *time = testing::ManualTime::current())
            time->unschedule(this);
    }
    m_timer.stop();
}

void ClockTimer::singleShot(int ms, QObject *context, std::function<void()> action)
{
    if (testing::ManualTime *time = testing::ManualTime::current()) {
        time->schedule(std::max(ms, 0), context, std::move(action));
        return;
    }
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(action));
}

} // namespace kr
