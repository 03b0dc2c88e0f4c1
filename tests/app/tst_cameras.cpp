/*
 * Exercises how the main window adds, edits, deletes, connects, lists, polls and identifies
 * cameras, with fake drivers standing in for real ones. A typical test builds a project from
 * visca() configurations with withCameras(), loads it through showProject() inside
 * app.runWindow(), acts on the window, and then compares the project, the driver's configuration
 * and the list row. Answers to dialogs are registered on the fixture before the window action that
 * opens them. The MAC lookup reads a file-wide string, which init() empties so that no test
 * inherits another's answer. Tests that depend on delays create ManualTime ahead of the fixture,
 * so it outlives the fixture, and move the clock by hand.
 */
#include "app/devicefactories.h"
#include "app/mainwindow.h"
#include "drivers/camerainfo.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/cameradialogfakes.h"
#include "support/runkit.h"
#include "widgets/livepanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// Everything but name and host, the port included, comes from the protocol's defaults. A test that
// needs another port sets it on the result afterwards.
CameraConfig visca(const QString &name, const QString &host, int protocol = Protocol::ViscaUdp)
{
    CameraConfig camera = CameraConfig::defaults(protocol);
    camera.name = name;
    camera.host = host;
    return camera;
}

// The cameras, each with a track in the one preset "Show".
Project withCameras(const QList<CameraConfig> &cameras)
{
    Project project;
    project.cameras = cameras;
    Preset preset;
    preset.id = newId();
    preset.name = QStringLiteral("Show");
    // Tracks are appended in camera order, so tracks[i] belongs to cameras[i]. Tests that insert a
    // key by index, such as poll() with tracks[1], depend on this.
    for (const CameraConfig &camera : cameras) {
        Track track;
        track.cameraId = camera.id;
        preset.tracks.append(track);
    }
    project.presets = {preset};
    return project;
}

// Looks the driver up by the id of the camera at that index. The result is null when the camera
// has no driver or one of another class, and callers dereference it unchecked, so use it only
// while the fake is in place.
FakeDriver *fake(MainWindow *w, int camera)
{
    return qobject_cast<FakeDriver *>(w->driverFor(w->project.cameras[camera].id));
}

