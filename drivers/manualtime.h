#pragma once

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace kr {

class ClockTimer;

namespace testing {

// Time that a test moves itself. While it lives it is the program clock and it runs the timers
// of ClockTimer: nothing fires until the test advances it, and then every timer fires at its own
// due moment, so the code under test sees exact times. One at a time, on the thread of the code
// it drives. Never used by the program itself.
class ManualTime
{
public:
    explicit ManualTime(double start = 100.0);
    ~ManualTime();
    ManualTime(const ManualTime &) = delete;
    ManualTime &operator=(const ManualTime &) = delete;

    // The manual time that is installed, or null.
    static ManualTime *current();

    double now() const;
    // Moves time on, firing every timer at its due moment in due order; timers due at the same
    // moment fire in the order they were started.
    void advance(double seconds);
    void advanceTo(double t);
    // Advances until `done` holds, checked at once and after every firing, and stops at the
    // moment it became true. False when `limit` seconds passed first; time then stands there.
    bool advanceUntil(const std::function<bool()> &done, double limit);
    // Time passes while the thread is busy: the clock jumps, then every overdue timer fires
    // once, late, as an event loop that was held up delivers it.
    void stall(double seconds);
    // Timers and single shots waiting to fire.
    int pending() const { return int(m_entries.size()); }

private:
    friend class kr::ClockTimer;

    struct Entry
    {
        qint64 due;
        quint64 order;
        ClockTimer *timer;
        QPointer<QObject> context;
        bool guarded;
        std::function<void()> action;
    };

    void schedule(ClockTimer *timer);
    void unschedule(ClockTimer *timer);
    void schedule(int ms, QObject *context, std::function<void()> action);
    // Fires the first entry due at or before `limit`; false when there is none.
    bool fireNext(qint64 limit);
    static double read();
    static qint64 nanos(double seconds);

    double m_origin;
    qint64 m_ns = 0;
    quint64 m_order = 0;
    std::vector<Entry> m_entries;
};

} // namespace testing

} // namespace kr
