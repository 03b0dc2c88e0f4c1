/*
 * Keeps three things in step for each camera: its CameraConfig in the project, a driver with a
 * config copy of its own, and a row in the camera list. Adding, editing and deleting change the
 * project and the drivers, then rebuild the list. A driver that comes online is identified after a
 * delay, through identifyCamera and cameraIdentified, and what is learned goes to the project
 * first and then to the driver. During a calibration the driver's copy belongs to the calibrator,
 * so it is changed as little as possible.
 */
#include "app/mainwindow.h"

#include "app/devicefactories.h"
#include "app/listhelpers.h"
#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "drivers/camerainfo.h"
#include "drivers/clocktimer.h"
#include "model/bilingual.h"
#include "model/historydiff.h"
#include "widgets/cameradialog.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace kr {

namespace {

// Asked a little after the camera went online, once it has settled into answering.
constexpr int identifyDelayMs = 2000;

} // namespace

// A new name or a reversed axis does not count, so editCamera keeps the open driver for such
// edits. Hosts are compared as text: a host name and its IP address count as different.
bool MainWindow::sameConnection(const CameraConfig &a, const CameraConfig &b)
{
    return a.protocol == b.protocol && a.host == b.host && a.port == b.port &&
           a.address == b.address;
}

void MainWindow::addCamera()
{
    CameraConfig camera = CameraConfig::defaults(Protocol::ViscaUdp);
    const auto taken = [this](const QString &name) {
        for (const CameraConfig &other : std::as_const(project.cameras)) {
            if (other.name == name)
                return true;
        }
        return false;
    };
    // Starts at the number of cameras plus one and goes up until the name is free. With \"Camera
    // 1\" and \"Camera 3\" it starts at 3, finds that taken and gives 4; the gap at 2 is not
    // filled.
    int number = int(project.cameras.size()) + 1;
    while (taken(bilingual("Camera %1", "カメラ %1").arg(number)))
        ++number;
    camera.name = bilingual("Camera %1", "カメラ %1").arg(number);

    CameraDialog dialog(camera, &project, nullptr, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    CameraConfig added = dialog.camera();
    // A simulator keeps only the id and name from the form; the rest goes back to defaults, so no
    // address typed for another protocol is stored with it.
    if (added.protocol == Protocol::Simulator) {
        CameraConfig simulator = CameraConfig::defaults(Protocol::Simulator);
        simulator.id = added.id;
        simulator.name = added.name;
        added = simulator;
    }
    project.cameras.append(added);
    addDriver(added);
    refreshCameraList();
    // refreshCameraList blocks the list's signals, so this is the change of row that listeners
    // hear. The driver has to exist by then, as showCamera does nothing without one.
    cameraList->setCurrentRow(cameraList->count() - 1);
    setModified(true);
}

void MainWindow::editCamera()
{
    const QString id = selectedCameraId();
    const CameraConfig *camera = project.findCamera(id);
    const Executor::State state = executor->state();
    // A changed address stops the executor and replaces the driver, so no edit may begin while
    // cameras are moving or in preset run mode.
    if (!camera || presetRunMode || state == Executor::Cueing || state == Executor::Running ||
        state == Executor::Settling)
        return;

    // A copy, because the dialog runs an event loop in which the project's list may change and
    // leave the pointer dangling. It is also the baseline that shows which fields the user
    // changed.
    const CameraConfig shown = *camera;
    CameraDialog dialog(shown, &project, driverFor(id), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Looked up again for the same reason; the camera may have been removed while the dialog was
    // open.
    CameraConfig *now = project.findCamera(id);
    if (!now)
        return;

    // Only what the form edits comes from the dialog: identification and the driver may have
    // changed the camera while the dialog was open.
    const CameraConfig form = dialog.camera();
    CameraConfig updated = *now;
    updated.setProtocol(form.protocol);
    updated.name = form.name;
    updated.host = form.host;
    updated.port = form.port;
    updated.address = form.address;
    updated.reversePan = form.reversePan;
    updated.reverseTilt = form.reverseTilt;
    updated.reverseZoom = form.reverseZoom;
    // If identification stores a MAC address while the dialog is open, the form still holds the
    // old one. That equals the shown value, so the newer address stays. Model and firmware follow
    // the same rule.
    if (form.mac != shown.mac)
        updated.mac = form.mac;
    if (form.model != shown.model)
        updated.model = form.model;
    if (form.firmware != shown.firmware)
        updated.firmware = form.firmware;

    // Has to be worked out before the assignment below, after which both sides would be equal.
    const bool sameDevice = sameConnection(*now, updated);
    *now = updated;
    if (sameDevice) {
        if (CameraDriver *driver = driverFor(id))
            driver->config = updated;
        // The mark for another device is dropped and the camera asked again; cameraIdentified sets
        // it anew if the MAC address still differs. An offline camera is not asked until it
        // connects.
        otherDeviceIds.remove(id);
        identifyCamera(id);
    } else {
        // A new address needs a new driver. The run is stopped first, because the executor holds
        // the old one.
        executor->stop();
        removeDriver(id);
        addDriver(updated);
    }
    refreshCameraList();
    timeline->update();
    timelineSelectionChanged();
    setModified(true);
}

void MainWindow::deleteCamera()
{
    const QString id = selectedCameraId();
    const CameraConfig *camera = project.findCamera(id);
    if (!camera)
        return;
    if (showMessageBox(this, QMessageBox::Question, bilingual("Delete camera", "カメラを削除"),
                       bilingual("Delete \"%1\"? Its moves in every preset are removed as well.",
                                 "「%1」を削除しますか？すべてのプリセットから、このカメラの動き"
                                 "も消えます。")
                           .arg(camera->name),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // The run and the driver go first, while the project still knows the camera; then its entry
    // and its tracks in each preset are removed.
    executor->stop();
    removeDriver(id);
    project.cameras.removeIf([&id](const CameraConfig &c) { return c.id == id; });
    for (Preset &preset : project.presets)
        preset.tracks.removeIf([&id](const Track &track) { return track.cameraId == id; });
    refreshCameraList();
    // Only tracks were removed, so presetIndex still names the same preset.
    selectPreset(presetIndex);
    setModified(true);
}

void MainWindow::toggleConnection()
{
    const QString id = selectedCameraId();
    CameraDriver *driver = driverFor(id);
    if (!driver)
        return;
    if (driver->online) {
        // Stopped first, so that a run does not continue with one of its cameras closed.
        executor->stop();
        driver->close();
    } else {
        // Said first: a camera may answer within open itself.
        const CameraConfig *camera = project.findCamera(id);
        appendLog(bilingual("Connecting to %1…", "%1 に接続しています…")
                      .arg(camera ? camera->name : driver->config.name));
        driver->open();
    }
    // The row shows the driver's state at this moment. If the camera answers later,
    // driverOnlineChanged rebuilds the list again.
    refreshCameraList();
}

void MainWindow::addDriver(const CameraConfig &camera)
{
    // Inserting over an existing entry would leave the old driver open with nothing in the map to
    // close it.
    if (drivers.contains(camera.id))
        removeDriver(camera.id);
    CameraDriver *driver = createCameraDriver(camera, this);
    // Without a driver the camera stays in the project and driverFor gives null for it, which
    // callers have to expect.
    if (!driver)
        return;
    drivers.insert(camera.id, driver);
    executor->addDriver(camera.id, driver);
    connect(driver, &CameraDriver::message, this, &MainWindow::appendLog);
    connect(driver, &CameraDriver::onlineChanged, this,
            [this, driver](bool online) { driverOnlineChanged(driver, online); });
    connect(driver, &CameraDriver::identified, this, [this, driver] { driverIdentified(driver); });
    // Opened only after the driver is registered and connected, since an answer within open would
    // otherwise be lost.
    driver->open();
}

void MainWindow::removeDriver(const QString &id)
{
    // Taken out of the map first, so that driverIdentified finds no id for anything the driver
    // still emits while it closes.
    CameraDriver *driver = drivers.take(id);
    otherDeviceIds.remove(id);
    if (!driver)
        return;
    // The jog ends while the driver is still open, so that the stop can reach the camera.
    if (driver == jogDriver)
        endJog();
    executor->removeDriver(id);
    if (livePanel->driver() == driver)
        livePanel->setDriver(nullptr);
    driver->close();
    // Deleted later, so that a signal of this driver still being delivered does not return into a
    // destroyed object.
    driver->deleteLater();
}

CameraDriver *MainWindow::driverFor(const QString &id) const
{
    // An unknown id gives null, and value, unlike the index operator, does not insert an entry for
    // it.
    return drivers.value(id);
}

void MainWindow::driverOnlineChanged(CameraDriver *driver, bool online)
{
    appendLog(QStringLiteral("%1: %2").arg(driver->config.name,
                                           online ? bilingual("connected", "つながりました")
                                                  : bilingual("disconnected", "切れました")));
    refreshCameraList();
    if (online) {
        ClockTimer::singleShot(identifyDelayMs, driver, [this, driver] {
            // Looked up when the timer fires, not when it starts: a driver removed or replaced
            // within the two seconds has no id any more and is skipped.
            const QString id = drivers.key(driver);
            if (!id.isEmpty())
                identifyCamera(id);
        });
    }
}

void MainWindow::driverIdentified(CameraDriver *driver)
{
    const QString id = drivers.key(driver);
    CameraConfig *camera = id.isEmpty() ? nullptr : project.findCamera(id);
    // adjustConfig works on the project's camera directly. When it returns false, the project is
    // not marked as modified and nothing is redrawn.
    if (!camera || !driver->adjustConfig(*camera))
        return;
    // A calibration works on its own copy in the driver; it gets the camera when it ends.
    if (!calibrating)
        driver->config = *camera;
    setModified(true);
    refreshCameraList();
    timeline->update();
    timelineSelectionChanged();
}

void MainWindow::identifyCamera(const QString &id)
{
    const CameraConfig *camera = project.findCamera(id);
    CameraDriver *driver = driverFor(id);
    if (!camera || !driver || !driver->online || camera->protocol == Protocol::Simulator)
        return;
    const bool panasonic = isPanasonic(camera->protocol);
    // A VISCA driver has asked for the version itself; the reader only adds the MAC address.
    auto *reader = new CameraInfoReader(*camera, !panasonic, driver);
    connect(reader, &CameraInfoReader::done, this, [this, id, driver, panasonic](CameraInfo info) {
        cameraIdentified(id, driver, panasonic, info);
    });
}

void MainWindow::cameraIdentified(const QString &id, CameraDriver *driver, bool panasonic,
                                  const CameraInfo &answer)
{
    CameraConfig *camera = project.findCamera(id);
    // An answer for a driver that has been replaced belongs to the old connection.
    if (!camera || driverFor(id) != driver)
        return;
    // A copy, because for a VISCA camera the version reply kept by the driver is merged into it.
    CameraInfo info = answer;
    if (!panasonic)
        CameraInfoReader::parseVersionReply(driver->versionReply, info);

    // Only two known and different addresses count as another device; a camera with no remembered
    // MAC simply takes the one reported. The early return leaves the stored identity as it was, so
    // the mismatch is found again at the next connection.
    if (!info.mac.isEmpty() && !camera->mac.isEmpty() && info.mac != camera->mac) {
        otherDeviceIds.insert(id);
        appendLog(bilingual("%1: another device answers at %2 (MAC %3, remembered %4). If that is "
                            "right, open the camera settings and read the camera information "
                            "again",
                            "%1：%2 では別の機器が答えています（MAC %3、登録は %4）。それで正しい"
                            "ときは、カメラの設定を開いてカメラの情報を取得し直してください")
                      .arg(camera->name, camera->host, info.mac, camera->mac));
        refreshCameraList();
        return;
    }

    const bool wasOther = otherDeviceIds.remove(id);
    // An answer without a MAC address must not erase the remembered one.
    const QString mac = info.mac.isEmpty() ? camera->mac : info.mac;
    // Compared before the fields are overwritten. A camera that reports the same data at each
    // connection thus does not mark the project as modified.
    const bool changed =
        mac != camera->mac ||
        (info.identified && (info.model != camera->model || info.firmware != camera->firmware));
    camera->mac = mac;
    if (info.identified) {
        camera->model = info.model;
        camera->firmware = info.firmware;
    }
    if (calibrating) {
        // The driver holds the calibration's working copy: only who the camera is goes there.
        driver->config.mac = camera->mac;
        driver->config.model = camera->model;
        driver->config.firmware = camera->firmware;
    } else {
        driver->config = *camera;
    }
    if (changed) {
        setModified(true);
        refreshCameraList();
    } else if (wasOther) {
        // Nothing in the project changed, but the row still carries the warning about another
        // device.
        refreshCameraList();
    }
}

void MainWindow::refreshCameraList()
{
    // Remembered by id rather than by row, so the same camera is selected again even when rows
    // before it have gone. If the camera itself is gone, no row is selected.
    const QString selected = selectedCameraId();
    // Clearing and refilling would otherwise report changes of the current row, though the user
    // has chosen nothing.
    const QSignalBlocker blocker(cameraList);
    cameraList->clear();
    for (const CameraConfig &camera : std::as_const(project.cameras)) {
        const CameraDriver *driver = driverFor(camera.id);
        const bool online = driver && driver->online;
        const bool simulator = camera.protocol == Protocol::Simulator;
        const bool other = otherDeviceIds.contains(camera.id);

        // A channel the camera lacks needs no measurement.
        const QString state = camera.protocol == Protocol::PanasonicUe4
                                  ? bilingual("3 speeds", "速さ 3 段階")
                                  : calibrationStateText(camera);
        QString protocol;
        switch (camera.protocol) {
        case Protocol::ViscaTcp:
            protocol = QStringLiteral("VISCA TCP");
            break;
        case Protocol::Simulator:
            protocol = protocolName(camera.protocol);
            break;
        case Protocol::PanasonicUe4:
        case Protocol::PanasonicPtz:
            protocol = QStringLiteral("Panasonic");
            break;
        default:
            protocol = QStringLiteral("VISCA UDP");
            break;
        }

        QStringList lines{camera.name};
        // The port appears in the row only when it differs from the protocol's default; the
        // tooltip below gives it in either case.
        if (!simulator)
            lines.append(
                camera.port == defaultPort(camera.protocol)
                    ? camera.host
                    : QStringLiteral("%1:%2").arg(camera.host, QString::number(camera.port)));
        lines.append(other ? bilingual("⚠ another camera", "⚠ 別のカメラです")
                           : QStringLiteral("%1 · %2").arg(protocol, state));

        QStringList tips{camera.name, protocolName(camera.protocol)};
        if (!simulator) {
            tips.append(QStringLiteral("%1:%2").arg(camera.host, QString::number(camera.port)));
            if (!camera.mac.isEmpty())
                tips.append(QStringLiteral("MAC ") + camera.mac);
            if (!camera.model.isEmpty())
                tips.append(camera.model);
        }
        if (other)
            tips.append(bilingual("Another device answers at this address. See the messages below",
                                  "このアドレスでは別の機器が答えています。下のメッセージを見て"
                                  "ください"));
        tips.append(state);
        tips.append(bilingual("Double-click for settings", "ダブルクリックで設定"));

        auto *item = new QListWidgetItem(cameraStatusIcon(online), lines.join(QLatin1Char('\n')));
        item->setToolTip(plainToolTip(tips.join(QLatin1Char('\n'))));
        // The id is what links a row to its camera; selectedCameraId and showCamera read it back
        // from here.
        item->setData(Qt::UserRole, camera.id);
        item->setForeground(online ? QColor(227, 226, 232) : QColor(154, 160, 166));
        cameraList->addItem(item);
        if (camera.id == selected)
            cameraList->setCurrentItem(item);
    }
    // Needs the finished rows, as it measures the text of each one.
    fitListRows(cameraList);
    // Called by hand, since the blocked signals told nobody about the rebuilt selection or a
    // changed online state.
    updateConnectButton();
    cameraCount->setText(bilingual("%1", "%1 台").arg(project.cameras.size()));
}

QString MainWindow::selectedCameraId() const
{
    const QListWidgetItem *item = cameraList->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void MainWindow::showCamera(const QString &id)
{
    CameraDriver *driver = driverFor(id);
    if (!driver || calibrating)
        return;
    // A jog belongs to the live camera, so it ends before another one takes that place. Showing
    // the same camera again leaves it running.
    if (driver != livePanel->driver())
        endJog();
    livePanel->setDriver(driver);
    for (int row = 0; row < cameraList->count(); ++row) {
        if (cameraList->item(row)->data(Qt::UserRole).toString() != id)
            continue;
        if (cameraList->currentRow() != row) {
            // The row only follows a choice already made here, so its change must not be reported
            // as a new one.
            const QSignalBlocker blocker(cameraList);
            cameraList->setCurrentRow(row);
        }
        break;
    }
    refreshQuickPanel();
    updateConnectButton();

    const Preset *preset = currentPreset();
    // Without a preset, or without a track for this camera in it, -1 clears the timeline's
    // selection.
    const int track = preset ? trackIndex(*preset, id) : -1;
    // Set only when the track differs, because the call also clears the selected key, and showing
    // the same camera again should keep it.
    if (timeline->selectedTrack() != track)
        timeline->setSelection(track, -1, -1);
}

void MainWindow::updateConnectButton()
{
    const CameraDriver *driver = driverFor(selectedCameraId());
    connectButton->setText(driver && driver->online ? bilingual("Disconnect", "切断")
                                                    : bilingual("Connect", "接続"));
    connectButton->setEnabled(driver != nullptr);
}

void MainWindow::pollCameras()
{
    const Executor::State state = executor->state();
    // Polling rests while a run or a calibration uses the cameras, so that its questions do not
    // compete with motion commands.
    if (calibrating || (state != Executor::Idle && state != Executor::Ready))
        return;
    // The live panel asks its own camera.
    const CameraDriver *live = livePanel->driver();
    for (CameraDriver *driver : std::as_const(drivers)) {
        if (!driver->online || driver == live)
            continue;
        for (int ch : {Pan, Zoom, Focus, Iris})
            driver->requestPosition(ch);
        driver->requestLook();
        // Channels that change rarely take turns, one per tick, instead of all being asked every
        // 250 ms.
        driver->requestPosition(pollChannel);
    }
    // Moves on once per tick, not per camera, so every camera polled in a tick is asked for the
    // same channel. After Wdr the turn goes back to ColorTemp.
    pollChannel = pollChannel >= Wdr ? ColorTemp : pollChannel + 1;
}

void MainWindow::warnDuplicateCameras()
{
    const QList<CameraConfig> &cameras = project.cameras;
    for (int i = 0; i < cameras.size(); ++i) {
        // Starting at i + 1 compares each pair once and no camera with itself. Three cameras of
        // one name still give three messages, for the pairs 0-1, 0-2 and 1-2.
        for (int j = i + 1; j < cameras.size(); ++j) {
            const CameraConfig &a = cameras[i];
            const CameraConfig &b = cameras[j];
            if (a.name == b.name)
                appendLog(bilingual("Two cameras are named \"%1\". Give them different names in "
                                    "the camera settings",
                                    "「%1」という名前のカメラが 2 台あります。カメラの設定で別の"
                                    "名前にしてください")
                              .arg(a.name));
            // Simulators have no device behind them, and two empty hosts only mean that no address
            // has been entered yet.
            if (a.protocol != Protocol::Simulator && !a.host.isEmpty() && sameConnection(a, b))
                appendLog(bilingual("\"%1\" and \"%2\" have the same address %3, so both are "
                                    "the same camera",
                                    "「%1」と「%2」のアドレスが同じ %3 なので、両方とも同じカメラ"
                                    "です")
                              .arg(a.name, b.name, a.host));
        }
    }
}

} // namespace kr
