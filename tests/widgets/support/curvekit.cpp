/*
 * Builds the fixed camera, keys and project that curve tests start from, using round numbers that
 * are easy to check by hand. curveProject puts the other helpers together, and setCurveKeys keeps
 * a track's segments in step with its keys.
 */
#include "support/curvekit.h"

namespace kr::testing {

namespace {

Segment constantSegment()
{
    Segment segment;
    for (Curve &c : segment.curve)
        c = Curve{0.0, 0.0, 1.0, 1.0};
    return segment;
}

} // namespace

CameraConfig curveCamera(int protocol)
{
    // Starts from the protocol's defaults, so whatever is not overwritten below keeps them.
    CameraConfig camera = CameraConfig::defaults(protocol);
    camera.id = QStringLiteral("cam-a");
    camera.name = QStringLiteral("Cam A");
    camera.calibration[Pan].speeds = {2, 5, 10, 20};
    camera.calibration[Pan].measured = true;
    camera.calibration[Pan].byPosition = 0.0;
    camera.calibration[Tilt].speeds = {1, 2, 4, 8};
    camera.calibration[Tilt].measured = false;
    camera.calibration[Tilt].byPosition = 0.0;
    return camera;
}

Key curveKey(double t, double pan, double tilt, double zoom, bool smooth)
{
    Key key;
    key.t = t;
    key.value[Pan] = pan;
    key.value[Tilt] = tilt;
    key.value[Zoom] = zoom;
    key.smooth = smooth;
    return key;
}

void setCurveKeys(Track &track, const QList<Key> &keys)
{
    track.keys = keys;
    track.segments.clear();
    // Starting at 1 gives one segment fewer than keys: three keys make two, and one key or none
    // makes none.
    for (int i = 1; i < keys.size(); ++i)
        track.segments.append(constantSegment());
}

Project curveProject(int protocol)
{
    Project project;
    project.cameras.append(curveCamera(protocol));
    Preset preset;
    preset.id = QStringLiteral("preset-1");
    preset.name = QStringLiteral("Preset 1");
    Track track;
    track.cameraId = QStringLiteral("cam-a");
    // 40 units in 4 s is 10 units per second, exactly the third pan step of curveCamera.
    setCurveKeys(track, {curveKey(0.0, 0.0), curveKey(4.0, 40.0)});
    preset.tracks.append(track);
    project.presets.append(preset);
    return project;
}

} // namespace kr::testing
