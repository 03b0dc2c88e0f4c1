/*
 * Takes the main window through a plain run, a stepped run and a calibration on simulated cameras,
 * once in English and once in Japanese, and saves a picture at three points. The answers for the
 * dialogs are registered first, because the dialogs come up while the scenario is running. The
 * scenario moves a manual clock itself, so each picture is taken in a state it has waited for or
 * at a time it has chosen. What the pictures show is not checked.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/picturekit.h"
#include "support/runkit.h"

#include <QAction>
#include <QListWidget>
#include <QProgressDialog>
#include <QtTest>

using namespace kr;
using namespace kr::test;

// The run states as the operator sees them, kept as pictures for the eye.
class TestRunPictures : public QObject
{
    Q_OBJECT

private slots:
    void states_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ja") << QStringLiteral("ja");
    }

    void states()
    {
        QFETCH(QString, language);
        AppFixture app(language);
        app.answers.on(language == "ja" ? QString::fromUtf8("速さの校正")
                                        : QStringLiteral("Calibrate"),
                       DialogAnswerer::press(QMessageBox::Yes));
        // Doing nothing here leaves the progress dialog open, so that it can be found and saved as
        // a picture below.
        app.answers.on(
            language == "ja" ? QString::fromUtf8("校正中") : QStringLiteral("Calibrating"),
            [](QWidget *) {}, -1);
        app.answers.on(language == "ja" ? QString::fromUtf8("校正できませんでした")
                                        : QStringLiteral("Calibration failed"),
                       DialogAnswerer::press(QMessageBox::Ok));
        Project project;
        const CameraConfig camera = simCamera("Stage left");
        CameraConfig other = CameraConfig::defaults(Protocol::ViscaUdp);
        other.name = QStringLiteral("Balcony");
        other.host = QStringLiteral("10.0.0.8");
        other.mac = QStringLiteral("02:00:00:00:00:01");
        project.cameras = {camera, other};
        project.presets = {movePreset("Opening", camera.id, 3.0),
                           movePreset("Interview", camera.id, 2.0, 0),
                           movePreset("Closing", camera.id, 4.0)};
        onSimulators(app, project, [&](MainWindow *w, testing::ManualTime &time) {
            QVERIFY(QTest::qWaitForWindowExposed(w));
            w->otherDeviceIds.insert(other.id);
            w->refreshCameraList();
            w->cameraList->setCurrentRow(0);
            // Returns the outcome, so that the QVERIFY at the call ends the scenario when the
            // state is not reached.
            const auto waitFor = [&](Executor::State state) {
                return time.advanceUntil([&] { return w->executor->state() == state; }, 30);
            };

            w->run();
            QVERIFY(waitFor(Executor::Running));
            time.advance(1.0);
            QVERIFY(savePicture(w, "run-running-" + language));
            QVERIFY(waitFor(Executor::Idle));

            // The first step leads to Ready, the second runs from there to Idle, and the third
            // comes back to Ready for the picture.
            w->runModeAction->trigger();
            w->nextRunModeStep();
            QVERIFY(waitFor(Executor::Ready));
            w->nextRunModeStep();
            QVERIFY(waitFor(Executor::Idle));
            w->nextRunModeStep();
            QVERIFY(waitFor(Executor::Ready));
            QVERIFY(savePicture(w, "runmode-ready-" + language));
            w->setPresetRunMode(false);

            w->calibrate();
            time.advance(5.0);
            QProgressDialog *progress = w->findChild<QProgressDialog *>();
            QVERIFY(progress);
            QVERIFY(savePicture(progress, "calibrating-" + language));
            w->stopAll();
        });
        // A failed check inside the callback returns from the callback only, so this line is still
        // reached.
        QVERIFY(app.answers.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestRunPictures)
#include "tst_runpictures.moc"
