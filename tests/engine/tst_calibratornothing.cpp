/*
 * Runs one whole calibration per table row on a fake camera, with the clock moved by hand. A row
 * sets the language, whether pan moves, which channels the camera refuses and which are asked for;
 * all of this must be in place before start(). The clock then advances until finished arrives, and
 * the summary, the success flag and the configuration left in the camera are compared. Failing
 * rows must restore the old configuration, while the succeeding row must leave the refused channel
 * turned off.
 */
#include "engine/calibrator.h"
#include "support/calibcamera.h"

#include "drivers/manualtime.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

using kr::Calibrator;
using kr::test::CalibCamera;

// A calibration that measures none of the motion channels it was asked for has failed: the
// camera keeps its old configuration, and the summary says so instead of what was not done.
class TestCalibratorNothing : public QObject
{
    Q_OBJECT

private slots:
    // The language is global state. Qt Test calls this after each row, even a failed one, so the
    // Japanese row cannot change the texts of the rows after it.
    void cleanup() { kr::setLanguage(kr::English); }

    void nothingMeasured_data();
    void nothingMeasured();
};

void TestCalibratorNothing::nothingMeasured_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("panMoves");
    QTest::addColumn<bool>("panSupported");
    QTest::addColumn<QList<int>>("lacking");
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("summary");
    // Begins with a line break because the summary has one statement per line and this one closes
    // each failing row.
    const QString kept = "\nNothing was measured, so the camera keeps its settings";
    QTest::newRow("pan does not move")
        << int(kr::English) << false << true << QList<int>{} << QList<int>{0} << false
        << "The camera takes all functions\nPan: could not measure the movement" + kept;
    // The gains the camera lacks stay on, since the old configuration comes back.
    QTest::newRow("pan does not move, gains lacking")
        << int(kr::English) << false << true << QList<int>{kr::RGain, kr::BGain} << QList<int>{0}
        << false
        << "Not supported by this camera: R gain, B gain\nPan: could not measure the movement" +
               kept;
    QTest::newRow("pan not supported")
        << int(kr::English) << true << false << QList<int>{} << QList<int>{0} << false
        << "Not supported by this camera: Pan" + kept;
    // Channel 5 is asked for along with pan, yet the expected text has no line for it.
    QTest::newRow("pan not supported, Japanese")
        << int(kr::Japanese) << true << false << QList<int>{} << QList<int>{0, 5} << false
        << QString::fromUtf8("このカメラが受け付けない機能：パン\n"
                             "何も測れなかったので、カメラの設定は元のままです");
    // Only a channel without speed steps asked for: nothing could be measured either.
    QTest::newRow("zoom without speed steps")
        << int(kr::English) << true << true << QList<int>{} << QList<int>{2} << false
        << "The camera takes all functions" + kept;
    // An empty request is a success although nothing is measured. The refused gain is now reported
    // as "turned off", words the failing rows leave out because their old configuration returns.
    QTest::newRow("no motion channel asked for")
        << int(kr::English) << true << true << QList<int>{kr::RGain} << QList<int>{} << true
        << "Not supported by this camera, turned off: R gain";
}

void TestCalibratorNothing::nothingMeasured()
{
    QFETCH(int, language);
    QFETCH(bool, panMoves);
    QFETCH(bool, panSupported);
    QFETCH(QList<int>, lacking);
    QFETCH(QList<int>, channels);
    QFETCH(bool, ok);
    QFETCH(QString, summary);
    kr::setLanguage(language);

    kr::testing::ManualTime time;
    CalibCamera camera(kr::test::calibPanCamera());
    if (panMoves)
        kr::test::calibSetUpPan(camera);
    camera.supported[kr::Pan] = panSupported;
    for (int ch : lacking)
        camera.supported[ch] = false;
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    // Both spies have to be connected before start(), or the first signals could be missed.
    QSignalSpy progress(&cal, &Calibrator::progress);
    cal.start(channels);
    QVERIFY(time.advanceUntil([&] { return finished.count() == 1; }, 600));
    QCOMPARE(finished[0][1].toString(), summary);
    QCOMPARE(finished[0][0].toBool(), ok);
    QCOMPARE(camera.calls.last(), QString("stopAll()"));
    if (ok) {
        QCOMPARE(progress.last()[1].toDouble(), 1.0);
        // WDR is in no row's lacking list, so it must still be on: only refused functions may be
        // turned off.
        QVERIFY(!camera.config.unsupported[kr::Wdr]);
        for (int ch : lacking)
            QVERIFY(camera.config.unsupported[ch]);
    } else {
        // A progress of 1.0 is reserved for success, so a failed run has to stay below it in each
        // report.
        for (int i = 0; i < progress.count(); ++i)
            QVERIFY(progress[i][1].toDouble() < 1.0);
        QCOMPARE(kr::test::calibDifferenceFromPanCamera(camera.config), QString());
    }
}

QTEST_GUILESS_MAIN(TestCalibratorNothing)
#include "tst_calibratornothing.moc"
