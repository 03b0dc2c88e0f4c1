/*
 * Renders a timeline widget to images and compares pixels, painted regions and the computed limit
 * marks with expected values. Each test builds a project, hands it to a TimelineOwner, sets
 * selection, playhead or mode on the owned widget, then grabs or renders it. Sample points combine
 * the owner's x() for a time in seconds with fixed row offsets. Two data-driven tests check
 * instead that a partial repaint gives the same pixels as a full one. The language is shared
 * global state, so it is put back to English after each test.
 */
#include "model/bilingual.h"
#include "support/timelineowner.h"
#include "support/timelineprojects.h"
#include "ui/theme.h"
#include "widgets/timelinewidget.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPaintEvent>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kr;
using namespace kr::testing;

namespace {

// Most checks against these colours use a tolerance of 0, so a change to the colours the widget
// draws with has to be repeated here.
const QColor Background(18, 20, 23);
const QColor Row(28, 31, 36);
const QColor SelectedRow(37, 41, 48);
const QColor Accent(43, 209, 190);

// Collects the areas a widget paints.
class PaintWatcher : public QObject
{
public:
    // The region is owned by the caller and must outlive the watcher. Destroying the watcher ends
    // the filtering, since Qt drops a destroyed filter object by itself.
    PaintWatcher(QWidget *widget, QRegion *painted) : m_painted(painted)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Regions are united, so an area painted twice counts once.
        if (event->type() == QEvent::Paint)
            *m_painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the event go on to the widget; returning true would keep it from
        // painting.
        return false;
    }

private:
    QRegion *m_painted;
};

// RGB32 has no alpha channel, so the pixels read back are plain opaque colours.
QImage grabbed(TimelineOwner &o)
{
    return o.timeline->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The largest difference in a single channel, not a sum. Background against Row differs by 10, 11
// and 13, which gives 13.
int distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The colour that results from painting top with the given alpha (0 to 255) on an opaque base.
// SelectedRow under Accent at 40: red 37 + 6 * 40 / 255 gives 38, green 41 + 168 * 40 / 255 gives
// 67, blue 48 + 142 * 40 / 255 gives 70.
QColor over(const QColor &base, const QColor &top, int alpha)
{
    auto mix = [&](int b, int t) { return int(std::lround(b + (t - b) * alpha / 255.0)); };
    return QColor(mix(base.red(), top.red()), mix(base.green(), top.green()),
                  mix(base.blue(), top.blue()));
}

// A macro rather than a function because QFAIL returns from the function it stands in: here that
// ends the test itself. Fractional positions are cut to whole pixels, and the do/while makes it
// one statement, usable in a loop without braces.
#define QCOMPARE_COLOUR(image, x, y, expected, tolerance)                                         \
    do {                                                                                           \
        const QColor found = (image).pixelColor(int(x), int(y));                                   \
        if (distance(found, (expected)) > (tolerance))                                             \
            QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")                   \
                                 .arg(int(x))                                                      \
                                 .arg(int(y))                                                      \
                                 .arg(found.name(), QColor(expected).name())));                    \
    } while (false)

// QRect::bottom() and right() are the last row and column inside the area, hence the <=. The area
// must lie within the image, because pixelColor() gives an invalid colour outside it.
int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (distance(image.pixelColor(x, y), colour) <= tolerance)
                ++n;
        }
    }
    return n;
}

// A pan of 20 over 4 s: the slowest step (10 units/s) covers it in 2 s, so it takes too long.
Project slowProject()
{
    // Only the first segment moves: the last two points share the same pan, so the segment from 4
    // s to 5 s has no limit to show.
    Project project = timelineProject({{0, 4, 5}});
    QList<Key> &keys = project.presets[0].tracks[0].keys;
    keys[0].value[Pan] = 0;
    keys[1].value[Pan] = 20;
    keys[2].value[Pan] = 20;
    return project;
}

} // namespace

