#pragma once

#include "model/project.h"

namespace kr::testing {

// The camera of the curve tests, "Cam A" with id "cam-a": pan steps 2, 5, 10 and 20 units
// per second (measured), tilt 1, 2, 4 and 8 (estimated), zoom and focus as the protocol's
// defaults give them.
CameraConfig curveCamera(int protocol = Protocol::ViscaUdp);

// A key at t with pan, tilt and zoom set (every other channel unset).
Key curveKey(double t, double pan, double tilt = 0.0, double zoom = 0.0, bool smooth = false);

// A project with curveCamera and one preset whose single track runs pan 0 -> 40 in 4 s
// over pan, tilt and zoom, every curve of the segment a constant speed.
Project curveProject(int protocol = Protocol::ViscaUdp);

// Keys replaced and a constant-speed segment between each neighbouring pair.
void setCurveKeys(Track &track, const QList<Key> &keys);

} // namespace kr::testing
