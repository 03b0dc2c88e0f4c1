/*
 * Feeds mouse, wheel, key and menu events to a TimelineWidget through a TimelineOwner, then
 * compares tracks, selection, view and recorded signals. A test builds a project from lists of key
 * times, acts on it and calls take(), which hands over the signals recorded since the last call; a
 * bare take() before an action keeps setup signals out of the check. Dragging, chips and smoothing
 * change the track directly and report "edited". Adding and deleting points go out as requests,
 * which the owner carries out unless answerRequests is false.
 */
#include "model/bilingual.h"
#include "support/timelineowner.h"
#include "support/timelineprojects.h"
#include "ui/theme.h"
#include "widgets/timelinewidget.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScrollBar>
#include <QtTest>

#include <cmath>

using namespace kr;
using namespace kr::testing;

// Test columns travel through the meta-type system, and dragKeyTo_data() has a column of this list
// type.
Q_DECLARE_METATYPE(QList<double>)

namespace {

// Returns the times in stored order and does not sort them, so a caller can check that the keys
// themselves are in order.
QList<double> keyTimes(const Track &track)
{
    QList<double> times;
    for (const Key &k : track.keys)
        times << k.t;
    return times;
}

// Takes the place from the widget's own layout function, so the presses still hit the chip if the
// layout changes.
QPointF chipCentre(int row, int channel)
{
    return TimelineWidget::chipRect(row, channel).center();
}

} // namespace

