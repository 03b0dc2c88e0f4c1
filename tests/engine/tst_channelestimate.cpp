/*
 * Checks an estimate that carries a channel's position forward from known speeds and pulls it
 * toward late reports. seed() starts it, queueSpeed() adds speeds that take effect after a
 * latency, and advance() consumes them while recording a history of times and positions. valueAt()
 * reads the same queue without consuming it, and correct() compares a report with the history.
 * Times are passed in as plain numbers, so no clock is needed; some tests fill speed and commands
 * directly to fix the starting state.
 */
#include "engine/channelestimate.h"

#include <QTest>

using kr::ChannelEstimate;

class ChannelEstimateTest : public QObject
{
    Q_OBJECT
private slots:
    void seedStartsStill();
    void advanceTakesQueuedSpeeds();
    void valueAtLooksThroughTheQueue_data();
    void valueAtLooksThroughTheQueue();
    void queueSpeedDropsLaterCommands_data();
    void queueSpeedDropsLaterCommands();
    void historyKeepsTwoSeconds();
    void correct_data();
    void correct();
    void correctSeedsAnUnseededEstimate();
};

void ChannelEstimateTest::seedStartsStill()
{
    ChannelEstimate e;
    // Leftovers that seed() must clear. If both survived, the advance to 12.0 would end at 108:
    // one second at 5, then one at 3.
    e.speed = 5;
    e.commands.emplace_back(11.0, 3.0);
    e.seed(100.0, 10.0);
    QVERIFY(e.valid);
    QCOMPARE(e.position, 100.0);
    QCOMPARE(e.time, 10.0);
    QCOMPARE(e.speed, 0.0);
    QVERIFY(e.commands.empty());
    QCOMPARE(e.history.size(), std::size_t(1));
    // Without commands the estimate stays where it was seeded.
    e.advance(12.0);
    QCOMPARE(e.position, 100.0);
}

void ChannelEstimateTest::advanceTakesQueuedSpeeds()
{
    ChannelEstimate e;
    e.advance(5.0); // not seeded: nothing
    QVERIFY(!e.valid);
    QCOMPARE(e.position, 0.0);

    e.seed(0.0, 0.0);
    e.queueSpeed(10.0, 0.0, 0.5);  // in effect at 0.5
    e.queueSpeed(-20.0, 0.6, 0.4); // in effect at 1.0
    // Falls between the two effect times, so the first command is used up and the second stays
    // queued.
    e.advance(0.75);
    QCOMPARE(e.position, 2.5); // 0.25 s at 10
    QCOMPARE(e.speed, 10.0);
    QCOMPARE(e.commands.size(), std::size_t(1));
    e.advance(1.5);
    QCOMPARE(e.position, 5.0 - 10.0); // 0.25 s at 10, then 0.5 s at -20
    QCOMPARE(e.speed, -20.0);
    QVERIFY(e.commands.empty());
    QCOMPARE(e.time, 1.5);
    // An advance to an earlier time changes nothing.
    e.advance(1.0);
    QCOMPARE(e.position, -5.0);
    // One entry from the seed and one for each advance that moved time forward; the ignored
    // advance to 1.0 adds none.
    QCOMPARE(e.history.size(), std::size_t(3));
}

void ChannelEstimateTest::valueAtLooksThroughTheQueue_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");
    // Seeded 50 at 1.0 moving 10/s; 30/s from 2.0, 0 from 3.0.
    QTest::newRow("before the first command") << 1.5 << 55.0;
    QTest::newRow("at the first command") << 2.0 << 60.0;
    QTest::newRow("between the commands") << 2.5 << 75.0;
    // Adds up each stretch: 50, plus 1 s at 10, plus 1 s at 30, plus 1 s at 0 gives 90.
    QTest::newRow("after the last command") << 4.0 << 90.0;
    QTest::newRow("the estimate's own time") << 1.0 << 50.0;
    // Times before the estimate give its present position; running the speed backwards would give
    // 45 instead.
    QTest::newRow("earlier than the estimate") << 0.5 << 50.0;
}

void ChannelEstimateTest::valueAtLooksThroughTheQueue()
{
    QFETCH(double, t);
    QFETCH(double, expected);
    ChannelEstimate e;
    e.seed(50.0, 1.0);
    e.speed = 10.0;
    e.commands.emplace_back(2.0, 30.0);
    e.commands.emplace_back(3.0, 0.0);
    QCOMPARE(e.valueAt(t), expected);
    // Looking ahead never changes the estimate.
    QCOMPARE(e.position, 50.0);
    QCOMPARE(e.commands.size(), std::size_t(2));
}

