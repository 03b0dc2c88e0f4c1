/*
 * Pins down the arithmetic that turns calibration measurements into a channel's stored values:
 * speeds, direction, start delay, travel span, drive time and the summary text. The functions
 * under test take plain numbers, so no camera, clock or calibrator is needed. Each _data slot
 * supplies rows for the slot of the same name, which Qt Test runs once per row. Many rows sit
 * right on a limit, so changing a constant or turning a "more than" into an "at least" makes one
 * of them fail.
 */
#include "engine/calibratorevaluation.h"

#include "model/bilingual.h"
#include "model/channels.h"

#include <QTest>

using Doubles = QList<double>;

class TestCalibratorEvaluation : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every row, so the Japanese summary rows leave English behind for whatever
    // follows.
    void cleanup() { kr::setLanguage(kr::English); }

    void runningMaximum_data();
    void runningMaximum();
    void inverted_data();
    void inverted();
    void delay_data();
    void delay();
    void byPosition_data();
    void byPosition();
    void span_data();
    void span();
    void ends_data();
    void ends();
    void dwell_data();
    void dwell();
    void previousSpeed_data();
    void previousSpeed();
    void summaryLine_data();
    void summaryLine();
};

// Each entry becomes the largest speed seen so far, so the table never falls as the step rises. In
// {10, 8, 30} the 8 is lifted to 10.
void TestCalibratorEvaluation::runningMaximum_data()
{
    QTest::addColumn<Doubles>("measured");
    QTest::addColumn<Doubles>("expected");
    QTest::newRow("dip is lifted") << Doubles{10, 8, 30} << Doubles{10, 10, 30};
    // A 0 stands for a step without a measurement and takes the speed before it. The leading 0 has
    // nothing before it and stays 0.
    QTest::newRow("missing steps take the slower speed")
        << Doubles{0, 12, 0, 0, 40} << Doubles{0, 12, 12, 12, 40};
    QTest::newRow("already rising") << Doubles{1, 2, 3} << Doubles{1, 2, 3};
    QTest::newRow("falling") << Doubles{30, 20, 10} << Doubles{30, 30, 30};
    QTest::newRow("empty") << Doubles{} << Doubles{};
}

void TestCalibratorEvaluation::runningMaximum()
{
    QFETCH(Doubles, measured);
    QFETCH(Doubles, expected);
    QCOMPARE(kr::calibrationRunningMaximum(measured), expected);
}

// The direction counts as inverted only when more than half of the moves ran against their
// command: 4 of 6 is enough, 3 of 6 is not. With no moves at all the answer is false.
void TestCalibratorEvaluation::inverted_data()
{
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("reversed");
    QTest::addColumn<bool>("expected");
    QTest::newRow("four of six against") << 6 << 4 << true;
    QTest::newRow("three of six is no majority") << 6 << 3 << false;
    QTest::newRow("one of one") << 1 << 1 << true;
    QTest::newRow("none against") << 5 << 0 << false;
    QTest::newRow("nothing moved") << 0 << 0 << false;
}

void TestCalibratorEvaluation::inverted()
{
    QFETCH(int, moved);
    QFETCH(int, reversed);
    QFETCH(bool, expected);
    QCOMPARE(kr::calibrationInverted(moved, reversed), expected);
}

void TestCalibratorEvaluation::delay_data()
{
    QTest::addColumn<Doubles>("samples");
    QTest::addColumn<double>("expected");
    QTest::newRow("median of seven") << Doubles{0.09, 0.12, 0.10, 0.30, 0.11, 0.10, 0.95} << 0.11;
    // With an even count, index 4 / 2 = 2 picks the upper of the two middle samples; they are not
    // averaged, which would give 0.25.
    QTest::newRow("upper median of four") << Doubles{0.4, 0.1, 0.3, 0.2} << 0.3;
    QTest::newRow("three are enough") << Doubles{0.2, 0.05, 0.07} << 0.07;
    // Fewer than three samples give 0, not the 0.005 floor, so 0 stays distinct from any delay
    // that was measured.
    QTest::newRow("one sample is too few") << Doubles{0.002} << 0.0;
    QTest::newRow("two samples are too few") << Doubles{0.1, 0.1} << 0.0;
    QTest::newRow("none") << Doubles{} << 0.0;
    QTest::newRow("long median is clamped") << Doubles{0.8, 0.8, 0.9} << 0.6;
    QTest::newRow("short median is clamped") << Doubles{0.001, 0.002, 0.003} << 0.005;
}

void TestCalibratorEvaluation::delay()
{
    QFETCH(Doubles, samples);
    QFETCH(double, expected);
    QCOMPARE(kr::calibrationDelay(samples), expected);
}

