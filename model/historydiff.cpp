/*
 * Compares two project states, lists what differs, and brings single differences back from one
 * state into another. diffProjects matches cameras and presets by id and hands tracks found on
 * both sides to diffTracks, which compares keys, curves and automation. Both fill Change entries
 * through make(), with the kind and place needed to find a value again and texts for display.
 * Change::apply goes the other way: it looks the ids up afresh in source and target, since list
 * positions may differ, and leaves changes inside a track to applyToTrack. A place that no longer
 * exists ends in false.
 */
#include "model/historydiff.h"

#include "model/bilingual.h"
#include "model/channels.h"

#include <QLocale>

#include <cmath>

namespace kr {

namespace {

const QString Dash = QStringLiteral("\u2014");

QString onOff(bool on)
{
    return on ? bilingual("on", "オン") : bilingual("off", "オフ");
}

QString oneDecimal(double v)
{
    return QString::number(v, 'f', 1);
}

// NaN compares unequal to itself, so without the second test an unknown value would be listed as
// changed in each comparison.
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The margin grows with the numbers: near 1000 it is 1e-9, so a difference of 1e-10 passes.
// Against zero nothing but zero passes. Testing equality first also lets equal infinities match,
// whose difference would be NaN.
bool closeRelative(double a, double b)
{
    if (a == b)
        return true;
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

bool sameAutomation(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!closeRelative(a[i].x(), b[i].x()) || !closeRelative(a[i].y(), b[i].y()))
            return false;
    }
    return true;
}

// Handles next to a smooth key are derived from the key values, so they never count.
bool curvesDiffer(const kr::Curve &a, const kr::Curve &b, bool startSmooth, bool endSmooth)
{
    // The first handle belongs to the key at the segment's start, the second to the key at its
    // end, so each flag switches off just its own half.
    if (!startSmooth && (a.x1 != b.x1 || a.y1 != b.y1))
        return true;
    if (!endSmooth && (a.x2 != b.x2 || a.y2 != b.y2))
        return true;
    return false;
}

QString curveLabel(int segment, int keyCount)
{
    return bilingual("Curve %1 → %2", "カーブ %1 → %2")
        .arg(pointName(segment, keyCount), pointName(segment + 1, keyCount));
}

// The calibration fields are left out because diffProjects reports them as a separate change. A
// field added here needs a place in cameraSettingsText too, or both texts of a change can look
// alike.
bool settingsDiffer(const CameraConfig &a, const CameraConfig &b)
{
    return a.name != b.name || a.protocol != b.protocol || a.host != b.host || a.port != b.port ||
           a.address != b.address || a.reversePan != b.reversePan ||
           a.reverseTilt != b.reverseTilt || a.reverseZoom != b.reverseZoom;
}

Change make(const Change &base, int kind, int index, int channel, const QString &label,
            const QString &before, const QString &after)
{
    Change c = base;
    c.kind = kind;
    c.index = index;
    c.channel = channel;
    c.label = label;
    c.before = before;
    c.after = after;
    return c;
}

} // namespace

// ---- lookups ----

int cameraIndex(const Project &project, const QString &cameraId)
{
    for (int i = 0; i < project.cameras.size(); ++i) {
        if (project.cameras[i].id == cameraId)
            return i;
    }
    return -1;
}

int presetIndex(const Project &project, const QString &presetId)
{
    for (int i = 0; i < project.presets.size(); ++i) {
        if (project.presets[i].id == presetId)
            return i;
    }
    return -1;
}

int trackIndex(const Preset &preset, const QString &cameraId)
{
    for (int i = 0; i < preset.tracks.size(); ++i) {
        if (preset.tracks[i].cameraId == cameraId)
            return i;
    }
    return -1;
}

