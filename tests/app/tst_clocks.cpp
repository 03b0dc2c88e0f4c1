/*
 * Checks the main window's clocks and its preset preview. The formatter is tested alone from a
 * table. The other tests open a window, set the playhead and compare three clock labels and the
 * position bar as one string. What the clocks show depends on the playhead, the preset's length
 * and the executor's state, so the run test steps simulated cameras through the phases of a run on
 * a manual clock. The preview tests let a timer move the playhead instead and watch what starts
 * and ends it.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/runkit.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kr;
using namespace kr::test;

namespace {

Project fourSeconds()
{
    return openingMove(4.0);
}

// Joins elapsed, remaining, total and the bar's value, so one comparison catches a display that
// disagrees with the rest. The bar counts in thousandths of the preset: 1.0 s of 4.0 s is 250.
QString clocks(MainWindow *w)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(w->elapsedClock->text(), w->remainingClock->text(), w->totalClock->text())
        .arg(w->positionBar->value());
}

// A widget on which the property was never set gives an invalid QVariant, which reads as false
// here.
bool endingSoon(MainWindow *w)
{
    return w->remainingClock->property("endingSoon").toBool();
}

// Sets the playhead as the run would and shows it.
void playheadAt(MainWindow *w, double t)
{
    w->timeline->setPlayhead(t);
    // Called directly, so the labels can be compared on the next line without running the event
    // loop.
    w->updateClocks();
}

} // namespace

class TestClocks : public QObject
{
    Q_OBJECT

private slots:
    void formatClock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00.00";
        QTest::newRow("minute and a half second") << 75.5 << "01:15.50";
        // 0.125 is exact in binary, so 12.5 hundredths is a true tie. Rounding half to even would
        // give 12; the clock must give 13.
        QTest::newRow("half a hundredth rounds up") << 0.125 << "00:00.13";
        QTest::newRow("half a hundredth, later") << 1.375 << "00:01.38";
        // 5999.9 hundredths round to 6000. The rounding has to come before the split into minutes
        // and seconds, or the text would be "00:60.00".
        QTest::newRow("rounding carries into the minute") << 59.999 << "01:00.00";
        QTest::newRow("just below a hundredth") << 0.004 << "00:00.00";
        QTest::newRow("negative is zero") << -3.2 << "00:00.00";
        QTest::newRow("not a number is zero")
            << std::numeric_limits<double>::quiet_NaN() << "00:00.00";
        QTest::newRow("99 minutes") << 5999.99 << "99:59.99";
        // The minutes are padded to two digits but not cut to two: 6000 s is 100 minutes.
        QTest::newRow("beyond 99 minutes") << 6000.0 << "100:00.00";
    }

    void formatClock()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(kr::formatClock(seconds), text);
    }

    // Idle: the playhead within the preset, past its end, and without a preset.
    void idleClocks_data()
    {
        QTest::addColumn<double>("playhead");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << 0.0 << "00:00.00 00:04.00 00:04.00 0";
        QTest::newRow("a quarter") << 1.0 << "00:01.00 00:03.00 00:04.00 250";
        // 0.002 / 4.0 * 1000 is 0.5, which shows as 1, while the same 0.2 hundredths round down to
        // 00:00.00 on the clock.
        QTest::newRow("bar rounds half away from zero") << 0.002 << "00:00.00 00:04.00 00:04.00 1";
        // The shown time is held to the preset's length: 6.5 counts as 4.0, so the remaining time
        // does not go negative and the bar stops at 1000.
        QTest::newRow("beyond the end") << 6.5 << "00:04.00 00:00.00 00:04.00 1000";
    }

    void idleClocks()
    {
        QFETCH(double, playhead);
        QFETCH(QString, shown);
        // Declared before the fixture, so the manual clock exists before the window is built and
        // outlives it.
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            showProject(w, fourSeconds());
            playheadAt(w, playhead);
            QCOMPARE(clocks(w), shown);
            QCOMPARE(w->presetHeading->text(), QStringLiteral("Opening"));
            // The row "a quarter" leaves 3.0 s and "beyond the end" leaves none, yet neither looks
            // ending soon, because nothing is running.
            QVERIFY(!endingSoon(w));
            QVERIFY(!w->elapsedClock->property("live").toBool());
        });
    }

    void noPresetAndNoLength()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            Project project = fourSeconds();
            // Without its key 1 the track no longer spans any time. The total is then 0, and the
            // bar must read 0 rather than divide by that length, even with the playhead at 2.0.
            project.presets[0].tracks[0].removeKey(1);
            showProject(w, project);
            playheadAt(w, 2.0);
            QCOMPARE(clocks(w), QStringLiteral("00:00.00 00:00.00 00:00.00 0"));
            w->selectPresetRow(-1);
            QCOMPARE(w->presetHeading->text(), QStringLiteral("No preset selected"));
            QCOMPARE(clocks(w), QStringLiteral("00:00.00 00:00.00 00:00.00 0"));
        });
        AppFixture japanese(QStringLiteral("ja"));
        japanese.runWindow([&](MainWindow *w) {
            w->selectPresetRow(-1);
            QCOMPARE(w->presetHeading->text(), QString::fromUtf8("プリセットが選ばれていません"));
        });
    }

    // While running, the clocks count the way the preset is played; the last 3 s of a run
    // (3.0 included) look ending soon. Once stopped, a reversed copy no longer turns them.
    void runningClocks()
    {
        AppFixture app;
        onSimulators(app, fourSeconds(), [&](MainWindow *w, testing::ManualTime &time) {
            // Steps the manual clock until the executor reports the wanted state. The checks below
            // name each phase they need, as the clocks behave differently in Running, Settling and
            // Idle.
            const auto waitFor = [&](Executor::State state) {
                return time.advanceUntil([&] { return w->executor->state() == state; }, 30);
            };
            w->run();
            QVERIFY(waitFor(Executor::Running));
            QVERIFY(w->elapsedClock->property("live").toBool());
            QVERIFY(w->positionBar->property("live").toBool());
            playheadAt(w, 1.0);
            QCOMPARE(clocks(w), QStringLiteral("00:01.00 00:03.00 00:04.00 250"));
            // 4.0 - 1.0 leaves exactly 3.0 s, the edge that still counts. Going back to 0.5 leaves
            // 3.5 s and must clear the mark again.
            QVERIFY(endingSoon(w));
            playheadAt(w, 0.5);
            QCOMPARE(clocks(w), QStringLiteral("00:00.50 00:03.50 00:04.00 125"));
            QVERIFY(!endingSoon(w));

            QVERIFY(waitFor(Executor::Idle));
            QVERIFY(!w->elapsedClock->property("live").toBool());
            // In a reverse the playhead falls from 4.0 towards 0, so the elapsed time is 4.0 minus
            // the playhead: 3.0 shows 1.00 and 3.5 shows 0.50.
            w->reverse();
            QVERIFY(waitFor(Executor::Running));
            // The playhead stands at 3.0 of the stored preset: 1.0 s of the reverse has run.
            playheadAt(w, 3.0);
            QCOMPARE(clocks(w), QStringLiteral("00:01.00 00:03.00 00:04.00 250"));
            QVERIFY(endingSoon(w));
            playheadAt(w, 3.5);
            QCOMPARE(clocks(w), QStringLiteral("00:00.50 00:03.50 00:04.00 125"));
            QVERIFY(!endingSoon(w));
            // While settling, the clocks still count the reversed way, but the ending-soon look is
            // already off although 3.0 s remain.
            QVERIFY(waitFor(Executor::Settling));
            playheadAt(w, 3.0);
            QCOMPARE(clocks(w), QStringLiteral("00:01.00 00:03.00 00:04.00 250"));
            QVERIFY(!endingSoon(w));

            QVERIFY(waitFor(Executor::Idle));
            // The executor keeps the reversed copy after the run. The clocks therefore have to
            // look at its state as well: at 3.0 they now read 3.00 elapsed and 750, the forward
            // way.
            QVERIFY(w->executor->preset().reversed);
            playheadAt(w, 3.0);
            QCOMPARE(clocks(w), QStringLiteral("00:03.00 00:01.00 00:04.00 750"));
            QVERIFY(!endingSoon(w));
        });
    }

    // The preview plays the playhead from 0 on the program clock, moves no camera and ends by
    // itself at the preset's end.
    void previewEndsItself()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            showProject(w, fourSeconds());
            // The cast gives null for another kind of driver, hence the check. Clearing the calls
            // afterwards leaves just what the preview itself sends.
            auto *camera = qobject_cast<FakeDriver *>(w->driverFor(w->project.cameras[0].id));
            QVERIFY(camera);
            camera->calls.clear();
            // A playhead away from 0 makes the rewind visible; starting at 0 would prove nothing.
            playheadAt(w, 2.0);
            w->previewAction->trigger();
            QVERIFY(w->previewTimer->isActive());
            QCOMPARE(w->previewAction->text(), QStringLiteral("Stop preview"));
            QVERIFY(w->previewButton->property("active").toBool());
            // The next tick starts it from 0.
            QTRY_COMPARE(w->timeline->playhead(), 0.0);

            time.advance(1.5);
            // The new time reaches the playhead with a timer tick, so these checks keep the event
            // loop running until it comes.
            QTRY_COMPARE(w->timeline->playhead(), 1.5);
            QCOMPARE(w->elapsedClock->text(), QStringLiteral("00:01.50"));
            time.advance(3.0);
            QTRY_VERIFY(!w->previewTimer->isActive());
            // 1.5 + 3.0 is past the end at 4.0. The tick that notices this stops the timer but
            // leaves the playhead at the time it read.
            QCOMPARE(w->timeline->playhead(), 4.5);
            QCOMPARE(w->previewAction->text(), QStringLiteral("Preview (cameras do not move)"));
            QVERIFY(!w->previewButton->property("active").toBool());
            QCOMPARE(w->executor->state(), Executor::Idle);
            // The list holds stopAll too, so even the end of the preview must not send the camera
            // a stop.
            const QStringList moves =
                camera->callsOf({"drivePanTilt", "driveZoom", "driveFocus", "gotoPanTilt",
                                 "gotoZoom", "gotoFocus", "home", "stopAll"});
            QCOMPARE(moves, QStringList());
        });
    }

    // The preview starts only from Idle outside run mode, and stops for Stop, a cue and a jump.
    void previewStops()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            showProject(w, fourSeconds());
            w->togglePreview();
            QVERIFY(w->previewTimer->isActive());
            w->stopAll();
            QVERIFY(!w->previewTimer->isActive());

            w->togglePreview();
            // A jump has to end the preview, or its next tick would move the playhead away from
            // the point just chosen.
            findAction(w, "Next point")->trigger();
            QVERIFY(!w->previewTimer->isActive());
            QCOMPARE(w->timeline->playhead(), 4.0);

            w->togglePreview();
            w->goToStart();
            QVERIFY(!w->previewTimer->isActive());
            QCOMPARE(w->executor->state(), Executor::Cueing);
            // The executor is still cueing from goToStart, so the toggle is refused and the button
            // is disabled.
            w->togglePreview();
            QVERIFY(!w->previewTimer->isActive());
            QVERIFY(!w->previewButton->isEnabled());
        });
    }
};

// The class is declared in a .cpp file, so moc's output for it is included below, after the
// declaration it needs.
QTEST_MAIN(TestClocks)
#include "tst_clocks.moc"
