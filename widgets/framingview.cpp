/*
 * Stores the latest camera setup, pose, title, route and target, and turns them into a picture of
 * frames on each paint. The setters compare, store and ask for a repaint; painting then calls
 * placement(), which rebuilds the geometry from the stored state, so nothing computed is cached
 * between paints. Raw values become degree rectangles through frameRect(), with routeValues()
 * first filling in channels the track does not drive. Placement then squeezes, fits and maps them
 * to pixels, and the drawing helpers use that result together with the route's next index and
 * direction. Unset values travel through the arithmetic as NaN and are sorted out by finite
 * checks.
 */
#include "widgets/framingview.h"

#include "model/bilingual.h"
#include "model/historydiff.h"
#include "model/speedsteps.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// Raw pan and tilt units of the cameras per degree of turn.
constexpr double unitsPerDegree = 14.4;
// The AW-UE4 cuts its picture out of a wide one this many degrees across, 16:9.
constexpr double widePictureWidth = 111.11111111111111;
// Kept equal to the width times 9/16: 111.11 * 0.5625 = 62.5. Changing one without the other would
// give the outline a different shape from the frames cut out of it.
constexpr double widePictureHeight = 62.5;
constexpr double aspect = 9.0 / 16.0;
// Points near the zenith would squeeze the picture to a line; this is as far as it goes.
constexpr double minCompression = 0.2;
constexpr double pi = 3.14159265358979323846;

const QColor background(22, 25, 29);
const QColor rangeColour(62, 67, 76);
const QColor secondaryText(154, 160, 166);
const QColor text(227, 226, 232);
const QColor accent(43, 209, 190);
const QColor startColour(129, 201, 149);
const QColor endColour(242, 139, 130);
const QColor innerColour(253, 214, 99);
constexpr int passedAlpha = 90;

double radians(double degrees)
{
    return degrees * pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / pi;
}

// One unset pan, tilt or zoom makes some field NaN, so this is the test for whether a frame can be
// drawn at all.
bool finite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QRectF withCentre(const QRectF &r, const QPointF &c)
{
    return QRectF(c.x() - r.width() / 2, c.y() - r.height() / 2, r.width(), r.height());
}

// A QFont is sized in points or in pixels, and the getter of the unit not in use returns -1, hence
// the two branches. The pixel size is held at 1 or more because setPixelSize needs a positive
// number.
QFont smallFont(const QFont &base)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 0.85);
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * 0.85))));
    return font;
}

// Equal values, a channel left unset (NaN) in both counting as equal: points often leave some.
bool sameValues(const ChannelValues &a, const ChannelValues &b)
{
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (a[ch] != b[ch] && !(std::isnan(a[ch]) && std::isnan(b[ch])))
            return false;
    }
    return true;
}

bool sameValues(const QList<ChannelValues> &a, const QList<ChannelValues> &b)
{
    // With both end iterators given, lists of different length compare unequal instead of being
    // read past the end.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const ChannelValues &x, const ChannelValues &y) { return sameValues(x, y); });
}

// Covers each field of FramingRoute. A field added there must be added here too, or a change in it
// alone would not be stored or repainted.
bool sameRoute(const FramingRoute &a, const FramingRoute &b)
{
    return sameValues(a.points, b.points) && sameValues(a.path, b.path) &&
           a.channelOn == b.channelOn && a.next == b.next && a.reverse == b.reverse;
}

} // namespace

FramingView::FramingView(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(110);
}

// The setters are called on every refresh of the live panel and the framing windows, mostly
// with what the view already shows: they repaint only on a change.
void FramingView::setCamera(const CameraConfig &camera)
{
    const bool newCrop = camera.protocol == Protocol::PanasonicUe4;
    // Only what the geometry depends on is compared: the pan and tilt direction, the picture model
    // and the ranges. Other camera settings can change without a repaint.
    if (panInverted == camera.calibration[Pan].inverted &&
        tiltInverted == camera.calibration[Tilt].inverted && crop == newCrop &&
        sameValues(rangeMin, camera.rangeMin) && sameValues(rangeMax, camera.rangeMax))
        return;
    panInverted = camera.calibration[Pan].inverted;
    tiltInverted = camera.calibration[Tilt].inverted;
    crop = newCrop;
    rangeMin = camera.rangeMin;
    rangeMax = camera.rangeMax;
    update();
}

void FramingView::setCurrentValues(const ChannelValues &values, const ChannelFlags &valid)
{
    if (sameValues(current, values) && currentKnown == valid)
        return;
    current = values;
    currentKnown = valid;
    update();
}