namespace {

// An index of -1 means absent. Absent in source removes the item, present in both replaces it in
// place, present in source alone inserts it. The insert position is limited to the target's size:
// index 4 going into a list of 2 lands at 2, its end.
template <typename T> bool copyItem(const QList<T> &source, QList<T> &target, int from, int to)
{
    if (from < 0 && to < 0)
        return false;
    if (from < 0)
        target.removeAt(to);
    else if (to >= 0)
        target[to] = source[from];
    else
        target.insert(std::min<qsizetype>(from, target.size()), source[from]);
    return true;
}

} // namespace

bool copyCamera(const Project &source, Project &target, const QString &cameraId)
{
    return copyItem<CameraConfig>(source.cameras, target.cameras, cameraIndex(source, cameraId),
                                  cameraIndex(target, cameraId));
}

bool copyPreset(const Project &source, Project &target, const QString &presetId)
{
    return copyItem<kr::Preset>(source.presets, target.presets, presetIndex(source, presetId),
                                presetIndex(target, presetId));
}

void dropTracksOfMissingCameras(Preset &preset, const Project &project)
{
    preset.tracks.removeIf(
        [&](const Track &track) { return project.findCamera(track.cameraId) == nullptr; });
}

bool calibrationEquals(const CameraConfig &a, const CameraConfig &b)
{
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (a.calibration[ch] != b.calibration[ch])
            return false;
        if (!sameValue(a.rangeMin[ch], b.rangeMin[ch]) ||
            !sameValue(a.rangeMax[ch], b.rangeMax[ch]))
            return false;
        if (a.unsupported[ch] != b.unsupported[ch])
            return false;
    }
    return true;
}

int mapPointIndex(const Track &track, int index, const Track &target)
{
    if (index < 0 || index >= track.keys.size())
        return -1;
    // With equal counts the index is trusted even when the times differ, so a recalled PointTime
    // finds the very key whose time was moved.
    if (track.keys.size() == target.keys.size())
        return index;
    // The counts differ, so a key is recognised by its time: one at 2.00 s matches a target key at
    // 2.04 s but not one at 2.06 s. The first hit wins, not the nearest: with target keys at 1.96
    // and 2.00 the one at 1.96 is returned.
    const double t = track.keys[index].t;
    for (int i = 0; i < target.keys.size(); ++i) {
        if (std::abs(target.keys[i].t - t) < 0.05)
            return i;
    }
    return -1;
}

// ---- texts ----

QString cameraSettingsText(const CameraConfig &camera)
{
    QString text = bilingual("%1, %2", "%1, %2").arg(camera.name, protocolName(camera.protocol));
    if (camera.protocol != Protocol::Simulator)
        text += QStringLiteral(" %1:%2").arg(camera.host, QString::number(camera.port));
    if (camera.protocol == Protocol::ViscaTcp)
        text += QStringLiteral(" #%1").arg(camera.address);
    if (camera.reversePan || camera.reverseTilt || camera.reverseZoom) {
        QStringList axes;
        if (camera.reversePan)
            axes << channelName(Pan);
        if (camera.reverseTilt)
            axes << channelName(Tilt);
        if (camera.reverseZoom)
            axes << channelName(Zoom);
        text += bilingual(", reversed: ", "、反転：") + axes.join(bilingual(", ", "・"));
    }
    return text;
}

QString calibrationStateText(const CameraConfig &camera)
{
    // One supported channel from Pan to Focus without a measurement is enough for "not
    // calibrated". The text tells just the state, so a repeated measurement can read "calibrated"
    // on both sides of its change.
    for (int ch = Pan; ch <= Focus; ++ch) {
        if (!camera.calibration[ch].measured && !camera.unsupported[ch])
            return bilingual("not calibrated", "速さ未測定");
    }
    return bilingual("calibrated", "校正済み");
}

QString presetSummaryText(const Preset &preset)
{
    return bilingual("Cameras: %1 · %2 s", "%1 台・%2 秒")
        .arg(preset.tracks.size())
        .arg(oneDecimal(preset.duration()));
}