// A new command takes effect at now + latency and first removes queued ones due at that time or
// later. It is then added only if its speed differs from the newest one left, or from the speed in
// effect when the queue is empty. For example, 10 at 1.1 removes (1.2, 20), finds 10 already
// queued at 1.0 and adds nothing.
void ChannelEstimateTest::queueSpeedDropsLaterCommands_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("latency");
    QTest::addColumn<QList<QPointF>>("expected");
    // Queue before: (1.0, 10), (1.2, 20), speed in effect 5.
    QTest::newRow("after the queue")
        << 30.0 << 1.0 << 0.3 << QList<QPointF>{{1.0, 10}, {1.2, 20}, {1.3, 30}};
    QTest::newRow("replaces a later command")
        << 30.0 << 1.0 << 0.1 << QList<QPointF>{{1.0, 10}, {1.1, 30}};
    QTest::newRow("same as the newest remaining")
        << 10.0 << 1.0 << 0.1 << QList<QPointF>{{1.0, 10}};
    QTest::newRow("same time as a command replaces it")
        << 40.0 << 1.0 << 0.2 << QList<QPointF>{{1.0, 10}, {1.2, 40}};
    QTest::newRow("back to the speed in effect") << 5.0 << 0.5 << 0.1 << QList<QPointF>{};
    QTest::newRow("unchanged newest") << 20.0 << 1.0 << 0.5 << QList<QPointF>{{1.0, 10}, {1.2, 20}};
}

void ChannelEstimateTest::queueSpeedDropsLaterCommands()
{
    QFETCH(double, speed);
    QFETCH(double, now);
    QFETCH(double, latency);
    QFETCH(QList<QPointF>, expected);
    ChannelEstimate e;
    e.seed(0.0, 0.0);
    e.speed = 5.0;
    e.commands.emplace_back(1.0, 10.0);
    e.commands.emplace_back(1.2, 20.0);
    e.queueSpeed(speed, now, latency);
    // Time becomes x and speed y. QPointF compares with a tolerance, so rounding in now + latency
    // does not matter.
    QList<QPointF> got;
    for (const auto &c : e.commands)
        got.append(QPointF(c.first, c.second));
    QCOMPARE(got, expected);
}

void ChannelEstimateTest::historyKeepsTwoSeconds()
{
    ChannelEstimate e;
    e.seed(0.0, 0.0);
    for (int i = 1; i <= 100; ++i)
        e.advance(i * 0.1);
    QCOMPARE(e.history.back().first, 10.0);
    // The oldest entry must lie from 8.0 to just under 8.1: nothing older than two seconds is
    // kept, and nothing younger is dropped too early. The 1e-9 absorbs the rounding of i * 0.1.
    QVERIFY(e.history.front().first >= 10.0 - 2.0 - 1e-9);
    QVERIFY(e.history.front().first < 10.0 - 2.0 + 0.1);
    // A long pause still leaves two entries to compare a late report with.
    e.advance(50.0);
    // The entry at 10.0 is far past the two seconds but stays beside the new one at 50.0.
    QCOMPARE(e.history.size(), std::size_t(2));
}

void ChannelEstimateTest::correct_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("sampleTime");
    QTest::addColumn<double>("shift");
    // History: (0, 0), (1, 10), (2, 20); position 20 at time 2.
    QTest::newRow("report agrees") << 15.0 << 1.5 << 0.0;
    // The history is interpolated to 15 at time 1.5. The report is 10 higher, and 0.7 of that
    // difference is applied: 7.
    QTest::newRow("10 units ahead, between entries") << 25.0 << 1.5 << 7.0;
    QTest::newRow("on an entry") << 0.0 << 1.0 << -7.0;
    QTest::newRow("older than the history") << 10.0 << -1.0 << 7.0;
    // Compared with the last entry, 20, and not extended to 30 at time 3, which would give no
    // shift at all.
    QTest::newRow("newer than the history") << 30.0 << 3.0 << 7.0;
}

void ChannelEstimateTest::correct()
{
    QFETCH(double, value);
    QFETCH(double, sampleTime);
    QFETCH(double, shift);
    ChannelEstimate e;
    e.seed(0.0, 0.0);
    e.speed = 10.0;
    // Due after both advances, so the speed stays 10 and the command is still queued when the
    // report comes.
    e.commands.emplace_back(5.0, 0.0);
    e.advance(1.0);
    e.advance(2.0);
    e.correct(value, sampleTime);
    QCOMPARE(e.position, 20.0 + shift);
    // The history moves by the same amount as the position. Otherwise the next late report would
    // meet the old error again and correct it twice.
    QCOMPARE(e.history[0].second, 0.0 + shift);
    QCOMPARE(e.history[1].second, 10.0 + shift);
    QCOMPARE(e.history[2].second, 20.0 + shift);
    QCOMPARE(e.time, 2.0);
    QCOMPARE(e.speed, 10.0);
    QCOMPARE(e.commands.size(), std::size_t(1)); // the queue stays
}

// Without a seed there is nothing to compare with, so the report is taken in full, not by 0.7, and
// the queue is emptied as in seed().
void ChannelEstimateTest::correctSeedsAnUnseededEstimate()
{
    ChannelEstimate e;
    e.commands.emplace_back(1.0, 3.0);
    e.correct(42.0, 7.5);
    QVERIFY(e.valid);
    QCOMPARE(e.position, 42.0);
    QCOMPARE(e.time, 7.5);
    QCOMPARE(e.speed, 0.0);
    QVERIFY(e.commands.empty());
    QCOMPARE(e.history.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(ChannelEstimateTest)
#include "tst_channelestimate.moc"