void FramingView::setTitle(const QString &name, bool online_, bool selected_)
{
    if (title == name && online == online_ && selected == selected_)
        return;
    title = name;
    online = online_;
    selected = selected_;
    update();
}

void FramingView::setRoute(const FramingRoute &route_)
{
    if (sameRoute(route, route_))
        return;
    route = route_;
    update();
}

void FramingView::setTarget(const ChannelValues &values, bool show)
{
    if (sameValues(targetValues, values) && showTarget == show)
        return;
    targetValues = values;
    showTarget = show;
    update();
}

// Zoom sets the size, pan and tilt the centre. NaN in pan, tilt or zoom passes into the result, so
// callers check it with finite() before drawing.
QRectF FramingView::frameRect(const ChannelValues &values) const
{
    const double span = rangeMax[Zoom] - rangeMin[Zoom];
    // An empty or unset zoom range counts as fully wide, which avoids a division by zero.
    const double z = span > 0 ? (values[Zoom] - rangeMin[Zoom]) / span : 0.0;
    double w;
    double h;
    if (crop) {
        // The cut-out narrows linearly to half the wide picture: z = 0 gives 111.1 degrees, z =
        // 0.5 gives 83.3 and z = 1 gives 55.6.
        w = (1.0 - z / 2.0) * widePictureWidth;
        h = w * aspect;
    } else {
        w = zoomToViewAngle(z);
        // A flat picture has its 9:16 ratio in the tangents of the half angles, not in the angles
        // themselves. A 60 degree width gives atan(0.577 * 0.5625) * 2, about 36 degrees, where a
        // plain ratio would give 33.75.
        h = 2.0 * degrees(std::atan(std::tan(radians(w / 2.0)) * aspect));
    }
    const double x = (panInverted ? -values[Pan] : values[Pan]) / unitsPerDegree;
    // The sign is the opposite of pan's because y grows downwards: without inversion, a tilt of
    // 144 lands at y = -10, above the centre.
    const double y = (tiltInverted ? values[Tilt] : -values[Tilt]) / unitsPerDegree;
    return QRectF(x - w / 2.0, y - h / 2.0, w, h);
}

ChannelValues FramingView::routeValues(const ChannelValues &values) const
{
    ChannelValues v = values;
    for (int ch : {Pan, Tilt, Zoom}) {
        // An enabled channel keeps its value even when that is NaN, so such a point is left out
        // rather than drawn at the camera's present position. A disabled channel with no known
        // present value also keeps its own.
        if (!route.channelOn[ch] && currentKnown[ch])
            v[ch] = current[ch];
    }
    return v;
}