QString trackSummaryText(const Track &track)
{
    // Taking the last key's time as the length relies on the keys being in order of time.
    const double last = track.keys.isEmpty() ? 0.0 : track.keys.last().t;
    return bilingual("%1 points, %2 s", "点 %1 個・%2 秒")
        .arg(track.keys.size())
        .arg(oneDecimal(last));
}

QString pointName(int index, int keyCount)
{
    // Start is tested first, so the single point of a one-key track is called Start. With 4 keys
    // the names are Start, Point 1, Point 2 and End.
    if (index == 0)
        return bilingual("Start", "スタート");
    if (index == keyCount - 1)
        return bilingual("End", "エンド");
    return bilingual("Point %1", "経過点 %1").arg(index);
}

QString secondsText(double seconds)
{
    return bilingual("%1 s", "%1 秒").arg(QString::number(seconds, 'f', 2));
}

// Texts are rounded to whole numbers while diffTracks compares exactly, so a change from 10.2 to
// 10.4 is listed with 10 on both sides.
QString valueText(int channel, double value)
{
    if (!std::isfinite(value))
        return bilingual("unknown", "不明");
    const double whole = std::round(value) + 0.0; // no "-0"
    return QString::number(whole, 'g', QLocale::FloatingPointShortest) + channelUnit(channel);
}

QString modesText(int exposureMode, int whiteBalanceMode)
{
    return bilingual("%1 / %2", "%1／%2")
        .arg(exposureModeName(exposureMode), whiteBalanceModeName(whiteBalanceMode));
}

QString curveText(const kr::Curve &curve)
{
    for (const CurveShape &shape : curveShapes()) {
        if (shape.curve == curve)
            return shape.name;
    }
    return QStringLiteral("(%1, %2) (%3, %4)")
        .arg(QString::number(curve.x1, 'f', 2), QString::number(curve.y1, 'f', 2),
             QString::number(curve.x2, 'f', 2), QString::number(curve.y2, 'f', 2));
}

// ---- differences ----

