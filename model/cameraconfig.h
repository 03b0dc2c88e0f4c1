#pragma once

#include "model/channels.h"

#include <QList>
#include <QString>

#include <array>
#include <cmath>
#include <limits>

class QJsonObject;

namespace kr {

// Per-channel arrays: always 17 entries in channel order.
using ChannelValues = std::array<double, ChannelCount>;
using ChannelFlags = std::array<bool, ChannelCount>;

namespace Protocol {
enum : int {
    ViscaUdp = 0,
    ViscaTcp = 1,
    Simulator = 2,
    PanasonicUe4 = 3,
    PanasonicPtz = 4,
};
} // namespace Protocol

QString protocolName(int protocol);
int defaultPort(int protocol);
// Either of the two Panasonic protocols, which share the HTTP camera information.
bool isPanasonic(int protocol);

// A new random UUID as text without braces: the id of every new camera and preset.
QString newId();

// One channel's speed model: the speed (units per second) of each speed step, slowest first.
struct ChannelCalibration
{
    int minLevel = 1;      // device speed code of step 1; step k is sent as minLevel + k - 1
    QList<double> speeds;  // its length is the number of speed steps
    bool inverted = false; // reported position runs against the speed command
    bool measured = false;
    double byPosition = 0.0; // top speed from reported positions; above 0 it wins
    double delay = 0.0;      // seconds from command to motion, 0 to 1

    // steps speeds rising geometrically from slowest to fastest.
    static ChannelCalibration geometric(int minLevel, int steps, double slowest, double fastest);

    bool operator==(const ChannelCalibration &o) const
    {
        return minLevel == o.minLevel && speeds == o.speeds && inverted == o.inverted &&
               measured == o.measured && byPosition == o.byPosition && delay == o.delay;
    }
    bool operator!=(const ChannelCalibration &o) const { return !(*this == o); }
};

struct QuickPosition
{
    int number = 0; // 1 to 40
    QString name;
    double pan = 0.0;
    double tilt = 0.0;
    double zoom = 0.0;
    double focus = std::numeric_limits<double>::quiet_NaN(); // NaN: no focus stored
};

struct CameraConfig
{
    QString id;
    QString name;
    int protocol = Protocol::ViscaUdp;
    QString host;
    int port = 52381;
    int address = 1;
    std::array<ChannelCalibration, ChannelCount> calibration{};
    ChannelValues rangeMin{};
    ChannelValues rangeMax{};
    bool reversePan = false;
    bool reverseTilt = false;
    bool reverseZoom = false;
    ChannelFlags unsupported{};
    QString mac;
    QString model;
    QString firmware;
    QList<QuickPosition> quick;

    // A usable new camera of that protocol, with a new id.
    static CameraConfig defaults(int protocol);

    void setProtocol(int protocol);

    QuickPosition *findQuickPosition(int number);
    const QuickPosition *findQuickPosition(int number) const;
    // Replaces every position with the same number; the new one goes to the end.
    void setQuickPosition(const QuickPosition &position);
    void removeQuickPosition(int number);

    // The speed step (1 or more) that covers from -> to within the given time.
    int speedStepFor(int channel, double from, double to, double seconds) const;

    // The project file form; defined with the project file code.
    QJsonObject toJson() const;
    static CameraConfig fromJson(const QJsonObject &object);
};

} // namespace kr