// Works in degrees first, then squeezes, picks the rectangle to fit and maps everything to pixels.
// The order matters: the squeeze needs the mean tilt of all shown points, and the fit needs the
// squeezed frames.
FramingView::Placement FramingView::placement() const
{
    Placement g;
    const QRectF plot = QRectF(rect()).adjusted(10, 10, -10, -10);

    QRectF cur = frameRect(current);
    // The present frame is taken straight from the camera's values, without routeValues(). It
    // needs known pan and tilt and a camera that is online.
    g.drawCurrent = currentKnown[Pan] && currentKnown[Tilt] && online && finite(cur);
    QRectF tgt = frameRect(routeValues(targetValues));
    g.drawTarget = showTarget && finite(tgt);

    const int n = int(route.points.size());
    g.points.reserve(n);
    g.pointShown.reserve(n);
    int shownPoints = 0;
    double sumY = 0.0;
    for (const ChannelValues &p : route.points) {
        const QRectF r = frameRect(routeValues(p));
        const bool shown = finite(r);
        // Left-out points are still appended, so that indices here match route.points and
        // route.next.
        g.points.append(r);
        g.pointShown.append(shown);
        if (shown) {
            ++shownPoints;
            sumY += r.center().y();
        }
    }
    g.path.reserve(route.path.size());
    g.pathShown.reserve(route.path.size());
    for (const ChannelValues &s : route.path) {
        const QPointF c = frameRect(routeValues(s)).center();
        g.path.append(c);
        g.pathShown.append(finite(c));
    }

    QRectF range;
    if (crop) {
        range = QRectF(-widePictureWidth / 2, -widePictureHeight / 2, widePictureWidth,
                       widePictureHeight);
    } else {
        const double panSign = panInverted ? -1.0 : 1.0;
        const double tiltSign = tiltInverted ? 1.0 : -1.0;
        const QPointF a(panSign * rangeMin[Pan] / unitsPerDegree,
                        tiltSign * rangeMin[Tilt] / unitsPerDegree);
        const QPointF b(panSign * rangeMax[Pan] / unitsPerDegree,
                        tiltSign * rangeMax[Tilt] / unitsPerDegree);
        // The corners come from the minimum and maximum, but a sign flip swaps them: uninverted
        // tilt puts the maximum at the top. Normalizing gives a positive width and height again.
        range = QRectF(a, b).normalized();
    }

    QRectF fitted;
    if (shownPoints == 0) {
        // With no point to show, the whole range is fitted and nothing is squeezed. The 8 extra
        // pixels start the area at y = 18, where the caption strip ends.
        g.area = plot.adjusted(0, 8, 0, 0);
        fitted = range;
    } else {
        // Pan degrees shrink towards the zenith: squeeze x by the cosine of the points' tilt.
        const double e =
            crop ? 1.0 : std::max(std::cos(radians(sumY / shownPoints)), minCompression);
        // A mean of 60 degrees up or down gives 0.5; 85 degrees would give 0.087 and is held at
        // 0.2. The cropped view stays at 1 because its frames lie in one flat picture.
        g.compression = e;
        // Only the centre moves towards zero; the frame keeps its size and so its picture shape.
        // The range outline below is narrowed as a whole instead, since its edges are pan
        // positions.
        const auto squeeze = [e](const QRectF &r) {
            return withCentre(r, QPointF(e * r.center().x(), r.center().y()));
        };
        cur = squeeze(cur);
        tgt = squeeze(tgt);
        for (QRectF &r : g.points)
            r = squeeze(r);
        for (QPointF &p : g.path)
            p.setX(p.x() * e);
        range = QRectF(range.left() * e, range.top(), range.width() * e, range.height());

        // The area starts at y = 34. A point's label reaches 15 pixels above its frame, so it
        // stays below the caption, which ends at 18.
        g.area = plot.adjusted(6, 24, -6, 0);
        // The fit spans the present frame and the shown points. Target, path and range take no
        // part, so they may run outside the area.
        bool first = true;
        if (g.drawCurrent) {
            fitted = cur;
            first = false;
        }
        for (int i = 0; i < n; ++i) {
            if (!g.pointShown[i])
                continue;
            fitted = first ? g.points[i] : fitted.united(g.points[i]);
            first = false;
        }
    }
    if (!(fitted.width() > 0 && fitted.height() > 0 && finite(fitted)))
        fitted = QRectF(-1, -1, 2, 2);
    g.fitted = fitted;
    g.drawRange = finite(range);

    // The smaller ratio fits both directions: an area of 300 by 100 and a fitted 60 by 40 give
    // min(2.5, 5) = 2.5 pixels per degree.
    const double scale =
        std::min(g.area.height() / fitted.height(), g.area.width() / fitted.width());
    g.scale = scale;
    const QPointF from = fitted.center();
    const QPointF to = g.area.center();
    const auto mapPoint = [&](const QPointF &q) { return (q - from) * scale + to; };
    const auto mapRect = [&](const QRectF &r) {
        return QRectF(mapPoint(r.topLeft()), r.size() * scale);
    };
    // Rectangles that failed the finite check are mapped as well; the flags set earlier keep them
    // from being drawn.
    g.range = mapRect(range);
    g.current = mapRect(cur);
    g.target = mapRect(tgt);
    for (QRectF &r : g.points)
        r = mapRect(r);
    for (QPointF &p : g.path)
        p = mapPoint(p);
    return g;
}

bool FramingView::hasNext() const
{
    // Guards every use of route.next as an index, both for -1 and for a number beyond the present
    // points.
    return route.next >= 0 && route.next < route.points.size();
}

QColor FramingView::pointColor(int index) const
{
    const int n = int(route.points.size());
    // Tested before the last index, so a single point gets the start colour. drawPoint() picks its
    // label in the same order.
    if (index == 0)
        return startColour;
    if (index == n - 1)
        return endColour;
    return innerColour;
}

// With four points and next = 2, a forward run has passed 0 and 1; with next = 1, a reversed one
// has passed 2 and 3. The point where the run finishes is never counted as passed.
bool FramingView::pointPassed(int index) const
{
    const int n = int(route.points.size());
    const int next = route.next;
    if (!route.reverse)
        return next >= 0 && index < next && index != n - 1;
    return next < n && index > next && index != 0;
}

QString FramingView::titleText() const
{
    if (title.isEmpty()) {
        return crop ? bilingual("Frame within the wide picture", "広角映像の中の切り出し範囲")
                    : bilingual("Where the camera points", "カメラの向き");
    }
    return online ? title : bilingual("%1 (offline)", "%1（オフライン）").arg(title);
}

QString FramingView::nextText() const
{
    if (!hasNext())
        return QString();
    return bilingual("Next: %1", "次：%1").arg(pointName(route.next, int(route.points.size())));
}

