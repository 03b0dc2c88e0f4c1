#pragma once

#include "widgets/cameravalues.h"

#include <QRectF>
#include <QWidget>

namespace kr {

// One camera's channel values under its framing view: the motion values and iris large, the
// picture values small, each with a bar of where it sits in its range. A value whose rounded
// reading changed lights up in its channel colour for a moment.
class ValueStrip : public QWidget
{
    Q_OBJECT

public:
    explicit ValueStrip(QWidget *parent = nullptr);

    // Takes the camera's values; a channel received before and now whose rounded value moved
    // is marked changed at kr::now.
    void setValues(const CameraValues &values);
    const CameraValues &values() const { return current; }
    double changedAt(int channel) const { return changed[channel]; }

    // The cell of a channel: channels 0 to 4 in the top row, the picture channels below in
    // rows of 6 (12 from 560 px wide).
    QRectF cellRect(int channel) const;
    // Whether the channel's value is shown, drawn dim, or lit after a recent change.
    bool valueShown(int channel) const;
    bool dim(int channel) const;
    bool lit(int channel) const;

    // The hover text: what the strip shows, with the picture channels' captions explained.
    static QString tipText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CameraValues current;
    ChannelValues changed{}; // kr::now of the last change per channel; 0 never
    bool litPainted = false; // the last paint lit a value
};

} // namespace kr
