/*
 * Turns the live state of a camera into keys on a preset's tracks, and sends stored keys back to
 * the camera. A point taken from the live panel first gets a time and, if needed, a new track; an
 * existing key near that time is overwritten, otherwise one is inserted. Both paths read the
 * driver's cached values, then settle which channels and modes belong to the move, fill look
 * values, update the smooth handles and redraw the timeline. Channels touched by hand collect per
 * camera in touchedChannels until the next point of that camera uses them up. NaN stands for a
 * value that is not known, so values are tested with std::isfinite before use.
 */
#include "app/mainwindow.h"

#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "model/historydiff.h"
#include "widgets/curveeditor.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace kr {

namespace {

// Keys closer than this to a wanted time are that time's key.
constexpr double sameTimeDistance = 0.05;
// A point taken at the last key (or before any time passed) goes this much later.
constexpr double nextPointGap = 3.0;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A null preset counts as zero tracks, so the range checks built on this also keep callers from
// dereferencing null.
int trackCount(const Preset *preset)
{
    return preset ? int(preset->tracks.size()) : 0;
}

} // namespace

// Stores the camera's present values at time t. With a key at 4.00 s, a call for 4.03 s overwrites
// that key through updatePoint and leaves its time at 4.00, so two keys do not end up almost on
// top of each other.
void MainWindow::addKey(int track, double t)
{
    Preset *preset = currentPreset();
    if (track < 0 || track >= trackCount(preset))
        return;
    Track &target = preset->tracks[track];
    for (int k = 0; k < target.keys.size(); ++k) {
        if (std::abs(target.keys[k].t - t) < sameTimeDistance) {
            updatePoint(track, k);
            return;
        }
    }

    livePanel->flushLookValues();
    double values[ChannelCount];
    if (!readCameraValues(target.cameraId, values))
        return;
    // A motion channel the camera has not reported keeps the move's own course here.
    if (!target.keys.isEmpty()) {
        // Read before the new key goes in, so the course is that of the old keys alone. Picture
        // channels are left NaN here; fillTrackLookValues deals with them later. On a track
        // without keys there is no course, and an unreported motion channel stays NaN.
        const ChannelValues course = target.valueAt(t);
        for (int ch = Pan; ch <= Focus; ++ch) {
            if (!std::isfinite(values[ch]))
                values[ch] = course[ch];
        }
    }
    Key key;
    key.t = t;
    std::copy(values, values + ChannelCount, key.value.begin());
    key.smooth = false;
    // The key may land between others, so the returned index is what the selection below has to
    // use.
    const int index = target.insertKey(key);

    // Has to follow insertKey: it counts the keys to tell a first point from a move. It also comes
    // before the fill, which then works on the final set of channels.
    includeTouchedChannels(target);
    fillTrackLookValues(track);
    target.updateSmoothHandles();
    timeline->refresh();
    timeline->setSelection(track, index, -1);
    setModified(true);
}

// Takes a point for the camera shown in the live panel, whatever track is selected in the
// timeline, and creates that camera's track on first use.
void MainWindow::addPoint()
{
    Preset *preset = currentPreset();
    CameraDriver *driver = livePanel->driver();
    const QString id = driver ? drivers.key(driver) : QString();
    if (!preset || id.isEmpty())
        return;

    int track = trackIndex(*preset, id);
    if (track < 0) {
        preset->tracks.append(newTrackFor(id));
        track = int(preset->tracks.size()) - 1;
        timeline->refresh();
        // Kept even when the camera then refuses the point.
        setModified(true);
    }

    // Bound only after the possible append above, since appending can move the tracks in memory.
    const Track &chosen = preset->tracks[track];
    double t = timeline->playhead();
    if (!chosen.keys.isEmpty()) {
        const double last = chosen.keys.last().t;
        // With the last key at 10 s, a playhead at 10.02 s or at 0 s gives 13 s, while a playhead
        // at 6 s is kept. On an empty track the playhead is used as it is, so a first point can
        // sit at 0.
        if (std::abs(t - last) < sameTimeDistance || t < sameTimeDistance)
            t = last + nextPointGap;
    }
    addKey(track, t);
    timeline->setPlayhead(t);
}

