#pragma once

#include "model/project.h"

#include <QByteArray>

namespace kr::testing {

// A project that touches every field of the file: every protocol, quick positions with
// and without focus, measured calibrations, unsupported channels, automation, custom
// curves, smooth keys and both modes. Ids are fixed so that the saved text is stable.
Project richProject();

// A key at t with the given values (NaN elsewhere).
Key makeKey(double t, std::initializer_list<std::pair<int, double>> values, bool smooth = false);

// Compact JSON text of a project's file form.
QByteArray fileText(const Project &project);

} // namespace kr::testing
