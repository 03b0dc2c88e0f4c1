#pragma once

#include <deque>
#include <utility>

namespace kr {

// Dead reckoning of one channel of one camera. Reports arrive late and seldom, so the
// position is integrated from the speeds commanded, each taking effect one latency after
// it was sent, and pulled toward every report compared at the report's own sample time.
struct ChannelEstimate
{
    double position = 0.0;
    double time = 0.0;
    double speed = 0.0; // units/s in effect since `time`
    bool valid = false;
    std::deque<std::pair<double, double>> commands; // (time it takes effect, speed)
    std::deque<std::pair<double, double>> history;  // (time, position), about 2 s

    static constexpr double historySeconds = 2.0;
    static constexpr double correctionGain = 0.7;

    void seed(double value, double now);
    void advance(double now);
    double valueAt(double t) const;
    void queueSpeed(double speed, double now, double latency);
    void correct(double value, double sampleTime);
};

} // namespace kr
