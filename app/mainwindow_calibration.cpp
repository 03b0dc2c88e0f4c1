/*
 * Runs a speed calibration of the selected camera and takes its result into the project. calibrate
 * checks the camera, asks the user, locks the manual controls and starts a Calibrator with a
 * progress dialog. Its finished signal leads to calibrationFinished, which undoes the locks,
 * stores the result and brings the drivers' copies back in line with the project. The calibrating
 * flag spans the time between the two and makes other camera code, such as pollCameras and
 * showCamera, hold back.
 */
#include "app/mainwindow.h"

#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "engine/calibrator.h"
#include "model/bilingual.h"
#include "widgets/curveeditor.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>

namespace kr {

namespace {

QString calibrateTitle()
{
    return bilingual("Calibrate", "速さの校正");
}

} // namespace

void MainWindow::calibrate()
{
    // A second calibration would drive the same axes and share the one flag, so the call is
    // ignored while one runs.
    if (calibrating)
        return;
    const QString id = selectedCameraId();
    const CameraConfig *camera = project.findCamera(id);
    CameraDriver *driver = driverFor(id);
    if (!camera || !driver) {
        showMessageBox(this, QMessageBox::Information, calibrateTitle(),
                       bilingual("Choose a camera in the list on the left",
                                 "左の一覧でカメラを選んでください"));
        return;
    }
    // Answered before the online test, so the user learns this even when the camera is
    // disconnected.
    if (camera->protocol == Protocol::PanasonicUe4) {
        showMessageBox(this, QMessageBox::Information, calibrateTitle(),
                       bilingual("%1 does not need a calibration. It has three fixed speeds, "
                                 "which Korvestra knows already",
                                 "%1 は校正しなくて使えます。速さは固定の 3 段階で、Korvestra "
                                 "はそれを知っています")
                           .arg(camera->name));
        return;
    }
    if (!driver->online) {
        showMessageBox(
            this, QMessageBox::Warning, calibrateTitle(),
            bilingual("%1 is not connected", "%1 につながっていません").arg(camera->name));
        return;
    }
    if (showMessageBox(
            this, QMessageBox::Question, calibrateTitle(),
            bilingual("This moves the pan, tilt, zoom and focus of %1 at every speed step and "
                      "measures them.\nThe camera makes large moves in all directions, and zoom "
                      "and focus run from end to end.\nMake sure the camera is not on air and "
                      "that no people or objects are in its way.\n\nIt also checks which "
                      "functions the camera takes; the others are turned off for it.\nIt takes a "
                      "few minutes. Start now?",
                      "%1 のパン・チルト・ズーム・フォーカスを、速さの段ごとに動かして測ります。\n"
                      "カメラは上下左右に大きく動き、ズームとフォーカスは端から端まで動きます。\n"
                      "放送に出ていないこと、カメラの動く範囲に人や物がないことを確かめてください。"
                      "\n\nカメラが受け付ける機能も調べ、受け付けない機能はこのカメラでは無効に"
                      "します。\n数分かかります。始めますか？")
                .arg(camera->name),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The box ran an event loop: the camera may have gone meanwhile.
    driver = driverFor(id);
    if (!project.findCamera(id) || !driver)
        return;

    // Everything else that could move the camera is stopped first: a run, a deck jog and the live
    // panel's drive. Any of them would disturb the measured movements.
    executor->stop();
    endJog();
    livePanel->stopManualDrive();
    livePanel->setManualEnabled(false);
    // The modal dialog blocks only user input to this window. Timers and camera answers still
    // arrive, and their handlers look at this flag.
    calibrating = true;
    cameraList->setEnabled(false);
    // Called after the flag is set, since undo and redo are not allowed during a calibration.
    updateUndoRedo();

    auto *calibrator = new Calibrator(driver, this);
    auto *dialog = new QProgressDialog(this);
    dialog->setWindowTitle(bilingual("Calibrating", "校正中"));
    dialog->setLabelText(bilingual("Preparing…", "準備しています…"));
    dialog->setCancelButtonText(bilingual("Cancel", "中止"));
    dialog->setRange(0, 1000);
    dialog->setWindowModality(Qt::WindowModal);
    // Without this the dialog would wait to see whether the work takes long before it appears.
    dialog->setMinimumDuration(0);
    // The dialog would otherwise hide or reset itself when the bar reaches 1000, while the
    // calibrator may still be at work. calibrationFinished closes it instead.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // The bar is set directly: the dialog's own setValue runs the event loop while modal, and
    // would do so inside a calibrator step.
    auto *bar = new QProgressBar(dialog);
    bar->setRange(0, 1000);
    dialog->setBar(bar);
    dialog->show();

    connect(calibrator, &Calibrator::progress, dialog,
            [dialog, bar](const QString &text, double fraction) {
                dialog->setLabelText(text);
                // Maps the fraction to the bar's 1000 steps: 0.25 becomes 250.
                bar->setValue(int(fraction * 1000));
            });
    // Cancel only asks the calibrator to stop; the locks stay until it emits finished.
    connect(dialog, &QProgressDialog::canceled, calibrator, &Calibrator::cancel);
    connect(calibrator, &Calibrator::finished, this,
            [this, calibrator, dialog, id](bool ok, const QString &summary) {
                calibrationFinished(calibrator, dialog, id, ok, summary);
            });
    // Started last, so that even a finish within start itself reaches the connected handlers.
    calibrator->start({Pan, Tilt, Zoom, Focus});
}

void MainWindow::calibrationFinished(Calibrator *calibrator, QProgressDialog *dialog,
                                     const QString &id, bool ok, const QString &summary)
{
    // Cleared before updateUndoRedo, and on success and failure alike, or the window would stay
    // locked after a failed calibration.
    calibrating = false;
    cameraList->setEnabled(true);
    updateUndoRedo();
    dialog->close();
    dialog->deleteLater();
    // This runs inside the calibrator's own finished signal, so it must not be deleted directly.
    // It also has to live on for the result read below.
    calibrator->deleteLater();
    livePanel->setManualEnabled(true);

    if (ok) {
        // The camera is looked up again by id because the project may have changed since the
        // start. Only the measured fields are copied, so a name or MAC address stored meanwhile is
        // kept.
        if (CameraConfig *camera = project.findCamera(id)) {
            const CameraConfig &result = calibrator->result();
            camera->calibration = result.calibration;
            camera->rangeMin = result.rangeMin;
            camera->rangeMax = result.rangeMax;
            camera->unsupported = result.unsupported;
        }
    }
    // While calibrating, identification and model defaults went to the project only; the
    // drivers take the cameras as they now are.
    for (const CameraConfig &camera : std::as_const(project.cameras)) {
        // After a failure this also drops whatever the calibrator had put into its driver's
        // working copy, as the project still holds the earlier values.
        if (CameraDriver *driver = driverFor(camera.id))
            driver->config = camera;
    }

    if (ok) {
        setModified(true);
        refreshCameraList();
        timeline->update();
        curveEditor->refresh();
        appendLog(bilingual("Calibration finished. It is kept in the project: save the project "
                            "to use it next time\n%1",
                            "校正が終わりました。結果はプロジェクトに入っています。次回も使うには"
                            "プロジェクトを保存してください\n%1")
                      .arg(summary));
        // Shown last, because the box runs an event loop and the window must be back in a
        // consistent state by then.
        showMessageBox(this, QMessageBox::Information,
                       bilingual("Calibration finished", "校正が終わりました"), summary);
    } else {
        appendLog(bilingual("Calibration failed: %1", "校正できませんでした：%1").arg(summary));
        showMessageBox(this, QMessageBox::Warning,
                       bilingual("Calibration failed", "校正できませんでした"), summary);
    }
}

} // namespace kr
