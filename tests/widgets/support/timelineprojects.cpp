/*
 * Builds the projects that the timeline tests show, from small parts: keys go into tracks, and
 * tracks join cameras through the camera id. timelineProject makes a plain project from key times
 * alone, for tests about positions and editing. timelineRichProject sets out one fixed project
 * whose rows differ on purpose, so its numbers depend on the speed tables set in timelineCamera
 * and must change together with them.
 */
#include "timelineprojects.h"

#include <QPointF>

namespace kr::testing {

CameraConfig timelineCamera(const QString &id, const QString &name, int protocol,
                            const QString &host)
{
    CameraConfig camera = CameraConfig::defaults(protocol);
    camera.id = id;
    camera.name = name;
    camera.host = host;
    // These replace the protocol's own tables, so speeds come out the same whichever protocol a
    // test picks. The top entry for pan is 1000 and for tilt 500.
    camera.calibration[Pan].speeds = {10, 50, 100, 500, 1000};
    camera.calibration[Tilt].speeds = {10, 50, 100, 500};
    camera.calibration[Pan].byPosition = 0;
    camera.calibration[Tilt].byPosition = 0;
    return camera;
}

Key timelineKey(double t, std::initializer_list<std::pair<int, double>> values, bool smooth)
{
    Key key;
    key.t = t;
    key.smooth = smooth;
    // A channel listed twice keeps the later value.
    for (const auto &v : values)
        key.value[v.first] = v.second;
    return key;
}

Track timelineTrack(const QString &cameraId, const QList<Key> &keys)
{
    Track track;
    track.cameraId = cameraId;
    for (const Key &key : keys)
        track.insertKey(key);
    // Done once after the last insertion, when each key has its final neighbours.
    track.updateSmoothHandles();
    return track;
}

// For {{0, 2, 4}, {1}} this gives cam1 three keys with pan 0, 10 and 20, and cam2 a single key
// with pan 0. An empty inner list still makes a camera, with a track that has no keys.
Project timelineProject(const QList<QList<double>> &keyTimes)
{
    Project project;
    Preset preset;
    preset.id = QStringLiteral("preset1");
    preset.name = QStringLiteral("Preset 1");
    for (int i = 0; i < keyTimes.size(); ++i) {
        const QString id = QStringLiteral("cam%1").arg(i + 1);
        project.cameras.append(timelineCamera(id, QStringLiteral("Camera %1").arg(i + 1)));
        QList<Key> keys;
        for (int k = 0; k < keyTimes[i].size(); ++k)
            keys.append(timelineKey(keyTimes[i][k], {{Pan, 10.0 * k}, {Tilt, 0}, {Zoom, 0}}));
        preset.tracks.append(timelineTrack(id, keys));
    }
    project.presets.append(preset);
    return project;
}

Project timelineRichProject()
{
    Project project;
    CameraConfig stage = timelineCamera(QStringLiteral("stage"), QStringLiteral("Stage left"));
    stage.unsupported[Wdr] = true;
    stage.calibration[Pan].measured = true;
    CameraConfig wide = timelineCamera(QStringLiteral("wide"), QStringLiteral("Wide"),
                                       Protocol::PanasonicPtz, QStringLiteral("192.0.2.21"));
    CameraConfig sim = timelineCamera(QStringLiteral("sim"), QStringLiteral("Virtual camera 1"),
                                      Protocol::Simulator, QStringLiteral("sim"));
    CameraConfig spare = timelineCamera(QStringLiteral("spare"), QStringLiteral("Virtual camera 2"),
                                        Protocol::Simulator, QStringLiteral("sim"));
    project.cameras = {stage, wide, sim, spare};

    Preset preset;
    preset.id = QStringLiteral("rich");
    preset.name = QStringLiteral("Opening");

    // Two segments whose limits stand close together, a smooth key and recorded brightness.
    Track a = timelineTrack(QStringLiteral("stage"),
                            {timelineKey(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 0}, {Brightness, 40}}),
                             timelineKey(2.2, {{Pan, 22}, {Tilt, 5}, {Zoom, 3000}, {Brightness, 60}}),
                             timelineKey(2.4, {{Pan, 30.8}, {Tilt, 6}, {Zoom, 3000}, {Brightness, 50}}),
                             timelineKey(6, {{Pan, 60}, {Tilt, 30}, {Zoom, 9000}, {Brightness, 55}},
                                         true),
                             timelineKey(9, {{Pan, 60}, {Tilt, 20}, {Zoom, 12000}, {Brightness, 45}})});
    a.setChannelEnabled(Brightness, true);
    a.automation[Brightness] = {QPointF(0, 40), QPointF(3, 70), QPointF(5, 30), QPointF(9, 45)};
    // timelineTrack has done this already, but before brightness was turned on and its curve
    // filled in.
    a.updateSmoothHandles();

    // A pan too fast for the camera, and a focus channel that has no value in the middle.
    Track b = timelineTrack(QStringLiteral("wide"),
                            {timelineKey(0.5, {{Pan, 0}, {Tilt, 0}, {Zoom, 0}, {Focus, 100}}),
                             timelineKey(1.5, {{Pan, 2000}, {Tilt, 0}, {Zoom, 2000}}),
                             timelineKey(7, {{Pan, 2100}, {Tilt, 40}, {Zoom, 500}, {Focus, 400}})});
    b.setChannelEnabled(Focus, true);
    // Turned on although no key of the track has a value for it.
    b.setChannelEnabled(ColorTemp, true);

    Track c = timelineTrack(QStringLiteral("sim"),
                            {timelineKey(1, {{Pan, -100}, {Tilt, 10}, {Zoom, 100}}),
                             timelineKey(8, {{Pan, 100}, {Tilt, 10}, {Zoom, 100}})});

    // No camera has this id, which makes the row that of a deleted camera.
    Track gone = timelineTrack(QStringLiteral("removed"), {timelineKey(3, {{Pan, 0}})});
    Track empty = timelineTrack(QStringLiteral("spare"), {});

    // Rows and cameras do not share an index: row 3 has no camera, and row 4 belongs to camera 3.
    preset.tracks = {a, b, c, gone, empty};
    project.presets.append(preset);
    return project;
}

} // namespace kr::testing
