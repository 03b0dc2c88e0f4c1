/*
 * Tests speed calibration through the main window: when it refuses to start, what a cancel leaves
 * behind, how it gets along with an identification running at the same time, and what a full run
 * stores. Each test builds a project of one camera, registers answers for the message boxes and
 * then calls calibrate(). While a calibration runs, the driver works with a changed copy of the
 * camera's configuration, so the tests compare the project's camera and the driver's config
 * separately. Two tests use simulated cameras on a hand-moved clock, the others use fakes.
 */
#include "app/devicefactories.h"
#include "app/mainwindow.h"
#include "drivers/camerainfo.h"
#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "engine/calibrator.h"
#include "support/appfixture.h"
#include "support/runkit.h"
#include "widgets/livepanel.h"

#include <QAction>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// The text is compared whole with the start box after %1 is replaced by the camera's name, so a
// change of wording in the window has to be made here too.
const QString question = QStringLiteral(
    "This moves the pan, tilt, zoom and focus of %1 at every speed step and measures them.\n"
    "The camera makes large moves in all directions, and zoom and focus run from end to end.\n"
    "Make sure the camera is not on air and that no people or objects are in its way.\n\n"
    "It also checks which functions the camera takes; the others are turned off for it.\n"
    "It takes a few minutes. Start now?");

// The preset has one track without keys, enough to tie the camera to a preset without describing
// any movement.
Project oneCamera(const CameraConfig &camera)
{
    Project project;
    project.cameras = {camera};
    Preset preset;
    preset.id = newId();
    preset.name = QStringLiteral("Show");
    Track track;
    track.cameraId = camera.id;
    preset.tracks = {track};
    project.presets = {preset};
    return project;
}

// A simulated camera with a configuration of its own worth keeping.
CameraConfig markedSimulator()
{
    // A finished calibration replaces the pan inversion set here but leaves the pan reversal, the
    // MAC address and the quick position. After a cancel all of these must be as they were.
    CameraConfig camera = simCamera(QStringLiteral("Sim"));
    camera.calibration[Pan].inverted = true;
    camera.calibration[Tilt].delay = 0.2;
    camera.reversePan = true;
    camera.mac = QStringLiteral("02:00:00:00:00:05");
    QuickPosition quick;
    quick.number = 3;
    quick.name = QStringLiteral("Wide");
    camera.setQuickPosition(quick);
    return camera;
}