// Overwrites a key's values with the camera's present ones and keeps its time. Also reached from
// addKey when a key is already close to the wanted time.
void MainWindow::updatePoint(int track, int key)
{
    Preset *preset = currentPreset();
    if (track < 0 || track >= trackCount(preset) || key < 0 ||
        key >= preset->tracks[track].keys.size())
        return;
    livePanel->flushLookValues();
    Track &target = preset->tracks[track];
    double values[ChannelCount];
    if (!readCameraValues(target.cameraId, values))
        return;
    // What the camera has not told keeps the point's old value.
    Key &point = target.keys[key];
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (std::isfinite(values[ch]))
            point.value[ch] = values[ch];
    }
    // Same sequence as in addKey: settle the channels, fill look values, then update the handles
    // from the finished values.
    includeTouchedChannels(target);
    fillTrackLookValues(track);
    target.updateSmoothHandles();
    timeline->refresh();
    curveEditor->refresh();
    setModified(true);
}

// Fills out from the driver's cache, with NaN for what cannot be relied on, and tells the operator
// about gaps. An offline camera gives false with out untouched. If a supported motion channel is
// missing, the result depends on pan: with pan known and zoom not, the point is still taken with
// zoom as NaN; with pan unknown it is refused.
bool MainWindow::readCameraValues(const QString &cameraId, double out[ChannelCount])
{
    const CameraDriver *driver = driverFor(cameraId);
    if (!driver || !driver->online) {
        showMessageBox(this, QMessageBox::Warning,
                       bilingual("Cannot read the position", "位置を読めません"),
                       bilingual("%1 is not connected, so its current position cannot be read",
                                 "%1 がつながっていないため、今の位置を読めません")
                           .arg(cameraName(cameraId)));
        return false;
    }

    QStringList missing;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        out[ch] = driver->value[ch];
        // A picture channel that is unknown, or not adjustable in the camera's present modes,
        // becomes NaN without a message and does not block the point.
        if (isPictureChannel(ch)) {
            if (!driver->known[ch] ||
                !channelAdjustable(ch, driver->exposureMode, driver->whiteBalanceMode))
                out[ch] = nan;
        } else if (!driver->known[ch]) {
            // The cache holds a start value, not the camera's: a run would drive there.
            out[ch] = nan;
            // A channel the camera does not have will not be reported, so asking the operator to
            // wait for it would be pointless.
            if (!driver->config.unsupported[ch])
                missing.append(channelName(ch));
        }
    }
    if (missing.isEmpty())
        return true;

    const QString name = driver->config.name;
    if (driver->config.protocol == Protocol::PanasonicUe4)
        appendLog(bilingual("%1: the position is not known yet. Press \"Home position\" first, "
                            "then frame the picture",
                            "%1：位置がまだわかりません。先に「ホームに戻る」を押してから、"
                            "構図を決めてください")
                      .arg(name));
    else
        appendLog(
            bilingual("%1: no value received yet for %2", "%1：%2 の値をまだ受け取っていません")
                .arg(name, missing.join(bilingual(", ", "・"))));
    return driver->known[Pan];
}

// Pan and tilt travel in one command, so both need a number. With a target pan of 10, tilt unset
// and the camera reporting tilt -5, the call is gotoPanTilt(10, -5). If neither is set no pan/tilt
// command goes out, and zoom is decided on its own.
void MainWindow::sendPosition(CameraDriver *driver, const ChannelValues &target, int panStep,
                              int tiltStep, int zoomStep)
{
    double pan = target[Pan];
    double tilt = target[Tilt];
    // An axis left unset stays where the camera says it is; unknown there, nothing moves.
    if (std::isfinite(pan) || std::isfinite(tilt)) {
        if (!std::isfinite(pan))
            pan = driver->known[Pan] ? driver->value[Pan] : nan;
        if (!std::isfinite(tilt))
            tilt = driver->known[Tilt] ? driver->value[Tilt] : nan;
        if (std::isfinite(pan) && std::isfinite(tilt))
            driver->gotoPanTilt(pan, tilt, panStep, tiltStep);
    }
    if (std::isfinite(target[Zoom]))
        driver->gotoZoom(target[Zoom], zoomStep);
}