void diffTracks(const Track &before, const Track &after, const Change &base, QList<Change> &out)
{
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (before.enabled[ch] != after.enabled[ch])
            out.append(make(base, Change::ChannelOn, -1, ch,
                            bilingual("%1 in the move", "%1 を動きに入れる").arg(channelName(ch)),
                            onOff(before.enabled[ch]), onOff(after.enabled[ch])));
    }

    if (before.exposureMode != after.exposureMode ||
        before.whiteBalanceMode != after.whiteBalanceMode)
        out.append(
            make(base, Change::Modes, -1, -1,
                 bilingual("Exposure / white balance mode", "露出／ホワイトバランスのモード"),
                 modesText(before.exposureMode, before.whiteBalanceMode),
                 modesText(after.exposureMode, after.whiteBalanceMode)));

    const int keyCount = int(after.keys.size());
    // Shared data proves the lists equal without a look inside. The reverse does not hold: lists
    // that no longer share may still be equal, so the branches below have to compare them.
    const bool untouched =
        before.keys.isSharedWith(after.keys) && before.segments.isSharedWith(after.segments);
    if (untouched) {
        // Same keys and curves: no point, value, smooth or curve change.
    } else if (before.keys.size() == after.keys.size()) {
        // Keys are paired by index here. A key moved from 2 s to 3 s therefore shows as a changed
        // time, not as one point deleted and another added.
        for (int k = 0; k < keyCount; ++k) {
            const Key &a = before.keys[k];
            const Key &b = after.keys[k];
            const QString point = pointName(k, keyCount);
            if (!(a.t == b.t))
                out.append(make(base, Change::PointTime, k, -1,
                                bilingual("%1: time", "%1：時刻").arg(point), secondsText(a.t),
                                secondsText(b.t)));
            for (int ch = 0; ch < ChannelCount; ++ch) {
                if (!sameValue(a.value[ch], b.value[ch]))
                    out.append(make(base, Change::PointValue, k, ch,
                                    bilingual("%1: %2", "%1：%2").arg(point, channelName(ch)),
                                    valueText(ch, a.value[ch]), valueText(ch, b.value[ch])));
            }
            if (a.smooth != b.smooth)
                out.append(make(base, Change::PointSmooth, k, -1,
                                bilingual("%1: pass smoothly", "%1：なめらかに通る").arg(point),
                                onOff(a.smooth), onOff(b.smooth)));
        }
        const int segments = int(std::min(before.segments.size(), after.segments.size()));
        for (int i = 0; i < segments && i + 1 < keyCount; ++i) {
            // A key that is smooth in either state has a derived handle in at least one of them,
            // so that handle is left out even when the smooth flag itself changed; the flag has
            // its own entry above.
            const bool startSmooth = before.keys[i].smooth || after.keys[i].smooth;
            const bool endSmooth = before.keys[i + 1].smooth || after.keys[i + 1].smooth;
            const Segment &sa = before.segments[i];
            const Segment &sb = after.segments[i];
            QList<int> differing;
            for (int ch = 0; ch < ChannelCount; ++ch) {
                if (curvesDiffer(sa.curve[ch], sb.curve[ch], startSmooth, endSmooth))
                    differing.append(ch);
            }
            if (differing.isEmpty())
                continue;
            const QString label = curveLabel(i, keyCount);
            bool together = differing.size() >= 2;
            // Several channels can share one line when their new curves agree in the handles that
            // count. Their old curves are not compared with each other.
            if (together) {
                const kr::Curve &first = sb.curve[differing.first()];
                for (int ch : differing) {
                    if (curvesDiffer(sb.curve[ch], first, startSmooth, endSmooth))
                        together = false;
                }
            }
            if (together) {
                // The shared line also needs the differing channels to cover the enabled ones, or
                // to include none of them. With Pan, Tilt and Zoom enabled and just Pan and Tilt
                // differing, 2 of 3 are covered and each gets its own line; with all three
                // differing, 3 equals 3 and one line remains.
                int enabledIn = 0, enabledAll = 0;
                for (int ch = 0; ch < ChannelCount; ++ch) {
                    if (after.enabled[ch]) {
                        ++enabledAll;
                        if (differing.contains(ch))
                            ++enabledIn;
                    }
                }
                together = enabledIn == 0 || enabledIn == enabledAll;
            }
            if (together) {
                // The texts come from one channel, an enabled one if the differing channels
                // include one. Its old curve stands for the others, which may have had different
                // ones.
                int shown = differing.first();
                for (int ch : differing) {
                    if (after.enabled[ch]) {
                        shown = ch;
                        break;
                    }
                }
                // Channel -1 makes applyToTrack copy the whole segment, including channels that
                // did not differ.
                out.append(make(base, Change::Curve, i, -1,
                                bilingual("%1: all", "%1：すべて").arg(label),
                                curveText(sa.curve[shown]), curveText(sb.curve[shown])));
            } else {
                for (int ch : differing)
                    out.append(make(base, Change::Curve, i, ch,
                                    bilingual("%1: %2", "%1：%2").arg(label, channelName(ch)),
                                    curveText(sa.curve[ch]), curveText(sb.curve[ch])));
            }
        }
    } else {
        // Pairing by index would now list the later points as changed, so one entry stands for the
        // whole track, placed at the first key whose time differs. From 0, 2, 5 to 0, 2, 3, 5 the
        // shorter count is 3, key 2 differs (5 against 3), and the label names 3.00 s. If no time
        // differs, the place is the first extra key of the longer track.
        const int shorter = int(std::min(before.keys.size(), after.keys.size()));
        int at = shorter;
        for (int k = 0; k < shorter; ++k) {
            if (!(before.keys[k].t == after.keys[k].t)) {
                at = k;
                break;
            }
        }
        const bool added = after.keys.size() > before.keys.size();
        const Track &longer = added ? after : before;
        const QString when = secondsText(longer.keys[at].t);
        // With the kind PresetCamera, recall replaces the whole track. If several points came or
        // went, the label still names one time, and the summaries show the counts.
        out.append(make(base, Change::PresetCamera, at, -1,
                        added ? bilingual("Point added at %1", "点を追加（%1）").arg(when)
                              : bilingual("Point deleted at %1", "点を削除（%1）").arg(when),
                        trackSummaryText(before), trackSummaryText(after)));
    }

    // Automation is compared whatever happened to the keys. One recording replaced by another
    // reads "recorded" on both sides.
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (!sameAutomation(before.automation[ch], after.automation[ch])) {
            auto state = [](const QList<QPointF> &list) {
                return list.isEmpty() ? bilingual("none", "なし")
                                      : bilingual("recorded", "記録あり");
            };
            out.append(
                make(base, Change::Automation, -1, ch,
                     bilingual("Automation: %1", "オートメーション：%1").arg(channelName(ch)),
                     state(before.automation[ch]), state(after.automation[ch])));
        }
    }
}

