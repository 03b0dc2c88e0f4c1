#pragma once

#include "model/cameraconfig.h"
#include "model/channels.h"
#include "model/curve.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <limits>

class QJsonObject;
class QJsonValue;

namespace kr {

class History;

// How the camera's exposure is set during a move. 0: the track leaves it alone.
namespace ExposureMode {
enum : int {
    None = 0,
    Auto = 1,
    ShutterPriority = 2,
    IrisPriority = 3,
    Manual = 4,
    Other = 5, // an automatic mode a camera reports; never stored, counts like None
};
} // namespace ExposureMode

// How the camera's white balance is set during a move. 0: the track leaves it alone.
namespace WhiteBalanceMode {
enum : int {
    None = 0,
    Auto = 1,
    OnePush = 2,
    Temperature = 3,
    Manual = 4, // R and B gain
};
} // namespace WhiteBalanceMode

QString exposureModeName(int mode);
QString whiteBalanceModeName(int mode);

// Whether the camera obeys a value of the channel under those modes.
bool channelAdjustable(int channel, int exposureMode, int whiteBalanceMode);

// The channels of a track the user adds: everything but colour temperature and gain limit.
ChannelFlags defaultChannels();

// Every channel unset (NaN).
constexpr ChannelValues unsetValues()
{
    ChannelValues v{};
    for (double &x : v)
        x = std::numeric_limits<double>::quiet_NaN();
    return v;
}

// A point of a track.
struct Key
{
    double t = 0.0;                      // seconds from the preset start
    ChannelValues value = unsetValues(); // NaN: no value at this point
    bool smooth = false;                 // passes through without stopping; never first or last
};

// The timing between two neighbouring keys: one easing curve per channel.
struct Segment
{
    std::array<Curve, ChannelCount> curve{};

    // Every curve the first named curve shape.
    static Segment standard();
};

// One camera's part of a preset. Keys stay in time order and there is always exactly one
// segment fewer than keys; segment i runs from key i to key i + 1.
struct Track
{
    QString cameraId;
    ChannelFlags enabled = {true, true, true};
    QList<Key> keys;
    std::array<QList<QPointF>, ChannelCount> automation{}; // (time, value), picture channels only
    QList<Segment> segments;
    int exposureMode = ExposureMode::None;
    int whiteBalanceMode = WhiteBalanceMode::None;

    // Keys and automation mirrored in time over the duration, curves mirrored to match.
    Track reversedCopy(double duration) const;

    // Returns the index the key went to (after every key with the same time).
    int insertKey(const Key &key);
    void removeKey(int index);
    // The segment holding t (a key's time belongs to the segment ending there); -1 if none.
    int segmentAt(double t) const;
    // Gives every smooth inner key matching handles on both sides; run after key edits.
    void updateSmoothHandles();
    // Turning a channel on also resolves the modes and the channels it conflicts with.
    void setChannelEnabled(int channel, bool on);
    bool usesChannel(int channel) const;
    Track withoutChannels(const ChannelFlags &drop) const;
    // Fills unset values of enabled, adjustable picture channels; current may be null.
    bool fillLookValues(const double *current);

    // Sampling. values and velocities point to 17 doubles each.
    // sampleKeys writes velocities only where a segment is interpolated.
    void sampleKeys(double t, double *values, double *velocities) const;
    // Keys and curves, with recorded automation in place of the keys where there is some.
    void sample(double t, double *values, double *velocities) const;
    ChannelValues valueAt(double t) const;

    // Units per second; NaN when the channel is unset at either end, infinite for a change
    // in no time.
    double peakSpeed(int segment, int channel) const;
    bool segmentTooFast(int segment, int channel, const CameraConfig &camera) const;
    // The longest time the segment may take before the slowest step would overshoot;
    // writes the limiting channel to *channel when a limit was found.
    double maxSegmentDuration(int segment, const CameraConfig &camera,
                              int *channel = nullptr) const;

    // Replaces a picture channel's automation from raw (time, value) samples in time order.
    void setRecordedAutomation(int channel, const QList<QPointF> &samples, double length,
                               double fallback);

    // The project file form; defined with the project file code.
    QJsonObject toJson() const;
    static Track fromJson(const QJsonObject &object);
};

struct Project;

struct AlignResult
{
    int matched = 0;        // tracks that took the chosen track's times key by key
    int endsOnly = 0;       // tracks only fitted between its first and last key time
    bool stretched = false; // the preset was made longer
};

// A named, timed move of several cameras: at most one track per camera.
struct Preset
{
    QString id;
    QString name;
    QList<Track> tracks;
    bool finalSettle = true;
    bool reversed = false;    // only ever set on a reversed copy; never stored
    double minDuration = 0.0; // lower bound of duration(); non-zero only in a reversed copy

    Track *findTrack(const QString &cameraId);
    const Track *findTrack(const QString &cameraId) const;
    double duration() const;
    Preset reversedCopy() const;

    // Makes every other track follow the timing of tracks[trackIndex], then lengthens the
    // preset until no camera has to move faster than it can.
    AlignResult alignTo(int trackIndex, const Project &project);

    // The project file form; defined with the project file code.
    QJsonObject toJson() const;
    static Preset fromJson(const QJsonObject &object);
};

struct Project
{
    QList<CameraConfig> cameras;
    QList<Preset> presets;

    CameraConfig *findCamera(const QString &id);
    const CameraConfig *findCamera(const QString &id) const;

    // The project file form; defined with the project file code.
    QJsonObject toJson() const;
    static Project fromJson(const QJsonObject &object);
    static bool load(const QString &path, Project *out, QString *error, QJsonValue *history);
    bool save(const QString &path, QString *error, const QJsonValue &history) const;
    // The same with the history's stored form read or written in the same pass, never
    // whole in memory. Loading replaces only history's entries, as History::loadJson does;
    // a stored history that cannot be read leaves its text for the user in *historyError
    // and does not fail the load.
    static bool load(const QString &path, Project *out, QString *error, History *history,
                     QString *historyError);
    bool save(const QString &path, QString *error, const History &history) const;
};

// Ramer-Douglas-Peucker over points[first..last] by vertical distance: appends the kept
// points to out, the first point excluded and the last included.
void simplifyPolyline(const QList<QPointF> &points, int first, int last, double tolerance,
                      QList<QPointF> &out);

} // namespace kr
