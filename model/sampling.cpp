/*
 * Interpolates a track's channel values and velocities at a time, and tells whether a camera can
 * run a segment as it is drawn. Sampling zeroes the velocities, interpolates between the two keys
 * around the time, then lays automation over the channels from Iris up. The checks compare a
 * segment's change with the camera's speed table: its peak against the top speed, its duration
 * against the slowest entry. Keys must be in time order, and a NaN key value makes no segment too
 * fast.
 */
#include "model/project.h"
#include "model/speedsteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kr {

namespace {

// Stands for two answers below: a change no speed can run, and a segment with no upper limit on
// its duration.
constexpr double inf = std::numeric_limits<double>::infinity();

// Needs at least one point, sorted by x. Outside the points the nearest end value holds; between
// (0, 10) and (4, 30), t = 1 gives 15.
double automationValue(const QList<QPointF> &points, double t)
{
    if (t <= points.first().x())
        return points.first().y();
    if (t >= points.last().x())
        return points.last().y();
    // The returns above leave t strictly inside the points, so the result is neither the first
    // point nor the end, and the one before it exists.
    const auto it = std::upper_bound(points.cbegin(), points.cend(), t,
                                     [](double time, const QPointF &p) { return time < p.x(); });
    const QPointF &b = *it;
    const QPointF &a = *(it - 1);
    const double span = b.x() - a.x();
    if (span <= 1e-9)
        return b.y();
    return a.y() + (t - a.x()) / span * (b.y() - a.y());
}

} // namespace

// Writes velocities only for channels it interpolates; held ends, coincident keys and NaN channels
// leave them as they were, so the caller must zero them first.
void Track::sampleKeys(double t, double *values, double *velocities) const
{
    const int n = int(keys.size());
    if (n == 0) {
        std::fill(values, values + ChannelCount, 0.0);
        return;
    }
    if (t <= keys.first().t) {
        std::copy(keys.first().value.cbegin(), keys.first().value.cend(), values);
        return;
    }
    if (t >= keys.last().t) {
        std::copy(keys.last().value.cbegin(), keys.last().value.cend(), values);
        return;
    }
    // Stops at the second to last key at the latest, so d + 1 stays valid. With keys at 0, 2 and
    // 5, t = 3 picks the pair 2 and 5, while t = 2 picks 0 and 2 and lands on its end.
    int d = 0;
    while (d + 1 < n - 1 && keys[d + 1].t < t)
        ++d;
    const Key &ka = keys[d];
    const Key &kb = keys[d + 1];
    const double dt = kb.t - ka.t;
    if (dt <= 1e-9) {
        std::copy(kb.value.cbegin(), kb.value.cend(), values);
        return;
    }
    const double u = (t - ka.t) / dt;
    static const Segment fallback{};
    const Segment &seg = d < segments.size() ? segments[d] : fallback;
    for (int c = 0; c < ChannelCount; ++c) {
        const double a = ka.value[c], b = kb.value[c];
        if (std::isnan(a) || std::isnan(b)) {
            values[c] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const Curve &curve = seg.curve[c];
        // The curve maps the fraction of time to the fraction of the change; dividing its slope by
        // dt turns that into units per second.
        values[c] = a + curve.valueAt(u) * (b - a);
        velocities[c] = curve.slopeAt(u) * (b - a) / dt;
    }
}

void Track::sample(double t, double *values, double *velocities) const
{
    std::fill(velocities, velocities + ChannelCount, 0.0);
    sampleKeys(t, values, velocities);
    for (int c = Iris; c < ChannelCount; ++c) {
        if (automation[c].isEmpty())
            continue;
        // Automation replaces the keyed value even where that is NaN, and its velocity is reported
        // as 0 although the value may be changing.
        values[c] = automationValue(automation[c], t);
        velocities[c] = 0.0;
    }
}

ChannelValues Track::valueAt(double t) const
{
    ChannelValues values;
    ChannelValues velocities;
    sample(t, values.data(), velocities.data());
    return values;
}

double Track::peakSpeed(int segment, int channel) const
{
    if (segment < 0 || segment + 1 >= keys.size() || channel < 0 || channel >= ChannelCount)
        return 0.0;
    const double a = keys[segment].value[channel];
    const double b = keys[segment + 1].value[channel];
    if (std::isnan(a) || std::isnan(b))
        return std::numeric_limits<double>::quiet_NaN();
    const double change = std::fabs(b - a);
    if (change < 1e-9)
        return 0.0;
    const double dt = keys[segment + 1].t - keys[segment].t;
    // A change in no time cannot be run at any speed.
    if (dt <= 1e-9)
        return inf;
    static const Curve fallback{};
    const Curve &curve = segment < segments.size() ? segments[segment].curve[channel] : fallback;
    // The steepest of 101 evenly spaced slopes scales the mean speed: 30 units in 2 s with a peak
    // slope of 1.5 gives 22.5 units per second.
    double peak = 0.0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, std::fabs(curve.slopeAt(i / 100.0)));
    return peak * change / dt;
}

bool Track::segmentTooFast(int segment, int channel, const CameraConfig &camera) const
{
    if (segment < 0 || segment + 1 >= keys.size() || !isMotionChannel(channel) || !enabled[channel])
        return false;
    const QList<double> &speeds = camera.calibration[channel].speeds;
    if (speeds.isEmpty())
        return false;
    // A NaN peak compares false, so a channel without both values is not reported.
    if (camera.protocol != Protocol::PanasonicUe4)
        return peakSpeed(segment, channel) > 1.001 * topSpeed(camera.calibration[channel]);
    // This camera ignores curves and runs a few fixed speeds: what counts is whether the
    // step it will be given covers the change in time.
    const double a = keys[segment].value[channel];
    const double b = keys[segment + 1].value[channel];
    // Leaves 2 % of slack: a change of 100 in 10 s needs 98, which 9.9 per second covers and 9.7
    // does not.
    const double need = 0.98 * std::fabs(b - a);
    const double dt = keys[segment + 1].t - keys[segment].t;
    if (channel == Zoom && b > camera.rangeMin[Zoom] && b < camera.rangeMax[Zoom])
        return need > dt * speeds[0];
    const int s = camera.speedStepFor(channel, a, b, dt);
    return need > dt * speeds[s - 1];
}

// The longest time the segment can take before some channel would have to run below its slowest
// speed. channel is written only when a limit is found, and on a tie the earlier channel stays.
double Track::maxSegmentDuration(int segment, const CameraConfig &camera, int *channel) const
{
    if (camera.protocol == Protocol::PanasonicUe4 || segment < 0 || segment + 1 >= keys.size())
        return inf;
    double best = inf;
    for (int c = Pan; c <= Focus; ++c) {
        const ChannelCalibration &cal = camera.calibration[c];
        // By-position channels set no limit here, and the last test keeps the division below from
        // a zero speed.
        if (!enabled[c] || cal.speeds.isEmpty() || cal.byPosition > 0 || !(cal.speeds[0] > 0))
            continue;
        const double change = std::fabs(keys[segment + 1].value[c] - keys[segment].value[c]);
        if (!std::isfinite(change))
            continue;
        // Small changes set no limit.
        const double least =
            (c == Pan || c == Tilt) ? 7.2 : 0.005 * (camera.rangeMax[c] - camera.rangeMin[c]);
        if (change < least)
            continue;
        const double candidate = change / cal.speeds[0];
        if (candidate < best) {
            best = candidate;
            if (channel)
                *channel = c;
        }
    }
    return best;
}

} // namespace kr
