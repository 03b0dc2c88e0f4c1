/*
 * Checks how a FramingView turns camera values into frames in degrees, fits them into the widget
 * and paints them. Tests feed the view through setCamera(), setCurrentValues(), setRoute(),
 * setTitle() and setTarget(), then read the geometry from frameRect() and placement(), or grab an
 * image and compare pixels at positions taken from that placement. Most geometry cases exist
 * twice: for a camera that turns, where frames are angles of view, and for one that cuts its frame
 * out of a wide picture. In both, y grows downwards, so tilting up gives smaller y values.
 */
#include "widgets/framingview.h"

#include "support/framingkit.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace kr;
using kr::test::framingCamera;
using kr::test::framingFlags;
using kr::test::framingValues;

namespace {

// NaN marks a channel that has no value. It is not equal to itself, so tests look for it with
// std::isnan() and not with a comparison.
const double unset = std::numeric_limits<double>::quiet_NaN();
const QColor background(22, 25, 29);
const QColor accent(43, 209, 190);
const QColor rangeColour(62, 67, 76);
const QColor green(129, 201, 149);
const QColor red(242, 139, 130);
const QColor yellow(253, 214, 99);

// Horizontal and vertical angle of view at the widest and the longest zoom (16:9).
constexpr double wideW = 60.3;
// Follows from the width through the tangent of the half angle, not by scaling degrees: 2 *
// atan(tan(60.3° / 2) * 9 / 16) = 36.187°.
constexpr double wideH = 36.187122006767446;
constexpr double teleW = 5.9;
constexpr double teleH = 3.320755820612247;
// The whole wide picture in crop mode: a height of 62.5 times 16 / 9.
constexpr double cropW = 111.11111111111111;

// Uses an absolute tolerance because some expected edges are 0, where a relative one has nothing
// to scale by. A NaN in either rectangle makes the result false, since comparisons with NaN fail.
bool fuzzyRect(const QRectF &a, const QRectF &b, double eps = 1e-6)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps &&
           std::abs(a.width() - b.width()) < eps && std::abs(a.height() - b.height()) < eps;
}

QString rectText(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Sets only points and flags. The path, the next point and the direction keep their defaults, and
// tests that need them assign them afterwards.
FramingRoute routeOf(const QList<ChannelValues> &points, ChannelFlags on = framingFlags(1, 1, 1))
{
    FramingRoute r;
    r.points = points;
    r.channelOn = on;
    return r;
}

// A view with the standard camera, the current frame at pan/tilt 0 at full zoom.
void prepare(FramingView &view, int protocol = Protocol::ViscaUdp)
{
    view.resize(400, 240);
    view.setCamera(framingCamera(protocol));
    view.setCurrentValues(framingValues(0, 0, 16384), framingFlags(1, 1, 1));
}

} // namespace

class TestFramingView : public QObject
{
    Q_OBJECT

private slots:
    void sizes()
    {
        FramingView view;
        QCOMPARE(view.minimumHeight(), 110);
        QCOMPARE(view.sizeHint(), QSize(260, 150));
    }

    void frameRect_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("panInverted");
        QTest::addColumn<bool>("tiltInverted");
        QTest::addColumn<double>("zoomMax");
        QTest::addColumn<double>("pan");
        QTest::addColumn<double>("tilt");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QRectF>("expected");

