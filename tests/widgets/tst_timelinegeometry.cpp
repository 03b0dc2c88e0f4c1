/*
 * Checks the timeline widget's geometry and view as exact numbers: which row or key lies under a
 * point, where chips and buttons are, how zoom and scrolling are limited, and how playhead and
 * selection follow changes. Tests that need a live widget build a TimelineOwner around a small
 * project, drive it by direct calls or by simulated mouse and wheel input, then read the state
 * back. Many expected values rest on one layout: a 196 px header, a 26 px ruler, 98 px rows and,
 * at the default width, 120 px per second from -0.5 s. A change to one of these sizes therefore
 * shows up in many tests at once.
 */
#include "model/bilingual.h"
#include "support/timelineowner.h"
#include "support/timelineprojects.h"
#include "ui/theme.h"
#include "widgets/timelinewidget.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <cmath>

using namespace kr;
using namespace kr::testing;

// Test data columns are stored by metatype, and keyAt and fitZoom pass their key times as such a
// list. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(QList<double>)

namespace {

// A 60 s preset zoomed in by hand, so that the view can move and the playhead can leave it.
void zoomIn(TimelineOwner &o, int notches)
{
    // An angle of 120 is one wheel notch, and each notch with Ctrl multiplies the zoom by 1.2, so
    // five notches give about 2.49 times the fitted zoom. The zoom is anchored at x = 400, so the
    // view start may move as well; tests that need a certain start set it afterwards. The view
    // counts as hand-made from then on.
    o.wheel(QPointF(400, 200), QPoint(0, 120 * notches), Qt::ControlModifier);
}

} // namespace

