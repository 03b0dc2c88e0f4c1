/*
 * Drives a TimelineWidget with mouse input and checks its touch mode: a left press starts a follow
 * of the playhead, moves drag it along, and a release, a hide or a lost button ends it. A second
 * group covers jumpToKey, which moves the playhead to a neighbouring key and in touch mode runs
 * one short follow. Each test builds its own TimelineOwner, so no state passes between them. The
 * owner records the widget's signals as text in their order, and take() hands over that record and
 * empties it; a take() whose result is dropped clears the signals of the setup.
 */
#include "model/bilingual.h"
#include "support/timelineowner.h"
#include "support/timelineprojects.h"
#include "ui/theme.h"
#include "widgets/timelinewidget.h"

#include <QApplication>
#include <QDialog>
#include <QtTest>

using namespace kr;
using namespace kr::testing;

namespace {

// Keys at 1, 3 and 5 s on the first track, 2 s on the second: a 5 s preset at 120 px/s.
Project touchProject()
{
    return timelineProject({{1, 3, 5}, {2}});
}

} // namespace

class TestTimelineTouch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }

    // Qt Test runs the test of the same name once for each row added here.
    void pressIsClampedIntoThePresetAndOntoKeys_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<QStringList>("record");
        // y 75 is the middle of the first row: 26 px of ruler, then half of a 98 px row. Adding 98
        // gives the middle of the second row.
        const double row = 26 + 49;
        // Time zero lies at x 196 + 60 = 256, so a time t is pressed at 256 + 120 t; 2 s gives x
        // 496.
        const double x0 = 196 + 0.5 * 120;
        // The selection lists track, key and segment, with -1 for none. 2 s falls between the keys
        // at 1 and 3 s, which is segment 0.
        QTest::newRow("inside a segment") << QPointF(x0 + 2 * 120, row) << 2.0 << QList<int>{0, -1, 0}
                                          << QStringList({"selectionChanged", "playheadMoved(2)", "touchStarted(2)"});
        // 7 px are about 0.058 s, near enough for the press to snap to 3 s and to select the key
        // instead of a segment.
        QTest::newRow("near a key takes its time") << QPointF(x0 + 3 * 120 + 7, row) << 3.0 << QList<int>{0, 1, -1}
                                                   << QStringList({"selectionChanged", "playheadMoved(3)", "touchStarted(3)"});
        // 6.5 s is clamped to the end at 5 s. The last segment gets selected, not the key that
        // stands at 5 s.
        QTest::newRow("beyond the end") << QPointF(x0 + 6.5 * 120, row) << 5.0 << QList<int>{0, -1, 1}
                                        << QStringList({"selectionChanged", "playheadMoved(5)", "touchStarted(5)"});
        // x 200 is 56 px left of time zero, about -0.47 s, and is clamped to 0. The second track
        // has its single key at 2 s, so there is no segment to select and only the track changes.
        QTest::newRow("before the first key") << QPointF(200, row + 98) << 0.0 << QList<int>{1, -1, -1}
                                              << QStringList({"selectionChanged", "playheadMoved(0)", "touchStarted(0)"});
        // Outside the rows the playhead follows as usual, but the selection stays as it was, so
        // selectionChanged is missing from the record.
        QTest::newRow("in the ruler") << QPointF(x0 + 4 * 120, 10) << 4.0 << QList<int>{0, -1, 0}
                                      << QStringList({"playheadMoved(4)", "touchStarted(4)"});
        QTest::newRow("below the rows") << QPointF(x0 + 4.5 * 120, 500) << 4.5 << QList<int>{0, -1, 0}
                                        << QStringList({"playheadMoved(4.5)", "touchStarted(4.5)"});
    }

    // The order of the record is part of the check: the selection and the playhead are reported
    // before touchStarted.
    void pressIsClampedIntoThePresetAndOntoKeys()
    {
        QFETCH(QPointF, pos);
        QFETCH(double, playhead);
        QFETCH(QList<int>, selection);
        QFETCH(QStringList, record);
        TimelineOwner o(touchProject());
        // The first flag switches touch mode on, the second says whether a touch may begin. A
        // press needs both to start a follow.
        o.timeline->setTouchMode(true, true);
        o.press(pos);
        QCOMPARE(o.take(), record);
        QCOMPARE(o.timeline->playhead(), playhead);
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::Touch);
        QCOMPARE((QList<int>{o.timeline->selectedTrack(), o.timeline->selectedKey(),
                             o.timeline->selectedSegment()}),
                 selection);
    }

    void pressesThatDoNothing_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("preset");
        QTest::newRow("not allowed") << false << int(Qt::LeftButton) << 0;
        QTest::newRow("right button") << true << int(Qt::RightButton) << 0;
        QTest::newRow("middle button") << true << int(Qt::MiddleButton) << 0;
        QTest::newRow("no preset") << true << int(Qt::LeftButton) << -1;
    }

    void pressesThatDoNothing()
    {
        QFETCH(bool, allowed);
        QFETCH(int, button);
        QFETCH(int, preset);
        TimelineOwner o(touchProject(), preset);
        o.timeline->setTouchMode(true, allowed);
        o.press(QPointF(o.x(3), 26 + 49), Qt::MouseButton(button));
        // A ruler press starts a playhead drag in ordinary mode, so this shows that a refused
        // touch does not fall back to one.
        o.press(QPointF(o.x(2), 10), Qt::MouseButton(button));
        QVERIFY(o.take().isEmpty());
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        QCOMPARE(o.timeline->playhead(), 0.0);
        // No key drag either.
        o.move(QPointF(o.x(4), 26 + 49), Qt::MouseButton(button));
        // With preset -1 there is no track to read. In the other rows the key at 3 s must not have
        // followed the move to 4 s.
        if (preset >= 0)
            QCOMPARE(o.track(0).keys[1].t, 3.0);
    }

    void headerPressesStayOrdinary()
    {
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        // x 60 lies in the header column and y 134 in the second row, which spans 26 + 98 = 124 to
        // 222. The press selects that track and starts no follow, even with touch mode on and
        // allowed.
        o.press(QPointF(60, 26 + 98 + 10));
        QCOMPARE(o.take(), QStringList({"selectionChanged"}));
        QCOMPARE(o.timeline->selectedTrack(), 1);
    }

    void movesEmitOnlyOnAChangeAndTheLeftReleaseEnds()
    {
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        o.press(QPointF(o.x(1.5), 26 + 49));
        o.take();
        // Same time at another height: the time comes from x alone, so nothing changes and nothing
        // is emitted.
        o.move(QPointF(o.x(1.5), 300));
        QVERIFY(o.take().isEmpty());
        o.move(QPointF(o.x(2.25), 300));
        QCOMPARE(o.take(), QStringList({"playheadMoved(2.25)", "touchMoved(2.25)"}));
        // Past the end the playhead holds at the end: one signal pair, then quiet.
        o.move(QPointF(o.x(6), 300));
        o.move(QPointF(o.x(7), 300));
        QCOMPARE(o.take(), QStringList({"playheadMoved(5)", "touchMoved(5)"}));
        // Further presses and other buttons' releases do not end or restart the drag.
        o.press(QPointF(o.x(1), 26 + 49));
        o.press(QPointF(o.x(1), 26 + 49), Qt::RightButton);
        o.release(QPointF(o.x(1), 26 + 49), Qt::RightButton);
        // Asking for the context menu in the middle of the drag yields no entries.
        QCOMPARE(o.contextMenu(QPointF(o.x(1), 26 + 49)), QStringList());
        QVERIFY(o.take().isEmpty());
        o.move(QPointF(o.x(0.5), 300));
        QCOMPARE(o.take(), QStringList({"playheadMoved(0.5)", "touchMoved(0.5)"}));
        o.release(QPointF(o.x(0.5), 300));
        QCOMPARE(o.take(), QStringList({"touchEnded"}));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        // The drag is over by now, so neither a move without a button nor a second release leaves
        // a trace.
        o.move(QPointF(o.x(2), 300), Qt::NoButton);
        o.release(QPointF(o.x(2), 300));
        QVERIFY(o.take().isEmpty());
    }

    void silentEnds_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("touch mode off") << 0;
        QTest::newRow("no longer allowed") << 1;
        QTest::newRow("endTouch") << 2;
    }

    // Here the code that uses the widget ends the touch itself, so it gets no touchEnded back. The
    // later move and release find no drag, and the playhead stays at 1.5 s.
    void silentEnds()
    {
        QFETCH(int, how);
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        o.press(QPointF(o.x(1.5), 26 + 49));
        o.take();
        if (how == 0)
            o.timeline->setTouchMode(false, true);
        else if (how == 1)
            o.timeline->setTouchMode(true, false);
        else
            o.timeline->endTouch();
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        o.move(QPointF(o.x(2.5), 300));
        o.release(QPointF(o.x(2.5), 300));
        QVERIFY(o.take().isEmpty());
        QCOMPARE(o.timeline->playhead(), 1.5);
    }

    void aLostReleaseEndsTheTouchAtTheNextMove_data()
    {
        QTest::addColumn<int>("held");
        QTest::newRow("no button") << int(Qt::NoButton);
        QTest::newRow("only the right button") << int(Qt::RightButton);
    }

    void aLostReleaseEndsTheTouchAtTheNextMove()
    {
        QFETCH(int, held);
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        o.press(QPointF(o.x(1.5), 26 + 49));
        o.take();
        // The held buttons are checked before the position is used: this move ends the touch but
        // does not carry the playhead to 2.5 s. Another button held down does not stand in for the
        // left one.
        o.move(QPointF(o.x(2.5), 300), Qt::MouseButtons(held));
        QCOMPARE(o.take(), QStringList({"touchEnded"}));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        QCOMPARE(o.timeline->playhead(), 1.5);
        o.move(QPointF(o.x(3), 300), Qt::NoButton);
        o.release(QPointF(o.x(3), 300));
        QVERIFY(o.take().isEmpty());
    }

    void aDialogTakingTheReleaseStopsTheFollow()
    {
        // Through the window system, as a dialog opened during the drag would have it.
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        // Events go to the window handle, not to the widget, so that Qt applies its modal blocking
        // to them. The positions must therefore be in window coordinates.
        QWindow *window = o.window.windowHandle();
        const QPoint start = o.timeline->mapTo(&o.window, QPoint(int(o.x(1.5)), 26 + 49));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(window, start + QPoint(60, 0));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::Touch);
        o.take();
        {
            QDialog dialog(&o.window);
            dialog.setModal(true);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // The modal dialog blocks this window, so the release does not reach the timeline and
            // its drag stays open.
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 0));
        }
        QVERIFY(o.take().isEmpty());
        const double playhead = o.timeline->playhead();
        QTest::mouseMove(window, start + QPoint(240, 0));
        // The first move with no button held reveals the lost release. It ends the touch once and
        // leaves the playhead alone, although the pointer is 180 px, or 1.5 s, further on.
        QCOMPARE(o.take(), QStringList({"touchEnded"}));
        QTest::mouseMove(window, start + QPoint(300, 0));
        QVERIFY(o.take().isEmpty());
        QCOMPARE(o.timeline->playhead(), playhead);
    }

    void touchModeStaysOnWithoutADrag()
    {
        TimelineOwner o(touchProject());
        // Mode and permission are separate flags: touch mode stays on while touching is not
        // allowed, and allowing it later needs no new switch of the mode.
        o.timeline->setTouchMode(true, false);
        QVERIFY(o.timeline->touchMode());
        QVERIFY(!o.timeline->touchAllowed());
        o.timeline->setTouchMode(true, true);
        QVERIFY(o.timeline->touchAllowed());
    }

    void hidingEndsATouchDrag()
    {
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        o.press(QPointF(o.x(1.5), 26 + 49));
        o.take();
        o.timeline->hide();
        // Unlike the ends in silentEnds, a hide is reported, so that a listener following the
        // touch learns that it is over.
        QCOMPARE(o.take(), QStringList({"touchEnded"}));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        o.timeline->show();
        // Hiding again with no drag open must not report a second end.
        o.timeline->hide();
        QVERIFY(o.take().isEmpty());
    }

    void hidingEndsOtherDragsSilently()
    {
        TimelineOwner o(touchProject());
        o.press(o.keyPos(0, 1));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::Key);
        o.take();
        // Hiding the window hides the timeline inside it as well. The key drag is dropped without
        // a signal, as touchEnded belongs to touch drags.
        o.window.hide();
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
        QVERIFY(o.take().isEmpty());
    }

    void doubleClickInTouchModeIsAPress()
    {
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        o.doubleClick(QPointF(o.x(2), 26 + 49));
        // The record holds two full rounds, one for each press of the double click.
        // selectionChanged comes again in the second although the same spot is pressed.
        QCOMPARE(o.take(), QStringList({"selectionChanged", "playheadMoved(2)", "touchStarted(2)",
                                        "touchEnded", "selectionChanged", "playheadMoved(2)",
                                        "touchStarted(2)", "touchEnded"}));
    }

    void jumpToKey_data()
    {
        QTest::addColumn<QList<QList<double>>>("tracks");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<int>("selectedTrack");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("key");
        // The keys at 3 and 3.0005 s are 0.5 ms apart. Within 1 ms two keys count as standing at
        // the same time.
        const QList<QList<double>> two = {{1, 3, 5}, {2, 3.0005, 6}};
        QTest::newRow("next from the start") << two << 0.0 << 0 << 1 << 0 << 0;
        QTest::newRow("next after a key") << two << 1.0 << 0 << 1 << 1 << 0;
        // From 2 s both tracks offer a key at about 3 s. The selected track wins the tie, here
        // with its key 1 at 3.0005 s.
        QTest::newRow("a tie goes to the selected track") << two << 2.0 << 1 << 1 << 1 << 1;
        QTest::newRow("a tie, the other track selected") << two << 2.0 << 0 << 1 << 0 << 1;
        // 3.4 and 3.5 s are 100 ms apart, which is no tie, so the nearer key wins over the
        // selected track.
        QTest::newRow("later track nearer by more than 1 ms") << QList<QList<double>>{{3.5}, {3.4}} << 2.0 << 0 << 1 << 1 << 0;
        // The key at 3.0005 s is just 0.1 ms ahead and counts as the present position, so the jump
        // goes on to 5 s. Otherwise a step between tied keys would hardly move the playhead.
        QTest::newRow("a key within 1 ms is skipped") << two << 3.0004 << 0 << 1 << 0 << 2;
        QTest::newRow("previous") << two << 4.0 << 0 << -1 << 0 << 1;
        QTest::newRow("previous, tie to the selected track") << two << 4.0 << 1 << -1 << 1 << 1;
        // The key at 2 s is 0.9 ms behind and is skipped for the same reason, which leaves the one
        // at 1 s.
        QTest::newRow("previous from within 1 ms") << two << 2.0009 << 0 << -1 << 0 << 0;
        // Track and key -1 mean that no key is found and the jump must change nothing.
        QTest::newRow("nothing after the last") << two << 6.0 << 0 << 1 << -1 << -1;
        QTest::newRow("nothing before the first") << two << 1.0 << 0 << -1 << -1 << -1;
    }

    void jumpToKey()
    {
        QFETCH(QList<QList<double>>, tracks);
        QFETCH(double, playhead);
        QFETCH(int, selectedTrack);
        QFETCH(int, direction);
        QFETCH(int, track);
        QFETCH(int, key);
        TimelineOwner o(timelineProject(tracks));
        o.timeline->setPlayhead(playhead);
        o.timeline->setSelection(selectedTrack, -1, 0);
        o.take();
        o.timeline->jumpToKey(direction);
        if (track < 0) {
            QVERIFY(o.take().isEmpty());
            QCOMPARE(o.timeline->playhead(), playhead);
            return;
        }
        const double t = tracks[track][key];
        // Ten significant digits keep a time such as 3.0005 whole in the expected text.
        QCOMPARE(o.take(), QStringList({"selectionChanged",
                                        "playheadMoved(" + QString::number(t, 'g', 10) + ")"}));
        QCOMPARE(o.timeline->selectedTrack(), track);
        QCOMPARE(o.timeline->selectedKey(), key);
        // The jump selects the key itself, so the segment 0 set above gives way to -1.
        QCOMPARE(o.timeline->selectedSegment(), -1);
        QCOMPARE(o.timeline->playhead(), t);
    }

    void jumpInTouchModeStartsAndEndsAFollow()
    {
        TimelineOwner o(touchProject());
        o.timeline->setTouchMode(true, true);
        // A jump has no release to wait for, so it reports the start and the end of the follow
        // itself and leaves no drag open.
        o.timeline->jumpToKey(1);
        QCOMPARE(o.take(), QStringList({"selectionChanged", "playheadMoved(1)", "touchStarted(1)",
                                        "touchEnded"}));
        QCOMPARE(o.timeline->dragMode(), TimelineWidget::DragMode::None);
    }

    void jumpsThatDoNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("touch mode, not allowed") << 0;
        QTest::newRow("during a touch drag") << 1;
        QTest::newRow("during a key drag") << 2;
        QTest::newRow("during a playhead drag") << 3;
        QTest::newRow("no preset") << 4;
    }

    void jumpsThatDoNothing()
    {
        QFETCH(int, how);
        TimelineOwner o(touchProject(), how == 4 ? -1 : 0);
        if (how == 0)
            o.timeline->setTouchMode(true, false);
        if (how == 1) {
            o.timeline->setTouchMode(true, true);
            o.press(QPointF(o.x(0.5), 26 + 49));
        }
        if (how == 2)
            o.press(o.keyPos(0, 1));
        // Touch mode is off in this case, so the press in the ruler starts an ordinary playhead
        // drag.
        if (how == 3)
            o.press(QPointF(o.x(0.5), 10));
        // Read after the presses above, as these can move the playhead themselves.
        const double playhead = o.timeline->playhead();
        o.take();
        o.timeline->jumpToKey(1);
        QVERIFY(o.take().isEmpty());
        QCOMPARE(o.timeline->playhead(), playhead);
    }

    void jumpScrollsTheKeyIntoView()
    {
        TimelineOwner o(timelineProject({{0, 30, 60, 120}}));
        o.wheel(QPointF(400, 60), QPoint(0, 1200), Qt::ControlModifier);
        const double v = o.timeline->visibleSpan();
        // The keys stand at least 30 s apart, so a shorter view cannot show one key together with
        // the next. Both scroll checks below rely on this.
        QVERIFY(v < 30);
        // The playhead out of view: setPlayhead leaves the view, the jump centres the key.
        o.timeline->setViewStart(40);
        o.timeline->setPlayhead(1);
        o.timeline->jumpToKey(1);
        QCOMPARE(o.timeline->playhead(), 30.0);
        QCOMPARE(o.timeline->viewStart(), 30 - v / 2);
        // A visible playhead pages so that the key stands 5 % from the left: no centring.
        o.timeline->jumpToKey(1);
        // After the first jump the view ended at 30 + v / 2, which is less than 45 s, so the key
        // at 60 s was still outside it.
        QCOMPARE(o.timeline->viewStart(), 60 - 0.05 * v);
    }
};

QTEST_MAIN(TestTimelineTouch)
#include "tst_timelinetouch.moc"
