#pragma once

#include "model/project.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

namespace kr::testing {

// A camera with small, round speed tables: pan and tilt start at 10 units/s, zoom at 780, so
// a pan change of 20 sets a limit of 2 s. Focus is measured by position and sets none.
CameraConfig timelineCamera(const QString &id, const QString &name,
                            int protocol = Protocol::ViscaUdp,
                            const QString &host = QStringLiteral("192.0.2.10"));

// A key at t with the given channel values (NaN elsewhere).
Key timelineKey(double t, std::initializer_list<std::pair<int, double>> values = {},
                bool smooth = false);

// A track of the camera with pan, tilt and zoom on, the keys inserted in time order.
Track timelineTrack(const QString &cameraId, const QList<Key> &keys);

// One preset, one camera per list of key times ("cam1", "cam2"...); pan rises by 10 a key.
Project timelineProject(const QList<QList<double>> &keyTimes);

// Everything the rows can show: hosts, a simulator, a deleted camera, an unsupported chip,
// recorded automation, a smooth key, a too-fast segment, limits, value curves.
Project timelineRichProject();

} // namespace kr::testing
