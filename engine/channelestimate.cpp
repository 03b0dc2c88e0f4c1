/*
 * Estimates where a channel is now, and where it will be shortly, from the speeds sent to it and
 * the late reports that come back. seed() sets the starting point, queueSpeed() records speeds
 * with the time they take effect, and advance() consumes them as time passes. valueAt() looks
 * ahead over the speeds still queued, while correct() compares a report with the recorded past.
 * Until the first seed the estimate is invalid and advance() does nothing.
 */
#include "engine/channelestimate.h"

#include <algorithm>

namespace kr {

void ChannelEstimate::seed(double value, double now)
{
    position = value;
    time = now;
    speed = 0.0;
    valid = true;
    commands.clear();
    history.clear();
    history.emplace_back(now, value);
}

void ChannelEstimate::advance(double now)
{
    if (!valid || now <= time)
        return;
    while (!commands.empty() && commands.front().first <= now) {
        const auto c = commands.front();
        commands.pop_front();
        // A command due before `time` changes only the speed, so time does not run backwards.
        if (c.first > time) {
            position += (c.first - time) * speed;
            time = c.first;
        }
        speed = c.second;
    }
    position += (now - time) * speed;
    time = now;
    history.emplace_back(now, position);
    // Two entries stay however old they are, so correct() still has a pair to interpolate between.
    while (history.size() > 2 && history.front().first < now - historySeconds)
        history.pop_front();
}

// Integrates like advance() but leaves the queue alone. A time at or before `time` yields the
// current position, not a past one.
double ChannelEstimate::valueAt(double t) const
{
    double p = position;
    double at = time;
    double v = speed;
    for (const auto &c : commands) {
        if (c.first >= t)
            break;
        if (c.first > at) {
            p += (c.first - at) * v;
            at = c.first;
        }
        v = c.second;
    }
    return t > at ? p + (t - at) * v : p;
}

void ChannelEstimate::queueSpeed(double v, double now, double latency)
{
    const double due = now + latency;
    // A newer command replaces those due at the same time or later, which keeps the queue in time
    // order even when the latency shrinks.
    while (!commands.empty() && commands.back().first >= due)
        commands.pop_back();
    const double reference = commands.empty() ? speed : commands.back().second;
    if (v == reference)
        return;
    commands.emplace_back(due, v);
}

void ChannelEstimate::correct(double value, double sampleTime)
{
    if (!valid) {
        seed(value, sampleTime);
        return;
    }
    if (history.empty())
        history.emplace_back(time, position);
    double then = history.back().second;
    for (std::size_t i = 1; i < history.size(); ++i) {
        const auto &later = history[i];
        if (later.first < sampleTime)
            continue;
        const auto &earlier = history[i - 1];
        double f = 1.0;
        if (later.first > earlier.first)
            f = std::clamp((sampleTime - earlier.first) / (later.first - earlier.first), 0.0, 1.0);
        then = earlier.second + f * (later.second - earlier.second);
        break;
    }
    // A single entry or a report newer than every entry compares with the newest one; a
    // report older than every entry lands on the first pair with a clamped fraction.
    const double d = correctionGain * (value - then);
    position += d;
    // The past shifts along with the position, or the next report would correct the same error
    // again. With 100 recorded and 110 reported, everything moves by 7, leaving 3 for later
    // reports.
    for (auto &h : history)
        h.second += d;
}

} // namespace kr