QList<Change> diffProjects(const Project &before, const Project &after)
{
    QList<Change> out;
    // Matching by id keeps a renamed camera from showing as deleted and added. A mere change of
    // order in the list gives no entry.
    for (const CameraConfig &cam : before.cameras) {
        const CameraConfig *now = after.findCamera(cam.id);
        Change base;
        base.cameraId = cam.id;
        if (!now) {
            base.name = cam.name;
            out.append(make(base, Change::Camera, -1, -1,
                            bilingual("Camera deleted", "カメラを削除"), cameraSettingsText(cam),
                            Dash));
            continue;
        }
        base.name = now->name;
        if (settingsDiffer(cam, *now))
            out.append(make(base, Change::CameraSettings, -1, -1,
                            bilingual("Camera settings", "カメラの設定"), cameraSettingsText(cam),
                            cameraSettingsText(*now)));
        if (!calibrationEquals(cam, *now))
            out.append(make(base, Change::Calibration, -1, -1,
                            bilingual("Calibration", "速さの校正"), calibrationStateText(cam),
                            calibrationStateText(*now)));
    }
    for (const CameraConfig &cam : after.cameras) {
        if (before.findCamera(cam.id))
            continue;
        Change base;
        base.cameraId = cam.id;
        base.name = cam.name;
        out.append(make(base, Change::Camera, -1, -1, bilingual("Camera added", "カメラを追加"),
                        Dash, cameraSettingsText(cam)));
    }

    for (const Preset &old : before.presets) {
        const int at = presetIndex(after, old.id);
        Change base;
        base.presetId = old.id;
        if (at < 0) {
            base.name = old.name;
            out.append(make(base, Change::Preset, -1, -1,
                            bilingual("Preset deleted", "プリセットを削除"), presetSummaryText(old),
                            Dash));
            continue;
        }
        const Preset &now = after.presets[at];
        base.name = now.name;
        if (old.name != now.name)
            out.append(make(base, Change::PresetName, -1, -1,
                            bilingual("Preset name", "プリセットの名前"), old.name, now.name));
        if (old.finalSettle != now.finalSettle)
            out.append(make(base, Change::FinalSettle, -1, -1,
                            bilingual("Final settle", "終点で位置を合わせる"),
                            onOff(old.finalSettle), onOff(now.finalSettle)));
        if (old.tracks.isSharedWith(now.tracks))
            continue; // untouched since the copy: nothing inside can differ
        // The name of a removed track's camera comes from the earlier project, as the camera
        // itself may be gone from the later one.
        for (const Track &track : old.tracks) {
            if (now.findTrack(track.cameraId))
                continue;
            Change b = base;
            b.cameraId = track.cameraId;
            const CameraConfig *cam = before.findCamera(track.cameraId);
            out.append(make(
                b, Change::PresetCamera, -1, -1,
                bilingual("Camera removed from the preset: %1", "プリセットから外したカメラ：%1")
                    .arg(cam ? cam->name : QString()),
                trackSummaryText(track), Dash));
        }
        for (const Track &track : now.tracks) {
            Change b = base;
            b.cameraId = track.cameraId;
            const CameraConfig *cam = after.findCamera(track.cameraId);
            const Track *was = old.findTrack(track.cameraId);
            if (!was) {
                out.append(
                    make(b, Change::PresetCamera, -1, -1,
                         bilingual("Camera added to the preset: %1", "プリセットに入れたカメラ：%1")
                             .arg(cam ? cam->name : QString()),
                         Dash, trackSummaryText(track)));
                continue;
            }
            // With more than one track, the preset's name alone would not tell which track is
            // meant.
            if (cam && now.tracks.size() > 1)
                b.name = QStringLiteral("%1 / %2").arg(now.name, cam->name);
            diffTracks(*was, track, b, out);
        }
    }
    for (const Preset &preset : after.presets) {
        if (presetIndex(before, preset.id) >= 0)
            continue;
        Change base;
        base.presetId = preset.id;
        base.name = preset.name;
        out.append(make(base, Change::Preset, -1, -1, bilingual("Preset added", "プリセットを追加"),
                        Dash, presetSummaryText(preset)));
    }
    return out;
}

