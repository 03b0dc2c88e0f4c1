/*
 * Builds small cameras, tracks and presets for engine tests and runs an executor on a clock that
 * stands still between steps. One file-wide value is that clock: the rig's `now` refers to it and
 * the installed clock source reads it, so an advance reaches the executor and the recording
 * drivers' time stamps together.
 */
#include "support/enginekit.h"

#include "drivers/clock.h"

#include <limits>

namespace kr::test {

CameraConfig handCamera(const QString &id, const QString &name, int protocol)
{
    CameraConfig c;
    c.id = id;
    c.name = name;
    c.protocol = protocol;
    c.calibration[Pan].speeds = {10, 20, 40, 80, 160};
    c.calibration[Tilt].speeds = {10, 20, 40, 80, 160};
    c.calibration[Zoom].speeds = {100, 200, 400, 800};
    c.calibration[Focus].speeds = {50, 100, 200};
    c.rangeMin[Pan] = -2448;
    c.rangeMax[Pan] = 2448;
    c.rangeMin[Tilt] = -432;
    c.rangeMax[Tilt] = 1296;
    c.rangeMin[Zoom] = 0;
    c.rangeMax[Zoom] = 16384;
    c.rangeMin[Focus] = 0;
    c.rangeMax[Focus] = 16384;
    c.rangeMax[Iris] = 17;
    for (int ch = ColorTemp; ch < ChannelCount; ++ch) {
        c.rangeMin[ch] = channelMin(ch);
        c.rangeMax[ch] = channelMax(ch);
    }
    return c;
}

Key makeKey(double t, const ValueList &values)
{
    Key k;
    k.t = t;
    // A channel without a value stays NaN, which equals nothing, itself included, so it has to be
    // found with isnan.
    for (double &v : k.value)
        v = std::numeric_limits<double>::quiet_NaN();
    for (const auto &p : values)
        k.value[p.first] = p.second;
    return k;
}

Track makeTrack(const QString &cameraId, const QList<Key> &keys, const QList<int> &channels,
                bool eased)
{
    Track t;
    t.cameraId = cameraId;
    for (bool &e : t.enabled)
        e = false;
    for (int ch : channels)
        t.enabled[ch] = true;
    t.keys = keys;
    t.segments.clear();
    for (int i = 1; i < keys.size(); ++i) {
        Segment s;
        // Control points at one and two thirds of the diagonal give a straight line; an eased
        // segment keeps the curve it is built with.
        if (!eased)
            for (Curve &c : s.curve)
                c = Curve{1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
        t.segments.append(s);
    }
    return t;
}

Preset makePreset(const QString &id, const QList<Track> &tracks, bool finalSettle,
                  const QString &name)
{
    Preset p;
    p.id = id;
    p.name = name;
    p.tracks = tracks;
    p.finalSettle = finalSettle;
    return p;
}

namespace {
double heldClock = 100.0;
double readHeldClock()
{
    return heldClock;
}
} // namespace

Rig::Rig() : now(heldClock)
{
    heldClock = 100.0;
    kr::testing::setClockSource(&readHeldClock);
}

Rig::~Rig()
{
    // Runs before any member is destroyed, so the executor stops while its drivers and the held
    // clock still exist.
    ex.stop();
    kr::testing::setClockSource(nullptr);
}

RecordingDriver *Rig::add(const CameraConfig &config, bool online)
{
    cams.push_back(std::make_unique<RecordingDriver>(config));
    RecordingDriver *d = cams.back().get();
    d->goOnline(online);
    ex.addDriver(config.id, d);
    return d;
}

void Rig::step()
{
    now += ex.tickMs * 0.001;
    ex.tick();
}

void Rig::stepFor(double seconds)
{
    // The 1e-9 absorbs rounding in the repeated additions, which could otherwise cost one tick too
    // many: with tickMs at 20, 0.1 s is 5 ticks.
    const double end = now + seconds - 1e-9;
    while (now < end)
        step();
}

void Rig::report(RecordingDriver *cam, const ValueList &values)
{
    for (const auto &p : values)
        cam->report(p.first, p.second, now);
}

void Rig::arriveAtStart(RecordingDriver *cam, const ValueList &values)
{
    const Executor::State from = ex.state();
    // Gives up silently after 200 ticks, so a test has to check the state itself.
    for (int i = 0; i < 200 && ex.state() == from; ++i) {
        step();
        report(cam, values);
    }
}

} // namespace kr::test