// The result is the speed of absolute moves when focus is better driven by position, otherwise 0.
// That takes a focus channel, steps of nearly equal speed and an absolute move that is faster than
// they are.
void TestCalibratorEvaluation::byPosition_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<Doubles>("speeds");
    QTest::addColumn<double>("positionSpeed");
    QTest::addColumn<double>("expected");
    // The fastest step is 120 / 100 = 1.2 times the slowest, below the limit of 1.3, so the steps
    // count as flat and 400 is returned.
    QTest::newRow("flat focus, faster absolute move")
        << int(kr::Focus) << Doubles{100, 110, 120} << 400.0 << 400.0;
    QTest::newRow("focus steps that differ")
        << int(kr::Focus) << Doubles{100, 700, 1500} << 400.0 << 0.0;
    // The steps are flat here too, but 110 does not beat the fastest step of 120, so nothing is
    // gained by position moves.
    QTest::newRow("absolute move slower than the steps")
        << int(kr::Focus) << Doubles{100, 110, 120} << 110.0 << 0.0;
    QTest::newRow("exactly 1.3 times is not flat")
        << int(kr::Focus) << Doubles{100, 130} << 400.0 << 0.0;
    // Same numbers as the first row, so the channel alone turns 400 into 0.
    QTest::newRow("only focus") << int(kr::Zoom) << Doubles{100, 110, 120} << 400.0 << 0.0;
}

void TestCalibratorEvaluation::byPosition()
{
    QFETCH(int, ch);
    QFETCH(Doubles, speeds);
    QFETCH(double, positionSpeed);
    QFETCH(double, expected);
    QCOMPARE(kr::calibrationByPosition(ch, speeds, positionSpeed), expected);
}

// Pan and tilt keep clear of their ends by a fifth of the range on each side; zoom and focus use
// all of it. `mid` is halfway between `lo` and `hi`.
void TestCalibratorEvaluation::span_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("rangeMin");
    QTest::addColumn<double>("rangeMax");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("mid");
    QTest::newRow("pan central 60 %")
        << int(kr::Pan) << -2448.0 << 2448.0 << -1468.8 << 1468.8 << 0.0;
    // The range is 1296 + 432 = 1728 and a fifth of it 345.6, so the span runs from -432 + 345.6 =
    // -86.4 to 1296 - 345.6 = 950.4.
    QTest::newRow("tilt central 60 %")
        << int(kr::Tilt) << -432.0 << 1296.0 << -86.4 << 950.4 << 432.0;
    QTest::newRow("zoom whole range")
        << int(kr::Zoom) << 0.0 << 16384.0 << 0.0 << 16384.0 << 8192.0;
    QTest::newRow("focus whole range")
        << int(kr::Focus) << 0.0 << 2157.0 << 0.0 << 2157.0 << 1078.5;
}

void TestCalibratorEvaluation::span()
{
    QFETCH(int, ch);
    QFETCH(double, rangeMin);
    QFETCH(double, rangeMax);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, mid);
    const kr::CalibrationSpan s = kr::calibrationSpan(ch, rangeMin, rangeMax);
    QCOMPARE(s.lo, lo);
    QCOMPARE(s.hi, hi);
    QCOMPARE(s.mid, mid);
}

// The two ends may come in either order and are sorted into `lo` and `hi`. They are usable only
// when more than 100 units apart; exactly 100 is refused. The three positions are filled in even
// when `usable` is false.
void TestCalibratorEvaluation::ends_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("mid");
    QTest::addColumn<bool>("usable");
    QTest::newRow("50 apart is no range") << 20.0 << 70.0 << 20.0 << 70.0 << 45.0 << false;
    QTest::newRow("exactly 100 apart is no range") << 0.0 << 100.0 << 0.0 << 100.0 << 50.0 << false;
    QTest::newRow("wide range") << 0.0 << 16384.0 << 0.0 << 16384.0 << 8192.0 << true;
    QTest::newRow("ends found the other way round")
        << 14000.0 << 200.0 << 200.0 << 14000.0 << 7100.0 << true;
}

void TestCalibratorEvaluation::ends()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, mid);
    QFETCH(bool, usable);
    const kr::CalibrationSpan s = kr::calibrationEnds(first, second);
    QCOMPARE(s.lo, lo);
    QCOMPARE(s.hi, hi);
    QCOMPARE(s.mid, mid);
    QCOMPARE(s.usable, usable);
}

// A drive lasts long enough to cover three tenths of the span at the previous speed, held between
// 0.3 and 1.5 s. For 1000 units at 300 units/s that is 0.3 * 1000 / 300 = 1.0 s.
void TestCalibratorEvaluation::dwell_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("expected");
    QTest::newRow("in between") << 1000.0 << 300.0 << 1.0;
    // 2937.6 is the pan span from the span rows, 2 * 1468.8. At 20 units/s three tenths of it
    // would take about 44 s, so the cap applies; at 10000 it would take 0.09 s, so the floor does.
    QTest::newRow("slow axis is capped") << 2937.6 << 20.0 << 1.5;
    QTest::newRow("fast axis has a floor") << 2937.6 << 10000.0 << 0.3;
    // A speed of 0 is replaced by 1, which avoids dividing by zero: 0.3 * 2 / 1 = 0.6 s.
    QTest::newRow("no previous speed counts as 1") << 2.0 << 0.0 << 0.6;
    QTest::newRow("no span counts as 1") << 0.0 << 0.5 << 0.3;
}