// ---- recall ----

namespace {

// These are the four fields calibrationEquals compares. A calibration field added later belongs in
// both, or recall and comparison drift apart.
void copyCalibrationPart(const CameraConfig &from, CameraConfig &to)
{
    to.calibration = from.calibration;
    to.rangeMin = from.rangeMin;
    to.rangeMax = from.rangeMax;
    to.unsupported = from.unsupported;
}

// change.index counts in source, so mapPointIndex turns it into a place in target. The cases
// return false before they write, so a refused change leaves the track's contents as they were.
bool applyToTrack(const Change &change, const Track &source, Track &target)
{
    const int ch = change.channel;
    const bool validChannel = ch >= 0 && ch < ChannelCount;
    switch (change.kind) {
    case Change::ChannelOn:
        if (!validChannel)
            return false;
        target.setChannelEnabled(ch, source.enabled[ch]);
        break;
    case Change::PointTime: {
        const int k = mapPointIndex(source, change.index, target);
        if (k < 0)
            return false;
        // Key times must stay strictly rising. With target keys at 0, 2 and 5, key 1 can be given
        // 3 but not 5 or 6. The first key has no lower limit here and the last no upper one. The
        // negated tests also refuse a NaN time beside a neighbour.
        const double t = source.keys[change.index].t;
        if (k > 0 && !(t > target.keys[k - 1].t))
            return false;
        if (k + 1 < target.keys.size() && !(t < target.keys[k + 1].t))
            return false;
        target.keys[k].t = t;
        break;
    }
    case Change::PointValue: {
        const int k = mapPointIndex(source, change.index, target);
        if (k < 0 || !validChannel)
            return false;
        target.keys[k].value[ch] = source.keys[change.index].value[ch];
        break;
    }
    case Change::PointSmooth: {
        const int k = mapPointIndex(source, change.index, target);
        if (k < 0)
            return false;
        // End keys are kept unsmooth whatever source has. This matters when the key counts differ
        // and an inner point of source maps to an end of target.
        const bool end = k == 0 || k == target.keys.size() - 1;
        target.keys[k].smooth = end ? false : source.keys[change.index].smooth;
        break;
    }
    case Change::Curve: {
        const int k = mapPointIndex(source, change.index, target);
        // The segment is found through the key it starts at. The last key starts none, and
        // mapPointIndex checks its index against the keys alone, so both segment lists need their
        // own bounds test.
        if (k < 0 || k >= target.segments.size() || change.index >= source.segments.size())
            return false;
        const Segment &from = source.segments[change.index];
        if (ch == -1)
            target.segments[k] = from;
        else if (validChannel)
            target.segments[k].curve[ch] = from.curve[ch];
        else
            return false;
        break;
    }
    case Change::Automation:
        if (!validChannel)
            return false;
        target.automation[ch] = source.automation[ch];
        break;
    case Change::Modes:
        target.exposureMode = source.exposureMode;
        target.whiteBalanceMode = source.whiteBalanceMode;
        break;
    default:
        return false;
    }
    // Reached after a successful change. Handles beside a smooth key are derived from the key
    // values, so a recalled value or smooth flag would otherwise leave old handles in the curves.
    target.fillLookValues(nullptr);
    target.updateSmoothHandles();
    return true;
}

} // namespace

