// Timers on the program clock: under manual time they fire exactly when the test moves time
// past them, in the order a Qt event loop would; without it they are Qt's own precise timers.

#include "drivers/clock.h"
#include "drivers/clocktimer.h"
#include "drivers/manualtime.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <memory>

using kr::ClockTimer;
using kr::testing::ManualTime;

namespace {

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// Writes "name@ms" for every firing, ms counted from the start of manual time.
struct Log
{
    QStringList lines;
    void add(const QString &name)
    {
        lines << QString("%1@%2").arg(name).arg(std::lround((kr::now() - 100.0) * 1000));
    }
};

} // namespace

class TestClockTimer : public QObject
{
    Q_OBJECT

private slots:
    void firesInDueOrder();
    void repeatingKeepsItsRhythm();
    void stopAndRestartFromItsOwnSlot();
    void singleShotNeedsItsContext();
    void destroyedTimerIsForgotten();
    void stallDeliversOverdueTimersOnceLate();
    void advanceUntilStopsWhenDone();
    void leavingManualTimeStopsItsTimers();
    void realTimersWithoutManualTime();
};

void TestClockTimer::firesInDueOrder()
{
    ManualTime time;
    QCOMPARE(kr::now(), 100.0);
    Log log;
    ClockTimer a, b, late;
    a.setSingleShot(true);
    b.setSingleShot(true);
    late.setSingleShot(true);
    connect(&a, &ClockTimer::timeout, this, [&] { log.add("a"); });
    connect(&b, &ClockTimer::timeout, this, [&] { log.add("b"); });
    connect(&late, &ClockTimer::timeout, this, [&] { log.add("late"); });
    late.start(25);
    b.start(10);
    a.start(10);
    ClockTimer::singleShot(10, this, [&] { log.add("shot"); });
    // Started at once from a slot: it fires at the same moment, after those already due.
    ClockTimer::singleShot(5, this,
                           [&] { ClockTimer::singleShot(5, this, [&] { log.add("inner"); }); });
    QCOMPARE(time.pending(), 5);

    time.advance(0.009);
    QVERIFY(log.lines.isEmpty());
    time.advance(0.020);
    QCOMPARE(log.lines, (QStringList{"b@10", "a@10", "shot@10", "inner@10", "late@25"}));
    QVERIFY(near(kr::now(), 100.029));
    QCOMPARE(time.pending(), 0);
    QVERIFY(!a.isActive() && !late.isActive());
}

void TestClockTimer::repeatingKeepsItsRhythm()
{
    ManualTime time;
    ClockTimer t;
    QList<double> at;
    connect(&t, &ClockTimer::timeout, this, [&] { at << kr::now(); });
    t.start(30);
    QVERIFY(t.isActive());
    time.advance(1.0);
    QCOMPARE(at.size(), 33);
    for (int i = 0; i < at.size(); ++i)
        QVERIFY2(near(at[i], 100.0 + 0.03 * (i + 1)), qPrintable(QString::number(at[i], 'f', 9)));
    QVERIFY(t.isActive());
}

void TestClockTimer::stopAndRestartFromItsOwnSlot()
{
    ManualTime time;
    Log log;
    ClockTimer stops, restarts;
    int n = 0;
    connect(&stops, &ClockTimer::timeout, this, [&] {
        log.add("stops");
        stops.stop();
    });
    connect(&restarts, &ClockTimer::timeout, this, [&] {
        log.add("restarts");
        if (++n == 1)
            restarts.start(50);
    });
    stops.start(10);
    restarts.start(20);
    time.advance(0.1);
    QCOMPARE(log.lines, (QStringList{"stops@10", "restarts@20", "restarts@70"}));
    QVERIFY(!stops.isActive());
    QVERIFY(restarts.isActive());
}

void TestClockTimer::singleShotNeedsItsContext()
{
    ManualTime time;
    int fired = 0;
    auto context = std::make_unique<QObject>();
    ClockTimer::singleShot(10, context.get(), [&] { ++fired; });
    ClockTimer::singleShot(10, nullptr, [&] { fired += 10; });
    context.reset();
    time.advance(0.02);
    QCOMPARE(fired, 10);
}

