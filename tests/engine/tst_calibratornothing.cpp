#include "engine/calibrator.h"
#include "support/calibcamera.h"

#include "model/bilingual.h"
#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

using kr::Calibrator;
using kr::test::CalibCamera;

// A calibration that measures none of the motion channels it was asked for has failed: the
// camera keeps its old configuration.
class TestCalibratorNothing : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kr::setLanguage(kr::English); }

    void nothingMeasured_data();
    void nothingMeasured();
};

void TestCalibratorNothing::nothingMeasured_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("panMoves");
    QTest::addColumn<bool>("panSupported");
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("summary");
    QTest::newRow("pan does not move")
        << int(kr::English) << false << true << QList<int>{0} << false
        << "The camera takes all functions\nPan: could not measure the movement";
    QTest::newRow("pan not supported") << int(kr::English) << true << false << QList<int>{0}
                                       << false << "Not supported by this camera, turned off: Pan";
    QTest::newRow("pan not supported, Japanese")
        << int(kr::Japanese) << true << false << QList<int>{0, 5} << false
        << QString::fromUtf8("このカメラが受け付けないので無効にした機能：パン");
    // Only a channel without speed steps asked for: nothing could be measured either.
    QTest::newRow("zoom without speed steps") << int(kr::English) << true << true << QList<int>{2}
                                              << false << "The camera takes all functions";
    QTest::newRow("no motion channel asked for") << int(kr::English) << true << true << QList<int>{}
                                                 << true << "The camera takes all functions";
}

void TestCalibratorNothing::nothingMeasured()
{
    QFETCH(int, language);
    QFETCH(bool, panMoves);
    QFETCH(bool, panSupported);
    QFETCH(QList<int>, channels);
    QFETCH(bool, ok);
    QFETCH(QString, summary);
    kr::setLanguage(language);

    CalibCamera camera(kr::test::calibPanCamera());
    if (panMoves)
        kr::test::calibSetUpPan(camera);
    camera.supported[kr::Pan] = panSupported;
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    QSignalSpy progress(&cal, &Calibrator::progress);
    cal.start(channels);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished[0][1].toString(), summary);
    QCOMPARE(finished[0][0].toBool(), ok);
    QCOMPARE(camera.calls.last(), QString("stopAll()"));
    if (ok) {
        QCOMPARE(progress.last()[1].toDouble(), 1.0);
        QVERIFY(!camera.config.unsupported[kr::Wdr]);
    } else {
        for (int i = 0; i < progress.count(); ++i)
            QVERIFY(progress[i][1].toDouble() < 1.0);
        QCOMPARE(kr::test::calibDifferenceFromPanCamera(camera.config), QString());
    }
}

QTEST_GUILESS_MAIN(TestCalibratorNothing)
#include "tst_calibratornothing.moc"