bool Change::apply(const Project &source, Project &target) const
{
    switch (kind) {
    case Camera: {
        // A copy that succeeds although source lacks the camera has removed it from target. Its
        // tracks must then go too, or they would refer to a camera that does not exist.
        const bool sourceHas = source.findCamera(cameraId) != nullptr;
        if (!copyCamera(source, target, cameraId))
            return false;
        if (!sourceHas) {
            for (kr::Preset &preset : target.presets) {
                const int t = trackIndex(preset, cameraId);
                if (t >= 0)
                    preset.tracks.removeAt(t);
            }
        }
        // Bringing a deleted camera back restores the camera alone; its tracks return through
        // their own PresetCamera or Preset changes.
        return true;
    }
    case CameraSettings:
    case Calibration: {
        const CameraConfig *from = source.findCamera(cameraId);
        CameraConfig *to = target.findCamera(cameraId);
        if (!from || !to)
            return false;
        if (kind == Calibration) {
            copyCalibrationPart(*from, *to);
        } else {
            // Settings come from source and calibration stays as it is in target. Target's
            // calibration part is therefore put over the copy before the copy is written back;
            // assigning source directly would lose the target's measurements.
            CameraConfig copy = *from;
            copyCalibrationPart(*to, copy);
            *to = copy;
        }
        return true;
    }
    case Preset: {
        if (!copyPreset(source, target, presetId))
            return false;
        // The recorded preset may use cameras that target no longer has, so those tracks are
        // dropped. The index is -1 when the copy removed the preset.
        const int at = presetIndex(target, presetId);
        if (at >= 0)
            dropTracksOfMissingCameras(target.presets[at], target);
        return true;
    }
    default:
        break;
    }

    const int from = presetIndex(source, presetId);
    const int to = presetIndex(target, presetId);
    if (from < 0 || to < 0)
        return false;
    // The kr:: is needed because inside Change the plain name Preset means the enumerator.
    const kr::Preset &sourcePreset = source.presets[from];
    kr::Preset &targetPreset = target.presets[to];
    if (kind == PresetName) {
        targetPreset.name = sourcePreset.name;
        return true;
    }
    if (kind == FinalSettle) {
        targetPreset.finalSettle = sourcePreset.finalSettle;
        return true;
    }
    const int sourceTrack = trackIndex(sourcePreset, cameraId);
    const int targetTrack = trackIndex(targetPreset, cameraId);
    if (kind == PresetCamera) {
        // Source has no track for this camera, so matching it means removing the target's track.
        if (sourceTrack < 0) {
            if (targetTrack < 0)
                return false;
            targetPreset.tracks.removeAt(targetTrack);
            return true;
        }
        // A track is refused when target lacks its camera, which keeps tracks from referring to
        // missing cameras.
        if (!target.findCamera(cameraId))
            return false;
        if (targetTrack < 0)
            targetPreset.tracks.insert(std::min<qsizetype>(sourceTrack, targetPreset.tracks.size()),
                                       sourcePreset.tracks[sourceTrack]);
        else
            targetPreset.tracks[targetTrack] = sourcePreset.tracks[sourceTrack];
        return true;
    }
    // The remaining kinds change something inside a track, so it must exist on both sides.
    if (sourceTrack < 0 || targetTrack < 0)
        return false;
    return applyToTrack(*this, sourcePreset.tracks[sourceTrack], targetPreset.tracks[targetTrack]);
}

} // namespace kr
