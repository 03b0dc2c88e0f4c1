/*
 * Puts the tracks of a preset on one track's timing, and turns recorded samples of a picture
 * channel into an automation curve. Alignment first rewrites the key times, then lengthens the
 * move in passes until speedRatio finds no finite peak above a camera's top speed, or the pass
 * limit is reached. Smooth handles are recomputed after every change of times, before the next
 * pass measures. A recording is sampled onto an even time grid, smoothed, and thinned by
 * simplifyPolyline before it replaces the channel's curve.
 */
#include "model/project.h"
#include "model/speedsteps.h"

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// How many times faster than its camera can a track's segment go (at least 1).
// A change in no time has an infinite peak speed that no stretching can cure, so it
// does not drive the stretch.
double speedRatio(const Track &track, int segment, const Project &project)
{
    const CameraConfig *camera = project.findCamera(track.cameraId);
    if (!camera)
        return 1.0;
    double ratio = 1.0;
    for (int c = Pan; c <= Focus; ++c) {
        if (!track.enabled[c])
            continue;
        const double top = topSpeed(camera->calibration[c]);
        // Written as a negation so that a NaN top speed is skipped along with zero; dividing by
        // either would spoil the ratio.
        if (!(top > 0))
            continue;
        const double peak = track.peakSpeed(segment, c);
        if (std::isfinite(peak))
            ratio = std::max(ratio, peak / top);
    }
    return ratio;
}

} // namespace

// The chosen track needs at least two keys, or nothing changes. Other tracks with fewer than two
// keys are left alone, and if no other track qualifies, the chosen one is not stretched either,
// however fast it is.
AlignResult Preset::alignTo(int trackIndex, const Project &project)
{
    AlignResult result;
    if (trackIndex < 0 || trackIndex >= tracks.size() || tracks[trackIndex].keys.size() < 2)
        return result;
    const Track chosen = tracks[trackIndex];
    QList<int> touched{trackIndex};
    QList<int> matched{trackIndex};
    const double r0 = chosen.keys.first().t;
    const double r1 = chosen.keys.last().t;

    for (int i = 0; i < tracks.size(); ++i) {
        Track &track = tracks[i];
        if (i == trackIndex || track.keys.size() < 2)
            continue;
        touched.append(i);
        if (track.keys.size() == chosen.keys.size()) {
            for (int k = 0; k < track.keys.size(); ++k) {
                track.keys[k].t = chosen.keys[k].t;
                track.keys[k].smooth = chosen.keys[k].smooth;
            }
            track.segments = chosen.segments;
            matched.append(i);
            ++result.matched;
        } else {
            const double f0 = track.keys.first().t;
            const double span = track.keys.last().t - f0;
            // Keeps the track's own rhythm inside the new ends: keys at 2, 4 and 6 on a chosen
            // span of 0 to 10 land at 0, 5 and 10. With no span of its own, every key goes to r0.
            for (Key &k : track.keys)
                k.t = span > 0 ? r0 + (k.t - f0) / span * (r1 - r0) : r0;
            ++result.endsOnly;
        }
        track.updateSmoothHandles();
    }
    if (touched.size() == 1)
        return result;

    // The margin of one per cent keeps the cameras just below their top speeds; the pass
    // limit bounds the loop when the ratio does not settle.
    for (int pass = 0; pass < 8; ++pass) {
        bool lengthened = false;
        // Tracks with different key counts have no common segments, so one factor must stretch all
        // of them about r0. That keeps their ends together, at the price of slowing segments that
        // were slow enough.
        if (result.endsOnly != 0) {
            double h = 1.0;
            for (int i : touched) {
                const Track &track = tracks[i];
                for (int s = 0; s + 1 < track.keys.size(); ++s)
                    h = std::max(h, speedRatio(track, s, project));
            }
            if (h <= 1.0)
                break;
            for (int i : touched) {
                for (Key &k : tracks[i].keys)
                    k.t = r0 + (k.t - r0) * h * 1.01;
            }
            lengthened = true;
        } else {
            const int segmentCount = int(tracks[trackIndex].keys.size()) - 1;
            for (int s = 0; s < segmentCount; ++s) {
                double v = 1.0;
                for (int i : matched)
                    v = std::max(v, speedRatio(tracks[i], s, project));
                if (v <= 1.0)
                    continue;
                const Track &ref = tracks[trackIndex];
                // Only the segment that is too fast grows; later keys shift by the same amount and
                // keep their spacing. A 2 s segment with v = 1.5 gets the factor 1.515, so the
                // shift is 1.03 s. All matched tracks take it, which keeps their key times equal.
                const double shift = (ref.keys[s + 1].t - ref.keys[s].t) * (v * 1.01 - 1);
                for (int i : matched) {
                    QList<Key> &keys = tracks[i].keys;
                    for (int k = s + 1; k < keys.size(); ++k)
                        keys[k].t += shift;
                }
                lengthened = true;
            }
            if (!lengthened)
                break;
        }
        if (lengthened) {
            result.stretched = true;
            for (int i : touched)
                tracks[i].updateSmoothHandles();
        }
    }
    return result;
}