// Qt Test runs each slot as a test and calls it once per row of the slot with the same name plus
// _data. Each test builds its own owner and project, so the order of tests does not matter; the
// interface language is global and is reset in cleanup.
class TestTimelineGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so that all widgets are built with the theme already
    // applied.
    void initTestCase() { applyTheme(qApp); }
    // Runs after every test and data row, also after a failed one. A failing QCOMPARE returns from
    // the test at once, so alignButtonText could otherwise leave Japanese set for tests that
    // compare English text.
    void cleanup() { setLanguage(English); }

    // Pins the numbers that other tests calculate with. Of 1236 px, 196 are header and 1040 show
    // time; fitting leaves 20 px of these spare, and the 4 s preset is shown as the least span of
    // 8.5 s, so 1020 / 8.5 = 120 px per second.
    void ownerGivesTheExpectedWidth()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        QCOMPARE(o.timeline->width(), 1236);
        QCOMPARE(o.timeline->pixelsPerSecond(), 120.0);
        QCOMPARE(o.timeline->viewStart(), -0.5);
    }

    void rowAt_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("row");
        // Bands include their top edge and exclude their bottom edge: ruler 0 to 26, rows 26 to
        // 124 and 124 to 222, add row 222 to 252. The add row answers with the number of tracks,
        // here 2, and everything outside the rows with -1.
        QTest::newRow("ruler") << 0 << 25.9 << -1;
        QTest::newRow("first row top") << 0 << 26.0 << 0;
        QTest::newRow("first row bottom") << 0 << 123.9 << 0;
        QTest::newRow("second row top") << 0 << 124.0 << 1;
        QTest::newRow("second row bottom") << 0 << 221.9 << 1;
        QTest::newRow("add row top") << 0 << 222.0 << 2;
        QTest::newRow("add row bottom") << 0 << 251.9 << 2;
        QTest::newRow("below the add row") << 0 << 252.0 << -1;
        QTest::newRow("far below") << 0 << 2000.0 << -1;
        // The project has one preset, so 5 is as much out of range as -1. Without a current preset
        // even a y inside the first row's band gives no row.
        QTest::newRow("no preset") << 5 << 50.0 << -1;
        QTest::newRow("no preset, ruler") << -1 << 10.0 << -1;
    }

    void rowAt()
    {
        QFETCH(int, preset);
        QFETCH(double, y);
        QFETCH(int, row);
        TimelineOwner o(timelineProject({{0, 1}, {2}}), preset);
        QCOMPARE(o.timeline->rowAt(y), row);
    }

    void chipRect_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("pan") << 0 << int(Pan) << QRectF(10, 55, 26, 19);
        QTest::newRow("iris ends line 1") << 0 << int(Iris) << QRectF(130, 55, 26, 19);
        QTest::newRow("colour temperature starts line 2") << 0 << int(ColorTemp) << QRectF(10, 77, 26, 19);
        QTest::newRow("contrast ends line 2") << 0 << int(Contrast) << QRectF(160, 77, 26, 19);
        QTest::newRow("gain starts line 3") << 0 << int(Gain) << QRectF(10, 99, 26, 19);
        QTest::newRow("WDR ends line 3") << 0 << int(Wdr) << QRectF(160, 99, 26, 19);
        QTest::newRow("shutter, second row") << 1 << int(Shutter) << QRectF(40, 197, 26, 19);
        QTest::newRow("tilt, third row") << 2 << int(Tilt) << QRectF(40, 251, 26, 19);
    }

    void chipRect()
    {
        QFETCH(int, row);
        QFETCH(int, channel);
        QFETCH(QRectF, rect);
        QCOMPARE(TimelineWidget::chipRect(row, channel), rect);
    }

    void removeBoxAndAddRow()
    {
        // The box sits 8 px below its row's top: 26 + 8 = 34 for row 0, and 34 + 2 * 98 = 230 for
        // row 2.
        QCOMPARE(TimelineWidget::removeBoxRect(0), QRectF(170, 34, 18, 18));
        QCOMPARE(TimelineWidget::removeBoxRect(2), QRectF(170, 230, 18, 18));
        TimelineOwner o(timelineProject({{0, 1}, {2}}));
        // Two rows end at 26 + 2 * 98 = 222, where the add row starts. It is only as wide as the
        // header.
        QCOMPARE(o.timeline->addRowRect(), QRectF(0, 222, 196, 30));
    }

    void keyAt_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("dx");
        QTest::addColumn<int>("key");
        const QList<double> keys = {0, 1, 1.1, 3};
        // A key is hit when it is less than 9 px away, so 8.9 hits and exactly 9 misses.
        QTest::newRow("on a key") << keys << 0 << 3.0 << 0.0 << 3;
        QTest::newRow("8.9 px right") << keys << 0 << 3.0 << 8.9 << 3;
        QTest::newRow("8.9 px left") << keys << 0 << 3.0 << -8.9 << 3;
        QTest::newRow("9 px is out") << keys << 0 << 3.0 << 9.0 << -1;
        // At 120 px per second the keys at 1 s and 1.1 s are 12 px apart, so both can be within
        // reach. 7 px right of the first is 5 px left of the second, which gives key 2; 5 px right
        // leaves 7 px to the second, which gives key 1.
        QTest::newRow("nearest of two within reach") << keys << 0 << 1.0 << 7.0 << 2;
        QTest::newRow("nearest of two, other side") << keys << 0 << 1.0 << 5.0 << 1;
        // Keys 1 and 2 are equally far away here; the lower index wins.
        QTest::newRow("the first of two at one time") << QList<double>{0, 2, 2, 4} << 0 << 2.0 << 3.0 << 1;
        QTest::newRow("empty place") << keys << 0 << 2.0 << 0.0 << -1;
        // Row 1 is a track without keys, row 2 the add row and -1 no row at all. Each must give -1
        // even though row 0 has a key at that same x.
        QTest::newRow("row without keys") << keys << 1 << 0.0 << 0.0 << -1;
        QTest::newRow("add row") << keys << 2 << 0.0 << 0.0 << -1;
        QTest::newRow("no row") << keys << -1 << 0.0 << 0.0 << -1;
    }

    void keyAt()
    {
        QFETCH(QList<double>, times);
        QFETCH(int, row);
        QFETCH(double, time);
        QFETCH(double, dx);
        QFETCH(int, key);
        TimelineOwner o(timelineProject({times, {}}));
        // The dx values are pixels, and the two close keys are 12 px apart only at this zoom.
        // Checking it first keeps a changed zoom from looking like a fault in keyAt.
        QCOMPARE(o.timeline->pixelsPerSecond(), 120.0);
        // x of a time is exact at 120 px/s from -0.5 s: whole pixels.
        QCOMPARE(o.timeline->keyAt(row, o.x(time) + dx), key);
    }

    void minimumHeight_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("height");
        // The height is 26 for the ruler, 98 per track, 30 for the add row and 4 more: 60 without
        // tracks and 60 + 3 * 98 = 354 with three. Without a preset the project's three tracks do
        // not count.
        QTest::newRow("no preset") << -1 << 3 << 60;
        QTest::newRow("no tracks") << 0 << 0 << 60;
        QTest::newRow("three tracks") << 0 << 3 << 354;
    }

    void minimumHeight()
    {
        QFETCH(int, preset);
        QFETCH(int, tracks);
        QFETCH(int, height);
        Project project = timelineProject(QList<QList<double>>(tracks, QList<double>{0, 1}));
        // Makes sure that the preset has no tracks, whatever timelineProject builds from an empty
        // list.
        if (tracks == 0)
            project.presets[0].tracks.clear();
        TimelineOwner o(project, preset);
        QCOMPARE(o.timeline->minimumHeight(), height);
        // The size hint stays the same for every number of tracks; only the minimum height grows.
        QCOMPARE(o.timeline->sizeHint(), QSize(800, 260));
    }

    void minimumHeightFollowsRefresh()
    {
        TimelineOwner o(timelineProject({{0, 1}}));
        // The owner's project is changed behind the widget's back, and refresh() makes the widget
        // take up the new height. A track without keys takes a full row too: 60 + 2 * 98 = 256.
        o.preset().tracks.append(timelineTrack(QStringLiteral("cam1"), {}));
        o.timeline->refresh();
        QCOMPARE(o.timeline->minimumHeight(), 256);
    }

    void alignButton_data()
    {
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("shown");
        // The button needs all three: at least two tracks, a selected track and an editable
        // timeline. Each later row breaks one of these conditions.
        QTest::newRow("two tracks, one selected") << 2 << 1 << true << true;
        QTest::newRow("one track") << 1 << 0 << true << false;
        QTest::newRow("nothing selected") << 2 << -1 << true << false;
        QTest::newRow("not editable") << 2 << 0 << false << false;
    }

    void alignButton()
    {
        QFETCH(int, tracks);
        QFETCH(int, selected);
        QFETCH(bool, editable);
        QFETCH(bool, shown);
        TimelineOwner o(timelineProject(QList<QList<double>>(tracks, QList<double>{0, 1})));
        o.timeline->setSelection(selected, -1, -1);
        o.timeline->setEditable(editable);
        const QRectF r = o.timeline->alignButtonRect();
        // An empty rectangle is how the widget says that the button is hidden, so there is no text
        // or position to compare in that case.
        QCOMPARE(!r.isEmpty(), shown);
        if (!shown)
            return;
        const QString text = o.timeline->alignButtonText();
        QCOMPARE(text, QStringLiteral("⇄ Align all cameras with Camera 2"));
        const double width = QFontMetricsF(o.timeline->font()).horizontalAdvance(text);
        // The button starts 8 px right of the header and 3 px below the last row, beside the add
        // row. Its width follows the text in the widget's own font, with 20 px added, so the test
        // measures the text and does not fix a width.
        QCOMPARE(r, QRectF(204, 98 * tracks + 29, width + 20, 25));
    }

    void alignButtonText()
    {
        TimelineOwner o(timelineProject({{0, 1}, {0, 1}}));
        o.timeline->setSelection(0, -1, -1);
        // The text is made anew at each call: a change of language shows without a refresh.
        setLanguage(Japanese);
        QCOMPARE(o.timeline->alignButtonText(), QStringLiteral("⇄ すべてのカメラを Camera 1 に合わせる"));
        setLanguage(English);
        // The selected track stays but its camera is gone from the project, so the text shows a
        // dash for the name.
        o.project.cameras.removeFirst();
        QCOMPARE(o.timeline->alignButtonText(), QStringLiteral("⇄ Align all cameras with —"));
    }

    void fitZoom_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<double>("pixelsPerSecond");
        // The fitted span is the preset's length plus 1.5 s, but at least 8.5 s; 7 s is the
        // longest preset that still gets the minimum. The width to fill is the window's less 216
        // px, but at least 200 px: a 300 px window would leave only 84.
        QTest::newRow("no keys fits 8.5 s") << QList<double>{} << 1236 << 1020 / 8.5;
        QTest::newRow("a 0 s preset fits 8.5 s") << QList<double>{0} << 1236 << 1020 / 8.5;
        QTest::newRow("7 s still fits 8.5 s") << QList<double>{0, 7} << 1236 << 1020 / 8.5;
        QTest::newRow("20 s fits 21.5 s") << QList<double>{0, 20} << 1236 << 1020 / 21.5;
        QTest::newRow("narrow window keeps 200 px") << QList<double>{0, 20} << 300 << 200 / 21.5;
    }

    void fitZoom()
    {
        QFETCH(QList<double>, times);
        QFETCH(int, windowWidth);
        QFETCH(double, pixelsPerSecond);
        TimelineOwner o(timelineProject({times}), 0, QSize(windowWidth, 400));
        QCOMPARE(o.timeline->width(), windowWidth);
        QCOMPARE(o.timeline->pixelsPerSecond(), pixelsPerSecond);
        QCOMPARE(o.timeline->viewStart(), -0.5);
        QVERIFY(!o.timeline->manualView());
    }

    void withoutAPresetTheViewFits8Point5Seconds()
    {
        TimelineOwner o(Project{}, -1);
        // The limit is for the view's start, so the full span is taken off the end: 8 + span / 2 -
        // span = 8 - span / 2.
        QCOMPARE(o.timeline->pixelsPerSecond(), 1020 / 8.5);
        // Eight seconds and half a screen past them can be scrolled to.
        QCOMPARE(o.timeline->viewLimit(), 8 - o.timeline->visibleSpan() / 2);
    }

    void resizeFitsAgainUnlessScrolledByHand()
    {
        TimelineOwner o(timelineProject({{0, 20}}));
        o.window.resize(736, 640);
        // The timeline gets its new width through the event loop, so the test waits for it before
        // reading the zoom. The fit then uses 736 - 216 = 520 px.
        QTRY_COMPARE(o.timeline->width(), 736);
        QCOMPARE(o.timeline->pixelsPerSecond(), 520 / 21.5);
        zoomIn(o, 1);
        const double zoomed = o.timeline->pixelsPerSecond();
        o.window.resize(1236, 640);
        // The window is back at its first size, yet the zoom must stay: after zooming by hand a
        // resize no longer fits the view.
        QTRY_COMPARE(o.timeline->width(), 1236);
        QCOMPARE(o.timeline->pixelsPerSecond(), zoomed);
        QVERIFY(o.timeline->manualView());
    }

    void longPresetScrollsHalfAScreenPastItsEnd()
    {
        TimelineOwner o(timelineProject({{0, 10800}}));
        // The fitted view is below the smallest zoom; the first Ctrl notch goes to it.
        zoomIn(o, 1);
        // Fitting 10801.5 s into 1020 px gives about 0.09 px per second. One notch would make it
        // about 0.11, which is raised to the minimum of 5.
        QCOMPARE(o.timeline->pixelsPerSecond(), 5.0);
        const double v = o.timeline->visibleSpan();
        QCOMPARE(v, 1040 / 5.0);
        o.timeline->setViewStart(0);
        o.timeline->setViewStart(1e9);
        // The view's end may lie half a screen past the preset: with a span of 208 s the start
        // stops at 10800 + 104 - 208 = 10696.
        QCOMPARE(o.timeline->viewStart(), 10800 + v / 2 - v);

        // Scrolled by hand, each step may reach half a screen further, never past six hours.
        double last = o.timeline->viewStart();
        // Each pass can move the start by half a span, 104 s, so about 103 passes reach the
        // six-hour end. The count of 1000 only keeps the loop finite; it ends when a pass no
        // longer moves the view.
        for (int i = 0; i < 1000; ++i) {
            o.timeline->setViewStart(1e9);
            QVERIFY(o.timeline->viewStart() + v <= 21600 + 1e-9);
            if (o.timeline->viewStart() == last)
                break;
            QVERIFY(o.timeline->viewStart() > last);
            last = o.timeline->viewStart();
        }
        QCOMPARE(o.timeline->viewStart(), 21600 - v);
        QCOMPARE(o.bar->maximum(), int(std::ceil((21600 - v) * 1000)));
    }

    void viewNeverStartsBeforeHalfASecond()
    {
        TimelineOwner o(timelineProject({{0, 4}}));
        o.timeline->setViewStart(-30);
        QCOMPARE(o.timeline->viewStart(), -0.5);
    }

    void scrollBarCountsMilliseconds()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        const double v = 1040 / 120.0;
        QCOMPARE(o.bar->minimum(), -500);
        // A preset shorter than 8 s is treated as 8 s long here, so the start may reach 8 - v / 2
        // = 3.667 s. The maximum is rounded up to 3667, so that the bar can reach the end of the
        // range.
        QCOMPARE(o.bar->maximum(), int(std::ceil((8 + v / 2 - v) * 1000)));
        // A page is the visible span of 8666.67 ms and a single step a twentieth of it; both are
        // cut to whole milliseconds.
        QCOMPARE(o.bar->pageStep(), 8666);
        QCOMPARE(o.bar->singleStep(), 433);
        QCOMPARE(o.bar->value(), -500);

        o.bar->setValue(1000);
        QCOMPARE(o.timeline->viewStart(), 1.0);
        QVERIFY(o.timeline->manualView());
        // Scrolled by hand, the range reaches half a screen past the view's end.
        const int afterOne = int(std::ceil((1 + v + v / 2 - v) * 1000));
        QCOMPARE(o.bar->maximum(), afterOne);

        // While the slider is held the range stays frozen at 5334, although the view has moved on
        // to 2 s. A range growing with each move would shift the slider under the mouse.
        o.bar->setSliderDown(true);
        o.bar->setValue(2000);
        QCOMPARE(o.timeline->viewStart(), 2.0);
        QCOMPARE(o.bar->maximum(), afterOne);
        // A view change from elsewhere does not move a held slider either. Letting go brings the
        // bar up to date in both range and value.
        o.timeline->setViewStart(2.5);
        QCOMPARE(o.bar->value(), 2000);
        o.bar->setSliderDown(false);
        QCOMPARE(o.bar->maximum(), int(std::ceil((2.5 + v / 2) * 1000)));
        QCOMPARE(o.bar->value(), 2500);
    }

    void scrollBarBoundLate()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        QScrollBar other(Qt::Horizontal);
        o.timeline->setViewStart(1.25);
        // A bar bound late takes over the current range and value at once, without waiting for the
        // next view change.
        o.timeline->setScrollBar(&other);
        QCOMPARE(other.value(), 1250);
        QCOMPARE(other.minimum(), -500);
        // The old bar no longer moves the view.
        o.bar->setValue(0);
        QCOMPARE(o.timeline->viewStart(), 1.25);
    }

    void wheelScrolls_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<double>("shift");
        // A notch is worth half a second at this zoom, and a turn away from the user goes back in
        // time. The vertical angle is used if there is one, the horizontal one only otherwise.
        QTest::newRow("one notch away goes back") << QPoint(0, 120) << -0.5;
        QTest::newRow("two notches towards goes on") << QPoint(0, -240) << 1.0;
        QTest::newRow("half a notch") << QPoint(0, 60) << -0.25;
        QTest::newRow("horizontal when no vertical") << QPoint(-120, 0) << 0.5;
        QTest::newRow("vertical wins") << QPoint(-120, 120) << -0.5;
    }

    void wheelScrolls()
    {
        QFETCH(QPoint, angle);
        QFETCH(double, shift);
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        // Starting at 1 s leaves room both ways: the results lie between 0.5 and 2 s, clear of the
        // limits at -0.5 and 3.667 s.
        o.timeline->setViewStart(1.0);
        QVERIFY(o.wheel(QPointF(600, 100), angle));
        QCOMPARE(o.timeline->viewStart(), 1.0 + shift);
        QVERIFY(o.timeline->manualView());
        QCOMPARE(o.timeline->pixelsPerSecond(), 120.0);
    }

    void wheelOverTheHeaderScrollsTheRows()
    {
        // Ten rows do not fit: the scroll area has rows to scroll.
        TimelineOwner o(timelineProject(QList<QList<double>>(10, QList<double>{0, 4})));
        QScrollBar *rows = o.area->verticalScrollBar();
        QVERIFY(rows->maximum() > 0);
        const double start = o.timeline->viewStart();
        // wheel() tells whether the timeline accepted the event. Over the header it must ignore
        // it, and must neither move the view nor mark it as hand-made.
        QVERIFY(!o.wheel(QPointF(100, 100), QPoint(0, -120)));
        QCOMPARE(o.timeline->viewStart(), start);
        QVERIFY(!o.timeline->manualView());
        // From the window system the ignored turn reaches the scroll area.
        o.systemWheel(QPointF(100, 100), QPoint(0, -120));
        QVERIFY(rows->value() > 0);
        QCOMPARE(o.timeline->viewStart(), start);
        QVERIFY(!o.timeline->manualView());
    }

    void ctrlWheelZoomsAroundTheMouse_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("notches");
        QTest::addColumn<double>("pixelsPerSecond");
        // One notch in gives 120 * 1.2 = 144 and one out 120 / 1.2 = 100. Forty notches pass
        // either limit, so those rows show the clamping.
        QTest::newRow("one notch in") << 700.0 << 1 << 144.0;
        QTest::newRow("one notch out") << 700.0 << -1 << 100.0;
        QTest::newRow("at most 2000 px/s") << 500.0 << 40 << 2000.0;
        QTest::newRow("at least 5 px/s") << 1000.0 << -40 << 5.0;
        QTest::newRow("over the header too") << 100.0 << 1 << 144.0;
    }

    void ctrlWheelZoomsAroundTheMouse()
    {
        QFETCH(double, x);
        QFETCH(int, notches);
        QFETCH(double, pixelsPerSecond);
        TimelineOwner o(timelineProject({{0, 2, 4}, {}}));
        o.timeline->setViewStart(1.0);
        // At x = 700, 504 px right of the header, this is 1 + 504 / 120 = 5.2 s. After one notch
        // in, the start has to be 5.2 - 504 / 144 = 1.7 s to keep that time in place.
        const double before = o.timeline->timeAt(x);
        QVERIFY(o.wheel(QPointF(x, 60), QPoint(0, 120 * notches), Qt::ControlModifier));
        QCOMPARE(o.timeline->pixelsPerSecond(), pixelsPerSecond);
        QVERIFY(o.timeline->manualView());
        // Where the view start is not held by its limits, the time under the mouse stays.
        if (o.timeline->viewStart() > -0.5 && o.timeline->viewStart() < o.timeline->viewLimit())
            QVERIFY(std::fabs(o.timeline->timeAt(x) - before) < 1e-9);
    }

    void ctrlWheelKeepsTheTimeUnderTheMouseOnALongPreset()
    {
        TimelineOwner o(timelineProject({{0, 100}}));
        zoomIn(o, 5);
        // Far from both ends of the 100 s preset the view start is not clamped, so the time under
        // the mouse must hold with no exception.
        o.timeline->setViewStart(30);
        const double before = o.timeline->timeAt(900);
        o.wheel(QPointF(900, 60), QPoint(0, 360), Qt::ControlModifier);
        QCOMPARE(o.timeline->timeAt(900), before);
        o.wheel(QPointF(900, 60), QPoint(0, -120), Qt::ControlModifier);
        QVERIFY(std::fabs(o.timeline->timeAt(900) - before) < 1e-9);
    }

    void setPlayhead_data()
    {
        QTest::addColumn<double>("viewStart");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("pages");
        // The view pages only if the playhead was visible before the call and is not visible after
        // it. In the last row it was already out of view, for example because the user scrolled
        // away, so the view is left alone.
        QTest::newRow("inside stays inside") << 0.0 << 1.0 << 10.0 << false;
        QTest::newRow("visible playhead leaves the view") << 0.0 << 1.0 << 40.0 << true;
        QTest::newRow("leaves to the left") << 30.0 << 35.0 << 5.0 << true;
        QTest::newRow("out of view before") << 30.0 << 1.0 << 50.0 << false;
    }

    void setPlayhead()
    {
        QFETCH(double, viewStart);
        QFETCH(double, before);
        QFETCH(double, after);
        QFETCH(bool, pages);
        TimelineOwner o(timelineProject({{0, 60}}));
        zoomIn(o, 5);
        const double v = o.timeline->visibleSpan();
        // The data rows rely on this span of about 25 s: from a start of 0, 10 s is in view and 40
        // s is not.
        QVERIFY(v > 20 && v < 30);
        o.timeline->setViewStart(viewStart);
        QCOMPARE(o.timeline->viewStart(), viewStart);
        o.timeline->setPlayhead(before);
        QCOMPARE(o.timeline->viewStart(), viewStart);
        o.timeline->setPlayhead(after);
        QCOMPARE(o.timeline->playhead(), after);
        // A paged view puts the playhead 5 % of the span from the left edge.
        QCOMPARE(o.timeline->viewStart(), pages ? after - 0.05 * v : viewStart);
        // Setting the playhead from code reports no signal; only the user's own moves do, as
        // rulerPressAndDragMoveThePlayhead shows.
        QVERIFY(o.take().isEmpty());
    }

    void setPlayheadNeverBelowZero()
    {
        TimelineOwner o(timelineProject({{0, 4}}));
        o.timeline->setPlayhead(-3);
        QCOMPARE(o.timeline->playhead(), 0.0);
    }

    void setPlayheadNeverPagesDuringADrag()
    {
        TimelineOwner o(timelineProject({{0, 30, 60}}));
        zoomIn(o, 5);
        o.timeline->setViewStart(0);
        // Makes the playhead visible first, since otherwise the view would stay put even without a
        // drag.
        o.timeline->setPlayhead(1);
        o.press(o.keyPos(0, 0));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::Key);
        o.timeline->setPlayhead(50);
        QCOMPARE(o.timeline->viewStart(), 0.0);
        o.release(o.keyPos(0, 0));

        // The press moves the playhead from 50 s back to 2 s, into view, so that the next call
        // would page if no drag were going on.
        o.press(QPointF(o.x(2), 10));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::Playhead);
        o.timeline->setPlayhead(50);
        QCOMPARE(o.timeline->viewStart(), 0.0);
    }

    void rulerPressAndDragMoveThePlayhead()
    {
        TimelineOwner o(timelineProject({{0, 4}}));
        o.press(QPointF(o.x(1.5), 10), Qt::RightButton);
        QCOMPARE(o.timeline->playhead(), 1.5);
        // Once the drag has begun only x counts; y may leave the ruler. x = 100 lies over the
        // header, before 0 s, and gives 0.
        o.move(QPointF(o.x(2.5), 300), Qt::RightButton);
        o.move(QPointF(100, 300), Qt::RightButton);
        QCOMPARE(o.timeline->playhead(), 0.0);
        o.release(QPointF(100, 300), Qt::RightButton);
        // Neither the release at the same place nor a move without a button may add a signal, so
        // exactly three are expected.
        o.move(QPointF(o.x(3), 10), Qt::NoButton);
        QCOMPARE(o.take(), QStringList({"playheadMoved(1.5)", "playheadMoved(2.5)",
                                        "playheadMoved(0)"}));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
    }

    void rulerDoubleClickFitsTheZoom()
    {
        TimelineOwner o(timelineProject({{0, 4}}));
        zoomIn(o, 3);
        o.doubleClick(QPointF(600, 10));
        QCOMPARE(o.timeline->pixelsPerSecond(), 120.0);
        QCOMPARE(o.timeline->viewStart(), -0.5);
        QVERIFY(!o.timeline->manualView());
    }

    void setPresetKeepsAHandMadeViewAndClampsTheSelection()
    {
        Project project = timelineProject({{0, 1, 2}, {0, 1}});
        Preset other = project.presets[0];
        // The second preset has one track with two keys, so track 1 of the first preset has no
        // counterpart in it while key 1 has.
        other.tracks.removeLast();
        other.tracks[0].removeKey(2);
        project.presets.append(other);
        TimelineOwner o(project);
        QCOMPARE(o.timeline->selectedTrack(), 0);
        QCOMPARE(o.timeline->selectedSegment(), 0);
        o.timeline->setSelection(1, 1, -1);
        o.timeline->setViewStart(1.0);
        // One notch moves the start from 1 to 1.5 s and marks the view as hand-made, which is why
        // setPreset keeps it. The take() after it drops signals from the setup, so the later check
        // sees only those of setPreset.
        o.wheel(QPointF(600, 100), QPoint(0, -120));
        o.take();
        o.timeline->setPreset(1);
        QCOMPARE(o.timeline->selectedTrack(), 0);
        QCOMPARE(o.timeline->selectedKey(), 1);
        QCOMPARE(o.timeline->selectedSegment(), -1);
        QVERIFY(o.timeline->manualView());
        QCOMPARE(o.timeline->viewStart(), 1.5);
        QVERIFY(o.take().isEmpty());

        o.timeline->setSelection(0, 1, 0);
        // One key is left: key 1 is gone, and so is segment 0, which needs a key at both ends.
        o.preset().tracks[0].removeKey(1);
        o.timeline->refresh();
        QCOMPARE(o.timeline->selectedKey(), -1);
        QCOMPARE(o.timeline->selectedSegment(), -1);
        o.timeline->setPreset(7);
        QCOMPARE(o.timeline->selectedTrack(), -1);
        QVERIFY(!o.timeline->currentPreset());
    }

    void setProjectSelectsTheFirstTrackAndSegment()
    {
        // The first track has a single key and so no segment to select.
        TimelineOwner o(timelineProject({{0}, {0, 1}}));
        QCOMPARE(o.timeline->selectedTrack(), 0);
        QCOMPARE(o.timeline->selectedSegment(), -1);
        QSignalSpy spy(o.timeline, &TimelineWidget::selectionChanged);
        Project other = timelineProject({{0, 1}});
        o.timeline->setProject(&other, 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(o.timeline->selectedTrack(), 0);
        QCOMPARE(o.timeline->selectedKey(), -1);
        QCOMPARE(o.timeline->selectedSegment(), 0);
        // The widget keeps a pointer to the project. It has to point back to the owner's project
        // before the local one is destroyed at the end of this function.
        o.timeline->setProject(&o.project, 0);
    }
};

// Creates the QApplication that widgets need before the tests run. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestTimelineGeometry)
#include "tst_timelinegeometry.moc"