void TestCalibratorEvaluation::dwell()
{
    QFETCH(double, span);
    QFETCH(double, speed);
    QFETCH(double, expected);
    QCOMPARE(kr::calibrationDwell(span, speed), expected);
}

// Finds the old speed for a step when the old table may have another number of steps. The rows fit
// the index (step - 1) * entries / steps, cut to a whole number; steps count from 1.
void TestCalibratorEvaluation::previousSpeed_data()
{
    QTest::addColumn<Doubles>("table");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("expected");
    // All values differ, so an expected speed also tells which entry was picked.
    const Doubles four{10, 20, 30, 40};
    QTest::newRow("same size, first") << four << 1 << 4 << 10.0;
    QTest::newRow("same size, last") << four << 4 << 4 << 40.0;
    // 7 * 4 / 8 = 3.5 is cut to 3, the last entry; rounding up would run past the end of the
    // table.
    QTest::newRow("more steps than entries") << four << 8 << 8 << 40.0;
    QTest::newRow("more steps, truncated index") << four << 3 << 8 << 20.0;
    // 1 * 4 / 2 = 2 picks 30, so with fewer steps than entries the last step does not reach the
    // last entry.
    QTest::newRow("fewer steps than entries") << four << 2 << 2 << 30.0;
    // With no old table the result is 0, the value that the drive time rows treat as a speed of 1.
    QTest::newRow("empty table") << Doubles{} << 1 << 4 << 0.0;
}

void TestCalibratorEvaluation::previousSpeed()
{
    QFETCH(Doubles, table);
    QFETCH(int, step);
    QFETCH(int, steps);
    QFETCH(double, expected);
    QCOMPARE(kr::calibrationPreviousSpeed(table, step, steps), expected);
}

void TestCalibratorEvaluation::summaryLine_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("ch");
    QTest::addColumn<Doubles>("speeds");
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("byPosition");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QString>("expected");
    // Speeds are rounded to one decimal and the delay to whole milliseconds: 576.25 becomes 576.3
    // and 0.0875 s becomes 88 ms. The middle speed is not shown, and with `byPosition` at 0 and no
    // inversion both endings are left out.
    QTest::newRow("plain") << int(kr::English) << int(kr::Pan) << Doubles{20.04, 50, 576.25}
                           << 0.0875 << 0.0 << false
                           << "Pan: slowest 20.0 / fastest 576.3 (units/s), starts after 88 ms";
    // Both endings appear, position speed first, and 399.6 is rounded to a whole 400.
    QTest::newRow("focus by position, reversed")
        << int(kr::English) << int(kr::Focus) << Doubles{100, 120} << 0.6 << 399.6 << true
        << "Focus: slowest 100.0 / fastest 120.0 (units/s), starts after 600 ms, "
           "by position 400, reversed";
    QTest::newRow("Japanese") << int(kr::Japanese) << int(kr::Tilt) << Doubles{8, 452} << 0.005
                              << 0.0 << true
                              << QString::fromUtf8("チルト: 最も遅い 8.0 ／ 最も速い "
                                                   "452.0（単位/秒）、動き出しまで 5 "
                                                   "ミリ秒、向きは逆");
    // A delay of 0 is still written out as 0 milliseconds, unlike a position speed of 0, which
    // drops its part of the line.
    QTest::newRow("Japanese by position")
        << int(kr::Japanese) << int(kr::Focus) << Doubles{61, 61} << 0.0 << 480.0 << false
        << QString::fromUtf8("フォーカス: 最も遅い 61.0 ／ 最も速い 61.0（単位/秒）、"
                             "動き出しまで 0 ミリ秒、位置指定 480");
}

void TestCalibratorEvaluation::summaryLine()
{
    QFETCH(int, language);
    QFETCH(int, ch);
    QFETCH(Doubles, speeds);
    QFETCH(double, delay);
    QFETCH(double, byPosition);
    QFETCH(bool, inverted);
    QFETCH(QString, expected);
    // Has to come before calibrationLine(), which words the line in the language set at the time
    // of the call.
    kr::setLanguage(language);
    kr::ChannelCalibration c;
    c.speeds = speeds;
    c.delay = delay;
    c.byPosition = byPosition;
    c.inverted = inverted;
    QCOMPARE(kr::calibrationLine(ch, c), expected);
}

QTEST_GUILESS_MAIN(TestCalibratorEvaluation)
#include "tst_calibratorevaluation.moc"
