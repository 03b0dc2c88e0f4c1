/*
 * Turns changes made by hand during a run into automation of the current preset. armRecording
 * prepares for it, and showExecutorState calls startRecording when an armed run begins and
 * finishRecording when it ends. Samples and starting values are both kept by camera id until
 * finishRecording writes them into the matching tracks and disarms.
 */
#include "app/mainwindow.h"

#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "model/historydiff.h"
#include "ui/theme.h"
#include "widgets/curveeditor.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QPushButton>
#include <QStringList>

#include <limits>

namespace kr {

void MainWindow::armRecording(bool on)
{
    const Executor::State state = executor->state();
    // Arming is refused in run mode, but disarming is not. In any state other than Idle or Ready
    // both are ignored, so a run keeps the setting it began with until finishRecording clears it.
    if ((state != Executor::Idle && state != Executor::Ready) || (on && presetRunMode))
        return;
    recordingArmed = on;
    setStyleProperty(recButton, "live", on);
    if (on) {
        livePanel->showPicturePage();
        appendLog(bilingual("Ready to record. Choose the white balance mode, then press Run and "
                            "change the values on the right",
                            "記録の準備ができました。ホワイトバランスのモードを選んでから「実行」"
                            "を押し、右の値を変えてください"));
    }
    updateControls();
}

void MainWindow::startRecording()
{
    recordedSamples.clear();
    recordingStartValues.clear();
    for (auto it = drivers.cbegin(); it != drivers.cend(); ++it) {
        const CameraDriver *driver = it.value();
        std::array<double, ChannelCount> start;
        // NaN keeps a channel that has not been reported apart from one that really stands at 0.
        for (int ch = 0; ch < ChannelCount; ++ch)
            start[ch] =
                driver->known[ch] ? driver->value[ch] : std::numeric_limits<double>::quiet_NaN();
        recordingStartValues.insert(it.key(), start);
    }
    recording = true;
    livePanel->setRecording(true);
}

void MainWindow::finishRecording()
{
    recording = false;
    livePanel->setRecording(false);

    // Cameras without a track in the preset lose their samples. Tracks in preset order keep
    // the log line in the order of the timeline.
    QStringList names;
    Preset *preset = currentPreset();
    for (int track = 0; preset && track < preset->tracks.size(); ++track) {
        Track &target = preset->tracks[track];
        const auto samples = recordedSamples.constFind(target.cameraId);
        if (samples == recordedSamples.cend())
            continue;
        const auto start = recordingStartValues.constFind(target.cameraId);
        // Channels before Iris are left out, so a recording does not write automation for them.
        for (int ch = Iris; ch < ChannelCount; ++ch) {
            if ((*samples)[ch].isEmpty())
                continue;
            // The fallback is the channel's value when the run began: NaN if it was unknown then,
            // 0.0 if the camera had no driver at that time.
            const double fallback = start != recordingStartValues.cend() ? (*start)[ch] : 0.0;
            target.setRecordedAutomation(ch, (*samples)[ch], preset->duration(), fallback);
            names.append(channelName(ch));
        }
        includeTouchedChannels(target);
        fillTrackLookValues(track);
    }

    recordedSamples.clear();
    recordingArmed = false;
    setStyleProperty(recButton, "live", false);
    updateControls();

    // Ends before setModified, so a run without changes leaves the project unmodified.
    if (names.isEmpty()) {
        appendLog(bilingual("Nothing was changed, so nothing was recorded",
                            "値を変えなかったので、何も記録していません"));
        return;
    }
    appendLog(bilingual("Recorded: %1. Run the preset to repeat it",
                        "記録しました：%1。プリセットを実行すると同じように変わります")
                  .arg(names.join(bilingual(", ", "・"))));
    timeline->refresh();
    curveEditor->refresh();
    setModified(true);
}

} // namespace kr