void TestClockTimer::destroyedTimerIsForgotten()
{
    ManualTime time;
    auto t = std::make_unique<ClockTimer>();
    t->start(10);
    QCOMPARE(time.pending(), 1);
    t.reset();
    QCOMPARE(time.pending(), 0);
    time.advance(0.1);

    // A timer deleted by a slot of its own.
    auto *self = new ClockTimer;
    int fired = 0;
    connect(self, &ClockTimer::timeout, this, [&] {
        ++fired;
        delete self;
    });
    self->start(10);
    time.advance(0.1);
    QCOMPARE(fired, 1);
    QCOMPARE(time.pending(), 0);
}

void TestClockTimer::stallDeliversOverdueTimersOnceLate()
{
    ManualTime time;
    Log log;
    ClockTimer tick, shot;
    shot.setSingleShot(true);
    connect(&tick, &ClockTimer::timeout, this, [&] { log.add("tick"); });
    connect(&shot, &ClockTimer::timeout, this, [&] { log.add("shot"); });
    tick.start(5);
    shot.start(12);
    // Held up for 50 ms: each fires once at the end, then the repeating one starts a new
    // rhythm from there, as Qt restarts a precise timer that came too late.
    time.stall(0.05);
    QCOMPARE(log.lines, (QStringList{"tick@50", "shot@50"}));
    time.advance(0.011);
    QCOMPARE(log.lines, (QStringList{"tick@50", "shot@50", "tick@55", "tick@60"}));
    // Late by less than a period: the rhythm holds.
    time.stall(0.007);
    time.advance(0.003);
    QCOMPARE(log.lines.mid(4), (QStringList{"tick@68", "tick@70"}));
}

void TestClockTimer::advanceUntilStopsWhenDone()
{
    ManualTime time;
    ClockTimer t;
    int n = 0;
    connect(&t, &ClockTimer::timeout, this, [&] { ++n; });
    t.start(30);
    QVERIFY(time.advanceUntil([&] { return n == 4; }, 1.0));
    QVERIFY(near(kr::now(), 100.12));
    // Already true: no time passes.
    QVERIFY(time.advanceUntil([&] { return n == 4; }, 1.0));
    QVERIFY(near(kr::now(), 100.12));
    // Never true: time stands at the limit.
    QVERIFY(!time.advanceUntil([] { return false; }, 0.5));
    QVERIFY(near(kr::now(), 100.62));
    QCOMPARE(n, 20);
    // Nothing pending at all: straight to the limit.
    t.stop();
    QVERIFY(!time.advanceUntil([] { return false; }, 2.0));
    QVERIFY(near(kr::now(), 102.62));
}

void TestClockTimer::leavingManualTimeStopsItsTimers()
{
    ClockTimer t;
    {
        ManualTime time(5.0);
        QCOMPARE(ManualTime::current(), &time);
        t.start(10);
        QVERIFY(t.isActive());
        time.advance(0.5);
        QVERIFY(near(kr::now(), 5.5));
    }
    QCOMPARE(ManualTime::current(), nullptr);
    QVERIFY(!t.isActive());
    t.stop();
}

void TestClockTimer::realTimersWithoutManualTime()
{
    const double before = kr::now();
    ClockTimer t;
    t.setSingleShot(true);
    QSignalSpy spy(&t, &ClockTimer::timeout);
    t.start(20);
    QVERIFY(t.isActive());
    QVERIFY(spy.wait(10000));
    QVERIFY(!t.isActive());
    QVERIFY(kr::now() - before >= 0.019);

    bool shot = false;
    ClockTimer::singleShot(1, this, [&] { shot = true; });
    QTRY_VERIFY_WITH_TIMEOUT(shot, 10000);
}

QTEST_GUILESS_MAIN(TestClockTimer)
#include "tst_clocktimer.moc"