// Renders the HTML tool tip and returns its text with line breaks as \n, so that tests can compare
// the lines a user reads without depending on the markup.
QString plain(const QString &toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// Lets a whole configuration be compared in one QCOMPARE. A field that toJson() does not write is
// not covered by such a comparison.
QJsonObject json(const CameraConfig &camera)
{
    return camera.toJson();
}

// What the MAC lookup answers; read on the reader's worker thread, set while none runs.
QString lookedUpMac;
// Ignores the address it is asked for, so each camera in a test gets the same MAC. It is a plain
// function because setMacLookup() is handed its address, which is why the answer lives in a global
// and not in a capture.
QString lookUp(const QString &)
{
    return lookedUpMac;
}

// A VISCA answer to the version inquiry: vendor Sony, model 0x0519, firmware 0x0123.
const QByteArray versionReply("\x90\x50\x00\x01\x05\x19\x01\x23\x02\xFF", 10);

// A fake camera that, like a recognised model, lacks a picture channel.
class ModelledFake : public FakeDriver
{
public:
    using FakeDriver::FakeDriver;
    // Wdr is the sole channel reported as lacking, so driverIdentified() can tell that the flag
    // came from the driver: the configuration it starts from is not given one.
    bool unsupported(int ch) const override { return ch == Wdr; }
};

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with a fresh fixture each time because the fixture
// is a local variable.
class TestCameras : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. lookedUpMac is global, so without this a
    // MAC set by one test would still be answered in the next.
    void init() { lookedUpMac.clear(); }

    // "Camera %1" with the number of cameras plus one, or the next free number.
    void addName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("proposed");
        // With no cameras the count plus one is 1, and nothing holds that name.
        QTest::newRow("none") << "en" << QStringList() << "Camera 1";
        // Two cameras make the first candidate "Camera 3". That name is taken, so the search goes
        // up to 4; the gap at 2 is not filled.
        QTest::newRow("one and three")
            << "en" << QStringList({"Camera 1", "Camera 3"}) << "Camera 4";
        // One camera makes "Camera 2" the first candidate, which is taken, so 3 follows.
        QTest::newRow("two only") << "en" << QStringList({"Camera 2"}) << "Camera 3";
        // The lower-case "camera 2" does not occupy "Camera 2", so the first candidate stands.
        QTest::newRow("case counts") << "en" << QStringList({"camera 2"}) << "Camera 2";
        // The same counting with the translated pattern: one camera gives 2, which is taken, so 3
        // is proposed.
        QTest::newRow("Japanese") << "ja" << QStringList({QString::fromUtf8("カメラ 2")})
                                  << QString::fromUtf8("カメラ 3");
    }

    void addName()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        QFETCH(QString, proposed);
        AppFixture app(language);
        QString shown;
        // Answers are registered under the dialog's title, which is translated, so the key has to
        // follow the language of the row.
        const QString title = language == "ja" ? QString::fromUtf8("カメラの設定")
                                               : QStringLiteral("Camera settings");
        // Reads the proposed name while the dialog is open, then rejects it, so one run covers
        // both the proposal and the cancel path. The result goes into a variable outside the
        // lambda because the dialog may be gone once addCamera() returns.
        app.answers.on(title, [&shown](QWidget *dialog) {
            shown = dialog->findChild<QLineEdit *>("name")->text();
            qobject_cast<QDialog *>(dialog)->reject();
        });
        // A failing QCOMPARE or QVERIFY returns from the function it stands in, which here is the
        // lambda. Code placed after runWindow() therefore still runs after a failure inside.
        app.runWindow([&](MainWindow *w) {
            QList<CameraConfig> cameras;
            for (int i = 0; i < names.size(); ++i)
                cameras << visca(names[i], QStringLiteral("10.0.0.%1").arg(i + 1));
            showProject(w, withCameras(cameras));
            w->addCamera();
            QCOMPARE(shown, proposed);
            // Cancelled: nothing changes.
            QCOMPARE(w->project.cameras.size(), names.size());
            QCOMPARE(w->drivers.size(), names.size());
            QVERIFY(!w->modified);
        });
    }

    // An added camera gets its driver and becomes the current row; a simulator takes the
    // simulator's own configuration under the typed name.
    void addCamera_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("VISCA") << int(Protocol::ViscaUdp);
        QTest::newRow("simulator") << int(Protocol::Simulator);
    }

    void addCamera()
    {
        QFETCH(int, protocol);
        AppFixture app;
        app.answers.on("Camera settings", DialogAnswerer::acceptWith([protocol](QWidget *dialog) {
                           auto *box = dialog->findChild<QComboBox *>("protocol");
                           box->setCurrentIndex(box->findData(protocol));
                           dialog->findChild<QLineEdit *>("name")->setText("Added");
                           // The simulator row types no host, since its configuration is compared
                           // below with the defaults as a whole, where just the id and the name
                           // may differ.
                           if (protocol != Protocol::Simulator)
                               dialog->findChild<QLineEdit *>("host")->setText("10.0.0.9");
                       }));
        app.runWindow([&](MainWindow *w) {
            showProject(w, withCameras({visca("First", "10.0.0.1")}));
            w->addCamera();
            QCOMPARE(w->project.cameras.size(), 2);
            const CameraConfig added = w->project.cameras[1];
            QCOMPARE(added.name, QStringLiteral("Added"));
            QCOMPARE(added.protocol, protocol);
            if (protocol == Protocol::Simulator) {
                // The id is created while adding and cannot be predicted, so it is copied from the
                // result. Every other serialised value has to match the simulator's defaults,
                // which shows that nothing else from the dialog leaked in.
                CameraConfig expected = CameraConfig::defaults(Protocol::Simulator);
                expected.id = added.id;
                expected.name = QStringLiteral("Added");
                QCOMPARE(json(added), json(expected));
            } else {
                QCOMPARE(added.host, QStringLiteral("10.0.0.9"));
            }
            CameraDriver *driver = w->driverFor(added.id);
            QVERIFY(driver);
            // The driver carries a configuration of its own, so it is checked against the
            // project's: a driver built before the dialog's values were stored would differ here.
            QCOMPARE(json(driver->config), json(added));
            QCOMPARE(w->cameraList->currentRow(), 1);
            // Making the new row current must also move the live panel to the new driver, not
            // merely change the highlight.
            QCOMPARE(w->livePanel->driver(), driver);
            QVERIFY(w->modified);
        });
    }

    // Saving unchanged connection settings keeps the driver and asks who the camera is again;
    // a changed port makes a new driver.
    void editConnection_data()
    {
        QTest::addColumn<bool>("changePort");
        QTest::newRow("name only") << false;
        QTest::newRow("port") << true;
    }

    void editConnection()
    {
        QFETCH(bool, changePort);
        AppFixture app;
        app.answers.on("Camera settings", DialogAnswerer::acceptWith([changePort](QWidget *d) {
                           d->findChild<QLineEdit *>("name")->setText("Renamed");
                           if (changePort)
                               d->findChild<QSpinBox *>("port")->setValue(1259);
                       }));
        app.runWindow([&](MainWindow *w) {
            showProject(w, withCameras({visca("Stage", "10.0.0.1")}));
            const QString id = w->project.cameras[0].id;
            // A QPointer turns null when the old driver is destroyed. The port row waits for
            // exactly that, which a plain pointer could not show.
            QPointer<CameraDriver> before = w->driverFor(id);
            // Marks the camera as answered by another device beforehand, so that the check below
            // proves that saving the dialog removes the mark, whether or not the driver is
            // replaced.
            w->otherDeviceIds.insert(id);
            w->editCamera();
            QCOMPARE(w->project.cameras[0].name, QStringLiteral("Renamed"));
            CameraDriver *after = w->driverFor(id);
            QVERIFY(after);
            // The pointer must be unchanged in the "name only" row and different in the "port"
            // row. A rename alone must not interrupt the connection.
            QCOMPARE(after == before.data(), !changePort);
            QCOMPARE(json(after->config), json(w->project.cameras[0]));
            // The executor holds its own table of drivers. After a replacement it has to point to
            // the new one, or moves would go to the driver being deleted.
            QCOMPARE(w->executor->drivers().value(id).data(), after);
            QVERIFY(!w->otherDeviceIds.contains(id));
            if (changePort) {
                // The old driver need not be gone when editCamera() returns, so this keeps the
                // event loop running until it is destroyed.
                QTRY_VERIFY(before.isNull());
                // 1259 is not the default port of VISCA over UDP, so the row now names it after
                // the host.
                QCOMPARE(w->cameraList->item(0)->text(),
                         QStringLiteral("Renamed\n10.0.0.1:1259\nVISCA UDP · not calibrated"));
            } else {
                // A new identification runs on the kept driver.
                QVERIFY(after->findChild<CameraInfoReader *>());
                QCOMPARE(w->cameraList->item(0)->text(),
                         QStringLiteral("Renamed\n10.0.0.1\nVISCA UDP · not calibrated"));
            }
            QVERIFY(w->modified);
        });
    }

    // What identification and the driver wrote while the dialog was open stays; only the
    // form's fields come from the dialog.
    void editKeepsWhatChangedMeanwhile()
    {
        AppFixture app;
        CameraConfig *camera = nullptr;
        app.answers.on(
            "Camera settings", DialogAnswerer::acceptWith([&camera](QWidget *d) {
                // Runs inside editCamera() while the dialog is open and writes straight into the
                // project's camera, as a finished identification or the driver would. If the
                // dialog's result were stored as a whole, its older copy would overwrite these
                // values.
                camera->mac = QStringLiteral("02:00:00:00:00:01");
                camera->model = QStringLiteral("BRC-X400");
                camera->firmware = QStringLiteral("0123");
                camera->unsupported[Wdr] = true;
                camera->calibration[Pan].measured = true;
                d->findChild<QLineEdit *>("name")->setText("Renamed");
                d->findChild<QComboBox *>("protocol")
                    ->setCurrentIndex(
                        d->findChild<QComboBox *>("protocol")->findData(int(Protocol::ViscaTcp)));
            }));
        app.runWindow([&](MainWindow *w) {
            showProject(w, withCameras({visca("Stage", "10.0.0.1")}));
            // Set after showProject() has filled the list and before editCamera() runs the answer,
            // which captured this variable by reference. The pointer stays usable only as long as
            // the camera list is not reallocated.
            camera = &w->project.cameras[0];
            w->editCamera();
            const CameraConfig &now = w->project.cameras[0];
            QCOMPARE(now.name, QStringLiteral("Renamed"));
            QCOMPARE(now.protocol, int(Protocol::ViscaTcp));
            QCOMPARE(now.mac, QStringLiteral("02:00:00:00:00:01"));
            QCOMPARE(now.model, QStringLiteral("BRC-X400"));
            QCOMPARE(now.firmware, QStringLiteral("0123"));
            QVERIFY(now.unsupported[Wdr]);
            QVERIFY(now.calibration[Pan].measured);
            // The serving driver needs both halves: the protocol from the form and the identity,
            // unsupported channel and calibration written meanwhile.
            QCOMPARE(json(w->driverFor(now.id)->config), json(now));
        });
    }

    // What the dialog read replaces the stored identity.
    void editTakesWhatTheDialogRead()
    {
        // No identification of its own 2 s after going online runs in between.
        testing::ManualTime time;
        AppFixture app;
        testing::setMacLookup(&lookUp);
        // Differs from the MAC stored in the project. Reading in the dialog is a deliberate act,
        // so the new value replaces the old one, whereas identifyCamera() treats the same
        // difference as another device, as macMismatch() shows.
        lookedUpMac = QStringLiteral("02:00:00:00:00:0A");
        app.answers.on("Camera settings", DialogAnswerer::acceptWith([](QWidget *d) {
                           // The click merely starts the reading. The wait that follows runs the
                           // event loop until the answer is shown, so that the dialog is not
                           // accepted before there is something to take over.
                           d->findChild<QPushButton *>("read")->click();
                           QTRY_VERIFY(d->findChild<QLabel *>("info")->text().contains(
                               "MAC address: 02:00:00:00:00:0A"));
                       }));
        app.runWindow([&](MainWindow *w) {
            CameraConfig stage = visca("Stage", "127.0.0.1");
            stage.mac = QStringLiteral("02:00:00:00:00:01");
            stage.model = QStringLiteral("Old");
            showProject(w, withCameras({stage}));
            // The fake offers this as the version reply it kept, which is where the model and
            // firmware come from; the MAC comes from lookUp().
            fake(w, 0)->versionReply = versionReply;
            w->editCamera();
            CameraInfo expected;
            // The expected values come from parsing the same bytes, so the test checks that they
            // are carried over and does not fix how the parser words them.
            QVERIFY(CameraInfoReader::parseVersionReply(versionReply, expected));
            const CameraConfig &now = w->project.cameras[0];
            QCOMPARE(now.mac, QStringLiteral("02:00:00:00:00:0A"));
            QCOMPARE(now.model, expected.model);
            QCOMPARE(now.firmware, expected.firmware);
        });
    }

    // Editing waits while the cameras move or in run mode.
    void editRefused()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            Project project = withCameras({visca("Stage", "10.0.0.1")});
            Key key;
            // With a key in the first track there is a position to go to, so goToStart() enters
            // Cueing, the state in which editing must be refused.
            key.value[Pan] = 0;
            project.presets[0].tracks[0].insertKey(key);
            showProject(w, project);
            w->goToStart();
            QCOMPARE(w->executor->state(), Executor::Cueing);
            w->editCamera();
            // Ends the movement before run mode starts, so that the second refusal is due to run
            // mode and not to cameras still cueing.
            w->stopAll();
            w->setPresetRunMode(true);
            QVERIFY(w->presetRunMode);
            w->editCamera();
        });
        // Checked after the window has finished, so it covers both attempts: no dialog may have
        // appeared at all.
        QCOMPARE(app.answers.seen.size(), 0);
    }

    // Delete asks first; Yes takes the camera, its driver and its tracks in every preset.
    void deleteCamera_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void deleteCamera()
    {
        QFETCH(bool, yes);
        AppFixture app;
        app.answers.on("Delete camera",
                       DialogAnswerer::press(yes ? QMessageBox::Yes : QMessageBox::No));
        app.runWindow([&](MainWindow *w) {
            Project project = withCameras({visca("Keep", "10.0.0.1"), visca("Gone", "10.0.0.2")});
            // A copy of the first preset, with tracks for both cameras, gives the deletion a
            // second preset to clean up. It takes the first one's id along, hence the new id on
            // the next line.
            Preset second = project.presets[0];
            second.id = newId();
            second.name = QStringLiteral("Second");
            project.presets << second;
            showProject(w, project);
            // Copied by value because index 1 no longer exists after a Yes, while the id is still
            // needed to look for leftovers.
            const QString gone = w->project.cameras[1].id;
            // deleteCamera() takes no argument and works on the selected row, so the selection
            // decides which camera goes.
            w->cameraList->setCurrentRow(1);
            w->deleteCamera();
            QCOMPARE(app.answers.last("Delete camera").text,
                     QStringLiteral("Delete \"Gone\"? Its moves in every preset are removed as "
                                    "well."));
            QCOMPARE(w->project.cameras.size(), yes ? 1 : 2);
            // The window and the executor each keep a table of drivers, and a deleted camera has
            // to leave both.
            QCOMPARE(w->drivers.contains(gone), !yes);
            QCOMPARE(w->executor->drivers().contains(gone), !yes);
            QCOMPARE(w->cameraList->count(), yes ? 1 : 2);
            // as_const keeps the range-for from detaching the shared list while merely reading it.
            for (const Preset &preset : std::as_const(w->project.presets))
                QCOMPARE(preset.tracks.size(), yes ? 1 : 2);
            QCOMPARE(w->modified, yes);
            // The deleted camera was the one shown live, so the panel has to move to the remaining
            // camera's driver instead of keeping the old one.
            if (yes)
                QCOMPARE(w->livePanel->driver(), w->driverFor(w->project.cameras[0].id));
        });
    }

    // Connect and Disconnect follow the selected camera's driver.
    void toggleConnection()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            showProject(w, withCameras({visca("Stage", "10.0.0.1")}));
            FakeDriver *driver = fake(w, 0);
            QCOMPARE(w->connectButton->text(), QStringLiteral("Disconnect"));
            // Notes the current length of the log, so that the messages from loading the project
            // do not count in the comparison below.
            const int from = logCount(w);
            w->connectButton->click();
            QVERIFY(!driver->online);
            QCOMPARE(w->connectButton->text(), QStringLiteral("Connect"));
            w->connectButton->click();
            QVERIFY(driver->online);
            QCOMPARE(w->connectButton->text(), QStringLiteral("Disconnect"));
            QCOMPARE(logSince(w, from), QStringList({"Stage: disconnected", "Connecting to Stage…",
                                                     "Stage: connected"}));
            // Leaves the camera in the project without a driver. The local driver pointer must not
            // be used from here on.
            w->removeDriver(w->project.cameras[0].id);
            w->refreshCameraList();
            QVERIFY(!w->connectButton->isEnabled());
            const int removed = logCount(w);
            // Called directly because a disabled button ignores click(). Without a driver the
            // method has to return without logging anything.
            w->toggleConnection();
            QCOMPARE(logCount(w), removed);
        });
    }

    // The list: a camera lacking a motion channel counts as calibrated once the others are
    // measured; the row's ring shows the online state.
    void listRows()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            CameraConfig noFocus = visca("No focus", "10.0.0.1");
            // Three of the four motion channels are measured. The fourth, Focus, is marked
            // unsupported below, so nothing is left to calibrate.
            for (int ch : {Pan, Tilt, Zoom})
                noFocus.calibration[ch].measured = true;
            noFocus.unsupported[Focus] = true;
            CameraConfig focusLeft = noFocus;
            // The copy shares the first camera's id, and drivers and tracks are found by id, so it
            // needs its own.
            focusLeft.id = newId();
            focusLeft.name = QStringLiteral("Focus left");
            focusLeft.host = QStringLiteral("10.0.0.2");
            // Focus now exists but is not measured, which alone turns the row to "not calibrated".
            focusLeft.unsupported[Focus] = false;
            showProject(w, withCameras({noFocus, focusLeft}));
            QCOMPARE(w->cameraList->item(0)->text(),
                     QStringLiteral("No focus\n10.0.0.1\nVISCA UDP · calibrated"));
            QVERIFY(plain(w->cameraList->item(0)->toolTip()).contains("\ncalibrated\n"));
            QCOMPARE(w->cameraList->item(1)->text(),
                     QStringLiteral("Focus left\n10.0.0.2\nVISCA UDP · not calibrated"));

            fake(w, 1)->goOnline(false);
            // Takes the pixel in the middle of the 24 by 24 icon: coloured when the ring is
            // filled, fully transparent when it is hollow. The item is fetched on every call, so a
            // rebuilt list does no harm.
            const auto centre = [w](int row) {
                const QListWidgetItem *item = w->cameraList->item(row);
                return item->icon().pixmap(QSize(24, 24)).toImage().pixelColor(12, 12);
            };
            QCOMPARE(centre(0), QColor(19, 115, 51));
            QCOMPARE(centre(1).alpha(), 0);
        });
    }

    // The list's text and tool tip by protocol, port, identity and state; the port follows the
    // host only when it is not the protocol's default, the tool tip always names it.
    void listTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("identity");
        QTest::addColumn<bool>("other");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        // The values must be streamed in the order and with the types of the columns added above;
        // a new column has to be added in both places and in listTexts().
        const auto row = [](const char *name, const char *language, int protocol, int port,
                            bool identity, bool other, const QString &text, const QString &tip) {
            QTest::newRow(name) << QString::fromLatin1(language) << protocol << port << identity
                                << other << text << tip;
        };
        row("VISCA UDP", "en", Protocol::ViscaUdp, 52381, false, false,
            "Cam\n10.0.0.1\nVISCA UDP · not calibrated",
            "Cam\nVISCA over IP (UDP)\n10.0.0.1:52381\nnot calibrated\nDouble-click for "
            "settings");
        row("IP VISCA, known", "en", Protocol::ViscaTcp, 5678, true, false,
            "Cam\n10.0.0.1\nVISCA TCP · not calibrated",
            "Cam\nIP VISCA (TCP)\n10.0.0.1:5678\nMAC 02:00:00:00:00:01\nBRC-X400\nnot "
            "calibrated\nDouble-click for settings");
        // The same number that is hidden in the first row is shown here, because 52381 is the
        // default for UDP but not for TCP, where it is 5678.
        row("IP VISCA on the UDP port", "en", Protocol::ViscaTcp, 52381, false, false,
            "Cam\n10.0.0.1:52381\nVISCA TCP · not calibrated",
            "Cam\nIP VISCA (TCP)\n10.0.0.1:52381\nnot calibrated\nDouble-click for settings");
        row("Panasonic PTZ", "en", Protocol::PanasonicPtz, 80, false, false,
            "Cam\n10.0.0.1\nPanasonic · not calibrated",
            "Cam\nPanasonic HTTP (PTZ)\n10.0.0.1:80\nnot calibrated\nDouble-click for "
            "settings");
        // For this protocol "3 speeds" stands where the others show the state of calibration, in
        // the row as well as in the tool tip.
        row("AW-UE4 on another port", "en", Protocol::PanasonicUe4, 8080, false, false,
            "Cam\n10.0.0.1:8080\nPanasonic · 3 speeds",
            "Cam\nPanasonic HTTP (AW-UE4)\n10.0.0.1:8080\n3 speeds\nDouble-click for "
            "settings");
        // The identity is set here, yet neither MAC, model nor address may show up for a
        // simulator.
        row("simulator", "en", Protocol::Simulator, 0, true, false,
            "Cam\nSimulator · not calibrated",
            "Cam\nSimulator\nnot calibrated\nDouble-click for settings");
        // In the row the warning takes the place of protocol and calibration; the tool tip adds it
        // as a line and keeps both.
        row("another device", "en", Protocol::ViscaUdp, 52381, true, true,
            "Cam\n10.0.0.1\n⚠ another camera",
            "Cam\nVISCA over IP (UDP)\n10.0.0.1:52381\nMAC 02:00:00:00:00:01\nBRC-X400\n"
            "Another device answers at this address. See the messages below\nnot "
            "calibrated\nDouble-click for settings");
        // No identity is stored in this row, so the tool tip carries the warning without the lines
        // for MAC and model.
        row("Japanese", "ja", Protocol::PanasonicUe4, 80, false, true,
            QString::fromUtf8("Cam\n10.0.0.1\n⚠ 別のカメラです"),
            QString::fromUtf8("Cam\nPanasonic HTTP（AW-UE4）\n10.0.0.1:80\nこのアドレスでは別の"
                              "機器が答えています。下のメッセージを見てください\n速さ 3 段階\n"
                              "ダブルクリックで設定"));
    }

    void listTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, protocol);
        QFETCH(int, port);
        QFETCH(bool, identity);
        QFETCH(bool, other);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        AppFixture app(language);
        app.runWindow([&](MainWindow *w) {
            CameraConfig camera = protocol == Protocol::Simulator
                                      ? simCamera(QStringLiteral("Cam"))
                                      : visca(QStringLiteral("Cam"), "10.0.0.1", protocol);
            camera.port = port;
            if (identity) {
                camera.mac = QStringLiteral("02:00:00:00:00:01");
                camera.model = QStringLiteral("BRC-X400");
            }
            showProject(w, withCameras({camera}));
            // The set is changed behind the window's back, so the list has to be refreshed by hand
            // before it is read.
            if (other)
                w->otherDeviceIds.insert(camera.id);
            w->refreshCameraList();
            const QListWidgetItem *item = w->cameraList->item(0);
            QCOMPARE(item->text(), text);
            QCOMPARE(plain(item->toolTip()), tip);
            // The row carries the camera's id, which ties it to its camera whatever its text says.
            QCOMPARE(item->data(Qt::UserRole).toString(), camera.id);
            QCOMPARE(item->foreground().color(), QColor(227, 226, 232));
            fake(w, 0)->goOnline(false);
            // No refresh is called after going offline: the window has to react to the driver
            // itself. The item is fetched anew because the earlier pointer may belong to a row
            // that was rebuilt.
            QCOMPARE(w->cameraList->item(0)->foreground().color(), QColor(154, 160, 166));
        });
    }

    // Rebuilding the list keeps the selected camera current and tells nobody.
    void rebuildKeepsSelection()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            showProject(w, withCameras({visca("One", "10.0.0.1"), visca("Two", "10.0.0.2"),
                                        visca("Three", "10.0.0.3")}));
            w->cameraList->setCurrentRow(1);
            // The spies are created after the row is selected, so they count just the signals that
            // the rebuild lets out. One slipping through would look like a new selection to
            // whoever listens.
            QSignalSpy rows(w->cameraList, &QListWidget::currentRowChanged);
            QSignalSpy items(w->cameraList, &QListWidget::currentItemChanged);
            w->refreshCameraList();
            QCOMPARE(w->cameraList->currentRow(), 1);
            QCOMPARE(w->selectedCameraId(), w->project.cameras[1].id);
            QCOMPARE(rows.count(), 0);
            QCOMPARE(items.count(), 0);
            QCOMPARE(w->cameraCount->text(), QStringLiteral("3"));
        });
    }

    // The poll asks every online camera but the live one, the picture channel rotating 5..16;
    // it rests while a calibration runs or the cameras move.
    void poll()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            Project project = withCameras(
                {visca("Live", "10.0.0.1"), visca("Other", "10.0.0.2"), visca("Off", "10.0.0.3")});
            Key key;
            key.value[Pan] = 0;
            // The key goes into the track of "Other", the camera whose calls are checked, so that
            // goToStart() has something to cue further down.
            project.presets[0].tracks[1].insertKey(key);
            showProject(w, project);
            // Stops the window's own timer, so that each tick in this test is an explicit call and
            // the rotation can be counted.
            w->pollTimer->stop();
            w->cameraList->setCurrentRow(0);
            QCOMPARE(w->livePanel->driver(), fake(w, 0));
            fake(w, 2)->goOnline(false);
            // Emptied before each tick, because the fakes also record the calls made by loading,
            // cueing and earlier ticks.
            const auto clear = [w] {
                for (int i = 0; i < 3; ++i)
                    fake(w, i)->calls.clear();
            };

            clear();
            w->pollCameras();
            // One tick asks a fixed set of positions and the look, then a single picture channel.
            // That one comes last, which is why the checks below read constLast().
            QCOMPARE(fake(w, 1)->calls,
                     QStringList({"requestPosition 0", "requestPosition 2", "requestPosition 3",
                                  "requestPosition 4", "requestLook", "requestPosition 5"}));
            QCOMPARE(fake(w, 0)->calls, QStringList());
            QCOMPARE(fake(w, 2)->calls, QStringList());

            QStringList rotation;
            // The rotation has twelve channels, 5 to 16. The first tick took 5, so ticks 2 to 12
            // take 6 to 16, at indexes 0 to 10, and tick 13 wraps round to 5, at index 11.
            for (int tick = 2; tick <= 13; ++tick) {
                clear();
                w->pollCameras();
                rotation << fake(w, 1)->calls.constLast();
            }
            QCOMPARE(rotation.first(), QStringLiteral("requestPosition 6"));
            QCOMPARE(rotation[10], QStringLiteral("requestPosition 16"));
            QCOMPARE(rotation[11], QStringLiteral("requestPosition 5"));

            // Skipped ticks do not turn the rotation.
            w->calibrating = true;
            clear();
            w->pollCameras();
            w->calibrating = false;
            QCOMPARE(fake(w, 1)->calls, QStringList());
            // pollChannel holds the channel for the next tick. Tick 13 asked for 5, so it stands
            // at 6 and must stay there while polling rests.
            QCOMPARE(w->pollChannel, 6);
            w->goToStart();
            QCOMPARE(w->executor->state(), Executor::Cueing);
            clear();
            w->pollCameras();
            QCOMPARE(fake(w, 1)->calls, QStringList());
            QCOMPARE(w->pollChannel, 6);
            // Ends the cueing without the fakes having to report their arrival, so that polling
            // may resume.
            w->executor->assumeReady(w->project.presets[0]);
            QCOMPARE(w->executor->state(), Executor::Ready);
            clear();
            w->pollCameras();
            QCOMPARE(fake(w, 1)->calls.constLast(), QStringLiteral("requestPosition 6"));

            // With no camera asked the rotation still turns.
            fake(w, 1)->goOnline(false);
            w->pollCameras();
            // The tick in Ready asked for 6 and moved on to 7; this one finds no camera to ask and
            // still moves on to 8.
            QCOMPARE(w->pollChannel, 8);
        });
    }

    // Opening a project names cameras that share a name or an address.
    void duplicateWarnings()
    {
        AppFixture app;
        CameraConfig a = visca("Same", "10.0.0.1");
        CameraConfig b = visca("Same", "10.0.0.2");
        CameraConfig c = visca("C", "10.0.0.3");
        CameraConfig d = visca("D", "10.0.0.3");
        CameraConfig otherPort = visca("E", "10.0.0.3");
        // The same host on another port counts as a different address, so this camera must not
        // appear in a warning beside the two before it.
        otherPort.port = 1259;
        CameraConfig tcp1 = visca("T1", "10.0.0.4", Protocol::ViscaTcp);
        CameraConfig tcp2 = visca("T2", "10.0.0.4", Protocol::ViscaTcp);
        // Both TCP cameras share host and port and differ in this device address, which is enough
        // to keep them apart.
        tcp2.address = 2;
        CameraConfig sim1 = simCamera("S1");
        CameraConfig sim2 = simCamera("S2");
        // Neither simulators nor cameras without a host have an address to share, so these pairs
        // must stay silent.
        CameraConfig noHost1 = visca("N1", QString());
        CameraConfig noHost2 = visca("N2", QString());
        // This pair shares both name and address and is to give two separate messages.
        CameraConfig twin1 = visca("Twin", "10.0.0.5");
        CameraConfig twin2 = visca("Twin", "10.0.0.5");
        // Written to a file because the warnings belong to opening a project, which openProject()
        // does below.
        const QString file = app.writeProject(withCameras({a, b, c, d, otherPort, tcp1, tcp2, sim1,
                                                           sim2, noHost1, noHost2, twin1, twin2}),
                                              "dup.korvestra");
        app.runWindow([&](MainWindow *w) {
            const int from = logCount(w);
            QVERIFY(w->openProject(file));
            QStringList lines;
            for (const QString &line : logSince(w, from)) {
                // Leaves out the messages about connections and the opened file, which depend on
                // the drivers and are not the subject here.
                if (!line.endsWith("connected") && !line.startsWith("Opened: "))
                    lines << line;
            }
            // The order matters: the messages follow the cameras through the project instead of
            // being grouped by kind, and for the last pair the name comes before the address.
            QCOMPARE(lines,
                     QStringList({"Two cameras are named \"Same\". Give them different names in "
                                  "the camera settings",
                                  "\"C\" and \"D\" have the same address 10.0.0.3, so both are "
                                  "the same camera",
                                  "Two cameras are named \"Twin\". Give them different names in "
                                  "the camera settings",
                                  "\"Twin\" and \"Twin\" have the same address 10.0.0.5, so both "
                                  "are the same camera"}));
        });
    }

    // Who the camera is: the MAC from the lookup, model and firmware from the VISCA version
    // reply the driver kept, or from the Panasonic camera's own answer.
    void identify_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("withReply");
        QTest::newRow("VISCA with a version reply") << int(Protocol::ViscaUdp) << true;
        QTest::newRow("VISCA without one") << int(Protocol::ViscaUdp) << false;
        QTest::newRow("Panasonic") << int(Protocol::PanasonicPtz) << false;
    }

    void identify()
    {
        // No identification of its own 2 s after going online runs in between.
        testing::ManualTime time;
        QFETCH(int, protocol);
        QFETCH(bool, withReply);
        AppFixture app;
        testing::setMacLookup(&lookUp);
        lookedUpMac = QStringLiteral("02:00:00:00:00:07");
        CameraDialogHttpCamera http;
        // The answers the local HTTP server gives to the two Panasonic queries. The test expects
        // the part after the colon, "AW-HE40" and "1.23", to be stored.
        http.bodies.insert("/cgi-bin/aw_cam?cmd=QID&res=1", "OID:AW-HE40");
        http.bodies.insert("/cgi-bin/aw_cam?cmd=QSV&res=1", "OSV:1.23");
        app.runWindow([&](MainWindow *w) {
            CameraConfig camera = visca("Stage", "127.0.0.1", protocol);
            // The Panasonic row has to reach the local server, whose port is not known beforehand.
            if (protocol == Protocol::PanasonicPtz)
                camera.port = http.port();
            // Old values are stored so that the row without a version reply can show that they
            // survive: an unanswered question must not blank the model or the firmware. No MAC is
            // stored, so the lookup's answer cannot count as a mismatch.
            camera.model = QStringLiteral("Old");
            camera.firmware = QStringLiteral("0001");
            showProject(w, withCameras({camera}));
            if (withReply)
                fake(w, 0)->versionReply = versionReply;
            w->identifyCamera(camera.id);
            // The lookup runs on a worker thread, so the result is waited for. Only the MAC is
            // waited for; the checks that follow rely on model and firmware being stored in the
            // same step.
            QTRY_VERIFY(!w->project.cameras[0].mac.isEmpty());
            const CameraConfig &now = w->project.cameras[0];
            QCOMPARE(now.mac, QStringLiteral("02:00:00:00:00:07"));
            QString model = QStringLiteral("Old");
            QString firmware = QStringLiteral("0001");
            if (withReply) {
                CameraInfo info;
                QVERIFY(CameraInfoReader::parseVersionReply(versionReply, info));
                model = info.model;
                firmware = info.firmware;
            } else if (protocol == Protocol::PanasonicPtz) {
                model = QStringLiteral("AW-HE40");
                firmware = QStringLiteral("1.23");
            }
            QCOMPARE(now.model, model);
            QCOMPARE(now.firmware, firmware);
            QCOMPARE(json(w->driverFor(now.id)->config), json(now));
            QVERIFY(w->modified);
            QVERIFY(plain(w->cameraList->item(0)->toolTip())
                        .contains(QStringLiteral("\nMAC 02:00:00:00:00:07\n") + model + "\n"));
        });
    }

    // Another MAC at the camera's address: the camera keeps its identity and the list warns,
    // until the remembered device answers again.
    void macMismatch()
    {
        // No identification of its own 2 s after going online runs in between.
        testing::ManualTime time;
        AppFixture app;
        testing::setMacLookup(&lookUp);
        app.runWindow([&](MainWindow *w) {
            CameraConfig camera = visca("Stage", "127.0.0.1");
            camera.mac = QStringLiteral("02:00:00:00:00:01");
            camera.model = QStringLiteral("BRC-X400");
            showProject(w, withCameras({camera}));
            // A snapshot of the whole camera, to show that a foreign device changes nothing in it.
            const QJsonObject before = json(w->project.cameras[0]);
            // Set while no reader runs, because the lookup reads this string on another thread
            // without a lock. The same holds for the change further down.
            lookedUpMac = QStringLiteral("02:00:00:00:00:99");
            w->identifyCamera(camera.id);
            QTRY_VERIFY(w->otherDeviceIds.contains(camera.id));
            QCOMPARE(lastLogText(w),
                     QStringLiteral("Stage: another device answers at 127.0.0.1 (MAC "
                                    "02:00:00:00:00:99, remembered 02:00:00:00:00:01). If that is "
                                    "right, open the camera settings and read the camera "
                                    "information again"));
            QCOMPARE(json(w->project.cameras[0]), before);
            // The warning belongs to the running window and not to the project, so there is
            // nothing to save.
            QVERIFY(!w->modified);
            QCOMPARE(w->cameraList->item(0)->text(),
                     QStringLiteral("Stage\n127.0.0.1\n⚠ another camera"));
            QCOMPARE(plain(w->cameraList->item(0)->toolTip()),
                     QStringLiteral("Stage\nVISCA over IP (UDP)\n127.0.0.1:52381\nMAC "
                                    "02:00:00:00:00:01\nBRC-X400\nAnother device answers at this "
                                    "address. See the messages below\nnot calibrated\n"
                                    "Double-click for settings"));

            // The remembered MAC answers again, so the next identification has to take the mark
            // and the warning off the list.
            lookedUpMac = QStringLiteral("02:00:00:00:00:01");
            w->identifyCamera(camera.id);
            QTRY_VERIFY(!w->otherDeviceIds.contains(camera.id));
            QCOMPARE(w->cameraList->item(0)->text(),
                     QStringLiteral("Stage\n127.0.0.1\nVISCA UDP · not calibrated"));
            QVERIFY(!w->modified);
        });
    }

    // Identification follows 2 s after the camera goes online, on the driver's own timer; the
    // simulator is never asked.
    void identifyAfterOnline()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *w) {
            showProject(w, withCameras({visca("Stage", "127.0.0.1"), simCamera("Sim")}));
            FakeDriver *driver = fake(w, 0);
            // Goes past the 2 s for both cameras at once, so that the simulator's lack of a reader
            // means it was skipped and not that its time had yet to come.
            time.advance(3.0);
            QVERIFY(!fake(w, 1)->findChild<CameraInfoReader *>());
            QVERIFY(driver->findChild<CameraInfoReader *>());
            // The reader is a child of the driver for as long as it works. Waiting until it has
            // gone keeps it from being mistaken for a new one below.
            QTRY_VERIFY(!driver->findChild<CameraInfoReader *>());

            // Going offline and online again starts the delay afresh: at 1.99 s nothing may run,
            // and the last 0.01 s makes it 2 s and starts the reader.
            driver->goOnline(false);
            driver->goOnline(true);
            time.advance(1.99);
            QVERIFY(!driver->findChild<CameraInfoReader *>());
            time.advance(0.01);
            QVERIFY(driver->findChild<CameraInfoReader *>());
            QTRY_VERIFY(!driver->findChild<CameraInfoReader *>());

            // A driver taken away before its time asks nothing.
            driver->goOnline(false);
            driver->goOnline(true);
            QPointer<FakeDriver> gone = driver;
            w->removeDriver(w->project.cameras[0].id);
            QTRY_VERIFY(gone.isNull());
            // Moves the clock to the moment at which the destroyed driver would have been
            // identified. Its timer must have gone with it, and the simulator's driver is the one
            // left.
            time.advance(2.0);
            QCOMPARE(w->drivers.size(), 1);
        });
    }

    // A recognised model's facts go into the project camera and its driver.
    void driverIdentified()
    {
        AppFixture app;
        // Has to be in place before showProject(), because that is when the camera gets its
        // driver.
        testing::setDriverFactory([](const CameraConfig &camera, QObject *parent) {
            return new ModelledFake(camera, parent);
        });
        app.runWindow([&](MainWindow *w) {
            showProject(w, withCameras({visca("Stage", "10.0.0.1")}));
            CameraDriver *driver = w->driverFor(w->project.cameras[0].id);
            // Emitted by hand in place of a driver recognising its model. The window then has to
            // ask the driver for its unsupported channels and store the answer in both
            // configurations.
            emit driver->identified();
            QVERIFY(w->project.cameras[0].unsupported[Wdr]);
            QVERIFY(driver->config.unsupported[Wdr]);
            QVERIFY(w->modified);
        });
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCameras)
#include "tst_cameras.moc"