// Drives the camera to a stored key and moves the playhead there. The preset itself is not
// changed.
void MainWindow::goToKey(int track, int key)
{
    const Preset *preset = currentPreset();
    if (track < 0 || track >= trackCount(preset) || key < 0 ||
        key >= preset->tracks[track].keys.size())
        return;
    CameraDriver *driver = driverFor(preset->tracks[track].cameraId);
    if (!driver || !driver->online)
        return;
    // A deck jog or a lever still moving would cancel the move with its stop.
    endJog();
    livePanel->stopManualDrive();
    const CameraConfig &config = driver->config;
    // A copy without the unsupported channels. The key index was checked against the stored track
    // and is used on this copy, so withoutChannels must keep the number and order of keys.
    const Track usable = preset->tracks[track].withoutChannels(config.unsupported);
    const Key &point = usable.keys[key];
    // Picks the middle of the channel's speed table: 24 entries give step 12. A table with one
    // entry or none would give 0, so the result is raised to 1.
    const auto halfTable = [&config](int ch) {
        return std::max(1, int(config.calibration[ch].speeds.size()) / 2);
    };

    sendPosition(driver, point.value, halfTable(Pan), halfTable(Tilt), halfTable(Zoom));
    // Modes go out before the look values, because whether a picture channel can be adjusted
    // depends on the exposure and white balance modes.
    driver->applyModes(usable.enabled, usable.exposureMode, usable.whiteBalanceMode);
    if (usable.enabled[Focus] && std::isfinite(point.value[Focus]))
        driver->gotoFocus(point.value[Focus]);
    // Relies on the channel order: Pan to Focus come first, and the picture channels run from Iris
    // to the end.
    for (int ch = Iris; ch < ChannelCount; ++ch) {
        if (usable.enabled[ch] && std::isfinite(point.value[ch]))
            driver->applyLook(ch, point.value[ch]);
    }
    timeline->setPlayhead(point.t);
}

void MainWindow::deleteKey(int track, int key)
{
    Preset *preset = currentPreset();
    if (track < 0 || track >= trackCount(preset) || key < 0 ||
        key >= preset->tracks[track].keys.size())
        return;
    Track &target = preset->tracks[track];
    target.removeKey(key);
    target.updateSmoothHandles();
    timeline->refresh();
    // Removing a key shifts the indexes after it, so the track stays selected but no key does.
    timeline->setSelection(track, -1, -1);
    setModified(true);
}

