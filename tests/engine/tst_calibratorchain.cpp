#include "engine/calibrator.h"
#include "support/calibcamera.h"

#include "drivers/clock.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using kr::Calibrator;
using kr::test::CalibCamera;

namespace {

int count(const QStringList &calls, const QString &call)
{
    return int(calls.count(call));
}

} // namespace

class TestCalibratorChain : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kr::setLanguage(kr::English); }

    void startNeedsADriverAndNoRunningCalibration();
    void cancelWithoutCalibrationDoesNothing();
    void probeTimeouts_data();
    void probeTimeouts();
};

void TestCalibratorChain::startNeedsADriverAndNoRunningCalibration()
{
    Calibrator none(nullptr);
    QSignalSpy noneFinished(&none, &Calibrator::finished);
    none.start({0});
    QVERIFY(!none.isRunning());

    auto cam = std::make_unique<CalibCamera>(kr::test::calibPanCamera());
    Calibrator gone(cam.get());
    cam.reset();
    QSignalSpy goneFinished(&gone, &Calibrator::finished);
    gone.start({0});
    QVERIFY(!gone.isRunning());

    CalibCamera camera(kr::test::calibPanCamera());
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    cal.start({0});
    QVERIFY(cal.isRunning());
    QTRY_COMPARE(count(camera.calls, "probe(0)"), 1);
    cal.start({0});
    QTRY_COMPARE(count(camera.calls, "probe(2)"), 1);
    QCOMPARE(count(camera.calls, "requestLook()"), 1);
    QCOMPARE(count(camera.calls, "probe(0)"), 1);
    QCOMPARE(finished.count(), 0);
    cal.cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(noneFinished.count(), 0);
    QCOMPARE(goneFinished.count(), 0);
}

void TestCalibratorChain::cancelWithoutCalibrationDoesNothing()
{
    CalibCamera camera(kr::test::calibPanCamera());
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    cal.cancel();
    QCOMPARE(finished.count(), 0);
    QVERIFY(camera.calls.isEmpty());
}

void TestCalibratorChain::probeTimeouts_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("measureFrom");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("no answer") << false << int(kr::English) << "probe(0)" << 4990 << 5600
                               << "The camera does not answer";
    QTest::newRow("no answer, Japanese") << false << int(kr::Japanese) << "probe(0)" << 4990 << 5600
                                         << QString::fromUtf8("カメラから返事がありません");
    QTest::newRow("nothing supported")
        << true << int(kr::English) << "probe(16)" << 0 << 500 << "The camera does not answer";
}

void TestCalibratorChain::probeTimeouts()
{
    QFETCH(bool, answers);
    QFETCH(int, language);
    QFETCH(QString, measureFrom);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(QString, text);
    kr::setLanguage(language);

    CalibCamera camera(kr::test::calibPanCamera());
    camera.answerProbes = answers;
    camera.supported.fill(false);
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    double endedAt = 0;
    connect(&cal, &Calibrator::finished, this, [&endedAt] { endedAt = kr::now(); });
    cal.start({0, 1, 2, 3});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);

    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(), text);
    const int at = int(camera.calls.indexOf(measureFrom));
    QVERIFY(at >= 0);
    const double elapsedMs = (endedAt - camera.callTimes[at]) * 1000;
    QVERIFY2(elapsedMs >= minMs && elapsedMs <= maxMs, qPrintable(QString::number(elapsedMs)));
    // No probe after the one that was not answered, and no motion at all.
    QCOMPARE(camera.find("probe(", at + 1), -1);
    QCOMPARE(camera.find("drive"), -1);
    QCOMPARE(camera.calls.last(), QString("stopAll()"));
    QCOMPARE(kr::test::calibDifferenceFromPanCamera(camera.config), QString());
}

QTEST_GUILESS_MAIN(TestCalibratorChain)
#include "tst_calibratorchain.moc"
