/*
 * Simulates the program clock as a count of nanoseconds and keeps the waiting timers in one list.
 * The advancing calls all repeat fireNext, which takes the earliest entry, moves the clock to its
 * due moment and fires it. Construction installs the object as the clock source, and destruction
 * restores the monotonic clock.
 */
#include "drivers/manualtime.h"

#include "drivers/clock.h"
#include "drivers/clocktimer.h"

#include <algorithm>
#include <cmath>

namespace kr::testing {

namespace {

ManualTime *installed = nullptr;

constexpr qint64 nanosPerMs = 1000000;

} // namespace

ManualTime::ManualTime(double start) : m_origin(start)
{
    Q_ASSERT(!installed);
    installed = this;
    setClockSource(&ManualTime::read);
}

ManualTime::~ManualTime()
{
    // Timers that outlive the manual time become inactive; they do not go on as real timers.
    for (const Entry &e : m_entries) {
        if (e.timer)
            e.timer->m_manual = false;
    }
    setClockSource(nullptr);
    installed = nullptr;
}

ManualTime *ManualTime::current()
{
    return installed;
}

double ManualTime::read()
{
    return installed ? installed->now() : 0.0;
}

qint64 ManualTime::nanos(double seconds)
{
    return qint64(std::llround(seconds * 1e9));
}

double ManualTime::now() const
{
    return m_origin + double(m_ns) * 1e-9;
}

void ManualTime::advance(double seconds)
{
    const qint64 end = m_ns + std::max<qint64>(nanos(seconds), 0);
    while (fireNext(end)) {
    }
    m_ns = end;
}

void ManualTime::advanceTo(double t)
{
    advance(t - now());
}

bool ManualTime::advanceUntil(const std::function<bool()> &done, double limit)
{
    const qint64 end = m_ns + std::max<qint64>(nanos(limit), 0);
    while (!done()) {
        if (!fireNext(end)) {
            m_ns = end;
            return done();
        }
    }
    return true;
}

void ManualTime::stall(double seconds)
{
    m_ns += std::max<qint64>(nanos(seconds), 0);
    // Repeating timers come back after the jump, so this ends once the overdue ones have fired.
    while (fireNext(m_ns)) {
    }
}

void ManualTime::schedule(ClockTimer *timer)
{
    // A timer has at most one entry, so a restart moves its due moment.
    unschedule(timer);
    m_entries.push_back(
        {m_ns + timer->interval() * nanosPerMs, m_order++, timer, nullptr, false, nullptr});
}

void ManualTime::unschedule(ClockTimer *timer)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [timer](const Entry &e) { return e.timer == timer; }),
                    m_entries.end());
}

void ManualTime::schedule(int ms, QObject *context, std::function<void()> action)
{
    m_entries.push_back({m_ns + ms * nanosPerMs, m_order++, nullptr, context, context != nullptr,
                         std::move(action)});
}

bool ManualTime::fireNext(qint64 limit)
{
    auto first = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->due <= limit && (first == m_entries.end() || it->due < first->due ||
                                 (it->due == first->due && it->order < first->order)))
            first = it;
    }
    if (first == m_entries.end())
        return false;
    // The entry leaves the list before it fires, because the called code may start or stop timers
    // and so change the vector.
    Entry e = std::move(*first);
    m_entries.erase(first);
    // After a stall the entry may be overdue, and the clock must not run backwards.
    m_ns = std::max(m_ns, e.due);

    if (ClockTimer *timer = e.timer) {
        if (timer->isSingleShot()) {
            timer->m_manual = false;
        } else {
            // Re-armed before it fires, as Qt does: a precise timer keeps its rhythm, and one
            // that comes late starts a new rhythm from now.
            const qint64 interval = timer->interval() * nanosPerMs;
            // With a 20 ms interval and a due moment of 100 ms, firing at 105 gives 120 next,
            // while firing at 150 gives 170.
            qint64 due = e.due + interval;
            if (due < m_ns)
                due = m_ns + interval;
            m_entries.push_back({due, m_order++, timer, nullptr, false, nullptr});
        }
        emit timer->timeout();
        return true;
    }
    // An action given a context is dropped once that object is gone; one without a context runs
    // regardless.
    if (!e.guarded || e.context)
        e.action();
    return true;
}

} // namespace kr::testing
