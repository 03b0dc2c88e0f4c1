#pragma once

#include "model/project.h"

#include <QList>
#include <QString>

namespace kr {

// One difference between two project states: one line of the history dialog, and the
// unit in which a single value can be brought back from a recorded state.
struct Change
{
    enum Kind : int {
        Camera = 0,
        CameraSettings = 1,
        Calibration = 2,
        Preset = 3,
        PresetName = 4,
        PresetCamera = 5,
        ChannelOn = 6,
        PointTime = 7,
        PointValue = 8,
        PointSmooth = 9,
        Curve = 10,
        Automation = 11,
        Modes = 12,
        FinalSettle = 13,
    };

    int kind = Camera;
    QString presetId; // empty for camera changes
    QString cameraId; // empty for preset changes
    int index = -1;   // point or segment index, -1 none
    int channel = -1; // -1 none, or every channel of a curve change
    QString name;     // what the change belongs to, for display
    QString label;
    QString before; // value texts; an em dash where the thing did not exist
    QString after;

    // Brings this change's place from source into target; false when the place does not
    // exist there or the change cannot be applied without breaking the key order.
    bool apply(const Project &source, Project &target) const;
};

QList<Change> diffProjects(const Project &before, const Project &after);
// Appends the track-level changes; each is a copy of base with kind, place and texts set.
void diffTracks(const Track &before, const Track &after, const Change &base, QList<Change> &out);

// Lookups by id; -1 when there is none.
int cameraIndex(const Project &project, const QString &cameraId);
int presetIndex(const Project &project, const QString &presetId);
int trackIndex(const Preset &preset, const QString &cameraId);

// Makes the target's camera (preset) with that id equal to the source's: replaced,
// inserted at the source's index (limited to the target's count) or removed. False when
// neither project has it.
bool copyCamera(const Project &source, Project &target, const QString &cameraId);
bool copyPreset(const Project &source, Project &target, const QString &presetId);
// Removes the tracks whose camera is not in the project.
void dropTracksOfMissingCameras(Preset &preset, const Project &project);

// The calibration part (speed tables, ranges, unsupported channels) is the same; a NaN
// range end equals a NaN.
bool calibrationEquals(const CameraConfig &a, const CameraConfig &b);

// The key of target that stands for key index of track: the same index when both have
// as many keys, else the first target key less than 0.05 s away; -1 when none.
int mapPointIndex(const Track &track, int index, const Track &target);

// Texts of the differences, in the current language.
QString cameraSettingsText(const CameraConfig &camera);
QString calibrationStateText(const CameraConfig &camera);
QString presetSummaryText(const Preset &preset);
QString trackSummaryText(const Track &track);
QString pointName(int index, int keyCount);
QString secondsText(double seconds);
QString valueText(int channel, double value);
QString modesText(int exposureMode, int whiteBalanceMode);
QString curveText(const kr::Curve &curve);

} // namespace kr