        QTest::newRow("widest at the centre") << 0 << false << false << 16384.0 << 0.0 << 0.0 << 0.0
                                              << QRectF(-wideW / 2, -wideH / 2, wideW, wideH);
        // 14.4 units are one degree: pan 144 is 10° to the right and tilt 288 is 20° up, which
        // puts the centre at (10, -20).
        QTest::newRow("longest zoom, pan right, tilt up draws higher")
            << 0 << false << false << 16384.0 << 144.0 << 288.0 << 16384.0
            << QRectF(10 - teleW / 2, -20 - teleH / 2, teleW, teleH);
        // Inversion flips the sign of the centre only; the size of the frame depends on zoom
        // alone.
        QTest::newRow("pan inverted") << 0 << true << false << 16384.0 << 144.0 << 0.0 << 16384.0
                                      << QRectF(-10 - teleW / 2, -teleH / 2, teleW, teleH);
        QTest::newRow("tilt inverted draws lower")
            << 0 << false << true << 16384.0 << 0.0 << 288.0 << 16384.0
            << QRectF(-teleW / 2, 20 - teleH / 2, teleW, teleH);
        // With a range that ends at 0 there is no proportion to compute for zoom 9000, and the
        // view must take the widest frame and not divide by zero.
        QTest::newRow("empty zoom range is the widest frame")
            << 0 << false << false << 0.0 << 0.0 << 0.0 << 9000.0
            << QRectF(-wideW / 2, -wideH / 2, wideW, wideH);
        QTest::newRow("crop, whole wide picture") << 3 << false << false << 16384.0 << 0.0 << 0.0
                                                  << 0.0 << QRectF(-cropW / 2, -31.25, cropW, 62.5);
        // The side shrinks as 1 - zoom / (2 * maximum): 8192 of 16384 leaves 0.75 of it, and half
        // of that, 0.375, lies on each side of the centre.
        QTest::newRow("crop, half zoom cuts three quarters")
            << 3 << false << false << 16384.0 << 0.0 << 0.0 << 8192.0
            << QRectF(-cropW * 0.375, -62.5 * 0.375, cropW * 0.75, 62.5 * 0.75);
        // The same formula at twice the maximum gives 1 - 1 = 0, an empty rectangle. Holding the
        // zoom at its limit would have left half the picture.
        QTest::newRow("crop, beyond the range is not clamped")
            << 3 << false << false << 16384.0 << 0.0 << 0.0 << 32768.0 << QRectF(0, 0, 0, 0);
    }

    void frameRect()
    {
        QFETCH(int, protocol);
        QFETCH(bool, panInverted);
        QFETCH(bool, tiltInverted);
        QFETCH(double, zoomMax);
        QFETCH(double, pan);
        QFETCH(double, tilt);
        QFETCH(double, zoom);
        QFETCH(QRectF, expected);

        // Each row changes its own copy of the camera before it is handed over, so the settings
        // are complete when setCamera() is called.
        CameraConfig camera = framingCamera(protocol);
        camera.calibration[Pan].inverted = panInverted;
        camera.calibration[Tilt].inverted = tiltInverted;
        camera.rangeMax[Zoom] = zoomMax;
        FramingView view;
        view.setCamera(camera);
        const QRectF r = view.frameRect(framingValues(pan, tilt, zoom));
        QVERIFY2(fuzzyRect(r, expected), qPrintable(rectText(r)));
    }

    // A track without pan keeps the camera's present pan; an unknown present value changes
    // nothing, and the current frame itself is never replaced.
    void offChannelsTakeTheCurrentValue()
    {
        FramingView view;
        prepare(view);
        view.setCurrentValues(framingValues(720, 144, 16384), framingFlags(1, 0, 1));
        // With the three channels off, pan and zoom come from the current values. Tilt is flagged
        // as unknown there, so the point keeps its own 288.
        view.setRoute(routeOf({framingValues(unset, 288, unset)}, framingFlags(0, 0, 0)));
        const ChannelValues v = view.routeValues(framingValues(unset, 288, unset));
        QCOMPARE(v[Pan], 720.0);
        QCOMPARE(v[Tilt], 288.0); // current tilt not valid
        QCOMPARE(v[Zoom], 16384.0);
        QVERIFY(std::isnan(v[Focus]));

        // Once the channel is on, a missing value stays missing: the present pan must not hide
        // that the point has none.
        view.setRoute(routeOf({framingValues(unset, 288, unset)}, framingFlags(1, 1, 1)));
        QVERIFY(std::isnan(view.routeValues(framingValues(unset, 288, unset))[Pan]));

        // The point is drawn at pan 50° and tilt 20° up, at the current zoom.
        view.setRoute(routeOf({framingValues(unset, 288, unset)}, framingFlags(0, 1, 0)));
        const FramingView::Placement g = view.placement();
        QVERIFY(g.pointShown[0]);
        // The point has no zoom of its own and takes the current one, so both frames are the same
        // size whatever the scale.
        QCOMPARE(g.points[0].size(), g.current.size());
    }

    void fitsTheRangeWithoutPoints_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QRectF>("fitted");
        // Pan reaches 170° to each side, and tilt runs from 90° up (y = -90) to 30° down (y = 30),
        // a height of 120.
        QTest::newRow("reachable range") << 0 << QRectF(-170, -90, 340, 120);
        QTest::newRow("wide picture") << 3 << QRectF(-cropW / 2, -31.25, cropW, 62.5);
    }

    void fitsTheRangeWithoutPoints()
    {
        QFETCH(int, protocol);
        QFETCH(QRectF, fitted);
        FramingView view;
        prepare(view, protocol);
        const FramingView::Placement g = view.placement();
        QVERIFY2(fuzzyRect(g.fitted, fitted), qPrintable(rectText(g.fitted)));
        // In a view of 400 x 240 this leaves 10 pixels at the left, right and bottom, and 18 at
        // the top.
        QCOMPARE(g.area, QRectF(10, 18, 380, 212));
        QCOMPARE(g.compression, 1.0);
        // The range fills the area's width or height and sits in its centre.
        QVERIFY(std::abs(g.range.center().x() - g.area.center().x()) < 1e-6);
        QVERIFY(std::abs(g.range.center().y() - g.area.center().y()) < 1e-6);
        // The scale is the smaller of the two ratios. The reachable range fills the width (380 /
        // 340 = 1.12 against 212 / 120 = 1.77), while the wide picture fills the height (212 /
        // 62.5 = 3.39 against 380 / 111.1 = 3.42). Hence either side may match.
        QVERIFY(std::abs(g.range.width() - g.area.width()) < 1e-6 ||
                std::abs(g.range.height() - g.area.height()) < 1e-6);
    }

    // With points the view fits them and the current frame, however small, and leaves the
    // range out.
    void fitsPointsAndCurrent()
    {
        FramingView view;
        prepare(view);
        view.setRoute(routeOf({framingValues(-720, 0, 16384), framingValues(720, 0, 16384)}));
        FramingView::Placement g = view.placement();
        // Smaller than the area used without points: 6 pixels less at each side and 16 less at the
        // top.
        QCOMPARE(g.area, QRectF(16, 34, 368, 196));
        QVERIFY(std::abs(g.compression - 1.0) < 1e-12);
        // Pan -720 and 720 are -50° and 50°. The fit has to include the frames around those
        // centres, so half a frame width is added at each end.
        QVERIFY2(fuzzyRect(g.fitted, QRectF(-50 - teleW / 2, -teleH / 2, 100 + teleW, teleH)),
                 qPrintable(rectText(g.fitted)));
        // Width decides here: 368 / 105.9 = 3.48 pixels per degree, against 196 / 3.32 = 59 for
        // the height. The outer frames therefore touch both sides of the area.
        QVERIFY(std::abs(g.scale - 368 / (100 + teleW)) < 1e-9);
        QVERIFY(std::abs(g.points[0].left() - 16) < 1e-9);
        QVERIFY(std::abs(g.points[1].right() - 384) < 1e-9);

        // The current frame far away takes part; it is left out when the pan is unknown.
        view.setCurrentValues(framingValues(-1440, 0, 16384), framingFlags(1, 1, 1));
        g = view.placement();
        QVERIFY(std::abs(g.fitted.left() - (-100 - teleW / 2)) < 1e-9);
        view.setCurrentValues(framingValues(-1440, 0, 16384), framingFlags(0, 1, 1));
        g = view.placement();
        QVERIFY(!g.drawCurrent);
        QVERIFY(std::abs(g.fitted.left() - (-50 - teleW / 2)) < 1e-9);
    }

    // Away from the horizon a degree of pan covers less of the picture, so horizontal distances
    // are multiplied by the cosine of the mean tilt. It is held at 0.2 or above: cos 80° is 0.17.
    // The sign of the tilt does not matter.
    void compression_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<double>("tiltDegrees");
        QTest::addColumn<double>("compression");
        QTest::newRow("level") << 0 << 0.0 << 1.0;
        QTest::newRow("40 degrees up") << 0 << 40.0 << std::cos(40 * M_PI / 180);
        QTest::newRow("80 degrees up is held at 0.2") << 0 << 80.0 << 0.2;
        QTest::newRow("80 degrees down likewise") << 0 << -80.0 << 0.2;
        // In crop mode positions lie in a flat picture, so no such correction applies.
        QTest::newRow("crop never compresses") << 3 << 80.0 << 1.0;
    }

    void compression()
    {
        QFETCH(int, protocol);
        QFETCH(double, tiltDegrees);
        QFETCH(double, compression);
        FramingView view;
        prepare(view, protocol);
        // The current frame is flagged as unknown so that only the two points decide the fit.
        view.setCurrentValues(framingValues(0, 0, 0), framingFlags(0, 0, 0));
        // 40° becomes 576 units. The two points below lie 10° under and over that value, so a
        // result taken from just one of them would miss the expected factor.
        const double tilt = tiltDegrees * 14.4;
        // Mean tilt of the points is tiltDegrees.
        view.setRoute(routeOf(
            {framingValues(-144, tilt - 144, 16384), framingValues(144, tilt + 144, 16384)}));
        const FramingView::Placement g = view.placement();
        QVERIFY2(std::abs(g.compression - compression) < 1e-9,
                 qPrintable(QString::number(g.compression)));
        // Centres move in x by the factor, sizes stay.
        const QRectF a = view.frameRect(framingValues(-144, tilt - 144, 16384));
        // The first point is at pan -10°. With a mean tilt of 40° its centre moves to -7.66°,
        // while half its full width is still subtracted to find the left edge.
        const double centreX = -10 * compression;
        QVERIFY(std::abs(g.fitted.left() - (centreX - a.width() / 2)) < 1e-9);
        QVERIFY(std::abs(g.points[0].width() - a.width() * g.scale) < 1e-9);
    }

    // With neither a camera nor values there is nothing to fit. The square of 2 x 2 around the
    // origin keeps the scale finite, which a size of zero would not.
    void emptyFitFallsBack()
    {
        FramingView view;
        view.resize(400, 240);
        const FramingView::Placement g = view.placement();
        QCOMPARE(g.fitted, QRectF(-1, -1, 2, 2));
        QVERIFY(!g.drawCurrent);
    }

    // Points or samples that cannot be framed are left out; the rest still fits and shows.
    void unframablePointsAreLeftOut()
    {
        FramingView view;
        prepare(view, Protocol::PanasonicUe4);
        // Of these points only the first is complete: the second lacks pan and the third lacks
        // zoom. The channels are on, so the gaps are not filled from the current values.
        FramingRoute route = routeOf({framingValues(-720, 0, 16384), framingValues(unset, 0, 16384),
                                      framingValues(720, 0, unset)});
        route.path = {framingValues(-720, 0, 16384), framingValues(unset, 0, 0),
                      framingValues(720, 0, 16384)};
        route.next = 1;
        view.setRoute(route);
        FramingView::Placement g = view.placement();
        // The flags keep one entry for each input point, in the same order, so an index into the
        // route stays valid when points are left out.
        QCOMPARE(g.pointShown, (QList<bool>{true, false, false}));
        QCOMPARE(g.pathShown, (QList<bool>{true, false, true}));
        QVERIFY(g.drawCurrent);
        QVERIFY(std::isfinite(g.scale));
        // A single NaN taken into the bounding box could spoil the whole fit, so the left edge
        // must come from the one complete point and both the right edge and the scale must be
        // finite.
        QVERIFY(std::abs(g.fitted.left() - view.frameRect(framingValues(-720, 0, 16384)).left()) <
                1e-9);
        QVERIFY(std::isfinite(g.fitted.right()));

        // grab() paints the widget into an image without showing it, so the pixel checks need no
        // window on screen.
        const QImage image = view.grab().toImage();
        // Point 0 is passed on the way to point 1, so it is dimmed.
        QVERIFY(kr::test::framingNear(image, g.points[0].topLeft().toPoint(),
                                      kr::test::framingBlend(background, green, 90), 2, 12));
        QVERIFY(kr::test::framingNear(image, g.current.topLeft().toPoint(), accent, 2));

        // No point can be framed: fit the range as without points.
        view.setRoute(routeOf({framingValues(unset, 0, 0)}));
        // A point that cannot be framed counts as no point at all when it comes to choosing what
        // to fit.
        g = view.placement();
        QCOMPARE(g.pointShown, QList<bool>{false});
        QVERIFY(fuzzyRect(g.fitted, QRectF(-cropW / 2, -31.25, cropW, 62.5)));
    }

    void captions_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no title") << 0 << 0 << QString() << true << "Where the camera points";
        // This row is offline and still expects no "(offline)": the addition belongs to a camera's
        // title, not to the caption used in place of one.
        QTest::newRow("no title, crop")
            << 0 << 3 << QString() << false << "Frame within the wide picture";
        QTest::newRow("online") << 0 << 0 << "Cam A" << true << "Cam A";
        QTest::newRow("offline") << 0 << 0 << "Cam A" << false << "Cam A (offline)";
        QTest::newRow("ja no title")
            << 1 << 0 << QString() << true << QString::fromUtf8("カメラの向き");
        QTest::newRow("ja crop") << 1 << 3 << QString() << true
                                 << QString::fromUtf8("広角映像の中の切り出し範囲");
        QTest::newRow("ja offline")
            << 1 << 0 << "Cam A" << false << QString::fromUtf8("Cam A（オフライン）");
    }

    void captions()
    {
        QFETCH(int, language);
        QFETCH(int, protocol);
        QFETCH(QString, title);
        QFETCH(bool, online);
        QFETCH(QString, expected);
        // Has to be a named object: an unnamed temporary would be destroyed at the end of this
        // statement, before any text is read.
        kr::test::FramingLanguage scope(language);
        FramingView view;
        view.setCamera(framingCamera(protocol));
        view.setTitle(title, online, false);
        QCOMPARE(view.titleText(), expected);
    }

    void nextCaption_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("next");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("start") << 0 << 3 << 0 << "Next: Start" << green;
        QTest::newRow("end") << 0 << 3 << 2 << "Next: End" << red;
        // Index 0 is the start, so the index of an inner point is also its number: index 2 is
        // "Point 2".
        QTest::newRow("inner") << 0 << 5 << 2 << "Next: Point 2" << yellow;
        // A lone point is both first and last, and the start wins for the text as well as for the
        // colour.
        QTest::newRow("single point is the start") << 0 << 1 << 0 << "Next: Start" << green;
        // No next point means an empty text and an invalid colour. The row below expects the same
        // for an index equal to the count.
        QTest::newRow("none") << 0 << 3 << -1 << QString() << QColor();
        QTest::newRow("past the end") << 0 << 3 << 3 << QString() << QColor();
        QTest::newRow("ja start") << 1 << 3 << 0 << QString::fromUtf8("次：スタート") << green;
        QTest::newRow("ja inner") << 1 << 5 << 3 << QString::fromUtf8("次：経過点 3") << yellow;
    }

    void nextCaption()
    {
        QFETCH(int, language);
        QFETCH(int, count);
        QFETCH(int, next);
        QFETCH(QString, expected);
        QFETCH(QColor, colour);
        kr::test::FramingLanguage scope(language);
        FramingView view;
        FramingRoute route = routeOf(QList<ChannelValues>(count, framingValues(0, 0, 0)));
        route.next = next;
        view.setRoute(route);
        QCOMPARE(view.nextText(), expected);
        QCOMPARE(view.nextColor(), colour);
    }

    // Character i of the expected string stands for point i, and 1 means passed. Forward, a point
    // is passed when it lies before the next one and is not the end; backward, when it lies after
    // the next one and is not the start.
    void dimming_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("passed");
        QTest::newRow("forward, heading for 2") << 5 << 2 << false << "11000";
        QTest::newRow("forward, none") << 5 << -1 << false << "00000";
        // Next is 5 with five points, so the run is over. The four before it are dimmed, and the
        // end stays bright because the camera is there.
        QTest::newRow("forward, past the end keeps the end") << 5 << 5 << false << "11110";
        QTest::newRow("forward, single point") << 1 << 1 << false << "0";
        QTest::newRow("backward, heading for 2") << 5 << 2 << true << "00011";
        // Backward, -1 plays the part that the count plays forward: the run has gone past the
        // start, which alone stays bright.
        QTest::newRow("backward, none keeps the start") << 5 << -1 << true << "01111";
        QTest::newRow("backward, from the end") << 5 << 5 << true << "00000";
        QTest::newRow("backward, at the start") << 5 << 0 << true << "01111";
    }

    void dimming()
    {
        QFETCH(int, count);
        QFETCH(int, next);
        QFETCH(bool, reverse);
        QFETCH(QString, passed);
        FramingView view;
        FramingRoute route = routeOf(QList<ChannelValues>(count, framingValues(0, 0, 0)));
        route.next = next;
        route.reverse = reverse;
        view.setRoute(route);
        QString got;
        for (int i = 0; i < count; ++i)
            got += view.pointPassed(i) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, passed);
        QCOMPARE(view.pointColor(0), green);
        // Inner and end colours exist only with more than two points here; with one point, index 0
        // is also the last and must be green.
        if (count > 2) {
            QCOMPARE(view.pointColor(1), yellow);
            QCOMPARE(view.pointColor(count - 1), red);
        }
    }

    void paintsTheRangeDashed()
    {
        FramingView view;
        prepare(view);
        const QImage image = view.grab().toImage();
        const FramingView::Placement g = view.placement();
        // The range is 380 pixels wide and 134.1 high around y = 124, so its top edge falls at
        // 56.9. It is rounded to row 57, and row 56 is examined as well.
        const int y = int(std::lround(g.range.top()));
        // The edge may straddle two pixel rows: a column is lit when either row is.
        const auto lit = [&](int x) {
            return !kr::test::framingClose(image.pixelColor(x, y), background, 6) ||
                   !kr::test::framingClose(image.pixelColor(x, y - 1), background, 6);
        };
        int dash = 0;
        int gap = 0;
        // The conditional picks which of the two counters is incremented. Ten pixels are left out
        // at each end to keep the corners and the vertical edges out of the count. A solid line
        // would give no gaps and a missing one no dashes.
        for (int x = int(g.range.left()) + 10; x < int(g.range.right()) - 10; ++x)
            ++(lit(x) ? dash : gap);
        QVERIFY2(dash > 20 && gap > 20, qPrintable(QStringLiteral("%1 %2").arg(dash).arg(gap)));
    }

    void paintsCurrentAndNext()
    {
        FramingView view;
        prepare(view);
        FramingRoute route = routeOf({framingValues(-720, 0, 16384), framingValues(-360, 0, 16384),
                                      framingValues(720, 0, 16384)});
        // Heading for the last point means that points 0 and 1 are passed.
        route.next = 2;
        view.setRoute(route);
        const FramingView::Placement g = view.placement();
        const QImage image = view.grab().toImage();

        // Current frame: accent border, faint accent fill.
        QVERIFY(kr::test::framingNear(
            image, QPoint(int(g.current.left()), int(g.current.center().y()) + 3), accent, 1));
        // A frame is about 20 x 12 pixels here, so a quarter of the width across and 3 pixels down
        // is inside the border and away from the centre.
        const QPoint inside(int(g.current.left() + g.current.width() / 4),
                            int(g.current.top() + 3));
        QVERIFY(kr::test::framingClose(image.pixelColor(inside),
                                       kr::test::framingBlend(background, accent, 40), 4));

        // The next point is filled; a passed point is outlined only, and dimmed.
        const auto interior = [](const QRectF &r) {
            return QPoint(int(r.left() + r.width() / 4), int(r.top() + 3));
        };
        QVERIFY(kr::test::framingClose(image.pixelColor(interior(g.points[2])),
                                       kr::test::framingBlend(background, red, 50), 4));
        QVERIFY(kr::test::framingClose(image.pixelColor(interior(g.points[0])), background, 2));
        const QPoint edge(int(g.points[0].left() + g.points[0].width() / 2),
                          int(std::lround(g.points[0].top())));
        QVERIFY(kr::test::framingNear(image, edge, kr::test::framingBlend(background, green, 90), 1,
                                      14));
        // The check above accepts any match nearby, so this one makes sure that green at full
        // strength does not occur there: the outline has to be dimmed.
        QVERIFY(!kr::test::framingNear(image, edge, green, 1, 30));

        kr::test::framingSave(&view, QStringLiteral("framingview_en"));
    }

    void selectedBorder()
    {
        FramingView view;
        prepare(view);
        view.setTitle(QStringLiteral("Cam A"), true, true);
        QImage image = view.grab().toImage();
        // Samples the left edge of the widget halfway down, far from the title. The third argument
        // of setTitle() switches the border, and the second half shows that it goes away again.
        QVERIFY(kr::test::framingClose(image.pixelColor(1, 120), accent, 30));
        view.setTitle(QStringLiteral("Cam A"), true, false);
        image = view.grab().toImage();
        QVERIFY(kr::test::framingClose(image.pixelColor(1, 120), background, 2));
    }

    // The live panel and the framing windows hand the view the same things many times a
    // second: only a change repaints it, also with points that leave channels unset.
    void repaintsOnlyOnChange_data()
    {
        // The row name is also the name of the setter to call, so each setter is tested on a fresh
        // view.
        QTest::addColumn<QString>("setter");
        for (const char *setter : {"camera", "current", "title", "route", "target"})
            QTest::newRow(setter) << QString::fromLatin1(setter);
    }
    void repaintsOnlyOnChange()
    {
        QFETCH(QString, setter);
        FramingView view;
        prepare(view);
        view.setTitle(QStringLiteral("Stage left"), true, false);
        FramingRoute route =
            routeOf({framingValues(-900, -100, 4000), framingValues(900, 50, 6000)});
        route.path = {framingValues(-900, -100, 4000), framingValues(900, 50, 6000)};
        route.next = 1;
        view.setRoute(route);
        view.setTarget(framingValues(100, 150, 10000), true);
        // Created before show(), so that the first paint is counted and the wait below can end.
        kr::test::FramingPaintCounter paints(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(paints.of(&view) > 0);

        // Calls one setter, either with the values the view already holds or with one field
        // changed. The unchanged values must stay identical to those in prepare() and above, or
        // the check for no repaint fails for the wrong reason.
        const auto apply = [&](bool change) {
            CameraConfig camera = framingCamera();
            ChannelValues current = framingValues(0, 0, 16384);
            QString title = QStringLiteral("Stage left");
            FramingRoute r = route;
            ChannelValues target = framingValues(100, 150, 10000);
            if (change) {
                camera.rangeMax[Pan] = 1224;
                current[Pan] = 200;
                title = QStringLiteral("Balcony");
                // Alters a path sample and leaves the points alone, so a comparison that looked
                // only at the points would miss it.
                r.path[1][Pan] = 800;
                target[Tilt] = 100;
            }
            if (setter == QLatin1String("camera"))
                view.setCamera(camera);
            else if (setter == QLatin1String("current"))
                view.setCurrentValues(current, framingFlags(1, 1, 1));
            else if (setter == QLatin1String("title"))
                view.setTitle(title, true, false);
            else if (setter == QLatin1String("route"))
                view.setRoute(r);
            else
                view.setTarget(target, true);
        };

        // Paints still pending from showing the window are worked off before the counter is
        // cleared; otherwise they would be counted against the setter.
        QCoreApplication::processEvents();
        paints.reset();
        apply(false);
        QCoreApplication::processEvents();
        // For the route and the values this also covers unset channels: they hold NaN, and a plain
        // comparison would find a difference each time.
        QCOMPARE(paints.of(&view), 0);
        apply(true);
        QTRY_COMPARE(paints.of(&view), 1);
    }

    // Makes pictures to look at in both languages. There are no checks here.
    void pictures()
    {
        for (int language : {0, 1}) {
            kr::test::FramingLanguage scope(language);
            const QString suffix = language ? QStringLiteral("_ja") : QStringLiteral("_en");
            FramingView view;
            prepare(view);
            view.setCurrentValues(framingValues(-200, 60, 9000), framingFlags(1, 1, 1));
            view.setTitle(QStringLiteral("Stage left"), true, true);
            FramingRoute route =
                routeOf({framingValues(-900, -100, 4000), framingValues(-200, 100, 9000),
                         framingValues(300, 200, 12000), framingValues(900, 50, 6000)});
            // 61 samples from s = 0 to 1: pan runs evenly from -900 to 900 while tilt follows half
            // a sine wave. At i = 30 the sample is pan 0, tilt 200, zoom 6000.
            for (int i = 0; i <= 60; ++i) {
                const double s = i / 60.0;
                route.path.append(framingValues(-900 + 1800 * s, -100 + 300 * std::sin(s * M_PI),
                                                4000 + 4000 * s));
            }
            route.next = 2;
            view.setRoute(route);
            view.setTarget(framingValues(100, 150, 10000), true);
            kr::test::framingSave(&view, QStringLiteral("framingview_run") + suffix);
            // As the live panel holds it.
            view.setFixedHeight(96);
            // setFixedHeight() has to come first because it also lowers the minimum height, 110 as
            // sizes() checks; resize() alone would not get below that.
            view.resize(340, 96);
            view.setTitle(QString(), true, false);
            kr::test::framingSave(&view, QStringLiteral("framingview_panel") + suffix);

            FramingView crop;
            prepare(crop, Protocol::PanasonicUe4);
            crop.setCurrentValues(framingValues(0, 0, 8000), framingFlags(1, 1, 1));
            kr::test::framingSave(&crop, QStringLiteral("framingview_crop") + suffix);

            FramingView offline;
            prepare(offline);
            offline.setTitle(QStringLiteral("Balcony"), false, false);
            FramingRoute back = route;
            // Running backwards towards point 1, points 2 and 3 are the passed ones, the reverse
            // of the picture above.
            back.reverse = true;
            back.next = 1;
            offline.setRoute(back);
            kr::test::framingSave(&offline, QStringLiteral("framingview_offline") + suffix);
        }
    }
};

QTEST_MAIN(TestFramingView)
#include "tst_framingview.moc"
