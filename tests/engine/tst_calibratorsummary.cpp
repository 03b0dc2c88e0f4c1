/*
 * Calibrates a fake camera with known pan speeds from start to finish and checks what the user
 * reads, what result() holds and what the camera is left with. The recorded calls then show that
 * pan and tilt were driven one at a time, and the recorded progress signals show that the fraction
 * reaches 1.0 only at the end. Each row repeats all of this in one language with its own list of
 * channels.
 */
#include "engine/calibrator.h"
#include "support/calibcamera.h"

#include "drivers/manualtime.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using kr::Calibrator;
using kr::test::CalibCamera;

// A whole calibration on the fake camera, whose pan runs at exactly 10, 20 and 30 units/s
// against its commands and starts at once: every number of the summary is known in advance.
class TestCalibratorSummary : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kr::setLanguage(kr::English); }

    void summary_data();
    void summary();
};

void TestCalibratorSummary::summary_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<QString>("expected");
    // A selection, not the full sequence: each text must turn up somewhere, and the last one must
    // also be the last reported. "Pan speed 2 / 3" can therefore be left out.
    QTest::addColumn<QStringList>("progressTexts");

    // One measured channel is enough for success: tilt fails here, yet the test expects ok to be
    // true and tilt gets a line of its own in the summary.
    QTest::newRow("English, with a tilt that does not move")
        << int(kr::English) << QList<int>{0, 1}
        << "Not supported by this camera, turned off: Iris, Hue\n"
           "Pan: slowest 10.0 / fastest 30.0 (units/s), starts after 5 ms, reversed\n"
           "Tilt: could not measure the movement"
        << QStringList{"Checking the functions of the camera: WDR",
                       "Preparing Pan",
                       "Pan speed 1 / 3",
                       "Pan speed 3 / 3",
                       "Preparing Tilt",
                       "Tilt speed 1 / 1",
                       "Done"};
    QTest::newRow("Japanese")
        << int(kr::Japanese) << QList<int>{0}
        << QString::fromUtf8("このカメラが受け付けないので無効にした機能：アイリス・色相\n"
                             "パン: 最も遅い 10.0 ／ 最も速い 30.0（単位/秒）、動き出しまで 5 "
                             "ミリ秒、向きは逆")
        << QStringList{QString::fromUtf8("カメラが受け付ける機能を確かめています：WDR"),
                       QString::fromUtf8("パン の準備"), QString::fromUtf8("パン の速さ 1 / 3"),
                       QString::fromUtf8("パン の速さ 3 / 3"), QString::fromUtf8("完了")};
}

void TestCalibratorSummary::summary()
{
    QFETCH(int, language);
    QFETCH(QList<int>, channels);
    QFETCH(QString, expected);
    QFETCH(QStringList, progressTexts);
    kr::setLanguage(language);

    kr::testing::ManualTime time;
    kr::CameraConfig config = kr::test::calibPanCamera();
    // A single speed gives tilt a single step, hence "Tilt speed 1 / 1". As tilt does not move,
    // the result must return this 3000 unchanged.
    config.calibration[kr::Tilt].speeds = {3000};
    CalibCamera camera(config);
    kr::test::calibSetUpPan(camera);
    camera.supported[kr::Iris] = false;
    camera.supported[kr::Hue] = false;
    // Both axes start away from 0, so the move to the middle shows in its arguments whether tilt
    // was left alone: pan goes from 500 to 0 while tilt is sent its own -100.
    camera.place(kr::Pan, 500);
    camera.place(kr::Tilt, -100);

    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    QSignalSpy progress(&cal, &Calibrator::progress);
    cal.start(channels);
    QVERIFY(time.advanceUntil([&] { return finished.count() == 1; }, 600));
    QCOMPARE(finished[0][1].toString(), expected);
    QCOMPARE(finished[0][0].toBool(), true);

    const kr::CameraConfig &r = cal.result();
    const kr::ChannelCalibration &pan = r.calibration[kr::Pan];
    QCOMPARE(pan.speeds.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(pan.speeds[i] - 10.0 * (i + 1)) < 1e-6,
                 qPrintable(QString::number(pan.speeds[i])));
    QVERIFY(pan.inverted);
    QVERIFY(pan.measured);
    // In seconds; the summary shows the same value as 5 ms.
    QCOMPARE(pan.delay, 0.005);
    QCOMPARE(pan.byPosition, 0.0);
    QCOMPARE(pan.minLevel, 1);
    // A channel that did not move keeps what it had.
    QCOMPARE(r.calibration[kr::Tilt], config.calibration[kr::Tilt]);
    // Goes over all channels, so a function turned off by mistake fails as surely as a refused one
    // left on.
    for (int ch = 0; ch < kr::ChannelCount; ++ch)
        QCOMPARE(r.unsupported[ch], ch == kr::Iris || ch == kr::Hue);
    // The camera ends with the result, inversion included.
    for (int ch = 0; ch < kr::ChannelCount; ++ch) {
        // result() and the camera's own configuration are separate, so this proves that the result
        // was also handed to the camera.
        QCOMPARE(camera.config.calibration[ch], r.calibration[ch]);
        QCOMPARE(camera.config.unsupported[ch], r.unsupported[ch]);
    }
    QCOMPARE(camera.calls.last(), QString("stopAll()"));

    // Pan moves alone: tilt is never driven and the absolute move keeps it where it was.
    QVERIFY(camera.calls.contains("gotoPanTilt(0, -100, 3, 1)"));
    // The first absolute move after pan's last return to the middle divides pan's drives from
    // tilt's. If there is none, the index is negative and each drive in the list must belong to
    // pan.
    const int tiltMove =
        camera.find("gotoPanTilt(", camera.calls.lastIndexOf("gotoPanTilt(0, -100, 3, 1)") + 1);
    for (int i = 0; i < camera.calls.size(); ++i) {
        const QString &c = camera.calls[i];
        if (!c.startsWith("drivePanTilt("))
            continue;
        // Before the division "drivePanTilt(2, 0)" passes, after it "drivePanTilt(0, 1)" does. A
        // stop, "drivePanTilt(0, 0)", fits both patterns.
        if (tiltMove < 0 || i < tiltMove)
            QVERIFY2(c.endsWith(", 0)"), qPrintable(c));
        else
            QVERIFY2(c.startsWith("drivePanTilt(0, "), qPrintable(c));
    }

    QStringList texts;
    for (int i = 0; i < progress.count(); ++i) {
        const double f = progress[i][1].toDouble();
        // Intermediate fractions are capped at 0.99, so the 1.0 checked below can only come with
        // the last report.
        if (i + 1 < progress.count())
            QVERIFY2(f >= 0 && f <= 0.99, qPrintable(QString::number(f)));
        texts << progress[i][0].toString();
    }
    QCOMPARE(progress.last()[1].toDouble(), 1.0);
    for (const QString &t : progressTexts)
        QVERIFY2(texts.contains(t), qPrintable(t));
    QCOMPARE(texts.last(), progressTexts.last());
}

QTEST_GUILESS_MAIN(TestCalibratorSummary)
#include "tst_calibratorsummary.moc"