// Fits the other cameras' tracks to the selected one. It runs only while the executor is Idle or
// Ready, since it may change key times and the length of the preset.
void MainWindow::alignCameras()
{
    Preset *preset = currentPreset();
    const Executor::State state = executor->state();
    const int track = timeline->selectedTrack();
    if (!preset || presetRunMode || calibrating ||
        (state != Executor::Idle && state != Executor::Ready) || track < 0 ||
        track >= preset->tracks.size())
        return;

    // Taken before alignTo, which may lengthen the preset; the message below shows both lengths.
    const double before = preset->duration();
    const AlignResult result = preset->alignTo(track, project);
    // No track was aligned, so the function leaves before the preset is marked as modified.
    if (result.matched == 0 && result.endsOnly == 0) {
        appendLog(bilingual("There is no other camera with two or more points to align",
                            "点が 2 つ以上あるほかのカメラがないので、合わせるものがありません"));
        return;
    }
    // The total includes the cameras matched only at their ends: 2 matched and 1 endsOnly are
    // logged as 3 cameras, and the next message says that 1 of them is partial.
    appendLog(bilingual("Aligned with %1: %2 cameras", "%1 に合わせました：%2 台")
                  .arg(cameraName(preset->tracks[track].cameraId))
                  .arg(result.matched + result.endsOnly));
    if (result.endsOnly > 0)
        appendLog(bilingual("%1 of them have another number of points: only start and end "
                            "match. Use the same number of points to match the curves as well",
                            "そのうち %1 台は点の数が違うため、スタートとエンドだけをそろえました。"
                            "カーブまでそろえるには、点の数を同じにしてください")
                      .arg(result.endsOnly));
    if (result.stretched)
        appendLog(
            bilingual("Not every camera is fast enough: the preset was made longer for all "
                      "of them, %1 s → %2 s",
                      "追いつけないカメラがあるため、すべてのカメラでプリセットを長くしま"
                      "した：%1 秒 → %2 秒")
                .arg(QString::number(before, 'f', 1), QString::number(preset->duration(), 'f', 1)));
    timeline->refresh();
    timeline->update();
    curveEditor->refresh();
    setModified(true);
}

// The arguments fill %1 to %4 in the order camera, kind, old mode, new mode; the texts name the
// new mode first. Passing them in one arg() call keeps a percent sign in a camera name from being
// taken for a placeholder.
void MainWindow::logModeChange(const QString &camera, bool exposure, int before, int after)
{
    appendLog(bilingual("%1: %2 is now \"%4\" for the whole move (was \"%3\")",
                        "%1：動き全体の%2を「%4」にしました（前は「%3」）")
                  .arg(camera,
                       exposure ? bilingual("exposure", "露出")
                                : bilingual("white balance", "ホワイトバランス"),
                       exposure ? exposureModeName(before) : whiteBalanceModeName(before),
                       exposure ? exposureModeName(after) : whiteBalanceModeName(after)));
}