// Measures the distance in y only, so the tolerance is in units of the value and time does not
// count. Each finished range appends just its end point: the caller must put the first point into
// out beforehand. A point exactly at the tolerance is dropped.
void simplifyPolyline(const QList<QPointF> &points, int first, int last, double tolerance,
                      QList<QPointF> &out)
{
    if (first < 0 || last >= points.size() || last < first)
        return;
    // Depth-first over ranges with an explicit stack: long recordings would otherwise
    // recurse once per kept point.
    QList<QPair<int, int>> ranges{{first, last}};
    while (!ranges.isEmpty()) {
        const auto [f, l] = ranges.takeLast();
        const QPointF &a = points[f];
        const QPointF &b = points[l];
        const double dx = b.x() - a.x();
        int worst = -1;
        double worstDistance = tolerance;
        for (int i = f + 1; i < l; ++i) {
            const QPointF &p = points[i];
            const double line = dx != 0 ? a.y() + (p.x() - a.x()) / dx * (b.y() - a.y()) : a.y();
            const double distance = std::fabs(p.y() - line);
            if (distance > worstDistance) {
                worstDistance = distance;
                worst = i;
            }
        }
        if (worst < 0) {
            out.append(b);
        } else {
            // The later half goes on first so that the earlier half is popped first; this keeps
            // out in index order.
            ranges.append({worst, l});
            ranges.append({f, worst});
        }
    }
}

void Track::setRecordedAutomation(int channel, const QList<QPointF> &samples, double length,
                                  double fallback)
{
    if (samples.isEmpty() || !isPictureChannel(channel))
        return;
    constexpr double spacing = 0.05;
    constexpr double width = 0.15;
    constexpr int reach = 8;

    const double b = samples.first().x();
    const bool hasValue = enabled[channel] && std::isfinite(valueAt(b)[channel]);
    if (!std::isfinite(fallback))
        fallback = samples.first().y();

    // Rounds up, so the grid covers the whole length: 1.02 s gives 21 intervals and ends at 1.05
    // s. Samples later than the last grid time are not used.
    const int n = std::max(1, int(std::ceil(std::max(b, length) / spacing)));
    QList<QPointF> grid;
    grid.reserve(n + 1);
    int next = 0; // first sample later than the grid time
    for (int k = 0; k <= n; ++k) {
        const double t = k * spacing;
        double v;
        if (t < b) {
            v = hasValue ? valueAt(t)[channel] : fallback;
        } else {
            // Holds the latest sample until the next one is due, so samples must be in time order.
            // As t has reached b here, next is at least 1 and the index below is valid.
            while (next < samples.size() && samples[next].x() <= t)
                ++next;
            v = samples[next - 1].y();
        }
        grid.append(QPointF(t, v));
    }

    // Eased in from three widths before the first change, so the change starts softly.
    double weights[2 * reach + 1];
    for (int o = -reach; o <= reach; ++o) {
        const double d = o * spacing / width;
        weights[o + reach] = std::exp(-0.5 * d * d);
    }
    QList<QPointF> smooth = grid;
    for (int k = 0; k <= n; ++k) {
        if (!(grid[k].x() > b - 3 * width))
            continue;
        double sum = 0, total = 0;
        for (int o = -reach; o <= reach; ++o) {
            // Beyond the grid ends the end value is repeated. Reading from grid, not smooth, keeps
            // points already averaged out of the later sums.
            const int j = std::clamp(k + o, 0, n);
            sum += weights[o + reach] * grid[j].y();
            total += weights[o + reach];
        }
        smooth[k].setY(sum / total);
    }

    QList<QPointF> kept{smooth.first()};
    simplifyPolyline(smooth, 0, n, 0.2 * channelStep(channel), kept);
    // The curve is stored last, because the lead-in above was read from the old one through
    // valueAt.
    setChannelEnabled(channel, true);
    automation[channel] = kept;
}

} // namespace kr
