#pragma once

#include "model/curve.h"
#include "model/project.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace kr {

class CurveCanvas;

// Edits the timing curves of one segment of a track: one channel's curve, or every
// channel's at once under "All". It holds only a pointer and indices into the main
// window's project; the canvas draws and drags through it.
class CurveEditor : public QWidget
{
    Q_OBJECT

public:
    explicit CurveEditor(QWidget *parent = nullptr);

    // The project is not owned; null shows nothing.
    void setProject(Project *project);
    void setSegment(int preset, int track, int segment);
    // Re-reads everything from the model.
    void refresh();
    // Gives the target channels the curve, then the smooth keys their handles back.
    void applyCurve(const Curve &curve);
    void updateInfo();

    bool segmentValid() const;
    // Null when the indices name nothing.
    const Track *track() const;
    // Null also for a segment whose camera was deleted.
    const CameraConfig *camera() const;
    // The channel whose curve is drawn and dragged, also under "All".
    int editChannel() const;
    Curve currentCurve() const;
    QList<int> targetChannels() const;

    // Whether the speed checks apply to the motion channel: on, with a camera that runs
    // curves and a speed table to measure against.
    bool speedChecked(int channel) const;
    // The segment's peak speed of the channel in per cent of the camera's top speed;
    // infinite for a change in no time, NaN where a value is unset.
    double peakPercent(int channel) const;

    Project *project = nullptr;
    int presetIndex = -1;
    int trackIndex = -1;
    int segmentIndex = -1;
    int channel = -1; // -1: "All"

    QPushButton *allButton = nullptr;
    std::array<QPushButton *, ChannelCount> channelButtons{};
    QLabel *infoLabel = nullptr;
    QLabel *titleLabel = nullptr;
    CurveCanvas *canvas = nullptr;
    QWidget *shapeRow = nullptr;

signals:
    // A curve of the model was changed here.
    void edited();

private:
    Track *editableTrack();
    QString infoText() const;
};

} // namespace kr
