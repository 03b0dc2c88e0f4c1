/*
 * Times the model's inner calculations: sampling a track along its length, with and without
 * automation, checking its segments for excessive speed, and turning a speed into a step. Tracks
 * and cameras are prepared before each timed loop, so only the calls themselves and the stepping
 * of their inputs are counted. The results go to DoNotOptimize, because the compiler could
 * otherwise drop work whose result is not read.
 */
#include "model/project.h"
#include "model/speedsteps.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A track with every channel on and set at every key, curves from the named shapes.
kr::Track makeTrack(int keyCount)
{
    const kr::Curve shapes[] = {
        {0.4, 0, 0.2, 1}, {0.5, 0, 0.5, 1}, {0.15, 0.3, 0.25, 1}, {0.6, 0, 0.85, 0.7}, {0, 0, 1, 1},
    };
    kr::Track t;
    t.enabled.fill(true);
    for (int k = 0; k < keyCount; ++k) {
        kr::Key key;
        key.t = k * 1.7;
        // The sine keeps the values between 100 and 1100 and, through c, gives each channel its
        // own phase.
        for (int c = 0; c < kr::ChannelCount; ++c)
            key.value[c] = std::sin(k * 0.9 + c) * 500 + 600;
        // With 8 keys this marks keys 1 and 4; key 7 also fits the pattern but is the last one and
        // stays plain.
        key.smooth = k % 3 == 1 && k + 1 < keyCount;
        t.insertKey(key);
    }
    for (int s = 0; s < t.segments.size(); ++s) {
        for (int c = 0; c < kr::ChannelCount; ++c)
            t.segments[s].curve[c] = shapes[(s + c) % 5];
    }
    t.updateSmoothHandles();
    return t;
}

void trackSample(benchmark::State &state)
{
    const kr::Track track = makeTrack(8);
    const double end = track.keys.last().t;
    double values[kr::ChannelCount];
    double velocities[kr::ChannelCount];
    double t = 0;
    for (auto _ : state) {
        t += 0.03;
        if (t > end)
            t = 0;
        track.sample(t, values, velocities);
        benchmark::DoNotOptimize(values);
        benchmark::DoNotOptimize(velocities);
    }
}

void trackSampleWithAutomation(benchmark::State &state)
{
    kr::Track track = makeTrack(8);
    const double end = track.keys.last().t;
    for (int c = kr::Iris; c < kr::ChannelCount; ++c) {
        // 200 evenly spaced points from 0 to end: i = 199 lands on the last key's time.
        for (int i = 0; i < 200; ++i)
            track.automation[c].append(QPointF(i * end / 199, i % 7));
    }
    double values[kr::ChannelCount];
    double velocities[kr::ChannelCount];
    double t = 0;
    for (auto _ : state) {
        t += 0.03;
        if (t > end)
            t = 0;
        track.sample(t, values, velocities);
        benchmark::DoNotOptimize(values);
    }
}

// What an editor repaint asks: every segment and motion channel of a long track.
void tooFastCheck(benchmark::State &state)
{
    const kr::Track track = makeTrack(50);
    const kr::CameraConfig camera = kr::CameraConfig::defaults(0);
    for (auto _ : state) {
        int fast = 0;
        for (int s = 0; s < track.segments.size(); ++s) {
            for (int c = kr::Pan; c <= kr::Focus; ++c)
                fast += track.segmentTooFast(s, c, camera);
        }
        benchmark::DoNotOptimize(fast);
    }
}

void quantizer(benchmark::State &state)
{
    const kr::CameraConfig camera = kr::CameraConfig::defaults(0);
    const QList<double> &speeds = camera.calibration[kr::Pan].speeds;
    kr::SpeedQuantizer q;
    q.dither = true;
    double speed = 0;
    for (auto _ : state) {
        // Climbs past 1000, then starts again at -1000, so that both directions and the change of
        // sign are covered.
        speed += 3.7;
        if (speed > 1000)
            speed = -1000;
        benchmark::DoNotOptimize(q.stepFor(speed, speeds));
    }
}

} // namespace

BENCHMARK(trackSample);
BENCHMARK(trackSampleWithAutomation);
BENCHMARK(tooFastCheck);
BENCHMARK(quantizer);
BENCHMARK_MAIN();