// The positions rest on a fixed layout: the first row starts at y 26, rows repeat every 98 pixels,
// and the track area begins at x 196. If the layout changes, these numbers must follow.
class TestTimelinePaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }
    void cleanup() { setLanguage(English); }

    void emptyViewShowsOnlyTheRulerAndAHint()
    {
        // With an empty project, the points sampled below would lie on the first row and its
        // accent bar if there were one.
        TimelineOwner o(Project{}, -1);
        const QImage image = grabbed(o);
        QCOMPARE_COLOUR(image, 100, 75, Background, 0);
        QCOMPARE_COLOUR(image, 290, 1, QColor(22, 25, 29), 0);
        // No row and no playhead anywhere.
        QCOMPARE_COLOUR(image, 190, 86, Background, 0);
        QCOMPARE_COLOUR(image, 1, 76, Background, 0);
        QCOMPARE(countNear(image, image.rect(), QColor(255, 74, 64), 40), 0);
        // The hint is drawn in the secondary text colour.
        QVERIFY(countNear(image, QRect(196, 26, image.width() - 196, image.height() - 26),
                          QColor(154, 160, 166), 30) > 50);
    }

    void rowBackgroundsAndTheSelectedBar()
    {
        // Pans that stand still set no limits to draw over the rows.
        Project project = timelineProject({{0, 2, 4}, {0, 3}});
        for (Track &track : project.presets[0].tracks) {
            for (Key &key : track.keys)
                key.value[Pan] = 0;
        }
        // No selection is set here: the checks below count on a new owner having the first track
        // and its first segment selected. Tests that need plain rows clear this with
        // setSelection(-1, -1, -1).
        TimelineOwner o(project);
        const QImage image = grabbed(o);
        QCOMPARE_COLOUR(image, 190, 86, SelectedRow, 0);
        // The same spot one row down: 86 + 98 = 184, as 76 + 98 = 174 for the bar.
        QCOMPARE_COLOUR(image, 190, 184, Row, 0);
        QCOMPARE_COLOUR(image, 1, 76, Accent, 0);
        QCOMPARE_COLOUR(image, 1, 174, Row, 0);
        // The second row starts at 26 + 98 = 124, so 123 is still in the gap between the rows.
        QCOMPARE_COLOUR(image, 190, 123, Background, 0);
        // The selected segment of the selected track is tinted.
        QCOMPARE_COLOUR(image, o.x(1), 26 + 20, over(SelectedRow, Accent, 40), 2);
        QCOMPARE_COLOUR(image, o.x(1), 124 + 20, Row, 0);
    }

    void touchModeTintsTheRuler()
    {
        TimelineOwner o(timelineProject({{0, 2}}));
        QCOMPARE_COLOUR(grabbed(o), 290, 1, QColor(22, 25, 29), 0);
        o.timeline->setTouchMode(true, false);
        // The tint turns (22, 25, 29) into about (25, 54, 54), far outside the tolerance of 2, so
        // an untinted ruler fails.
        QCOMPARE_COLOUR(grabbed(o), 290, 1, over(QColor(22, 25, 29), Accent, 40), 2);
    }

    void tooFastBar()
    {
        Project project = timelineProject({{0, 1, 3}});
        // Both later points get 2000: the first segment has to cover the jump in 1 s, while the
        // second stands still.
        project.presets[0].tracks[0].keys[1].value[Pan] = 2000;
        project.presets[0].tracks[0].keys[2].value[Pan] = 2000;
        TimelineOwner o(project);
        // Without this the row would have the selected colour and the check against Row would
        // fail.
        o.timeline->setSelection(-1, -1, -1);
        const QImage image = grabbed(o);
        // The bar lies along the lower edge of the row, at y 120; it is sampled 3 pixels above
        // that.
        const double bottom = 26 + 4 + 90;
        QCOMPARE_COLOUR(image, o.x(0.5), bottom - 3, QColor(229, 57, 53), 0);
        // The second segment does not move: no bar.
        QCOMPARE_COLOUR(image, o.x(2), bottom - 3, Row, 0);
    }

    void deletedCameraShowsNoMarks()
    {
        Project project = slowProject();
        // With a camera this pan would be too fast for its 4 s, so the missing marks below come
        // from the missing camera.
        project.presets[0].tracks[0].keys[1].value[Pan] = 2000;
        project.cameras.clear();
        TimelineOwner o(project);
        QVERIFY(o.timeline->limitMarks(0).isEmpty());
        const QImage image = grabbed(o);
        // Covers y 114 to 120, where the bar would be, and stays 4 pixels clear of the points at
        // both ends.
        const QRect bar(int(o.x(0)) + 4, 26 + 88, int(o.x(4) - o.x(0)) - 8, 7);
        QCOMPARE(countNear(image, bar, QColor(229, 57, 53), 40), 0);
        // Ends at 3.5 s, before the point at 4 s: a middle point is filled with the same yellow
        // and would be counted.
        const QRect limit(int(o.x(1.5)), 27, int(o.x(3.5) - o.x(1.5)), 96);
        QCOMPARE(countNear(image, limit, QColor(253, 214, 99), 60), 0);
    }

    void limitHatchAndLine()
    {
        TimelineOwner o(slowProject());
        o.timeline->setSelection(-1, -1, -1);
        const QList<TimelineWidget::LimitMark> marks = o.timeline->limitMarks(0);
        // One mark only, as the second segment does not move.
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks[0].segment, 0);
        QVERIFY(marks[0].tooLong);
        // The mark runs from the limit, 20 units at 10 units/s = 2 s after the segment's start, to
        // the segment's end at 4 s.
        QCOMPARE(marks[0].x0, o.x(2));
        QCOMPARE(marks[0].x1, o.x(4));
        QCOMPARE(marks[0].label, QStringLiteral("Limit about 2.0 s (Pan)"));

        const QImage image = grabbed(o);
        const QRect hatch(int(o.x(2)) + 4, 26 + 10, int(o.x(4) - o.x(2)) - 8, 30);
        const int total = hatch.width() * hatch.height();
        // The hatch strokes blend to about (125, 110, 63). That is 97 away from Row, so plain row
        // pixels are not counted with a tolerance of 12.
        const int lines = countNear(image, hatch, over(Row, QColor(253, 214, 99), 110), 12);
        // Strokes on more than a twentieth of the area and bare row on more than half of it:
        // neither a missing hatch nor a solid fill passes.
        QVERIFY2(lines > total / 20, qPrintable(QString::number(lines)));
        QVERIFY(countNear(image, hatch, Row, 0) > total / 2);
        // Before the limit the segment is plain.
        QCOMPARE(countNear(image, QRect(int(o.x(0.5)), 36, 60, 30), Row, 0), 60 * 30);
        // The dashed line at the limit.
        QVERIFY(countNear(image, QRect(int(o.x(2)) - 1, 26 + 2, 3, 70), QColor(253, 214, 99), 60) > 10);
        // The label's own background.
        QCOMPARE_COLOUR(image, marks[0].labelRect.left() + 1, marks[0].labelRect.top() + 1, Background, 0);
    }

    void limitLabelsOfARowStandSideBySide()
    {
        // The first segment pans 20 in 2.2 s and exceeds its 2.0 s limit. The second pans 8 in 0.2
        // s, well under its 0.8 s, and is marked because it is the last one.
        Project project = timelineProject({{0, 2.2, 2.4}});
        QList<Key> &keys = project.presets[0].tracks[0].keys;
        keys[0].value[Pan] = 0;
        keys[1].value[Pan] = 20;
        keys[2].value[Pan] = 28;
        TimelineOwner o(project);
        const QList<TimelineWidget::LimitMark> marks = o.timeline->limitMarks(0);
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0].label, QStringLiteral("Limit about 2.0 s (Pan)"));
        QCOMPARE(marks[1].label, QStringLiteral("Limit about 0.8 s (Pan)"));
        QCOMPARE(marks[0].labelRect.left(), o.x(2));
        // The second would start under the first: it waits for it.
        QVERIFY(marks[1].x0 < marks[0].labelRect.right());
        // The second limit falls at 2.2 + 0.8 = 3.0 s, but its label is pushed right until 2
        // pixels separate the two.
        QCOMPARE(marks[1].labelRect.left(), marks[0].labelRect.right() + 2);
        // This limit lies after the last point at 2.4 s, so no segment end closes the mark and it
        // reaches to the widget's right edge.
        QCOMPARE(marks[1].x1, double(o.timeline->width()));
        QVERIFY(!marks[1].tooLong);

        const QImage image = grabbed(o);
        for (const TimelineWidget::LimitMark &m : marks)
            QCOMPARE_COLOUR(image, m.labelRect.left() + 1, m.labelRect.top() + 1, Background, 0);
        // A measured speed table gives a firm limit.
        o.project.cameras[0].calibration[Pan].measured = true;
        // The project is changed directly, without telling the widget: limitMarks() has to work
        // from the current project and language at each call.
        QCOMPARE(o.timeline->limitMarks(0)[0].label, QStringLiteral("Limit 2.0 s (Pan)"));
        setLanguage(Japanese);
        QCOMPARE(o.timeline->limitMarks(0)[1].label, QStringLiteral("上限 0.8 秒（パン）"));
        o.project.cameras[0].calibration[Pan].measured = false;
        QCOMPARE(o.timeline->limitMarks(0)[1].label, QStringLiteral("上限 約 0.8 秒（パン）"));
    }

    void limitLabelPlacement()
    {
        // Near the right edge the label stands left of its line.
        Project project = timelineProject({{0, 20}});
        project.presets[0].tracks[0].keys[1].value[Pan] = 200;
        TimelineOwner o(project);
        QList<TimelineWidget::LimitMark> marks = o.timeline->limitMarks(0);
        QCOMPARE(marks.size(), 1);
        // Right edge on the line, instead of the usual left edge on it.
        QCOMPARE(marks[0].labelRect.right(), marks[0].x0);

        // A line left of the track area still labels its hatch, from the track area on.
        TimelineOwner scrolled(slowProject());
        scrolled.timeline->setSelection(-1, -1, -1);
        // The view now starts after the limit at 2 s but before the segment's end at 4 s, so part
        // of the hatch is still in sight.
        scrolled.timeline->setViewStart(3);
        marks = scrolled.timeline->limitMarks(0);
        QCOMPARE(marks.size(), 1);
        QVERIFY(marks[0].x0 < 196);
        QCOMPARE(marks[0].labelRect.left(), 196.0);
    }

    // An index of -1 means that nothing of that kind is selected. The last segment, 2, is expected
    // in each row, whatever the selection; a selected segment adds itself, and a selected point
    // adds the segments on both sides of it.
    void highlightedSegmentsShowTheirLimit_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QList<int>>("segments");
        QTest::newRow("nothing selected") << -1 << -1 << -1 << QList<int>{2};
        QTest::newRow("selected segment") << 0 << -1 << 0 << QList<int>{0, 2};
        QTest::newRow("key starting a segment") << 0 << 1 << -1 << QList<int>{0, 1, 2};
        QTest::newRow("key ending the last") << 0 << 3 << -1 << QList<int>{2};
        QTest::newRow("another track") << 1 << -1 << 0 << QList<int>{2};
    }

    void highlightedSegmentsShowTheirLimit()
    {
        QFETCH(int, track);
        QFETCH(int, key);
        QFETCH(int, segment);
        QFETCH(QList<int>, segments);
        // Every segment pans 10 and has a 1 s limit; none takes too long.
        Project project = timelineProject({{0, 1, 2, 3}, {0, 1}});
        // The segments last exactly as long as their limit, which does not count as too long;
        // otherwise all three would show without a selection.
        TimelineOwner o(project);
        o.timeline->setSelection(track, key, segment);
        QList<int> shown;
        for (const TimelineWidget::LimitMark &m : o.timeline->limitMarks(0))
            shown << m.segment;
        // Compares the order too: marks come in segment order.
        QCOMPARE(shown, segments);
    }

    void keyFills()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}, {1}}));
        o.timeline->setSelection(0, 1, -1);
        const QImage image = grabbed(o);
        // The vertical middle of the first row, where the points are drawn; 98 more gives the
        // second row.
        const double y0 = 26 + 49;
        QCOMPARE_COLOUR(image, o.x(0) + 1, y0, QColor(129, 201, 149), 0);
        QCOMPARE_COLOUR(image, o.x(2), y0, QColor(253, 214, 99), 0);
        QCOMPARE_COLOUR(image, o.x(4), y0, QColor(242, 139, 130), 0);
        // A single key counts as the first.
        QCOMPARE_COLOUR(image, o.x(1), y0 + 98, QColor(129, 201, 149), 0);
        // The selected key is outlined in white.
        const QColor top = image.pixelColor(int(o.x(2)), int(y0) - 8);
        QVERIFY2(top.red() > 180 && top.green() > 180 && top.blue() > 180, qPrintable(top.name()));
        const QColor other = image.pixelColor(int(o.x(4)), int(y0) - 8);
        QVERIFY2(other.blue() < 150, qPrintable(other.name()));
    }

    void valueCurveLeavesAGapWhereValuesAreUnset()
    {
        // The point at 4 s keeps its focus unset. Both segments touching it lose their curve, so
        // the gap spans 2 s to 6 s although the last point has a value.
        Project project = timelineProject({{0, 2, 4, 6}});
        Track &track = project.presets[0].tracks[0];
        for (Key &k : track.keys)
            k.value = unsetValues();
        track.keys[0].value[Focus] = 100;
        track.keys[1].value[Focus] = 200;
        track.keys[3].value[Focus] = 400;
        track.setChannelEnabled(Focus, true);
        TimelineOwner o(project);
        // Pins the scale the pixel count below depends on: 0.2 s to 1.8 s is 1.6 * 120 = 192
        // columns.
        QCOMPARE(o.timeline->pixelsPerSecond(), 120.0);
        const QImage image = grabbed(o);
        auto focusPixels = [&](double from, double to) {
            int n = 0;
            for (int x = int(o.x(from)); x < int(o.x(to)); ++x) {
                for (int y = 26 + 4; y < 26 + 94; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    // Picks out the purple of the curve: strong red and blue with little green.
                    // The fills of the points fail on green, the accent colour on red.
                    if (c.red() > 120 && c.blue() > 140 && c.green() < 130)
                        ++n;
                }
            }
            return n;
        };
        // The ranges keep 0.2 s or more away from the points, so that only the curve is counted.
        QVERIFY(focusPixels(0.2, 1.8) > 100);
        QCOMPARE(focusPixels(2.3, 5.7), 0);
    }

    // A running preset moves the playhead at every tick, and only what it changes is
    // repainted: painting that area over the old picture must give the new one exactly.
    void playheadRepaintsWhatItChanges_data()
    {
        // The last column tells whether the view has to scroll, in which case the entire widget
        // must be repainted.
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("whole");
        QTest::newRow("one tick") << 4.30 << 4.33 << false;
        QTest::newRow("past a ruler label") << 2.95 << 3.05 << false;
        QTest::newRow("across the view") << 0.5 << 6.5 << false;
        QTest::newRow("back to the start") << 6.5 << 0.0 << false;
        QTest::newRow("onto the next page") << 4.3 << 60.0 << true;
    }
    void playheadRepaintsWhatItChanges()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, whole);
        TimelineOwner o(timelineRichProject(), 0, QSize(1400, 640));
        TimelineWidget *timeline = o.timeline;
        // A window that is not exposed gets no paint events, and the wait for a repaint below
        // would time out.
        QVERIFY(QTest::qWaitForWindowExposed(timeline->window()));
        timeline->setSelection(0, 3, -1);
        timeline->setPlayhead(from);
        QImage picture(timeline->size(), QImage::Format_RGB32);
        timeline->render(&picture);
        // Delivers the repaints still pending from the setup, so that the watcher sees only those
        // caused by the next move.
        QCoreApplication::processEvents();

        QRegion painted;
        {
            // The block removes the watcher before render() is called again: render() also sends
            // paint events, which would add to the region being measured.
            PaintWatcher watcher(timeline, &painted);
            timeline->setPlayhead(to);
            QTRY_VERIFY(!painted.isEmpty());
            // Collects further paint events that arrive after the first.
            QCoreApplication::processEvents();
        }

        // render() puts the region's top left corner at the offset given.
        timeline->render(&picture, painted.boundingRect().topLeft(), painted);
        QImage expected(timeline->size(), QImage::Format_RGB32);
        timeline->render(&expected);
        QCOMPARE(picture, expected);
        qint64 area = 0;
        // The rectangles of a QRegion do not overlap, so their areas can be added up.
        for (const QRect &r : painted)
            area += qint64(r.width()) * r.height();
        const qint64 all = qint64(timeline->width()) * timeline->height();
        // Matching pictures alone would also pass if everything were repainted each time; the
        // bound of an eighth rules that out.
        if (whole)
            QCOMPARE(area, all);
        else
            QVERIFY2(area < all / 8, qPrintable(QString::number(double(area) / all)));
    }

    // Any part of the timeline repainted alone, as when a window uncovers it, shows what the
    // whole picture shows there: the curves are only stroked within the repainted area.
    void partialRepaintMatchesWhole_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("one pixel column") << QRect(701, 0, 1, 640);
        QTest::newRow("a narrow strip") << QRect(333, 30, 5, 300);
        QTest::newRow("a block over curves") << QRect(420, 40, 90, 120);
        QTest::newRow("the end of a track") << QRect(1260, 20, 30, 400);
    }
    void partialRepaintMatchesWhole()
    {
        QFETCH(QRect, area);
        TimelineOwner o(timelineRichProject(), 0, QSize(1400, 640));
        TimelineWidget *timeline = o.timeline;
        timeline->setSelection(0, 3, -1);
        timeline->setPlayhead(4.3);
        QImage whole(timeline->size(), QImage::Format_RGB32);
        timeline->render(&whole);
        // Drawn where it stands in the whole, so that hatch patterns keep their origin.
        QImage part(timeline->size(), QImage::Format_RGB32);
        // A colour to stand out: a pixel the partial repaint misses stays magenta and differs from
        // the whole picture.
        part.fill(Qt::magenta);
        // The offset equals the area's own corner, so it lands at the same coordinates as in the
        // whole picture.
        timeline->render(&part, area.topLeft(), QRegion(area));
        QCOMPARE(part.copy(area), whole.copy(area));
    }

    // Compares nothing: it writes two pictures per language for viewing and fails only if one
    // cannot be saved.
    void richPresetPictures()
    {
        for (int language : {int(English), int(Japanese)}) {
            setLanguage(language);
            TimelineOwner o(timelineRichProject(), 0, QSize(1400, 640));
            o.timeline->setSelection(0, 3, -1);
            o.timeline->setPlayhead(4.3);
            // KR_TEST_OUTPUT must be a string literal naming an existing directory, as saving an
            // image does not create one.
            const QString path = QDir(QStringLiteral(KR_TEST_OUTPUT))
                                     .filePath(language == English ? "timeline_rich_en.png"
                                                                   : "timeline_rich_ja.png");
            QVERIFY(o.timeline->grab().save(path));
            // The first point selected: the limits of both its segments stand side by side.
            o.timeline->setSelection(0, 1, -1);
            o.timeline->setTouchMode(true, true);
            o.timeline->setEditable(false);
            // Works on a copy of the path, giving for example timeline_rich_en_touch.png.
            QVERIFY(o.timeline->grab().save(QString(path).replace(".png", "_touch.png")));
        }
    }
};

QTEST_MAIN(TestTimelinePaint)
#include "tst_timelinepaint.moc"