// Each test builds its own owner and project, so tests share no timeline state. The language is
// global and is put back after each row.
class TestTimelineEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }
    // Runs after every row, also after one that failed and returned early. Without it a Japanese
    // row of menus() would leave later tests looking for English entries in a Japanese menu.
    void cleanup() { setLanguage(English); }

    // ---- dragging keys ----

    void dragSnapsToTheGridAndEmitsOncePerChange()
    {
        // One track with keys at 0, 2 and 4 s. The list in the braces has one inner list per
        // track.
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        o.press(o.keyPos(0, 1));
        // One press both selects the key and starts the drag, but it changes no time, so there is
        // no "edited" yet.
        QCOMPARE(o.take(), QStringList({"selectionChanged"}));
        QCOMPARE(o.timeline->selectedKey(), 1);
        QCOMPARE(o.timeline->selectedSegment(), -1);
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::Key);

        // 2.3 s and a pixel: the grid takes it back to 2.3 s.
        o.move(QPointF(o.x(2.3) + 1, 300));
        // A pixel is 1/120 s, about 0.008 s. That is less than half of the 0.05 s grid step, so
        // rounding brings it back.
        QCOMPARE(o.track(0).keys[1].t, 2.3);
        QCOMPARE(o.take(), QStringList({"edited"}));
        // Another pixel lands on the same grid point: no change, no signal.
        o.move(QPointF(o.x(2.3) + 2, 300));
        QVERIFY(o.take().isEmpty());
        // With Shift the time is not snapped.
        o.move(QPointF(o.x(2.3) + 2, 300), Qt::LeftButton, Qt::ShiftModifier);
        // Two pixels are 2/120 s, about 0.017 s, and without the grid they remain in the time.
        QCOMPARE(o.track(0).keys[1].t, 2.3 + 2 / 120.0);
        QCOMPARE(o.take(), QStringList({"edited"}));
        o.release(QPointF(o.x(2.3) + 2, 300));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        // The release adds no signal, since the edits were reported during the drag.
        QVERIFY(o.take().isEmpty());
    }

    void dragKeepsTheGrabOffset()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        // The key is grabbed 6 px right of its centre. That is 6/120 = 0.05 s, a whole grid step,
        // so ignoring the offset would put the key at 3.05 s instead of 3.
        o.press(o.keyPos(0, 1) + QPointF(6, 0));
        o.move(QPointF(o.x(3) + 6, 50));
        QCOMPARE(o.track(0).keys[1].t, 3.0);
    }

    void dragKeyTo_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("target");
        QTest::addColumn<bool>("free");
        QTest::addColumn<double>("expected");
        // An inner key stays at least 0.1 s from both neighbours, the first key at 0 or later and
        // the last one at 21600 s, six hours, or earlier. With these times key 1 can go from 0.1
        // to 3.9.
        const QList<double> keys = {0, 2, 4};
        QTest::newRow("onto the next key stops 0.1 s before") << keys << 1 << 4.0 << false << 3.9;
        QTest::newRow("past the next key stops 0.1 s before") << keys << 1 << 6.0 << false << 3.9;
        QTest::newRow("onto the previous key") << keys << 1 << 0.0 << false << 0.1;
        // Shift turns off the grid and not the limits: 3.97 is still cut to 3.9.
        QTest::newRow("Shift keeps the spacing") << keys << 1 << 3.97 << true << 3.9;
        // 2.5125 is no multiple of 0.05, so it would be changed if the grid were still in use.
        QTest::newRow("Shift moves freely inside") << keys << 1 << 2.5125 << true << 2.5125;
        QTest::newRow("the first key stays at 0 or later") << keys << 0 << -3.0 << false << 0.0;
        QTest::newRow("the last key moves on") << keys << 2 << 6.25 << false << 6.25;
        QTest::newRow("the last key stays below six hours") << QList<double>{0, 21599} << 1 << 1e9 << false << 21600.0;
        // Neighbours closer than the spacing: moving at all would pass one.
        QTest::newRow("neighbours 0.02 s away, to the right") << QList<double>{1.0, 1.02, 1.04} << 1 << 3.0 << false << 1.02;
        // The lower limit would be 1.0 + 0.1 = 1.1 and the upper one 1.04 - 0.1 = 0.94. No time
        // fits between them, so the key stays where it is, whichever way it is pulled.
        QTest::newRow("neighbours 0.02 s away, to the left") << QList<double>{1.0, 1.02, 1.04} << 1 << 0.0 << false << 1.02;
        QTest::newRow("three keys at one time") << QList<double>{1.0, 1.0, 1.0} << 1 << 5.0 << false << 1.0;
        // The upper limit 0.05 - 0.1 is below 0, so the first key has no room either.
        QTest::newRow("the first key with its neighbour at 0.05 s") << QList<double>{0.02, 0.05, 3} << 0 << 2.0 << true << 0.02;
        // The lower limit 21599.95 + 0.1 is 21600.05, past the six hours, so the last key keeps
        // its time.
        QTest::newRow("the last key after one at 21599.95 s") << QList<double>{0, 21599.95, 21599.98} << 2 << 1e9 << false << 21599.98;
    }

    void dragKeyTo()
    {
        QFETCH(QList<double>, times);
        QFETCH(int, key);
        QFETCH(double, target);
        QFETCH(bool, free);
        QFETCH(double, expected);
        TimelineOwner o(timelineProject({times}));
        // dragKeyTo() works on the selected key, so the selection stands in for the press. The
        // take() after it drops the selection signal.
        o.timeline->setSelection(0, key, -1);
        o.take();
        const QList<double> before = keyTimes(o.track(0));
        // The target is a pixel position, as from a mouse move, so the time is converted to x
        // first.
        o.timeline->dragKeyTo(o.x(target), free);
        QCOMPARE(o.track(0).keys[key].t, expected);
        // A key that could not move must not report an edit. Comparing with == is enough because a
        // row without movement repeats the same literal.
        QCOMPARE(o.take(), expected == before[key] ? QStringList() : QStringList({"edited"}));
        // Keys keep their order.
        const QList<double> after = keyTimes(o.track(0));
        // Equal neighbours count as sorted, which the row with three keys at one time needs.
        QVERIFY(std::is_sorted(after.cbegin(), after.cend()));
        QVERIFY(after.last() <= 21600);
    }

    void dragUpdatesSmoothHandles()
    {
        Project project = timelineProject({{0, 2, 4}});
        // Key 1 is smooth and key 2 gets a pan of 50, so the curve through key 1 depends on the
        // time of key 2.
        project.presets[0].tracks[0].keys[1].smooth = true;
        project.presets[0].tracks[0].keys[2].value[Pan] = 50;
        TimelineOwner o(project);
        o.timeline->setSelection(0, 2, -1);
        o.timeline->dragKeyTo(o.x(6), false);
        // The expected handles come from the model: a copy of the track gets the same new time and
        // recomputes its handles once.
        Track expected = project.presets[0].tracks[0];
        expected.keys[2].t = 6;
        expected.updateSmoothHandles();
        QCOMPARE(o.track(0).segments[1].curve[Pan].x1, expected.segments[1].curve[Pan].x1);
        // The handle in the segment before key 1 changes too, although the dragged key is the one
        // after it. Smoothing ties both sides of a key together.
        QCOMPARE(o.track(0).segments[0].curve[Pan].y2, expected.segments[0].curve[Pan].y2);
        // Guards the comparison above: if the move left this handle as it was, equal values would
        // prove nothing.
        QVERIFY(o.track(0).segments[0].curve[Pan].y2 != project.presets[0].tracks[0].segments[0].curve[Pan].y2);
    }

    void noDragWhenNotEditableOrWithAnotherButton()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        // A right press selects the key, as its menu needs, but starts no drag.
        o.press(o.keyPos(0, 1), Qt::RightButton);
        QCOMPARE(o.timeline->selectedKey(), 1);
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        o.release(o.keyPos(0, 1), Qt::RightButton);
        // A timeline that is not editable still lets the user select, so the selection moves to
        // key 2 while the drag mode stays None.
        o.timeline->setEditable(false);
        o.press(o.keyPos(0, 2));
        QCOMPARE(o.timeline->selectedKey(), 2);
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        o.move(QPointF(o.x(5), 50));
        // With no drag running the move has nothing to act on, and the key keeps its 4 s.
        QCOMPARE(o.track(0).keys[2].t, 4.0);
    }

    void pressOnAnEmptyPlaceSelectsTheSegment_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("segment");
        QTest::newRow("inside the first") << 1.0 << 0;
        QTest::newRow("inside the second") << 3.0 << 1;
        // No segment follows the last key, so the press selects the track with neither key nor
        // segment.
        QTest::newRow("after the last key") << 6.0 << -1;
    }

    void pressOnAnEmptyPlaceSelectsTheSegment()
    {
        QFETCH(double, time);
        QFETCH(int, segment);
        // The second track has other times on purpose. At 3 s row 0 is in its segment 1 and row 1
        // would be in its segment 0, so a mixed-up row shows.
        TimelineOwner o(timelineProject({{0, 2, 4}, {0, 5}}));
        o.press(QPointF(o.x(time), o.rowMiddle(0)));
        QCOMPARE(o.timeline->selectedTrack(), 0);
        QCOMPARE(o.timeline->selectedKey(), -1);
        QCOMPARE(o.timeline->selectedSegment(), segment);
        // One signal covers track, key and segment together, and it also comes in the row past the
        // last key.
        QCOMPARE(o.take(), QStringList({"selectionChanged"}));
    }

    void autoScrollFollowsTheKeyAndStopsAfterRelease()
    {
        TimelineOwner o(timelineProject({{0, 10, 20, 60}}));
        o.wheel(QPointF(400, 60), QPoint(0, 600), Qt::ControlModifier);
        o.timeline->setViewStart(5);
        // Read after the Ctrl+wheel step, because the scale has to be the one in use while
        // scrolling.
        const double pps = o.timeline->pixelsPerSecond();
        const int w = o.timeline->width();
        o.press(o.keyPos(0, 2));
        o.move(QPointF(w + 48, 50));
        QVERIFY(o.timeline->isAutoScrolling());
        // The pointer is 48 px outside the widget, but the key goes no further than the time at
        // the right edge. Multiplying by 20, rounding and dividing by 20 is the 0.05 s grid.
        QCOMPARE(o.track(0).keys[2].t, std::round((o.timeline->timeAt(w)) * 20) / 20);
        o.take();

        // 72 px beyond the band: the most, 16 px a tick.
        o.timeline->autoScrollTick();
        // The speed is 8 px for each 24 px of distance. Here 72 / 24 * 8 = 24, which is cut to 16.
        // The tick is called directly, so no event loop runs and the timer cannot add ticks of its
        // own.
        QCOMPARE(o.timeline->viewStart(), 5 + 16 / pps);
        // Scrolling by drag counts as the user's own choice of view.
        QVERIFY(o.timeline->manualView());
        // The mouse has not moved, but the view has, so the tick must also carry the key on to the
        // new time at the edge.
        QCOMPARE(o.track(0).keys[2].t, std::round((o.timeline->timeAt(w)) * 20) / 20);
        o.timeline->autoScrollTick();
        QCOMPARE(o.timeline->viewStart(), 5 + 32 / pps);

        // The real timer runs on its own too.
        const double before = o.timeline->viewStart();
        // QTRY_VERIFY runs the event loop, which lets the timer fire without a direct call.
        QTRY_VERIFY(o.timeline->viewStart() > before);

        o.release(QPointF(w + 48, 50));
        const double released = o.timeline->viewStart();
        // A tick that comes after the release must find no drag and leave the view alone.
        o.timeline->autoScrollTick();
        QVERIFY(!o.timeline->isAutoScrolling());
        QCOMPARE(o.timeline->viewStart(), released);
    }

    void autoScrollSpeedGrowsWithTheDistance()
    {
        TimelineOwner o(timelineProject({{0, 10, 20, 60}}));
        o.wheel(QPointF(400, 60), QPoint(0, 600), Qt::ControlModifier);
        // Starts further along than 0, so there is room to scroll back to the left as well.
        o.timeline->setViewStart(15);
        const double pps = o.timeline->pixelsPerSecond();
        const int w = o.timeline->width();
        o.press(o.keyPos(0, 2));
        // 12 px into the right band: half a step.
        o.move(QPointF(w - 12, 50));
        QVERIFY(o.timeline->isAutoScrolling());
        o.timeline->autoScrollTick();
        // 12 / 24 * 8 = 4 px, so a pointer still inside the widget already scrolls, just slowly.
        QCOMPARE(o.timeline->viewStart(), 15 + 4 / pps);
        // 24 px short of the left edge band: one step back.
        o.move(QPointF(180, 50));
        // Read again, because the tick to the right has moved the view away from 15.
        const double start = o.timeline->viewStart();
        o.timeline->autoScrollTick();
        QCOMPARE(o.timeline->viewStart(), start - 8 / pps);
        // Back in the middle: the next tick stops the timer.
        o.move(QPointF(600, 50));
        o.timeline->autoScrollTick();
        QVERIFY(!o.timeline->isAutoScrolling());
    }

    void autoScrollHoldsWhileADialogHasTheMouse()
    {
        TimelineOwner o(timelineProject({{0, 10, 20, 60}}));
        o.wheel(QPointF(400, 60), QPoint(0, 600), Qt::ControlModifier);
        o.timeline->setViewStart(5);
        o.press(o.keyPos(0, 2));
        o.move(QPointF(o.timeline->width() + 48, 50));
        QVERIFY(o.timeline->isAutoScrolling());
        const double view = o.timeline->viewStart();
        const double time = o.track(0).keys[2].t;
        // Drops the signals of the press and the move, so the last check sees what the tick does
        // and nothing else.
        o.take();
        // The dialog will get the release; until then neither the view nor the point travels.
        QDialog dialog(&o.window);
        // Shown with show() and not exec(), which would wait here until the dialog closes.
        dialog.setModal(true);
        dialog.show();
        o.timeline->autoScrollTick();
        // The tick stops the timer by itself, as no release will reach the timeline to do it.
        QVERIFY(!o.timeline->isAutoScrolling());
        QCOMPARE(o.timeline->viewStart(), view);
        QCOMPARE(o.track(0).keys[2].t, time);
        QVERIFY(o.take().isEmpty());
    }

    void aMoveWithoutTheDragsButtonEndsTheDrag_data()
    {
        QTest::addColumn<bool>("ruler");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("ends");
        // A key drag depends on the left button: holding just the right one ends it, and an
        // additional right button does not matter.
        QTest::newRow("key drag, no button") << false << int(Qt::LeftButton) << int(Qt::NoButton) << true;
        QTest::newRow("key drag, only the right button") << false << int(Qt::LeftButton) << int(Qt::RightButton) << true;
        QTest::newRow("key drag, left still held") << false << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << false;
        QTest::newRow("ruler drag, no button") << true << int(Qt::RightButton) << int(Qt::NoButton) << true;
        // A ruler drag is less strict: begun with the right button, it goes on while the left one
        // is held.
        QTest::newRow("ruler drag, another button held") << true << int(Qt::RightButton) << int(Qt::LeftButton) << false;
    }

    void aMoveWithoutTheDragsButtonEndsTheDrag()
    {
        QFETCH(bool, ruler);
        QFETCH(int, pressed);
        QFETCH(int, held);
        QFETCH(bool, ends);
        // The release went to a dialog or popup: the next move is the first sign of it.
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        // The ruler press at 1 s also sets the playhead there, which the check further down uses.
        // A height of 10 px lies in the ruler.
        o.press(ruler ? QPointF(o.x(1), 10) : o.keyPos(0, 1), Qt::MouseButton(pressed));
        QVERIFY(o.timeline->dragMode() != TimelineWidget::DragMode::None);
        o.take();
        o.move(QPointF(o.x(3), ruler ? 10 : 50), Qt::MouseButtons(held));
        QCOMPARE(o.timeline->dragMode() == TimelineWidget::DragMode::None, ends);
        // In the rows where the drag goes on, the move to 3 s has a real effect, so the checks
        // below do not apply.
        if (!ends)
            return;
        // The move that ends the drag must not be applied first: the key stays at 2 s, or the
        // playhead at 1 s, and nothing is reported.
        QVERIFY(o.take().isEmpty());
        QCOMPARE(o.track(0).keys[1].t, 2.0);
        QCOMPARE(o.timeline->playhead(), ruler ? 1.0 : 0.0);
        // Hovering on changes nothing.
        o.move(QPointF(o.x(3.5), ruler ? 10 : 50), Qt::NoButton);
        QVERIFY(o.take().isEmpty());
        QCOMPARE(o.track(0).keys[1].t, 2.0);
    }

    void releaseUpdatesTheScrollBarRange()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        const int before = o.bar->maximum();
        o.timeline->setSelection(0, 2, -1);
        o.press(o.keyPos(0, 2));
        // Moving the view after the press puts later times under the pointer, so the drag to the
        // right edge takes the last key past 8 s.
        o.timeline->setViewStart(3);
        o.move(QPointF(o.timeline->width(), 50), Qt::LeftButton, Qt::ShiftModifier);
        o.release(QPointF(o.timeline->width(), 50));
        QVERIFY(o.track(0).keys[2].t > 8);
        // The range is read after the release. The bar has to reach the new end of the track, or
        // the moved key could not be scrolled to.
        QVERIFY(o.bar->maximum() > before);
    }

    // ---- header ----

    void chipToggles()
    {
        TimelineOwner o(timelineProject({{0, 2}}));
        o.press(chipCentre(0, Iris));
        QVERIFY(o.track(0).enabled[Iris]);
        // The channel signal comes before "edited", and it gives the track and the channel number;
        // Iris is 4.
        QCOMPARE(o.take(), QStringList({"channelTurnedOn(0,4)", "edited"}));
        o.press(chipCentre(0, Iris));
        QVERIFY(!o.track(0).enabled[Iris]);
        QCOMPARE(o.take(), QStringList({"channelTurnedOff(0,4)", "edited"}));
        // The model's exclusions come along: colour temperature takes R gain out.
        o.press(chipCentre(0, RGain));
        o.press(chipCentre(0, ColorTemp));
        QVERIFY(o.track(0).enabled[ColorTemp]);
        // R gain was switched on by its own press just before, so it is the press on colour
        // temperature that takes it out.
        QVERIFY(!o.track(0).enabled[RGain]);
        QCOMPARE(o.timeline->selectedTrack(), 0);
    }

    void unsupportedChipDoesNothingAtAll()
    {
        Project project = timelineProject({{0, 2}, {0, 2}});
        // The second track uses this camera, so its Wdr chip is the one without effect.
        project.cameras[1].unsupported[Wdr] = true;
        TimelineOwner o(project);
        const auto enabled = o.track(1).enabled;
        o.press(chipCentre(1, Wdr));
        QCOMPARE(o.track(1).enabled, enabled);
        // The press was in row 1, but not even the row gets selected, unlike in the other header
        // presses.
        QCOMPARE(o.timeline->selectedTrack(), 0);
        QVERIFY(o.take().isEmpty());
    }

    void headerPressesThatSelectTheRow_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("editable");
        // Row 1 begins at 26 + 98 = 124 px, so a height of 130 is 6 px inside it.
        QTest::newRow("name") << QPointF(60, 130) << int(Qt::LeftButton) << true;
        // Chips and the remove box react to a left press while the timeline is editable. In the
        // other cases the press counts as one on the header and selects the row.
        QTest::newRow("chip, right button") << chipCentre(1, Pan) << int(Qt::RightButton) << true;
        QTest::newRow("chip, not editable") << chipCentre(1, Pan) << int(Qt::LeftButton) << false;
        QTest::newRow("remove box, not editable") << TimelineWidget::removeBoxRect(1).center() << int(Qt::LeftButton) << false;
        QTest::newRow("remove box, middle button") << TimelineWidget::removeBoxRect(1).center() << int(Qt::MiddleButton) << true;
    }

    void headerPressesThatSelectTheRow()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, button);
        QFETCH(bool, editable);
        TimelineOwner o(timelineProject({{0, 2}, {0, 2}}));
        o.timeline->setEditable(editable);
        const auto enabled = o.track(1).enabled;
        o.press(pos, Qt::MouseButton(button));
        QCOMPARE(o.timeline->selectedTrack(), 1);
        QCOMPARE(o.timeline->selectedKey(), -1);
        QCOMPARE(o.timeline->selectedSegment(), -1);
        // The chip rows must leave the channels alone, so the flags are compared with a copy taken
        // before the press.
        QCOMPARE(o.track(1).enabled, enabled);
        QCOMPARE(o.take(), QStringList({"selectionChanged"}));
    }

    void removeBoxAskesToRemoveTheTrack()
    {
        TimelineOwner o(timelineProject({{0, 2}, {0, 2}}));
        o.press(TimelineWidget::removeBoxRect(1).center());
        // The widget asks and does not remove the track itself. The press does not select the row
        // either, so the selection stays on track 0.
        QCOMPARE(o.take(), QStringList({"removeTrackRequested(1)"}));
        QCOMPARE(o.timeline->selectedTrack(), 0);
    }

    void addRow_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QStringList>("record");
        QTest::newRow("left press") << 60.0 << int(Qt::LeftButton) << true << QStringList({"addTrackRequested"});
        QTest::newRow("right press") << 60.0 << int(Qt::RightButton) << true << QStringList();
        QTest::newRow("not editable") << 60.0 << int(Qt::LeftButton) << false << QStringList();
        // The add row takes presses in the header part alone; at 1100 px the same height does
        // nothing.
        QTest::newRow("beside the header") << 1100.0 << int(Qt::LeftButton) << true << QStringList();
    }

    void addRow()
    {
        QFETCH(double, x);
        QFETCH(int, button);
        QFETCH(bool, editable);
        QFETCH(QStringList, record);
        TimelineOwner o(timelineProject({{0, 2}}));
        o.timeline->setEditable(editable);
        // 26 px of ruler and one row of 98 px lie above, so this is 15 px into the add row.
        o.press(QPointF(x, 26 + 98 + 15), Qt::MouseButton(button));
        QCOMPARE(o.take(), record);
    }

    void alignButtonAsksToAlign()
    {
        TimelineOwner o(timelineProject({{0, 2}, {0, 3}}));
        const QPointF centre = o.timeline->alignButtonRect().center();
        o.press(centre, Qt::RightButton);
        // The right button is ignored on the align button.
        QVERIFY(o.take().isEmpty());
        o.press(centre);
        QCOMPARE(o.take(), QStringList({"alignRequested"}));
        o.doubleClick(centre);
        // A double click asks once, not twice. The record is not filtered, so a request for a new
        // key under the button would show as well.
        QCOMPARE(o.take(), QStringList({"alignRequested"}));
        QCOMPARE(o.timeline->selectedTrack(), 0);
    }

    // ---- adding and deleting ----

    void doubleClick_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QStringList>("record");
        // The middle of the first row: 26 px of ruler plus half of 98.
        const double row = 26 + 49;
        // Time 0 lies at 196 + 60 = 256 px, because the view begins half a second early at 120 px
        // per second.
        const double x0 = 196 + 0.5 * 120;
        // 1.234 / 0.05 is 24.68, which rounds to 25 steps, or 1.25 s.
        QTest::newRow("snapped to 0.05 s") << QPointF(x0 + 1.234 * 120, row) << true << QStringList({"addKeyRequested(0,1.25)"});
        // 220 px is 36 px left of time 0, which is -0.3 s, and is raised to 0.
        QTest::newRow("before 0 s adds at 0") << QPointF(220, row) << true << QStringList({"addKeyRequested(0,0)"});
        // The second track has no keys at all, and a double click can still ask for its first one.
        QTest::newRow("second row") << QPointF(x0 + 5.01 * 120, row + 98) << true << QStringList({"addKeyRequested(1,5)"});
        // 8 px beside the centre still counts as on the key, so no second key is asked for at
        // nearly the same time.
        QTest::newRow("on a key") << QPointF(x0 + 2 * 120 + 8, row) << true << QStringList();
        QTest::newRow("not editable") << QPointF(x0 + 1.234 * 120, row) << false << QStringList();
        QTest::newRow("header") << QPointF(120, row) << true << QStringList();
        // Both rows end at 26 + 2 * 98 = 222 px, so this height is 10 px into the add row.
        QTest::newRow("add row") << QPointF(x0 + 1 * 120, 26 + 2 * 98 + 10) << true << QStringList();
    }

    void doubleClick()
    {
        QFETCH(QPointF, pos);
        QFETCH(bool, editable);
        QFETCH(QStringList, record);
        TimelineOwner o(timelineProject({{0, 2, 4}, {}}));
        o.timeline->setEditable(editable);
        o.doubleClick(pos);
        // The filter leaves out selection signals, which are not the subject here.
        QCOMPARE(o.take({"addKeyRequested"}), record);
    }

    void deleteKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selectedKey");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QStringList>("record");
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 1 << true << QStringList({"deleteKeyRequested(0,1)"});
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 2 << true << QStringList({"deleteKeyRequested(0,2)"});
        // Without a selected key the press must not delete the track or anything else.
        QTest::newRow("only a track selected") << int(Qt::Key_Delete) << -1 << true << QStringList();
        QTest::newRow("not editable") << int(Qt::Key_Delete) << 1 << false << QStringList();
        QTest::newRow("another key") << int(Qt::Key_X) << 1 << true << QStringList();
    }

    void deleteKeys()
    {
        QFETCH(int, key);
        QFETCH(int, selectedKey);
        QFETCH(bool, editable);
        QFETCH(QStringList, record);
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        o.timeline->setEditable(editable);
        o.timeline->setSelection(0, selectedKey, -1);
        o.take();
        // Sent straight to the widget, so the result does not depend on which window has the
        // focus.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(o.timeline, &e);
        QCOMPARE(o.take(), record);
        // What the widget does not handle goes on to the window's shortcuts.
        QCOMPARE(e.isAccepted(), !record.isEmpty());
        // The widget only asks; the key is gone because the owner answers the request.
        QCOMPARE(o.track(0).keys.size(), record.isEmpty() ? 3 : 2);
        // After key 1 is deleted, index 1 is still valid and means the former last key. After key
        // 2 is deleted, two keys are left and index 2 would point past them, so the selection
        // becomes -1.
        QCOMPARE(o.timeline->selectedKey(), record.isEmpty() || selectedKey < 2 ? selectedKey : -1);
    }

    // ---- menus ----

    void menus_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QPointF>("pos");
        // The entries are listed as text: "---" is a separator, "[ ]" or "[x]" stands before an
        // entry that can be ticked, and an empty list means no menu.
        QTest::addColumn<QStringList>("entries");
        const double row = 26 + 49;
        const double x0 = 196 + 0.5 * 120;
        const QPointF inner(x0 + 2 * 120, row);
        // 3 px beside the centre, so the first key is hit without being met exactly.
        const QPointF first(x0 + 3, row);
        const QPointF empty(x0 + 1.234 * 120, row);
        const QPointF automated = chipCentre(0, Brightness);
        const QStringList innerEn = {"Move the camera to this point",
                                     "Set this point to the camera's current position",
                                     "[ ] Pass through smoothly without stopping", "---",
                                     "Delete this point"};
        QTest::newRow("inner key") << int(English) << true << inner << innerEn;
        // The smooth entry is left out, because the first key has no segment before it to pass
        // through from.
        QTest::newRow("first key") << int(English) << true << first
                                   << QStringList({"Move the camera to this point",
                                                   "Set this point to the camera's current position",
                                                   "---", "Delete this point"});
        // Moving the camera does not change the project, so it is the one entry left when editing
        // is off.
        QTest::newRow("key, not editable") << int(English) << false << inner
                                           << QStringList({"Move the camera to this point"});
        QTest::newRow("inner key, Japanese")
            << int(Japanese) << true << inner
            << QStringList({"カメラをこの点へ動かす", "この点をカメラの今の位置にする",
                            "[ ] 止まらずになめらかに通る", "---", "この点を削除"});
        QTest::newRow("key, not editable, Japanese") << int(Japanese) << false << inner
                                                     << QStringList({"カメラをこの点へ動かす"});
        // The entry names the snapped time, 1.25 s, and not the 1.234 s under the pointer, so the
        // user sees where the point will go.
        QTest::newRow("empty place")
            << int(English) << true << empty
            << QStringList({"Add a point here (1.25 s) at the camera's current position"});
        QTest::newRow("empty place, Japanese")
            << int(Japanese) << true << empty
            << QStringList({"ここ（1.25 秒）にカメラの今の位置で点を追加"});
        // The time is raised to 0 here as for a double click.
        QTest::newRow("before 0 s") << int(English) << true << QPointF(220, row)
                                    << QStringList({"Add a point here (0.00 s) at the camera's current position"});
        QTest::newRow("empty place, not editable") << int(English) << false << empty << QStringList();
        QTest::newRow("chip with automation")
            << int(English) << true << automated
            << QStringList({"Delete the recorded automation of \"Brightness\""});
        QTest::newRow("chip with automation, Japanese")
            << int(Japanese) << true << automated
            << QStringList({"「明るさ」の記録したオートメーションを削除"});
        QTest::newRow("chip with automation, not editable") << int(English) << false << automated << QStringList();
        // The menu of a chip exists for its recording alone, so a channel without one opens
        // nothing.
        QTest::newRow("chip without automation") << int(English) << true << chipCentre(0, Pan) << QStringList();
        QTest::newRow("header elsewhere") << int(English) << true << QPointF(100, 26 + 15) << QStringList();
        QTest::newRow("ruler") << int(English) << true << QPointF(600, 10) << QStringList();
        QTest::newRow("add row") << int(English) << true << QPointF(60, 26 + 98 + 10) << QStringList();
        QTest::newRow("below the rows") << int(English) << true << QPointF(600, 400) << QStringList();
    }

    void menus()
    {
        QFETCH(int, language);
        QFETCH(bool, editable);
        QFETCH(QPointF, pos);
        QFETCH(QStringList, entries);
        Project project = timelineProject({{0, 2, 4}});
        project.presets[0].tracks[0].setChannelEnabled(Brightness, true);
        // Brightness is the one channel with a recording, which separates the two kinds of chip
        // rows.
        project.presets[0].tracks[0].automation[Brightness] = {QPointF(0, 10), QPointF(4, 20)};
        TimelineOwner o(project);
        o.timeline->setEditable(editable);
        // Set after the widget exists, so the menu has to take its texts when it opens and not
        // when the widget is built.
        setLanguage(language);
        QCOMPARE(o.contextMenu(pos), entries);
    }

    void keyMenuSelectsTheKeyAtOnce()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        o.take();
        // No entry is chosen, so the selection comes from opening the menu and not from an action.
        o.contextMenu(o.keyPos(0, 1));
        QCOMPARE(o.take(), QStringList({"selectionChanged"}));
        QCOMPARE(o.timeline->selectedKey(), 1);
        QCOMPARE(o.timeline->selectedSegment(), -1);
    }

    void menuActions_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("record");
        QTest::newRow("move the camera") << 1 << "Move the camera to this point" << QStringList({"gotoKeyRequested(0,1)"});
        QTest::newRow("set the point") << 2 << "Set this point to the camera's current position" << QStringList({"updateKeyRequested(0,2)"});
        QTest::newRow("delete") << 1 << "Delete this point" << QStringList({"deleteKeyRequested(0,1)"});
        // Smoothing is the one action here that the widget carries out itself, so it reports an
        // edit and not a request.
        QTest::newRow("smooth") << 1 << "Pass through smoothly without stopping" << QStringList({"edited"});
    }

    void menuActions()
    {
        QFETCH(int, key);
        QFETCH(QString, entry);
        QFETCH(QStringList, record);
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        // The owner leaves the requests unanswered, so the record holds what the menu sent and no
        // edits that follow from it.
        o.answerRequests = false;
        o.contextMenu(o.keyPos(0, key), entry);
        QCOMPARE(o.take({"gotoKeyRequested", "updateKeyRequested", "deleteKeyRequested", "edited"}), record);
    }

    void smoothEntryTogglesBothWays()
    {
        Project project = timelineProject({{0, 2, 4}});
        // Pan goes up to 40 at key 1 and back to 20 at key 2, so a curve with a smooth key 1
        // differs from the original one.
        project.presets[0].tracks[0].keys[1].value[Pan] = 40;
        project.presets[0].tracks[0].keys[2].value[Pan] = 20;
        TimelineOwner o(project);
        const QString entry = QStringLiteral("Pass through smoothly without stopping");
        o.contextMenu(o.keyPos(0, 1), entry);
        QVERIFY(o.track(0).keys[1].smooth);
        Track expected = project.presets[0].tracks[0];
        expected.keys[1].smooth = true;
        expected.updateSmoothHandles();
        QVERIFY(o.track(0).segments[0].curve[Pan] == expected.segments[0].curve[Pan]);
        // Shows that switching to smooth really changed the curve; otherwise the comparison before
        // it could pass with nothing done.
        QVERIFY(o.track(0).segments[0].curve[Pan] != project.presets[0].tracks[0].segments[0].curve[Pan]);
        // The third entry is the smooth one, now ticked. Opening the menu without a choice leaves
        // the key as it is.
        QCOMPARE(o.contextMenu(o.keyPos(0, 1)).at(2), "[x] " + entry);
        o.take();
        o.contextMenu(o.keyPos(0, 1), entry);
        QVERIFY(!o.track(0).keys[1].smooth);
        // Opening the menu reports the selection again, although it is the same key as before, and
        // the edit follows.
        QCOMPARE(o.take(), QStringList({"selectionChanged", "edited"}));
    }

    void addEntryAsksForAPointAtItsTime()
    {
        TimelineOwner o(timelineProject({{0, 2, 4}}));
        // 2.98 s snaps to 3.00 s, which is also the time in the entry's text. 30 px below the
        // middle is still inside the row, since half a row is 49 px.
        o.contextMenu(QPointF(o.x(2.98), o.rowMiddle(0) + 30),
                      QStringLiteral("Add a point here (3.00 s) at the camera's current position"));
        // Unlike the menu on a key, this one leaves the selection alone, so the request is the
        // single signal.
        QCOMPARE(o.take(), QStringList({"addKeyRequested(0,3)"}));
        // The new key has to stand between 2 and 4 and not at the end, because the keys are kept
        // in order of time.
        QCOMPARE(keyTimes(o.track(0)), QList<double>({0, 2, 3, 4}));
    }

    void automationEntryDeletesTheRecording()
    {
        Project project = timelineProject({{0, 2, 4}, {0, 1}});
        // The recording is on the second track, so a deletion in the wrong row would be noticed.
        project.presets[0].tracks[1].setChannelEnabled(Hue, true);
        project.presets[0].tracks[1].automation[Hue] = {QPointF(0, 10), QPointF(1, 20)};
        TimelineOwner o(project);
        o.contextMenu(chipCentre(1, Hue), QStringLiteral("Delete the recorded automation of \"Hue\""));
        QVERIFY(o.track(1).automation[Hue].isEmpty());
        // Just the recording goes; the channel itself stays switched on.
        QVERIFY(o.track(1).enabled[Hue]);
        // With the recording gone, the channel is reported as turned on, with 14 for Hue, and then
        // the edit follows. The order is part of the check.
        QCOMPARE(o.take(), QStringList({"channelTurnedOn(1,14)", "edited"}));
    }
};

// Creates the QApplication before the tests run; applyTheme() in initTestCase() already needs it.
QTEST_MAIN(TestTimelineEditing)
#include "tst_timelineediting.moc"
