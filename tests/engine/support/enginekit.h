#pragma once

#include "engine/executor.h"
#include "support/recordingdriver.h"

#include <QList>
#include <QPair>

#include <memory>
#include <vector>

namespace kr::test {

// Speed tables small enough to follow by hand: pan and tilt 10..160, zoom 100..800,
// focus 50..200 units/s; no measured delays, so every latency is the default 0.05 s.
CameraConfig handCamera(const QString &id, const QString &name, int protocol = 2);

using ValueList = QList<QPair<int, double>>;
Key makeKey(double t, const ValueList &values);
// Segments with straight-line curves unless eased is set.
Track makeTrack(const QString &cameraId, const QList<Key> &keys, const QList<int> &channels,
                bool eased = false);
Preset makePreset(const QString &id, const QList<Track> &tracks, bool finalSettle = true,
                  const QString &name = QStringLiteral("Shot"));

// An executor on recording drivers with the program clock held by the test: nothing happens
// unless the test calls step(), so every command can be checked at an exact time. One rig at
// a time.
struct Rig
{
    double &now; // the program clock while the rig lives
    Executor ex;
    std::vector<std::unique_ptr<RecordingDriver>> cams;

    Rig();
    ~Rig();
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;
    RecordingDriver *add(const CameraConfig &config, bool online = true);
    // One executor tick, `tickMs` after the previous one.
    void step();
    // Ticks for at least this many seconds.
    void stepFor(double seconds);
    // The camera reports these values now (and so has arrived there).
    void report(RecordingDriver *cam, const ValueList &values);
    // Drives a cue to its end: the camera reports the start values until the state changes.
    void arriveAtStart(RecordingDriver *cam, const ValueList &values);
};

} // namespace kr::test
