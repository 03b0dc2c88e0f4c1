#include "app/mainwindow.h"

#include "app/devicefactories.h"
#include "app/listhelpers.h"
#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace kr {

void MainWindow::addCamera() {}

void MainWindow::editCamera() {}

void MainWindow::deleteCamera() {}

void MainWindow::toggleConnection() {}

void MainWindow::calibrate() {}

void MainWindow::calibrationFinished(Calibrator *, QProgressDialog *, const QString &, bool,
                                     const QString &)
{}

void MainWindow::addDriver(const CameraConfig &camera)
{
    if (drivers.contains(camera.id))
        removeDriver(camera.id);
    CameraDriver *driver = createCameraDriver(camera, this);
    if (!driver)
        return;
    drivers.insert(camera.id, driver);
    executor->addDriver(camera.id, driver);
    connect(driver, &CameraDriver::message, this, &MainWindow::appendLog);
    connect(driver, &CameraDriver::onlineChanged, this,
            [this, driver](bool online) { driverOnlineChanged(driver, online); });
    connect(driver, &CameraDriver::identified, this, [this, driver] { driverIdentified(driver); });
    driver->open();
}

void MainWindow::removeDriver(const QString &id)
{
    CameraDriver *driver = drivers.take(id);
    otherDeviceIds.remove(id);
    if (!driver)
        return;
    executor->removeDriver(id);
    if (livePanel->driver() == driver)
        livePanel->setDriver(nullptr);
    driver->close();
    driver->deleteLater();
}

CameraDriver *MainWindow::driverFor(const QString &id) const
{
    return drivers.value(id);
}

void MainWindow::driverOnlineChanged(CameraDriver *driver, bool online)
{
    appendLog(QStringLiteral("%1: %2").arg(driver->config.name,
                                           online ? bilingual("connected", "つながりました")
                                                  : bilingual("disconnected", "切れました")));
    refreshCameraList();
    if (online) {
        // Asked a little later, once the camera has settled into answering.
        QTimer::singleShot(2000, driver, [this, driver] {
            const QString id = drivers.key(driver);
            if (!id.isEmpty())
                identifyCamera(id);
        });
    }
}

void MainWindow::driverIdentified(CameraDriver *) {}

void MainWindow::identifyCamera(const QString &) {}

void MainWindow::cameraIdentified(const QString &, CameraDriver *, bool, const CameraInfo &) {}

void MainWindow::refreshCameraList()
{
    const QString selected = selectedCameraId();
    const QSignalBlocker blocker(cameraList);
    cameraList->clear();
    for (const CameraConfig &camera : std::as_const(project.cameras)) {
        const CameraDriver *driver = driverFor(camera.id);
        const bool online = driver && driver->online;
        const bool simulator = camera.protocol == Protocol::Simulator;
        const bool other = otherDeviceIds.contains(camera.id);

        QString state;
        if (camera.protocol == Protocol::PanasonicUe4) {
            state = bilingual("3 speeds", "速さ 3 段階");
        } else {
            bool measured = true;
            for (int ch = Pan; ch <= Focus; ++ch)
                measured = measured && camera.calibration[ch].measured;
            state = measured ? bilingual("calibrated", "校正済み")
                             : bilingual("not calibrated", "速さ未測定");
        }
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
        item->setData(Qt::UserRole, camera.id);
        item->setForeground(online ? QColor(227, 226, 232) : QColor(154, 160, 166));
        cameraList->addItem(item);
        if (camera.id == selected)
            cameraList->setCurrentItem(item);
    }
    fitListRows(cameraList);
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
    livePanel->setDriver(driver);
    for (int row = 0; row < cameraList->count(); ++row) {
        if (cameraList->item(row)->data(Qt::UserRole).toString() != id)
            continue;
        if (cameraList->currentRow() != row) {
            const QSignalBlocker blocker(cameraList);
            cameraList->setCurrentRow(row);
        }
        break;
    }
    updateConnectButton();

    const Preset *preset = currentPreset();
    const int track = preset ? trackIndex(*preset, id) : -1;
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

void MainWindow::pollCameras() {}

void MainWindow::warnDuplicateCameras() {}

} // namespace kr