// A dialog that was closed can still be a child of the window until it is deleted, so only a
// visible one counts. Null when there is none.
QProgressDialog *progressOf(MainWindow *w)
{
    for (QProgressDialog *dialog : w->findChildren<QProgressDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The modal windows of a calibration: Yes to start, OK to its end, the progress left open.
void answerCalibration(AppFixture &app)
{
    app.answers.on("Calibrate", DialogAnswerer::press(QMessageBox::Yes));
    app.answers.on(
        "Calibrating", [](QWidget *) {}, -1);
    app.answers.on("Calibration failed", DialogAnswerer::press(QMessageBox::Ok));
    app.answers.on("Calibration finished", DialogAnswerer::press(QMessageBox::Ok));
}

// The lookup is passed as a plain function without captures, so its answer lives in this variable.
// Set it before the window identifies a camera; the argument is ignored, so each query gets the
// same answer.
QString lookedUpMac;
QString lookUp(const QString &)
{
    return lookedUpMac;
}

class ModelledFake : public FakeDriver
{
public:
    using FakeDriver::FakeDriver;
    // Gives the identification one function to mark as unsupported in the project, while the
    // calibration's working copy must still have it enabled.
    bool unsupported(int ch) const override { return ch == Wdr; }
};

} // namespace

class TestCalibration : public QObject
{
    Q_OBJECT

private slots:
    // Each refusal explains itself in a box; nothing starts.
    void refusals_data()
    {
        // The refusing rows each spoil one condition (selection, protocol or connection) and leave
        // the others good, so the text proves which check refused. "answered No" spoils none and
        // therefore expects the start question itself.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("text");
        QTest::newRow("no camera selected") << "en" << int(Protocol::ViscaUdp) << false << true
                                            << "Choose a camera in the list on the left";
        QTest::newRow("AW-UE4") << "en" << int(Protocol::PanasonicUe4) << true << true
                                << "Desk does not need a calibration. It has three fixed speeds, "
                                   "which Korvestra knows already";
        QTest::newRow("offline") << "en" << int(Protocol::ViscaUdp) << true << false
                                 << "Desk is not connected";
        QTest::newRow("answered No")
            << "en" << int(Protocol::ViscaUdp) << true << true << question.arg("Desk");
        QTest::newRow("AW-UE4, Japanese")
            << "ja" << int(Protocol::PanasonicUe4) << true << true
            << QString::fromUtf8("Desk は校正しなくても使えます。速さは固定の 3 段階で、Korvestra "
                                 "はそれをもう知っています");
        QTest::newRow("offline, Japanese") << "ja" << int(Protocol::ViscaUdp) << true << false
                                           << QString::fromUtf8("Desk につながっていません");
    }

    void refusals()
    {
        QFETCH(QString, language);
        QFETCH(int, protocol);
        QFETCH(bool, selected);
        QFETCH(bool, online);
        QFETCH(QString, text);
        // Declared before the fixture, so it is in place before any driver is made and is
        // destroyed after the fixture.
        testing::ManualTime time;
        AppFixture app(language);
        const QString title =
            language == "ja" ? QString::fromUtf8("速さの校正") : QStringLiteral("Calibrate");
        app.answers.on(title, [](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            QVERIFY(message);
            // Declines the start question, which has a No button, and acknowledges the plain
            // messages, which have only OK. One handler thus serves all rows.
            message->button(message->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)
                ->click();
        });
        app.runWindow([&](MainWindow *w) {
            CameraConfig camera = CameraConfig::defaults(protocol);
            camera.name = QStringLiteral("Desk");
            camera.host = QStringLiteral("10.0.0.7");
            showProject(w, oneCamera(camera));
            // A fake goes online when it is opened, so the offline row has to disconnect it after
            // showProject() has made the driver.
            if (!online)
                qobject_cast<FakeDriver *>(w->driverFor(camera.id))->goOnline(false);
            // Row -1 clears the list's current item.
            if (!selected)
                w->cameraList->setCurrentRow(-1);
            w->calibrate();
            // Checked without waiting: the box has to be shown and answered before calibrate()
            // returns.
            QCOMPARE(app.answers.count(title), 1);
            QCOMPARE(app.answers.last(title).text, text);
            QVERIFY(!w->calibrating);
            QVERIFY(!w->findChild<Calibrator *>());
            QVERIFY(w->cameraList->isEnabled());
        });
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // Cancelled by its button, or stopped by Esc or F12 in the progress window or by Stop: the
    // camera keeps its configuration, in the project and in the driver, and is not driven again.
    void cancelKeepsTheCamera_data()
    {
        // The log tells two routes apart. The Cancel button ends the calibration and nothing more,
        // one line; Esc, F12 and Stop also run the general stop, which adds "Stopped" after it.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("log");
        const QString cancelled = QStringLiteral("Calibration failed: Cancelled");
        QTest::newRow("Cancel button") << "button" << QStringList({cancelled});
        QTest::newRow("Esc") << "escape" << QStringList({cancelled, "Stopped"});
        QTest::newRow("F12") << "f12" << QStringList({cancelled, "Stopped"});
        QTest::newRow("Stop") << "stop" << QStringList({cancelled, "Stopped"});
    }

    void cancelKeepsTheCamera()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, log);
        AppFixture app;
        answerCalibration(app);
        onSimulators(
            app, oneCamera(markedSimulator()), [&](MainWindow *w, testing::ManualTime &time) {
                const QString id = w->project.cameras[0].id;
                auto *sim = qobject_cast<SimDriver *>(w->driverFor(id));
                QVERIFY(sim);
                // The whole camera is kept as JSON, so a change to any field written there shows
                // in the comparisons after the cancel, not just one to the fields the test knows
                // of.
                const QJsonObject before = w->project.cameras[0].toJson();

                w->calibrate();
                QCOMPARE(app.answers.last("Calibrate").text, question.arg("Sim"));
                // calibrate() returns while the measurement is still going on. Until it ends,
                // choosing another camera, undo and manual driving are blocked, since each could
                // disturb the camera or the project under measurement.
                QVERIFY(w->calibrating);
                QVERIFY(!w->cameraList->isEnabled());
                QVERIFY(!w->undoAction->isEnabled());
                QVERIFY(!w->livePanel->isManualEnabled());
                QProgressDialog *progress = progressOf(w);
                QVERIFY(progress);
                QCOMPARE(progress->windowTitle(), QStringLiteral("Calibrating"));
                QCOMPARE(progress->labelText(), QStringLiteral("Preparing…"));
                QCOMPARE(progress->windowModality(), Qt::WindowModal);
                auto *bar = progress->findChild<QProgressBar *>();
                QVERIFY(bar);
                QCOMPARE(bar->maximum(), 1000);

                // Well into the measurement of pan.
                time.advance(20.0);
                QVERIFY(bar->value() > 0);
                QVERIFY(progress->labelText() != QStringLiteral("Preparing…"));
                // Counted just before the cancel, so that logSince() returns the lines of the
                // cancel alone and not those of the start.
                const int from = logCount(w);
                if (how == "button") {
                    QPushButton *cancel = nullptr;
                    for (QPushButton *button : progress->findChildren<QPushButton *>()) {
                        if (button->text() == QStringLiteral("Cancel"))
                            cancel = button;
                    }
                    QVERIFY(cancel);
                    cancel->click();
                } else if (how == "escape" || how == "f12") {
                    // Shortcuts are matched in the active window, so the key is sent only once the
                    // progress window is active; sent earlier it could be lost.
                    progress->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(progress));
                    QTest::keyClick(progress, how == "f12" ? Qt::Key_F12 : Qt::Key_Escape);
                } else {
                    w->stopAction->trigger();
                }
                // No waiting here: the cancel has to be complete, with log, message and
                // configuration, when the click, key or action returns.
                QVERIFY(!w->calibrating);
                QCOMPARE(logSince(w, from), log);
                QCOMPARE(app.answers.last("Calibration failed").text, QStringLiteral("Cancelled"));
                QCOMPARE(w->project.cameras[0].toJson(), before);
                // The driver ran on the working copy until now, so it is checked apart from the
                // project: it must have its own configuration back.
                QCOMPARE(sim->config.toJson(), before);
                QVERIFY(w->cameraList->isEnabled());
                QVERIFY(w->livePanel->isManualEnabled());
                QVERIFY(!w->modified);
                // The dialog and the calibrator may still exist right after the cancel, so these
                // checks retry while the event loop runs.
                QTRY_VERIFY(!w->findChild<QProgressDialog *>());
                QTRY_VERIFY(!w->findChild<Calibrator *>());

                // One second lets the axes come to rest before the positions are noted. The 30
                // seconds after it would reveal a late command from the cancelled calibration, as
                // a speed other than 0 or a changed pan or zoom.
                time.advance(1.0);
                const double pan = sim->simulatedPosition(Pan);
                const double zoom = sim->simulatedPosition(Zoom);
                time.advance(30.0);
                for (int ch : {Pan, Tilt, Zoom, Focus})
                    QCOMPARE(sim->simulatedVelocity(ch), 0.0);
                QCOMPARE(sim->simulatedPosition(Pan), pan);
                QCOMPARE(sim->simulatedPosition(Zoom), zoom);
            });
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // An identification while calibrating writes who the camera is and leaves the
    // calibration's working copy alone; the driver gets the whole camera at the end.
    void identificationMeanwhile()
    {
        // This clock is not moved on in the test, so the calibration stays open until stopAll()
        // ends it.
        testing::ManualTime time;
        AppFixture app;
        answerCalibration(app);
        // Replaces the fixture's factory, so it must come after the fixture and before the window.
        // These fakes are not added to app.drivers; the test gets its driver from driverFor().
        testing::setDriverFactory([](const CameraConfig &camera, QObject *parent) {
            return new ModelledFake(camera, parent);
        });
        testing::setMacLookup(&lookUp);
        lookedUpMac = QStringLiteral("02:00:00:00:00:33");
        app.runWindow([&](MainWindow *w) {
            CameraConfig camera = CameraConfig::defaults(Protocol::ViscaUdp);
            camera.name = QStringLiteral("Stage");
            camera.host = QStringLiteral("127.0.0.1");
            // A marker to tell the two configurations apart: true in the project, false in the
            // working copy.
            camera.calibration[Pan].inverted = true;
            showProject(w, oneCamera(camera));
            CameraDriver *driver = w->driverFor(camera.id);
            // The length is given because the third byte is zero, where a plain C string would
            // end.
            driver->versionReply = QByteArray("\x90\x50\x00\x01\x05\x1C\x01\x23\x02\xFF", 10);
            w->calibrate();
            QVERIFY(w->calibrating);
            // The working copy drives every channel the raw way and tries every channel.
            QVERIFY(!driver->config.calibration[Pan].inverted);

            // The MAC address arrives later through the event loop, hence the retrying compare.
            // The test then emits identified() itself, and the model and the unsupported function
            // must be in the project at once.
            w->identifyCamera(camera.id);
            QTRY_COMPARE(w->project.cameras[0].mac, QStringLiteral("02:00:00:00:00:33"));
            emit driver->identified();
            const CameraConfig &now = w->project.cameras[0];
            QCOMPARE(now.model, QStringLiteral("BRC-X400"));
            QVERIFY(now.unsupported[Wdr]);
            QCOMPARE(driver->config.mac, now.mac);
            QCOMPARE(driver->config.model, now.model);
            // Identity fields alone may reach the driver now. Had the whole project camera been
            // copied, both values would be true and the calibration would go on with an inverted
            // pan and without trying Wdr.
            QVERIFY(!driver->config.calibration[Pan].inverted);
            QVERIFY(!driver->config.unsupported[Wdr]);

            // Ending the calibration hands the project's camera to the driver, so the inversion
            // returns and the newly found unsupported function arrives with it.
            w->stopAll();
            QVERIFY(!w->calibrating);
            QCOMPARE(driver->config.toJson(), w->project.cameras[0].toJson());
            QVERIFY(driver->config.calibration[Pan].inverted);
            QVERIFY(driver->config.unsupported[Wdr]);
        });
    }

    // A whole calibration of the simulated camera, in simulated time: the four motion
    // channels are measured into the project camera and its driver; the rest stays.
    void fullRun()
    {
        AppFixture app;
        answerCalibration(app);
        onSimulators(
            app, oneCamera(markedSimulator()), [&](MainWindow *w, testing::ManualTime &time) {
                // A copy, because the calibration rewrites the project's camera; a reference would
                // show the new values and prove nothing.
                const CameraConfig before = w->project.cameras[0];
                const int from = logCount(w);
                w->calibrate();
                // The limit of 900 makes a calibration that never ends fail here instead of
                // hanging the test.
                QVERIFY(time.advanceUntil([&] { return !w->calibrating; }, 900));

                const CameraConfig &now = w->project.cameras[0];
                // Each channel needs as many measured speeds as the simulator's own reference
                // configuration has, so a skipped speed step is noticed.
                for (int ch : {Pan, Tilt, Zoom, Focus}) {
                    QVERIFY(now.calibration[ch].measured);
                    QCOMPARE(now.calibration[ch].speeds.size(),
                             SimDriver::simulatedCamera().calibration[ch].speeds.size());
                }
                // markedSimulator() set this to true and the measurement found the simulator's pan
                // not inverted. reversePan is a setting, not a measurement, so it must survive.
                QVERIFY(!now.calibration[Pan].inverted);
                QCOMPARE(now.reversePan, true);
                QCOMPARE(now.mac, before.mac);
                QCOMPARE(now.quick.size(), 1);
                QCOMPARE(now.rangeMax[Zoom], SimDriver::simulatedCamera().rangeMax[Zoom]);
                // The driver must end with the same configuration as the project, not with the
                // working copy.
                QCOMPARE(w->driverFor(now.id)->config.toJson(), now.toJson());
                QVERIFY(w->modified);
                QCOMPARE(w->cameraList->item(0)->text(),
                         QStringLiteral("Sim\nSimulator · calibrated"));
                QVERIFY(w->cameraList->isEnabled());
                QVERIFY(w->livePanel->isManualEnabled());

                // Only the start is compared, since the measured figures follow it.
                const QString summary = app.answers.last("Calibration finished").text;
                QVERIFY(
                    summary.startsWith(QStringLiteral("The camera takes all functions\nPan: ")));
                QCOMPARE(logSince(w, from).constFirst(),
                         QStringLiteral("Calibration finished. It is kept in the project: save the "
                                        "project to use it next time"));
            });
        QVERIFY(app.answers.unexpected.isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it; without that the test would not link.
QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
