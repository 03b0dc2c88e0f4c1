/*
 * Checks what the framing views are told to show: the route of the current preset, the next point,
 * the target, the title and the camera values. openStage loads a small project with known numbers,
 * and reach brings the executor into a wanted state on a manual clock. The window then fills a
 * view through fillFramingView, while expectedShown fills a second one by hand from the same
 * driver and track. Both are reduced to a Shown value and compared, so the tests need no fixed
 * pixel numbers. Further tests cover the position requests to cameras, the values for the strips
 * and the two framing windows.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/pointkit.h"
#include "widgets/cameravalues.h"
#include "widgets/framingview.h"
#include "widgets/framingwindow.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// "Stage left" with a track through points at the given times (pan 10 t, tilt t, zoom 1000 t),
// live in the panel, and "Wide" with no track.
FakeDriver *openStage(MainWindow *window, const QList<double> &times)
{
    // The order is relied on throughout: "Stage left" is camera 0, which stageId returns, and
    // "Wide" is camera 1.
    const CameraConfig stage = namedCamera(Protocol::Simulator, QStringLiteral("Stage left"));
    const CameraConfig wide = namedCamera(Protocol::Simulator, QStringLiteral("Wide"));
    QList<Key> keys;
    // A point at 2.5 s gets pan 25, tilt 2.5 and zoom 2500, so points at different times have
    // different frames.
    for (double t : times)
        keys.append(keyAt(t, {{Pan, 10 * t}, {Tilt, t}, {Zoom, 1000 * t}}));
    // The project has to be in place before showCamera, which looks for the camera by its id. The
    // preset has one track, and it belongs to the stage camera.
    showProject(window,
                {{stage, wide}, {presetOf(QStringLiteral("Opening"), {trackOf(stage.id, keys)})}});
    window->showCamera(stage.id);
    // The fake driver is returned so that a test can report positions and set modes on it.
    return driverOf(window, stage.id);
}

const QString &stageId(MainWindow *window)
{
    // This is a reference into the camera list, so it must not be kept across a change to that
    // list.
    return window->project.cameras[0].id;
}

// What a view shows of a route: which points count as passed, the "Next" caption, the frames
// of the points and of the path, and the target's frame when drawn.
struct Shown
{
    // One flag per point, in the order of the track.
    QList<bool> passed;
    QString next;
    QList<QRectF> points;
    QList<QPointF> path;
    bool target = false;
    // Means something only while target is true.
    QRectF targetRect;

    bool operator==(const Shown &o) const
    {
        // The target's frame is compared only if it is drawn, so a rectangle left over in a hidden
        // target cannot make two equal views differ. Qt compares these points and rectangles with
        // a small tolerance, so rounding does not matter either.
        return passed == o.passed && next == o.next && points == o.points && path == o.path &&
               target == o.target && (!target || targetRect == o.targetRect);
    }
};

Shown shown(const FramingView &view, int points)
{
    // Takes the number of points from the caller because the passed flag is asked for by index.
    // Too small a number would leave the flags of the later points unchecked.
    Shown s;
    for (int i = 0; i < points; ++i)
        s.passed.append(view.pointPassed(i));
    s.next = view.nextText();
    const FramingView::Placement g = view.placement();
    s.points = g.points;
    s.path = g.path;
    s.target = g.drawTarget;
    s.targetRect = g.target;
    return s;
}

// A view filled by hand with the route and target the window should give.
Shown expectedShown(const CameraDriver *driver, const Track &track, int next, bool reverse,
                    double c, bool showTarget)
{
    FramingView view;
    // The size has to equal that of the view under test, because the frames are placed within it.
    view.resize(260, 150);
    view.setCamera(driver->config);
    ChannelValues current{};
    ChannelFlags known{};
    for (int ch = 0; ch < ChannelCount; ++ch) {
        // A channel the camera has not reported is passed as 0 together with a cleared flag, so
        // the view can tell it from a real 0.
        known[ch] = driver->known[ch];
        current[ch] = known[ch] ? driver->value[ch] : 0.0;
    }
    view.setCurrentValues(current, known);
    FramingRoute route;
    for (const Key &key : track.keys)
        route.points.append(key.value);
    // A path needs two ends. With one point or none it stays empty.
    if (track.keys.size() > 1) {
        const double a = track.keys.first().t;
        const double b = track.keys.last().t;
        // Sixty steps give 61 samples, with the first at a and the last at b. For points from 1 s
        // to 4 s the step is 3 / 60 = 0.05 s.
        for (int i = 0; i <= 60; ++i)
            route.path.append(track.valueAt(a + (b - a) * i / 60));
    }
    route.channelOn = track.enabled;
    // An index into the points in preset order, also when playing backwards, or -1 when no point
    // is next.
    route.next = next;
    route.reverse = reverse;
    view.setRoute(route);
    // The target is where the track stands at time c, and the flag decides whether it is drawn.
    view.setTarget(track.valueAt(c), showTarget);
    return shown(view, int(track.keys.size()));
}

// Brings the executor into the state, on the manual clock; the fake camera reports the values
// a camera at the preset's start would.
bool reach(testing::ManualTime &time, MainWindow *window, FakeDriver *driver, const QString &state,
           bool reversed)
{
    Executor *executor = window->executor;
    // A reversed run plays a turned copy, while the project keeps its own preset. The window
    // therefore has to translate what the executor does back to the original order of points.
    const Preset preset =
        reversed ? window->project.presets[0].reversedCopy() : window->project.presets[0];
    // The first point of whichever preset is played. For points at 0, 3 and 6 s the reversed start
    // is the one at 6 s, with pan 60, tilt 6 and zoom 6000.
    const ChannelValues start = preset.tracks[0].keys.first().value;
    const auto atStart = [&] {
        report(driver, {{Pan, start[Pan]}, {Tilt, start[Tilt]}, {Zoom, start[Zoom]}});
    };
    if (state == "Idle")
        return true;
    if (state == "Ready") {
        // Puts the executor in Ready directly, without a cue and without any reported position.
        executor->assumeReady(preset);
        return executor->state() == Executor::Ready;
    }
    // Follows at 2 s, the same time nextByState then gives the playhead.
    if (state == "Following")
        return executor->follow(preset, 2);
    // No position is reported and the clock is not advanced, so the executor is left waiting for
    // the camera to arrive.
    if (state == "Cueing") {
        executor->cue(preset);
        return executor->state() == Executor::Cueing;
    }
    // Running and Settling both begin with a run, which first needs the camera at its start
    // position.
    executor->run(preset);
    if (!time.advanceUntil(
            [&] {
                // The position is reported again on each look at the state, so the executor keeps
                // hearing that the camera has arrived until it starts.
                atStart();
                return executor->state() == Executor::Running;
            },
            10))
        return false;
    // The second condition makes sure the run has not already ended when two seconds are reached.
    if (state == "Running")
        return time.advanceUntil([&] { return executor->time() >= 2; }, 10) &&
               executor->state() == Executor::Running;
    // Lets the run play to its end and stops at the first moment the executor settles.
    return time.advanceUntil([&] { return executor->state() == Executor::Settling; }, 10);
}

} // namespace

// Several tests fill a view that is never put on screen. This works because placement() and the
// texts can be asked for without painting.
class TestFraming : public QObject
{
    Q_OBJECT

private slots:
    // The route: every point, and 61 samples of the path from the first point to the last.
    void route()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // The first point is at 1 s and not at 0, so a path sampled from time zero would be
            // noticed. The uneven gaps keep the middle point off the middle of the time range.
            FakeDriver *driver = openStage(window, {1, 2.5, 4});
            // A time between two points, so the target is not simply one of the points.
            window->timeline->setPlayhead(1.5);
            FramingView view;
            view.resize(260, 150);
            window->fillFramingView(&view, stageId(window));
            const Track &track = window->project.presets[0].tracks[0];
            QCOMPARE(view.placement().points.size(), 3);
            QCOMPARE(view.placement().path.size(), 61);
            // Nothing plays, so no point is next (-1), and the target is drawn at the playhead's
            // 1.5 s.
            QCOMPARE(shown(view, 3), expectedShown(driver, track, -1, false, 1.5, true));
            // Both ends are samples.
            QCOMPARE(view.placement().path.first(), view.placement().points.first().center());
            QCOMPARE(view.placement().path.last(), view.placement().points.last().center());
        });
    }

    // The next point and the direction by the executor's state; the target at the playhead only
    // while idle or following.
    void nextByState_data()
    {
        // The points stand at 0, 3 and 6 s and have the indexes 0, 1 and 2. The column "next" uses
        // these indexes for reversed runs too.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<bool>("target");
        QTest::newRow("Idle") << "Idle" << false << false << -1 << false << true;
        // The preview gives an idle window a next point: from 4 s on, that is the one at 6 s,
        // index 2. The target stays, since the executor is still idle.
        QTest::newRow("Idle, preview at 4 s") << "Idle" << false << true << 2 << false << true;
        QTest::newRow("Following") << "Following" << false << false << -1 << false << true;
        // While cueing, the camera is on its way to the start, so the start itself is next. In
        // Ready it is already there, and the point after it is next.
        QTest::newRow("Cueing") << "Cueing" << false << false << 0 << false << false;
        QTest::newRow("Ready") << "Ready" << false << false << 1 << false << false;
        // At 2 s the first point has been passed and the one at 3 s lies ahead.
        QTest::newRow("Running at 2 s") << "Running" << false << false << 1 << false << false;
        // While settling, the last point stays the next one until the camera has come to rest.
        QTest::newRow("Settling") << "Settling" << false << false << 2 << false << false;
        // A reversed run starts from the preset's last point, so cueing leads to index 2.
        QTest::newRow("reversed, Cueing") << "Cueing" << true << false << 2 << true << false;
        // Preset time 2 s backwards is 4 s of the preset: the point at 3 s is next.
        QTest::newRow("reversed, Running at 2 s")
            << "Running" << true << false << 1 << true << false;
        // The mirror image of the forward case: the run ends at the preset's first point.
        QTest::newRow("reversed, Settling") << "Settling" << true << false << 0 << true << false;
        // Waiting at the end of a reversed run is no longer playing backwards.
        QTest::newRow("reversed, Ready") << "Ready" << true << false << 1 << false << false;
    }

    void nextByState()
    {
        QFETCH(QString, state);
        QFETCH(bool, reversed);
        QFETCH(bool, preview);
        QFETCH(int, next);
        QFETCH(bool, reverse);
        QFETCH(bool, target);
        // Declared before the fixture, so the manual clock is in place first and is destroyed
        // last.
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {0, 3, 6});
            // Keeps the window's regular poll from stepping in while the state is being set up.
            window->pollTimer->stop();
            QVERIFY(reach(time, window, driver, state, reversed));
            // Set after reach, so that nothing done on the way to the state can move the playhead
            // away again.
            window->timeline->setPlayhead(preview ? 4 : 2);
            // A running preview timer is what marks a preview here. It is stopped right after the
            // view is filled, so it gets no chance to move the playhead.
            if (preview)
                window->previewTimer->start();
            FramingView view;
            view.resize(260, 150);
            window->fillFramingView(&view, stageId(window));
            window->previewTimer->stop();
            // The time the window had to go by.
            double c = window->timeline->playhead();
            // Read from the executor, because the clock may stop slightly after 2 s. Backwards, 2
            // s of the run stand for 6 - 2 = 4 s of the preset.
            if (state == "Running")
                c = reversed ? 6 - window->executor->time() : window->executor->time();
            const Track &track = window->project.presets[0].tracks[0];
            QCOMPARE(shown(view, 3), expectedShown(driver, track, next, reverse, c, target));
            // Ends the run or cue, so that the window does not close with the executor still at
            // work.
            window->executor->stop();
        });
    }

    // One point: that point, no path, and in Ready it is the next one.
    void singlePoint()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {2});
            // With several points Ready would name index 1 as next. Here there is no second point,
            // so index 0 has to remain.
            window->executor->assumeReady(window->project.presets[0]);
            FramingView view;
            view.resize(260, 150);
            window->fillFramingView(&view, stageId(window));
            QCOMPARE(view.placement().points.size(), 1);
            QVERIFY(view.placement().path.isEmpty());
            // The time 0 passed here has no influence, as the target is hidden in Ready.
            QCOMPARE(shown(view, 1), expectedShown(driver, window->project.presets[0].tracks[0], 0,
                                                   false, 0, false));
            window->executor->stop();
        });
    }

    // Without a track, without points or without a preset the view shows the camera only.
    void noRoute()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            openStage(window, {0, 3});
            FramingView view;
            view.resize(260, 150);
            // The second camera is in the project, but the preset has no track for it.
            window->fillFramingView(&view, window->project.cameras[1].id);
            QVERIFY(view.placement().points.isEmpty());
            QVERIFY(!view.placement().drawTarget);
            QCOMPARE(view.titleText(), QStringLiteral("Wide"));

            // The same view is filled again, first with a route. The empty results that follow
            // therefore show that old points are removed, and not just that none were ever set.
            window->fillFramingView(&view, stageId(window));
            QCOMPARE(view.placement().points.size(), 2);
            // The track itself stays and only its points go, which is a different case from a
            // missing track.
            window->project.presets[0].tracks[0].keys.clear();
            window->fillFramingView(&view, stageId(window));
            QVERIFY(view.placement().points.isEmpty());
            QVERIFY(view.nextText().isEmpty());

            // Gives the track points again, so that the missing preset is the only reason for the
            // empty view below.
            window->project.presets[0].tracks[0] =
                trackOf(stageId(window), {keyAt(0, {{Pan, 1}}), keyAt(1, {{Pan, 2}})});
            // Row -1 deselects the preset.
            window->selectPresetRow(-1);
            window->fillFramingView(&view, stageId(window));
            QVERIFY(view.placement().points.isEmpty());
        });
    }

    // The title names the camera and whether it is the live one; without a camera it says so.
    void titles_data()
    {
        // The live camera's title is its plain name in both languages, so only the other two
        // titles need a column.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("none");
        QTest::addColumn<QString>("offline");
        QTest::newRow("English") << "en"
                                 << "No camera selected"
                                 << "Wide (offline)";
        QTest::newRow("Japanese") << "ja" << QString::fromUtf8("カメラが選ばれていません")
                                  << QString::fromUtf8("Wide（オフライン）");
    }

    void titles()
    {
        QFETCH(QString, language);
        QFETCH(QString, none);
        QFETCH(QString, offline);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            openStage(window, {0, 3});
            FramingView view;
            // An empty id stands for no camera.
            window->fillFramingView(&view, QString());
            QCOMPARE(view.titleText(), none);
            window->fillFramingView(&view, stageId(window));
            QCOMPARE(view.titleText(), QStringLiteral("Stage left"));
            // The second camera is taken offline because it is not the live one, so its title
            // carries the state.
            driverOf(window, window->project.cameras[1].id)->goOnline(false);
            window->fillFramingView(&view, window->project.cameras[1].id);
            QCOMPARE(view.titleText(), offline);

            // The selected-camera window with nothing in the live panel.
            window->livePanel->setDriver(nullptr);
            // The list holds one empty id and is not itself empty, so the window still has a view
            // in which to say that no camera is selected.
            QCOMPARE(window->framingCameraIds(false), QList<QString>{QString()});
            window->fillFramingView(&view, window->framingCameraIds(false).first());
            QCOMPARE(view.titleText(), none);
        });
    }

    // The live panel's own view keeps the caption and camera the panel gives it.
    void livePanelView()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            openStage(window, {0, 3});
            FramingView *own = window->livePanel->framingView();
            // Remembered before the fill, because the panel and not fillFramingView decides this
            // title.
            const QString before = own->titleText();
            window->fillFramingView(own, stageId(window));
            QCOMPARE(own->titleText(), before);
            // The route does arrive, so only the title is left alone.
            QCOMPARE(own->placement().points.size(), 2);
        });
    }

    // The all-cameras window lists every camera and asks the others where they are, at most
    // every 150 ms, in any state; never the live camera, never while calibrating.
    void cameraIds()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *stage = openStage(window, {0, 3});
            const CameraConfig third = namedCamera(Protocol::Simulator, QStringLiteral("Third"));
            window->project.cameras.append(third);
            // Adding the camera to the project's list alone gives it no driver, so that is done by
            // hand.
            window->addDriver(third);
            FakeDriver *wide = driverOf(window, window->project.cameras[1].id);
            FakeDriver *off = driverOf(window, third.id);
            // The three cameras now cover the three cases: live, online but not live, and offline.
            off->goOnline(false);
            // Otherwise position requests from the regular poll could mix with the ones counted
            // here.
            window->pollTimer->stop();
            // A busy executor shows that the requests do not depend on an idle one.
            window->executor->cue(window->project.presets[0]);
            // Forgets the calls made while the project was set up.
            for (FakeDriver *d : {stage, wide, off})
                d->calls.clear();

            // The offline camera is listed as well. It is merely not asked.
            const QList<QString> ids = {stageId(window), window->project.cameras[1].id, third.id};
            // The poll clock runs on real time: a second call counts as quick only when this
            // watch, started before the first, says so, however busy the machine is.
            QElapsedTimer sinceFirst;
            sinceFirst.start();
            QCOMPARE(window->framingCameraIds(true), ids);
            window->framingCameraIds(true);
            const bool quick = sinceFirst.elapsed() < 150;
            // One round of asking consists of these two requests, so two rounds would make four.
            const QStringList once = {"requestPosition 0", "requestPosition 2"};
            // If the two calls lay 150 ms or more apart, the second was allowed to ask again, and
            // the exact count says nothing.
            if (quick)
                QCOMPARE(wide->callsOf({"requestPosition"}), once);
            QVERIFY(stage->callsOf({"requestPosition"}).isEmpty());
            QVERIFY(off->callsOf({"requestPosition"}).isEmpty());
            // Either two or four at this point. Counting from here on works in both cases.
            const qsizetype asked = wide->callsOf({"requestPosition"}).size();

            // Waits in real time, since the manual clock does not drive this one.
            QTRY_VERIFY(window->framingPollClock.elapsed() >= 150);
            window->framingCameraIds(true);
            QCOMPARE(wide->callsOf({"requestPosition"}).size(), asked + 2);

            window->calibrating = true;
            // The waiting time is over again, so only the calibration can be what holds the
            // requests back.
            QTRY_VERIFY(window->framingPollClock.elapsed() >= 150);
            QCOMPARE(window->framingCameraIds(true), ids);
            QCOMPARE(wide->callsOf({"requestPosition"}).size(), asked + 2);
            window->calibrating = false;
            window->executor->stop();

            // Without the all-cameras flag the list holds just the live camera.
            QCOMPARE(window->framingCameraIds(false), QList<QString>{stageId(window)});
        });
    }

    // What the value strips of the all-cameras window show.
    void cameraValues()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {0, 3});
            // An id that belongs to no camera gives values with nothing received.
            QVERIFY(!window->cameraValues(QStringLiteral("none")).received[Pan]);
            // Tilt is left out on purpose, so the checks below have a channel that never arrived.
            report(driver, {{Pan, 120}, {Saturation, 90}});
            // The driver has its own range for this channel, while the limits of pan and zoom are
            // compared with the project's configuration.
            driver->setRange(Saturation, 10, 190);
            driver->exposureMode = ExposureMode::Auto;
            // Set on the driver's configuration, so the result has to take the flag from there.
            driver->config.unsupported[Hue] = true;
            const CameraConfig &config = window->project.cameras[0];
            CameraValues values = window->cameraValues(stageId(window));
            QCOMPARE(values.value[Pan], 120.0);
            QCOMPARE(values.value[Saturation], 90.0);
            QCOMPARE(values.minimum[Pan], config.rangeMin[Pan]);
            QCOMPARE(values.maximum[Zoom], config.rangeMax[Zoom]);
            QCOMPARE(values.minimum[Saturation], 10.0);
            QCOMPARE(values.maximum[Saturation], 190.0);
            QVERIFY(values.received[Pan]);
            QVERIFY(!values.received[Tilt]);
            QVERIFY(values.unsupported[Hue]);
            QVERIFY(!values.unsupported[Pan]);
            // In automatic exposure the camera controls iris and gain itself, so both count as
            // locked, while saturation stays free.
            QVERIFY(values.modeLocked[Iris]);
            QVERIFY(values.modeLocked[Gain]);
            QVERIFY(!values.modeLocked[Saturation]);
            // Offline, a value no longer counts as received, but the last known number is kept:
            // pan still reads 120.
            driver->goOnline(false);
            values = window->cameraValues(stageId(window));
            QVERIFY(!values.received[Pan]);
            QCOMPARE(values.value[Pan], 120.0);
        });
    }

    // The two windows: keys, titles, value strips only for all cameras, the run shortcuts, and a
    // click choosing the camera.
    void windows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("allTitle");
        QTest::addColumn<QString>("selectedTitle");
        QTest::newRow("English") << "en"
                                 << "Framing: all cameras"
                                 << "Framing: selected camera";
        QTest::newRow("Japanese") << "ja" << QString::fromUtf8("構図：すべてのカメラ")
                                  << QString::fromUtf8("構図：選んだカメラ");
    }

    void windows()
    {
        QFETCH(QString, language);
        QFETCH(QString, allTitle);
        QFETCH(QString, selectedTitle);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            openStage(window, {0, 3});
            FramingWindow *all = nullptr;
            FramingWindow *selected = nullptr;
            // Any window whose key is not "all" lands in the second pointer, so its key is checked
            // separately below.
            for (FramingWindow *w : window->findChildren<FramingWindow *>())
                (w->key() == QStringLiteral("all") ? all : selected) = w;
            QVERIFY(all && selected);
            QCOMPARE(selected->key(), QStringLiteral("selected"));
            QCOMPARE(all->windowTitle(), allTitle);
            QCOMPARE(selected->windowTitle(), selectedTitle);
            // The windows carry the main window's own action objects, so a shortcut does the same
            // whichever of the windows is active.
            const QList<QAction *> run = {window->stopAction,    window->goToStartAction,
                                          window->runAction,     window->nextStepAction,
                                          window->reverseAction, window->reverseNextAction,
                                          window->previewAction};
            for (FramingWindow *w : {all, selected})
                QCOMPARE(w->actions().mid(0, run.size()), run);

            // Called directly, so the test does not have to wait for the windows to update
            // themselves.
            all->refresh();
            selected->refresh();
            // The project has two cameras, so there are two views and two strips. The other window
            // has one view and no strip.
            QCOMPARE(all->framingViews().size(), 2);
            QCOMPARE(all->valueStrips().size(), 2);
            QCOMPARE(selected->framingViews().size(), 1);
            QVERIFY(selected->valueStrips().isEmpty());
            QCOMPARE(all->framingViews()[1]->titleText(), QStringLiteral("Wide"));

            // Stands in for a real mouse click, and has to change both the live panel and the
            // selection.
            emit all->cameraClicked(window->project.cameras[1].id);
            QCOMPARE(window->livePanel->driver(),
                     window->drivers.value(window->project.cameras[1].id));
            QCOMPARE(window->selectedCameraId(), window->project.cameras[1].id);

            // F3 shows the all-cameras window, and its menu check follows it.
            QAction *f3 = nullptr;
            // The action is looked up by its key, which also proves that the shortcut is assigned.
            for (QAction *a : window->findChildren<QAction *>()) {
                if (a->shortcut() == QKeySequence(Qt::Key_F3))
                    f3 = a;
            }
            QVERIFY(f3);
            f3->trigger();
            QVERIFY(all->isVisible());
            // Closing the window by its own means must clear the check too, or the next F3 would
            // switch off a window that is already gone.
            all->close();
            QVERIFY(!f3->isChecked());
        });
    }
};

// The .moc include below has to come after the class, because the generated code needs its full
// definition.
QTEST_MAIN(TestFraming)
#include "tst_framing.moc"
