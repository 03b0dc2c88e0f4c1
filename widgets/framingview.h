#pragma once

#include "model/cameraconfig.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace kr {

// What a framing view draws of one camera's track in the current preset.
struct FramingRoute
{
    QList<ChannelValues> points; // the track's key values, in time order
    QList<ChannelValues> path;   // samples from the first to the last key; empty below two keys
    ChannelFlags channelOn{};    // the track's enabled channels
    int next = -1;               // the point a run heads for; -1 none
    bool reverse = false;        // the preset plays backwards
};

// Where one camera points: its present frame, the frames of its track's points with the path
// between them, the next point of a run and the frame asked for at the playhead. Frames are
// worked out in degrees (x right, y down) and fitted into the widget. Filled through the
// setters; it has no input of its own.
class FramingView : public QWidget
{
    Q_OBJECT

public:
    explicit FramingView(QWidget *parent = nullptr);

    void setCamera(const CameraConfig &camera);
    void setCurrentValues(const ChannelValues &values, const ChannelFlags &valid);
    void setTitle(const QString &name, bool online, bool selected);
    void setRoute(const FramingRoute &route);
    void setTarget(const ChannelValues &values, bool show);

    // The frame of a set of values, in degrees.
    QRectF frameRect(const ChannelValues &values) const;
    // The values a point, path sample or target is framed with: pan, tilt and zoom of channels
    // the track leaves off are the camera's present ones, where known.
    ChannelValues routeValues(const ChannelValues &values) const;

    // Everything a paint places, in widget pixels. A point or path sample whose frame is not a
    // finite rectangle is left out (its flag false) so the rest still shows.
    struct Placement
    {
        QRectF area;              // where the fitted rectangle goes
        QRectF fitted;            // the degree rectangle that fills the area
        double compression = 1.0; // horizontal factor for the mean tilt of the points
        double scale = 1.0;
        bool drawCurrent = false;
        bool drawTarget = false;
        bool drawRange = false;
        QRectF range;
        QRectF current;
        QRectF target;
        QList<QRectF> points;
        QList<bool> pointShown;
        QList<QPointF> path;
        QList<bool> pathShown;
    };
    Placement placement() const;

    // The point's colour before dimming, and whether the run has passed it.
    QColor pointColor(int index) const;
    bool pointPassed(int index) const;
    // Caption texts: the title line, and "Next: …" with its colour (empty without a next point).
    QString titleText() const;
    QString nextText() const;
    QColor nextColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool hasNext() const;
    void drawPoint(QPainter &painter, int index, const QRectF &rect) const;
    void drawCaption(QPainter &painter, const QRectF &plot) const;

    bool panInverted = false;
    bool tiltInverted = false;
    bool crop = false;
    ChannelValues rangeMin{};
    ChannelValues rangeMax{};
    ChannelValues current{};
    ChannelFlags currentKnown{};
    ChannelValues targetValues{};
    bool showTarget = false;
    FramingRoute route;
    QString title;
    bool online = true;
    bool selected = false;
};

} // namespace kr
