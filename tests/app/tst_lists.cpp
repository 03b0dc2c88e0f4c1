/*
 * Checks what the main window's camera and preset lists show and how they stay in step with the
 * drivers, the live panel and the timeline. Most tests write cameras straight into the window's
 * project and call applyProject, which rebuilds lists and drivers from it; later direct changes
 * need refreshCameraList to become visible. Selection runs from a list row to a camera id, and
 * from there to the panel's driver and the timeline's track. Rows are matched by that id, so their
 * order may change without losing the choice.
 */
#include "app/listhelpers.h"
#include "app/mainwindow.h"
#include "support/appfixture.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// The defaults come first because they bring the protocol's own port; -1 or 0 leaves it in place.
// A host given for the simulator is ignored.
CameraConfig camera(int protocol, const QString &name, const QString &host, int port = -1)
{
    CameraConfig c = CameraConfig::defaults(protocol);
    c.name = name;
    if (protocol != Protocol::Simulator)
        c.host = host;
    if (port > 0)
        c.port = port;
    return c;
}

// Renders the tool tip's markup to the text a user would read, with breaks as new lines. A name
// such as <b>Try</b> comes back whole only if it was escaped; otherwise just Try would be left.
QString plain(const QString &toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// Puts the cameras into the window's project as a freshly opened one would be.
void showCameras(MainWindow *window, const QList<CameraConfig> &cameras)
{
    // The project needs at least one preset already. Its tracks are cleared because they may refer
    // to cameras just replaced, and applyProject comes last as it reads both.
    window->project.cameras = cameras;
    window->project.presets[0].tracks.clear();
    window->applyProject();
}

} // namespace