QColor FramingView::nextColor() const
{
    return hasNext() ? pointColor(route.next) : QColor();
}

QSize FramingView::sizeHint() const
{
    return QSize(260, 150);
}

void FramingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), background);
    painter.setFont(smallFont(font()));
    const QRectF plot = QRectF(rect()).adjusted(10, 10, -10, -10);
    const Placement g = placement();
    const int n = int(route.points.size());

    painter.save();
    painter.setClipRect(rect());
    painter.setBrush(Qt::NoBrush);
    if (g.drawRange) {
        painter.setPen(QPen(rangeColour, 1, Qt::DashLine));
        painter.drawRect(g.range);
    }

    // A left-out sample breaks the line rather than joining its neighbours across it.
    painter.setPen(QPen(secondaryText, 1, Qt::DotLine));
    QPolygonF run;
    // Runs one step past the last sample so that the final stretch is drawn too. Shown, shown,
    // left out, shown draws one line through the first two; the lone last sample draws nothing.
    for (int i = 0; i <= g.path.size(); ++i) {
        if (i < g.path.size() && g.pathShown[i]) {
            run.append(g.path[i]);
            continue;
        }
        if (run.size() > 1)
            painter.drawPolyline(run);
        run.clear();
    }

    for (int i = 0; i < n; ++i) {
        if (i != route.next && g.pointShown[i])
            drawPoint(painter, i, g.points[i]);
    }
    // The next point is drawn after the others so that overlapping frames do not cover it.
    if (hasNext() && g.pointShown[route.next])
        drawPoint(painter, route.next, g.points[route.next]);

    if (g.drawTarget) {
        painter.setPen(QPen(text, 1.2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(g.target);
    }
    if (g.drawCurrent) {
        QColor fill = accent;
        fill.setAlpha(40);
        painter.setPen(QPen(accent, 2));
        painter.setBrush(fill);
        painter.drawRect(g.current);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(g.current.center(), 2.5, 2.5);
        if (hasNext() && g.pointShown[route.next]) {
            painter.setPen(QPen(text, 1.5));
            painter.drawLine(g.current.center(), g.points[route.next].center());
        }
    }
    painter.restore();

    drawCaption(painter, plot);
}

void FramingView::drawPoint(QPainter &painter, int index, const QRectF &rect) const
{
    const int n = int(route.points.size());
    const bool isNext = index == route.next;
    QColor colour = pointColor(index);
    if (pointPassed(index))
        colour.setAlpha(passedAlpha);

    painter.setPen(QPen(colour, isNext ? 2.5 : 1.2));
    if (isNext) {
        QColor fill = colour;
        fill.setAlpha(50);
        painter.setBrush(fill);
    } else {
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRect(rect);

    QString label;
    Qt::Alignment align;
    if (index == 0) {
        label = QStringLiteral("S");
        align = Qt::AlignLeft;
    } else if (index == n - 1) {
        label = QStringLiteral("E");
        align = Qt::AlignRight;
    } else {
        label = QString::number(index);
        align = Qt::AlignHCenter;
    }
    // At least 14 pixels wide, so the label of a tiny frame has room: a 10 pixel frame gets 14, a
    // 40 pixel one keeps 40. From there on, S and E line up with the frame's edges.
    const double width = std::max(7.0, rect.width() / 2.0) * 2.0;
    const QRectF box(rect.center().x() - width / 2.0, rect.top() - 1.0 - 14.0, width, 14.0);
    painter.drawText(box, int(align | Qt::AlignVCenter | Qt::TextDontClip), label);
}

void FramingView::drawCaption(QPainter &painter, const QRectF &plot) const
{
    const QRectF strip(plot.left(), 2, plot.width(), 16);
    if (title.isEmpty()) {
        painter.setPen(secondaryText);
        painter.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, titleText());
    } else {
        if (selected) {
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        QFont bold = painter.font();
        bold.setWeight(QFont::Bold);
        painter.save();
        painter.setFont(bold);
        painter.setPen(online ? text : secondaryText);
        // Measured with the bold font it is drawn in. The 90 pixels are kept free for the next
        // point's name at the right end of the same strip, and a very narrow widget gives width 0
        // rather than a negative one.
        const QString elided = QFontMetricsF(bold).elidedText(titleText(), Qt::ElideRight,
                                                              std::max(0.0, strip.width() - 90));
        painter.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, elided);
        painter.restore();
    }
    if (hasNext()) {
        painter.setPen(nextColor());
        painter.drawText(strip, Qt::AlignRight | Qt::AlignVCenter, nextText());
    }
}

} // namespace kr