// Decides which picture channels and which modes the track carries, judged by the camera's present
// state. Called once the new or changed key is in place. Without a driver it returns before using
// up the touched channels, so they wait for a later point.
void MainWindow::includeTouchedChannels(Track &track)
{
    const CameraDriver *driver = driverFor(track.cameraId);
    if (!driver)
        return;
    const int e = driver->exposureMode;
    const int w = driver->whiteBalanceMode;
    const ChannelFlags &unsupported = driver->config.unsupported;
    const bool *reported = driver->known;
    ChannelFlags touched{};
    // take() also removes the entry, so a touch counts for one point and does not switch the
    // channel on again later.
    if (touchedChannels.contains(track.cameraId))
        touched = touchedChannels.take(track.cameraId);
    const ChannelFlags before = track.enabled;
    // Turning a channel on may reset a track mode; a change is judged against the modes the
    // move had before any of this.
    const int exposureBefore = track.exposureMode;
    const int whiteBalanceBefore = track.whiteBalanceMode;

    // A track that so far moved only pan, tilt and zoom takes the camera's whole picture once
    // a second point shows it is a move.
    if (track.keys.size() > 1 && e != ExposureMode::None && track.exposureMode == 0 &&
        track.whiteBalanceMode == 0 && track.enabled == Track().enabled)
        track.enabled = newTrackFor(track.cameraId).enabled;

    // A touch alone is not enough: the camera must also have reported the channel, support it and
    // allow it in its present modes.
    for (int ch = Iris; ch < ChannelCount; ++ch) {
        if (touched[ch] && !track.enabled[ch] && reported[ch] && !unsupported[ch] &&
            channelAdjustable(ch, e, w))
            track.setChannelEnabled(ch, true);
    }

    // The next three blocks bring in the channels that go with the camera's mode. Here a move that
    // carries red or blue gain also gets the colour temperature while the camera works in
    // Temperature mode.
    if (w == WhiteBalanceMode::Temperature && (track.enabled[RGain] || track.enabled[BGain]) &&
        !unsupported[ColorTemp])
        track.setChannelEnabled(ColorTemp, true);
    // The reverse case: in Manual white balance, a track with colour temperature gets both gains,
    // as far as the camera supports them.
    if (w == WhiteBalanceMode::Manual && track.enabled[ColorTemp]) {
        for (int ch : {RGain, BGain}) {
            if (!unsupported[ch])
                track.setChannelEnabled(ch, true);
        }
    }
    if (e == ExposureMode::Manual && track.enabled[GainLimit]) {
        if (!unsupported[Shutter])
            track.setChannelEnabled(Shutter, true);
        // Gain must also have been reported, in line with newTrackFor, which keeps an unreported
        // gain out of the track.
        if (!unsupported[Gain] && reported[Gain])
            track.setChannelEnabled(Gain, true);
    }

    const QString name = driver->config.name;
    QStringList added;
    for (int ch = Iris; ch < ChannelCount; ++ch) {
        // Compared with the set saved at the start, so channels switched on by any of the steps
        // above show up in a single message.
        if (track.enabled[ch] && !before[ch])
            added.append(channelName(ch));
    }
    if (!added.isEmpty())
        appendLog(bilingual("%1: now part of the move: %2", "%1：動きに加わりました：%2")
                      .arg(name, added.join(bilingual(", ", "、"))));

    // A mode holds for the whole track. With one key there is no earlier move to affect, so a
    // changed mode is then stored without a message.
    const bool moreKeys = track.keys.size() > 1;
    // The camera's exposure mode is adopted only if the track carries an exposure channel. In None
    // or Other the track keeps the mode it has.
    if ((track.enabled[Iris] || track.enabled[Gain] || track.enabled[Shutter] ||
         track.enabled[GainLimit]) &&
        e != ExposureMode::None && e != ExposureMode::Other) {
        track.exposureMode = e;
        if (exposureBefore != ExposureMode::None && exposureBefore != e && moreKeys)
            logModeChange(name, true, exposureBefore, e);
    }
    if ((track.enabled[ColorTemp] || track.enabled[RGain] || track.enabled[BGain]) &&
        w != WhiteBalanceMode::None) {
        track.whiteBalanceMode = w;
        if (whiteBalanceBefore != WhiteBalanceMode::None && whiteBalanceBefore != w && moreKeys)
            logModeChange(name, false, whiteBalanceBefore, w);
    }
}

// Offers the camera's present picture values to the track's fillLookValues. Motion channels stay
// NaN in the array, and so do picture values that are unknown or not adjustable, the same filter
// as in readCameraValues. The handles are updated only when the fill reports a change.
void MainWindow::fillTrackLookValues(int track)
{
    Preset *preset = currentPreset();
    if (track < 0 || track >= trackCount(preset))
        return;
    Track &target = preset->tracks[track];
    double current[ChannelCount];
    std::fill(current, current + ChannelCount, nan);
    if (const CameraDriver *driver = driverFor(target.cameraId)) {
        for (int ch = Iris; ch < ChannelCount; ++ch) {
            if (driver->known[ch] &&
                channelAdjustable(ch, driver->exposureMode, driver->whiteBalanceMode))
                current[ch] = driver->value[ch];
        }
    }
    if (target.fillLookValues(current))
        target.updateSmoothHandles();
}

// Called with a value set by hand. The touch is remembered for the camera's next point whether or
// not a recording runs; during a recording the value is also kept as a sample.
void MainWindow::onValueTouched(int ch, double value)
{
    CameraDriver *driver = livePanel->driver();
    const QString id = driver ? drivers.key(driver) : QString();
    if (id.isEmpty() || ch < 0 || ch >= ChannelCount)
        return;
    touchedChannels[id][ch] = true;
    if (!recording)
        return;
    // The operator's hand wins over the move for the rest of the run.
    executor->releaseChannel(driver, ch);
    // x is the run time and y the value, so the samples form a curve over the run.
    recordedSamples[id][ch].append(QPointF(executor->time(), value));
}

} // namespace kr