class TestLists : public QObject
{
    Q_OBJECT

private slots:
    void statusIcon_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QColor>("ring");
        QTest::addColumn<QColor>("centre");
        QTest::newRow("online") << true << QColor(129, 201, 149) << QColor(19, 115, 51);
        // Off line the centre is see-through, so the icon is a grey ring instead of a filled dot.
        QTest::newRow("offline") << false << QColor(154, 160, 166) << QColor(Qt::transparent);
    }

    void statusIcon()
    {
        QFETCH(bool, online);
        QFETCH(QColor, ring);
        QFETCH(QColor, centre);
        const QIcon icon = cameraStatusIcon(online);
        // By default Qt derives the selected and disabled looks by tinting or greying the normal
        // pixmap. The status colours must survive that, so all three modes are held to the same
        // pixels.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected, QIcon::Disabled}) {
            const QImage image = icon.pixmap(QSize(24, 24), mode).toImage();
            QCOMPARE(image.size(), QSize(24, 24));
            // The middle is compared with its alpha, since off line it has to be fully
            // transparent. The ring, 8 pixels above, is compared by colour alone, and the corner
            // must be empty.
            QCOMPARE(image.pixelColor(12, 12).rgba(), centre.rgba());
            QCOMPARE(image.pixelColor(12, 4).rgb(), ring.rgb());
            QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
        }
    }

    // Rows of several lines keep their height; nothing scrolls sideways.
    void fitRows()
    {
        QListWidget list;
        list.addItem(QStringLiteral("one line"));
        list.addItem(QStringLiteral("first\nsecond\nthird"));
        fitListRows(&list);
        QCOMPARE(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(list.textElideMode(), Qt::ElideRight);
        // A width of 1 keeps a long row from asking for more room than the list has; the height
        // alone is measured from the text.
        QCOMPARE(list.item(0)->sizeHint().width(), 1);
        // Three lines must be more than twice as high as one, which fails if a row is cut to one
        // or two lines.
        QVERIFY(list.item(1)->sizeHint().height() > 2 * list.item(0)->sizeHint().height());
        // Measured again from the text, not from the hint set before.
        list.item(1)->setText(QStringLiteral("now one"));
        fitListRows(&list);
        QCOMPARE(list.item(1)->sizeHint().height(), list.item(0)->sizeHint().height());
    }

    void cameraRows_data()
    {
        QTest::addColumn<CameraConfig>("config");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<bool>("other");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        // MAC and model appear in the tool tip only, and the row leaves out a port that is the
        // protocol's default.
        CameraConfig withMac = camera(Protocol::ViscaUdp, "Stage", "10.0.0.5");
        withMac.mac = QStringLiteral("00:11:22:33:44:55");
        withMac.model = QStringLiteral("BRC-X400");
        QTest::newRow("VISCA UDP, default port")
            << withMac << false << false << "Stage\n10.0.0.5\nVISCA UDP · not calibrated"
            << "Stage\nVISCA over IP (UDP)\n10.0.0.5:52381\nMAC 00:11:22:33:44:55\nBRC-X400\n"
               "not calibrated\nDouble-click for settings";
        // A port of its own, 1259, is shown in the row too. Being measured changes the wording in
        // both texts.
        QTest::newRow("VISCA UDP, other port")
            << camera(Protocol::ViscaUdp, "Stage", "10.0.0.5", 1259) << true << false
            << "Stage\n10.0.0.5:1259\nVISCA UDP · calibrated"
            << "Stage\nVISCA over IP (UDP)\n10.0.0.5:1259\ncalibrated\nDouble-click for settings";
        QTest::newRow("IP VISCA")
            << camera(Protocol::ViscaTcp, "Wide", "cam-wide.local") << false << false
            << "Wide\ncam-wide.local\nVISCA TCP · not calibrated"
            << "Wide\nIP VISCA (TCP)\ncam-wide.local:5678\nnot calibrated\nDouble-click for "
               "settings";
        // This camera is marked as measured, yet both texts name its 3 speeds in place of a
        // calibration state.
        QTest::newRow("AW-UE4") << camera(Protocol::PanasonicUe4, "Desk", "10.0.0.7") << true
                                << false << "Desk\n10.0.0.7\nPanasonic · 3 speeds"
                                << "Desk\nPanasonic HTTP (AW-UE4)\n10.0.0.7:80\n3 speeds\n"
                                   "Double-click for settings";
        // The warning takes the place of protocol and calibration in the row; the tool tip
        // explains it and keeps the calibration state.
        QTest::newRow("Panasonic PTZ, another device")
            << camera(Protocol::PanasonicPtz, "Balcony", "10.0.0.8", 8080) << false << true
            << "Balcony\n10.0.0.8:8080\n⚠ another camera"
            << "Balcony\nPanasonic HTTP (PTZ)\n10.0.0.8:8080\nAnother device answers at this "
               "address. See the messages below\nnot calibrated\nDouble-click for settings";
        QTest::newRow("simulator") << camera(Protocol::Simulator, "Try", QString()) << false
                                   << false << "Try\nSimulator · not calibrated"
                                   << "Try\nSimulator\nnot calibrated\nDouble-click for settings";
        // The row shows the name as typed, and the tool tip must do the same although it is rich
        // text.
        QTest::newRow("markup in the name")
            << camera(Protocol::Simulator, "<b>Try</b>", QString()) << false << false
            << "<b>Try</b>\nSimulator · not calibrated"
            << "<b>Try</b>\nSimulator\nnot calibrated\nDouble-click for settings";
    }

    void cameraRows()
    {
        QFETCH(CameraConfig, config);
        QFETCH(bool, measured);
        QFETCH(bool, other);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        if (measured) {
            // Pan, tilt, zoom and focus follow each other in number. Measuring these four is
            // enough for the camera to count as calibrated.
            for (int ch = Pan; ch <= Focus; ++ch)
                config.calibration[ch].measured = true;
        }
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showCameras(window, {config});
            // The mark is set after the rows were built, so the list has to be refreshed for it to
            // show.
            if (other) {
                window->otherDeviceIds.insert(config.id);
                window->refreshCameraList();
            }
            QListWidgetItem *item = window->cameraList->item(0);
            QCOMPARE(item->text(), text);
            QCOMPARE(plain(item->toolTip()), tip);
            QCOMPARE(item->data(Qt::UserRole).toString(), config.id);
            QCOMPARE(item->foreground().color(), QColor(227, 226, 232));
        });
    }

    // A camera going off line is logged, and its row and the connect button follow.
    void onlineState()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showCameras(window, {camera(Protocol::ViscaUdp, "Stage", "10.0.0.5"),
                                 camera(Protocol::ViscaTcp, "Wide", "10.0.0.6")});
            QCOMPARE(window->cameraList->count(), 2);
            QCOMPARE(window->cameraCount->text(), QStringLiteral("2"));
            // The connect button speaks for the selected camera, so the one that goes off line has
            // to be selected.
            window->cameraList->setCurrentRow(1);
            FakeDriver *wide =
                qobject_cast<FakeDriver *>(window->drivers.value(window->project.cameras[1].id));
            QVERIFY(wide);
            QCOMPARE(window->connectButton->text(), QStringLiteral("Disconnect"));
            wide->goOnline(false);
            QCOMPARE(lastLogText(window), QStringLiteral("Wide: disconnected"));
            QCOMPARE(window->cameraList->item(1)->foreground().color(), QColor(154, 160, 166));
            QCOMPARE(window->cameraList->item(0)->foreground().color(), QColor(227, 226, 232));
            // The row was updated without losing the selection; otherwise the button would follow
            // another camera.
            QCOMPARE(window->cameraList->currentRow(), 1);
            QCOMPARE(window->connectButton->text(), QStringLiteral("Connect"));
            QVERIFY(window->connectButton->isEnabled());
            wide->goOnline(true);
            QCOMPARE(lastLogText(window), QStringLiteral("Wide: connected"));
        });
    }

    // Rebuilding keeps the selected camera by its id and says nothing about it.
    void rebuildKeepsSelection()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showCameras(window, {camera(Protocol::ViscaUdp, "A", "10.0.0.1"),
                                 camera(Protocol::ViscaUdp, "B", "10.0.0.2"),
                                 camera(Protocol::ViscaUdp, "C", "10.0.0.3")});
            window->cameraList->setCurrentRow(2);
            const QString id = window->selectedCameraId();
            QCOMPARE(id, window->project.cameras[2].id);
            // Starts counting after the choice of row 2, so it sees only what the rebuild emits.
            // The camera moves from row 2 to 0, and a signal for that would look like the user
            // choosing a camera.
            QSignalSpy rows(window->cameraList, &QListWidget::currentRowChanged);
            window->project.cameras.move(2, 0);
            window->refreshCameraList();
            QCOMPARE(window->selectedCameraId(), id);
            QCOMPARE(window->cameraList->currentRow(), 0);
            QCOMPARE(rows.size(), 0);
        });
    }

    // Choosing a camera shows it in the live panel and selects its track, or no track.
    void showCamera()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const CameraConfig first = camera(Protocol::ViscaUdp, "A", "10.0.0.1");
            const CameraConfig second = camera(Protocol::ViscaUdp, "B", "10.0.0.2");
            window->project.cameras = {first, second};
            // Only B gets a track. That is why B is selected after applyProject although A comes
            // first in the list, and why choosing A leaves the timeline at -1.
            Track track;
            track.cameraId = second.id;
            window->project.presets[0].tracks = {track};
            window->applyProject();
            QCOMPARE(window->selectedCameraId(), second.id);

            window->cameraList->setCurrentRow(0);
            QCOMPARE(window->livePanel->driver(), window->drivers.value(first.id));
            QCOMPARE(window->timeline->selectedTrack(), -1);
            window->cameraList->setCurrentRow(1);
            QCOMPARE(window->livePanel->driver(), window->drivers.value(second.id));
            QCOMPARE(window->timeline->selectedTrack(), 0);

            // Nothing changes hands while a calibration runs.
            window->calibrating = true;
            // Called directly, as the check for a running calibration is in showCamera itself. An
            // unknown id further down likewise leaves the panel on B.
            window->showCamera(first.id);
            QCOMPARE(window->livePanel->driver(), window->drivers.value(second.id));
            window->calibrating = false;
            window->showCamera(QStringLiteral("no such camera"));
            QCOMPARE(window->livePanel->driver(), window->drivers.value(second.id));
        });
    }

    // A removed driver leaves the executor and the live panel before it goes.
    void removeDriver()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const QString id = window->project.cameras[0].id;
            // A QPointer turns null when the object is deleted, so the test can follow the driver
            // to its end without holding a dangling pointer.
            QPointer<CameraDriver> driver = window->drivers.value(id);
            QCOMPARE(window->livePanel->driver(), driver.data());
            window->otherDeviceIds.insert(id);
            window->removeDriver(id);
            QVERIFY(!window->drivers.contains(id));
            QVERIFY(!window->otherDeviceIds.contains(id));
            QVERIFY(!window->executor->drivers().contains(id));
            QVERIFY(!window->livePanel->driver());
            // The driver is disconnected but still exists here: its deletion waits for the event
            // loop, which QTRY_VERIFY keeps running until the pointer is null.
            QVERIFY(!driver->online);
            QTRY_VERIFY(driver.isNull());
            // Without a driver the button is disabled, whereas a camera that is merely off line
            // keeps it enabled for connecting again.
            window->refreshCameraList();
            QVERIFY(!window->connectButton->isEnabled());
            QCOMPARE(window->cameraList->item(0)->foreground().color(), QColor(154, 160, 166));
        });
    }

    // Selecting another preset shows it and keeps the chosen camera when it takes part.
    void selectPreset()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const CameraConfig a = camera(Protocol::ViscaUdp, "A", "10.0.0.1");
            const CameraConfig b = camera(Protocol::ViscaUdp, "B", "10.0.0.2");
            Track ta;
            ta.cameraId = a.id;
            Track tb;
            tb.cameraId = b.id;
            Preset one;
            one.id = newId();
            one.name = QStringLiteral("One");
            one.tracks = {ta, tb};
            // The second preset is a copy with the same two tracks, so it needs an id of its own.
            // With no points in the tracks its row shows 0.0 s.
            Preset two = one;
            two.id = newId();
            two.name = QStringLiteral("Two");
            window->project.cameras = {a, b};
            window->project.presets = {one, two};
            window->applyProject();
            QCOMPARE(window->presetCount->text(), QStringLiteral("2"));
            QCOMPARE(window->presetList->item(1)->text(),
                     QStringLiteral("Two\nCameras: 2 · 0.0 s"));
            window->cameraList->setCurrentRow(1);
            QCOMPARE(window->timeline->selectedTrack(), 1);

            // B takes part in the second preset as well, so it stays selected and the timeline
            // stays on its track, number 1.
            window->presetList->setCurrentRow(1);
            QCOMPARE(window->presetIndex, 1);
            QCOMPARE(window->timeline->presetIndex(), 1);
            QCOMPARE(window->selectedCameraId(), b.id);
            QCOMPARE(window->timeline->selectedTrack(), 1);

            // Row 7 does not exist among two presets. The index becomes -1 and the list loses its
            // selection, instead of keeping the old preset.
            window->selectPresetRow(7);
            QCOMPARE(window->presetIndex, -1);
            QCOMPARE(window->presetList->currentRow(), -1);
        });
    }
};

// Brings main() and the application object for the widgets; the moc include below serves the class
// declared in this .cpp file.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
