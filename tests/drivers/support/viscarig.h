#pragma once

#include "drivers/visca/viscadriver.h"
#include "drivers/visca/viscamemorylink.h"
#include "viscafakecamera.h"

#include <QList>
#include <QMetaType>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace kr::testing {

// Version answers that select each model kind.
QByteArray genericVersion();
QByteArray sonyVersion();     // BRC-X400
QByteArray extendedVersion(); // BRC-AM7
QByteArray fmkVersion();      // FMK20SDI

// Version answer of a kind named "generic", "sony", "extended" or "fmk".
QByteArray kindVersion(const QString &kind);
// "01 06 04 | 01 04 07 00" into its messages; empty text gives none.
QList<QByteArray> hexList(const char *text);
// Values a positionReceived spy recorded for one channel.
QList<double> reports(const QSignalSpy &spy, int ch);

// A VISCA driver talking to a fake camera on loopback. The camera's plain calibrations
// (no inverted axes, 24 pan, tilt and zoom steps) keep the expected bytes readable.
struct ViscaRig
{
    explicit ViscaRig(ViscaFakeCamera::Transport transport, int address = 1);
    ~ViscaRig();

    // Opens with the camera answering the version inquiry with version; true once the
    // driver has been identified and its line is idle.
    bool openAs(const QByteArray &version);
    // True once nothing paced is queued or in flight.
    bool waitIdle(int timeoutMs = 3000);
    // Sends a direct command after everything before it and waits until the camera has it;
    // returns the commands that came before it, from mark on.
    QList<QByteArray> commandsUntilMarker(int mark);

    ViscaFakeCamera camera;
    CameraConfig config;
    std::unique_ptr<ViscaDriver> driver;
};

} // namespace kr::testing

// One driver operation, as a column of a test table.
using Op = std::function<void(kr::ViscaDriver &)>;
Q_DECLARE_METATYPE(Op)
