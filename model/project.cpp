/*
 * Carries out edits and queries on presets and their tracks: inserting and removing keys,
 * mirroring a move in time, settling conflicts between channels and filling in missing picture
 * values. The key edits adjust the segment list in the same call, so it stays one shorter than the
 * key list. They leave the curve handles alone, so updateSmoothHandles has to run after them.
 * channelAdjustable is the table of which mode admits which channel, and setChannelEnabled,
 * usesChannel and fillLookValues consult it.
 */
#include "model/project.h"

#include "model/bilingual.h"

#include <algorithm>
#include <cmath>

namespace kr {

QString exposureModeName(int mode)
{
    switch (mode) {
    case ExposureMode::Auto:
        return bilingual("Auto", "オート");
    case ExposureMode::ShutterPriority:
        return bilingual("Shutter priority", "シャッター優先");
    case ExposureMode::IrisPriority:
        return bilingual("Iris priority", "アイリス優先");
    case ExposureMode::Manual:
        return bilingual("Manual", "手動");
    default:
        return bilingual("unknown", "不明");
    }
}

QString whiteBalanceModeName(int mode)
{
    switch (mode) {
    case WhiteBalanceMode::Auto:
        return bilingual("Auto", "オート");
    case WhiteBalanceMode::OnePush:
        return bilingual("One push", "ワンプッシュ");
    case WhiteBalanceMode::Temperature:
        return bilingual("Temp", "色温度");
    case WhiteBalanceMode::Manual:
        return bilingual("Manual", "手動");
    default:
        return bilingual("unknown", "不明");
    }
}

bool channelAdjustable(int channel, int exposureMode, int whiteBalanceMode)
{
    // Other is an automatic mode the camera chose itself; it blocks nothing.
    const bool freeExposure =
        exposureMode == ExposureMode::None || exposureMode == ExposureMode::Other;
    switch (channel) {
    case Iris:
        return freeExposure || exposureMode == ExposureMode::IrisPriority ||
               exposureMode == ExposureMode::Manual;
    case Gain:
        return freeExposure || exposureMode == ExposureMode::Manual;
    case Shutter:
        return freeExposure || exposureMode == ExposureMode::ShutterPriority ||
               exposureMode == ExposureMode::Manual;
    case GainLimit:
        return exposureMode != ExposureMode::Manual;
    case ColorTemp:
        return whiteBalanceMode == WhiteBalanceMode::None ||
               whiteBalanceMode == WhiteBalanceMode::Temperature;
    case RGain:
    case BGain:
        return whiteBalanceMode == WhiteBalanceMode::None ||
               whiteBalanceMode == WhiteBalanceMode::Manual;
    default:
        return true;
    }
}

ChannelFlags defaultChannels()
{
    ChannelFlags on;
    on.fill(true);
    // These two exclude channels that stay on here: in setChannelEnabled, colour temperature turns
    // off the R and B gains, and gain limit turns off gain and shutter.
    on[ColorTemp] = false;
    on[GainLimit] = false;
    return on;
}

Segment Segment::standard()
{
    Segment s;
    s.curve.fill(curveShapes().at(0).curve);
    return s;
}

namespace {

bool validChannel(int channel)
{
    return channel >= 0 && channel < ChannelCount;
}

// Run backwards, an easing curve is turned half round about (0.5, 0.5): each control point is
// subtracted from 1 and the two swap places. A slow start (0.4, 0, 1, 1) becomes a slow end (0, 0,
// 0.6, 1).
Curve mirrored(const Curve &c)
{
    return Curve{1 - c.x2, 1 - c.y2, 1 - c.x1, 1 - c.y1};
}

} // namespace

Track Track::reversedCopy(double duration) const
{
    Track r = *this;
    const int n = int(keys.size());
    // Reads from this track and writes to the copy, so no key is overwritten before it is read.
    // With a duration of 10, keys at 2, 5 and 9 become 1, 5 and 8.
    for (int i = 0; i < n; ++i) {
        r.keys[i] = keys[n - 1 - i];
        r.keys[i].t = duration - keys[n - 1 - i].t;
    }
    const int m = int(segments.size());
    for (int i = 0; i < m; ++i) {
        for (int c = 0; c < ChannelCount; ++c)
            r.segments[i].curve[c] = mirrored(segments[m - 1 - i].curve[c]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        const QList<QPointF> &src = automation[c];
        QList<QPointF> &dst = r.automation[c];
        const int k = int(src.size());
        for (int i = 0; i < k; ++i)
            dst[i] = QPointF(duration - src[k - 1 - i].x(), src[k - 1 - i].y());
    }
    return r;
}

int Track::insertKey(const Key &key)
{
    int i = 0;
    while (i < keys.size() && keys[i].t <= key.t)
        ++i;
    keys.insert(i, key);
    const int n = int(keys.size());
    if (n >= 2) {
        // The new key splits a segment in two or adds a copy of the outermost one. With keys at 0,
        // 2 and 5, a key at 3 gets index 2 and doubles segment 1; a key at 7 repeats the last
        // segment.
        if (segments.isEmpty())
            segments.insert(0, Segment::standard());
        else if (i == 0)
            segments.insert(0, segments.first());
        else if (i == n - 1)
            segments.append(segments.last());
        else
            segments.insert(i - 1, segments[i - 1]); // both halves keep the split curves
    }
    const int want = std::max(0, n - 1);
    while (segments.size() > want)
        segments.removeLast();
    while (segments.size() < want)
        segments.append(Segment::standard());
    return i;
}

void Track::removeKey(int index)
{
    if (index < 0 || index >= keys.size())
        return;
    keys.removeAt(index);
    // The segment ending at the key goes and the one starting there now spans the gap; for the
    // first key, segment 0 goes. Of keys 0 to 3, removing key 2 drops segment 1, and the old
    // segment 2 then joins keys 1 and 3.
    if (!segments.isEmpty())
        segments.removeAt(std::min<qsizetype>(std::max(0, index - 1), segments.size() - 1));
    const int want = std::max<int>(0, int(keys.size()) - 1);
    while (segments.size() > want)
        segments.removeLast();
    // An inner key may have become an end, where smooth is not allowed.
    if (!keys.isEmpty()) {
        keys.first().smooth = false;
        keys.last().smooth = false;
    }
}

int Track::segmentAt(double t) const
{
    const int n = int(keys.size());
    if (n < 2 || t < keys.first().t || t > keys.last().t)
        return -1;
    for (int i = 1; i < n; ++i) {
        // With keys at 0, 2 and 5, t = 2 gives segment 0 and t = 2.5 gives 1. The first key has no
        // segment ending there, so t = 0 gives 0 as well.
        if (keys[i].t >= t)
            return i - 1;
    }
    return -1;
}

void Track::updateSmoothHandles()
{
    const int n = int(keys.size());
    if (segments.size() != n - 1)
        return;
    for (int k = 1; k + 1 < n; ++k) {
        if (!keys[k].smooth)
            continue;
        const double tp = keys[k - 1].t, t = keys[k].t, tn = keys[k + 1].t;
        for (int c = 0; c < ChannelCount; ++c) {
            const double vp = keys[k - 1].value[c], v = keys[k].value[c], vn = keys[k + 1].value[c];
            if (std::isnan(vp) || std::isnan(v) || std::isnan(vn))
                continue;
            // A turning point or a flat side gets a flat tangent.
            double m = 0.0;
            // The slope through both neighbours, in units per second, is used on both sides so
            // that the speed does not jump at the key. For times 0, 2, 4 and values 0, 10, 40 it
            // is 10, giving in.y2 = 1/3 and out.y1 = 2/9.
            if ((vn - v) * (v - vp) > 0 && tn - tp > 1e-9)
                m = (vn - vp) / (tn - tp);
            Curve &in = segments[k - 1].curve[c];
            Curve &out = segments[k].curve[c];
            // Handles are in fractions of the segment's time and change, so the slope is rescaled
            // by both. Where either is nearly zero the division would blow up, and that side keeps
            // its handle.
            if (std::fabs(v - vp) > 1e-9 && t - tp > 1e-9) {
                in.x2 = 2.0 / 3.0;
                in.y2 = 1 - (m / 3) * (t - tp) / (v - vp);
            }
            if (std::fabs(vn - v) > 1e-9 && tn - t > 1e-9) {
                out.x1 = 1.0 / 3.0;
                out.y1 = (m / 3) * (tn - t) / (vn - v);
            }
            in.clamp();
            out.clamp();
        }
    }
}

void Track::setChannelEnabled(int channel, bool on)
{
    if (!validChannel(channel))
        return;
    enabled[channel] = on;
    if (!on)
        return;
    switch (channel) {
    case Iris:
    case Gain:
    case Shutter:
    case GainLimit:
        // The mode gives way to the channel: turning iris on under Auto sets the mode to None,
        // while IrisPriority stays.
        if (!channelAdjustable(channel, exposureMode, whiteBalanceMode))
            exposureMode = ExposureMode::None;
        break;
    default:
        break;
    }
    if (channel == ColorTemp) {
        if (whiteBalanceMode != WhiteBalanceMode::None &&
            whiteBalanceMode != WhiteBalanceMode::Temperature)
            whiteBalanceMode = WhiteBalanceMode::None;
        enabled[RGain] = false;
        enabled[BGain] = false;
    } else if (channel == RGain || channel == BGain) {
        if (whiteBalanceMode != WhiteBalanceMode::None &&
            whiteBalanceMode != WhiteBalanceMode::Manual)
            whiteBalanceMode = WhiteBalanceMode::None;
        enabled[ColorTemp] = false;
    }
    // A gain limit and a set gain or shutter exclude each other.
    if (channel == GainLimit) {
        enabled[Gain] = false;
        enabled[Shutter] = false;
    } else if (channel == Gain || channel == Shutter) {
        enabled[GainLimit] = false;
    }
}

bool Track::usesChannel(int channel) const
{
    if (!validChannel(channel) || !enabled[channel] ||
        !channelAdjustable(channel, exposureMode, whiteBalanceMode))
        return false;
    // A motion channel counts even without a value at any key; a picture channel needs automation
    // or at least one finite key value.
    if (isMotionChannel(channel) || !automation[channel].isEmpty())
        return true;
    for (const Key &k : keys) {
        if (std::isfinite(k.value[channel]))
            return true;
    }
    return false;
}

Track Track::withoutChannels(const ChannelFlags &drop) const
{
    Track r = *this;
    for (int c = 0; c < ChannelCount; ++c) {
        if (drop[c])
            r.enabled[c] = false;
    }
    // Settled before the loop below, which goes by the modes: iris left on under Auto keeps the
    // mode, and the loop then turns iris off. In the other order the mode could be lost too.
    if (!r.enabled[Iris] && !r.enabled[Gain] && !r.enabled[Shutter] && !r.enabled[GainLimit])
        r.exposureMode = ExposureMode::None;
    if (!r.enabled[ColorTemp] && !r.enabled[RGain] && !r.enabled[BGain])
        r.whiteBalanceMode = WhiteBalanceMode::None;
    for (int c = 0; c < ChannelCount; ++c) {
        if (!r.usesChannel(c))
            r.enabled[c] = false;
    }
    return r;
}

bool Track::fillLookValues(const double *current)
{
    bool wrote = false;
    for (int c = Iris; c < ChannelCount; ++c) {
        if (!enabled[c] || !channelAdjustable(c, exposureMode, whiteBalanceMode))
            continue;
        for (int k = 0; k < keys.size(); ++k) {
            if (std::isfinite(keys[k].value[c]))
                continue;
            // current comes first. Without it, the first key looks ahead for the nearest later
            // value and each other key copies the one before, already filled by this loop: unset,
            // unset, 5, unset becomes 5 throughout, before rounding.
            double v = current ? current[c] : std::numeric_limits<double>::quiet_NaN();
            if (!std::isfinite(v)) {
                if (k == 0) {
                    for (const Key &other : keys) {
                        if (std::isfinite(other.value[c])) {
                            v = other.value[c];
                            break;
                        }
                    }
                } else {
                    v = keys[k - 1].value[c];
                }
            }
            // Gain is never taken from the table default.
            if (!std::isfinite(v) && c != Gain)
                v = channelDefault(c);
            if (std::isfinite(v)) {
                keys[k].value[c] = roundValue(c, v);
                wrote = true;
            }
        }
    }
    return wrote;
}

Track *Preset::findTrack(const QString &cameraId)
{
    for (Track &t : tracks) {
        if (t.cameraId == cameraId)
            return &t;
    }
    return nullptr;
}

const Track *Preset::findTrack(const QString &cameraId) const
{
    for (const Track &t : tracks) {
        if (t.cameraId == cameraId)
            return &t;
    }
    return nullptr;
}

double Preset::duration() const
{
    double d = minDuration;
    // Looking at the last key alone relies on keys being in time order; automation that runs
    // longer does not count.
    for (const Track &t : tracks)
        d = std::max(d, t.keys.isEmpty() ? 0.0 : t.keys.last().t);
    return d;
}

Preset Preset::reversedCopy() const
{
    Preset r = *this;
    const double d = duration();
    r.reversed = !reversed;
    // Keeps the length of a move that begins late: a single track with keys from 2 to 10 reverses
    // to keys from 0 to 8, and without this bound the copy would last 8, not 10.
    r.minDuration = d;
    // Every track is mirrored about the preset's duration, not its own last key, so the tracks
    // stay in step.
    for (Track &t : r.tracks)
        t = t.reversedCopy(d);
    return r;
}

CameraConfig *Project::findCamera(const QString &id)
{
    for (CameraConfig &c : cameras) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

const CameraConfig *Project::findCamera(const QString &id) const
{
    for (const CameraConfig &c : cameras) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

} // namespace kr
