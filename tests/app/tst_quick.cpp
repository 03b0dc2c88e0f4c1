/*
 * Checks the quick positions of a camera: going to one, storing, renaming and clearing it, and the
 * two panels that offer these commands. openStage() puts a project with one camera and one preset
 * into the window, makes the camera live and returns its FakeDriver. A test then brings the
 * driver, the executor or the panel into the state it needs, calls a window command with a
 * position number, and checks the project, the log or the text lines recorded in calls. That list
 * has to be emptied before the command, or calls from the preparation would count as well.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/pointkit.h"
#include "widgets/livepanel.h"
#include "widgets/quickpanel.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using namespace kr;
using namespace kr::test;

namespace {

// Values left out are NaN, which stands for not set. Zero would not do, because it is a place the
// camera can go to.
QuickPosition position(int number, double pan, double tilt, double zoom,
                       double focus = std::nan(""), const QString &name = QString())
{
    QuickPosition p;
    p.number = number;
    p.pan = pan;
    p.tilt = tilt;
    p.zoom = zoom;
    p.focus = focus;
    p.name = name;
    return p;
}

// The VISCA camera "Stage left" with the given quick positions, live in the panel, in a project
// whose preset "Opening" has its track.
FakeDriver *openStage(MainWindow *window, const QList<QuickPosition> &positions,
                      int protocol = Protocol::ViscaUdp)
{
    CameraConfig camera = namedCamera(protocol, QStringLiteral("Stage left"));
    camera.quick = positions;
    // The track gives the executor a way to go, from pan 0 to pan 50, so the tests can cue, follow
    // or assume this preset.
    const Track track = trackOf(camera.id, {keyAt(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 0}}),
                                            keyAt(2, {{Pan, 50}, {Tilt, 0}, {Zoom, 0}})});
    showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {track})}});
    window->showCamera(camera.id);
    FakeDriver *driver = driverOf(window, camera.id);
    driver->calls.clear();
    return driver;
}

QWidget *quickWindow(MainWindow *window)
{
    return window->quickWindowPanel->window();
}

// A reference into the window's project, looked up on each call. It needs a project with at least
// one camera, which openStage() provides.
CameraConfig &stageCamera(MainWindow *window)
{
    return window->project.cameras[0];
}

} // namespace

class TestQuick : public QObject
{
    Q_OBJECT

private slots:
    // Each motion channel goes at its share of its own speed table, never below step 1.
    void speeds_data()
    {
        // The settings 0, 1 and 2 stand for a quarter, a half and the whole of each table. With 24
        // pan, 20 tilt and 8 zoom steps, slow gives 6, 5 and 2, and mid gives 12, 10 and 4.
        QTest::addColumn<int>("quickSpeed");
        QTest::addColumn<int>("tableSize");
        QTest::addColumn<QStringList>("calls");
        // A table size of 0 keeps the camera's tables (pan 24, tilt 20, zoom 8 steps).
        QTest::newRow("slow") << 0 << 0
                              << QStringList{"gotoPanTilt 100 -20 6 5", "gotoZoom 3000 2"};
        QTest::newRow("mid") << 1 << 0
                             << QStringList{"gotoPanTilt 100 -20 12 10", "gotoZoom 3000 4"};
        QTest::newRow("fast") << 2 << 0
                              << QStringList{"gotoPanTilt 100 -20 24 20", "gotoZoom 3000 8"};
        // A quarter of one step is less than 1, so the lower limit applies.
        QTest::newRow("one entry, slow")
            << 0 << 1 << QStringList{"gotoPanTilt 100 -20 1 1", "gotoZoom 3000 1"};
        // Half of three steps is 1.5, and the speed sent is 2.
        QTest::newRow("three entries, mid")
            << 1 << 3 << QStringList{"gotoPanTilt 100 -20 2 2", "gotoZoom 3000 2"};
        // 7 is beyond the three known speeds and gives the same calls as 2.
        QTest::newRow("out of range setting counts as fast")
            << 7 << 0 << QStringList{"gotoPanTilt 100 -20 24 20", "gotoZoom 3000 8"};
    }

    void speeds()
    {
        QFETCH(int, quickSpeed);
        QFETCH(int, tableSize);
        QFETCH(QStringList, calls);
        AppFixture app;
        usePointDrivers(app);
        app.setSetting(QStringLiteral("quickSpeed"), quickSpeed);
        app.runWindow([&](MainWindow *window) {
            // The position holds a focus of 400, yet no row expects a gotoFocus: only a camera in
            // manual focus gets one, as focus() checks.
            FakeDriver *driver = openStage(window, {position(5, 100, -20, 3000, 400)});
            if (tableSize > 0) {
                // The entries are all the same, because the number of entries decides the step,
                // not the values in them. The tables are changed in the driver's own config, which
                // is where the move reads them.
                for (int ch = Pan; ch <= Zoom; ++ch)
                    driver->config.calibration[ch].speeds = QList<double>(tableSize, 0.25);
            }
            window->goToQuickPosition(5);
            QCOMPARE(driver->calls, calls);
        });
    }

    // The focus follows only a camera in manual focus, and only a stored one it has.
    void focus_data()
    {
        QTest::addColumn<bool>("manualFocus");
        QTest::addColumn<double>("focus");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<bool>("sent");
        // The second row meets all three conditions: manual focus, a stored value and a camera
        // that takes it. Each other row breaks one of them.
        QTest::newRow("auto focus") << false << 400.0 << false << false;
        QTest::newRow("manual focus") << true << 400.0 << false << true;
        QTest::newRow("no focus stored") << true << std::nan("") << false << false;
        QTest::newRow("focus unsupported") << true << 400.0 << true << false;
    }

    void focus()
    {
        QFETCH(bool, manualFocus);
        QFETCH(double, focus);
        QFETCH(bool, unsupported);
        QFETCH(bool, sent);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {position(1, 100, -20, 3000, focus)});
            driver->manualFocus = manualFocus;
            driver->config.unsupported[Focus] = unsupported;
            window->goToQuickPosition(1);
            QCOMPARE(driver->callsOf({"gotoFocus"}),
                     sent ? QStringList{"gotoFocus 400"} : QStringList{});
            // Pan and tilt go out in every row: a focus that is left out does not hold up the rest
            // of the move.
            QCOMPARE(driver->callsOf({"gotoPanTilt"}).size(), 1);
        });
    }

    // Positions from a file may lack values; a camera without zoom is never sent one.
    void unsetAxes_data()
    {
        QTest::addColumn<QuickPosition>("stored");
        QTest::addColumn<bool>("zoomUnsupported");
        QTest::addColumn<QStringList>("calls");
        const double nan = std::nan("");
        // Pan and tilt share one command, so a missing pan is filled with the 700 the driver last
        // reported and the stored tilt -20 is sent along.
        QTest::newRow("pan unset") << position(1, nan, -20, 3000) << false
                                   << QStringList{"gotoPanTilt 700 -20 12 10", "gotoZoom 3000 4"};
        // With both missing there is nothing to ask for, so the command is left out instead of
        // sending the camera to where it already is.
        QTest::newRow("pan and tilt unset")
            << position(1, nan, nan, 3000) << false << QStringList{"gotoZoom 3000 4"};
        QTest::newRow("zoom unset")
            << position(1, 100, -20, nan) << false << QStringList{"gotoPanTilt 100 -20 12 10"};
        QTest::newRow("zoom unsupported")
            << position(1, 100, -20, 3000) << true << QStringList{"gotoPanTilt 100 -20 12 10"};
    }

    void unsetAxes()
    {
        QFETCH(QuickPosition, stored);
        QFETCH(bool, zoomUnsupported);
        QFETCH(QStringList, calls);
        AppFixture app;
        usePointDrivers(app);
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {stored});
            driver->config.unsupported[Zoom] = zoomUnsupported;
            report(driver, {{Pan, 700}, {Tilt, 70}});
            driver->calls.clear();
            window->goToQuickPosition(1);
            // No quickSpeed is set here, so the default applies, and its steps 12, 10 and 4 are
            // those of mid.
            QCOMPARE(driver->calls, calls);
        });
    }

    // A camera waiting at the start of a preset is released before it moves; Reverse no longer
    // has an end to come back from.
    void readyStoppedFirst()
    {
        // Locals are destroyed in reverse order, so a ManualTime declared first outlives the
        // fixture and its window.
        testing::ManualTime time;
        AppFixture app;
        usePointDrivers(app);
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {position(2, 100, -20, 3000)});
            window->executor->assumeReady(window->project.presets[0]);
            QCOMPARE(window->executor->state(), Executor::Ready);
            // Set by hand, so that the check at the end has something to see cleared.
            window->lastRunPresetId = window->project.presets[0].id;
            // -1 means Idle was never reported, while 0 means it was reported before the driver
            // got a call.
            int callsWhenStopped = -1;
            QObject::connect(window->executor, &Executor::stateChanged, window,
                             [&](Executor::State state) {
                                 // The count is taken at the moment of release. Any goto sent
                                 // earlier would make it greater than 0, which the final state
                                 // alone could not show.
                                 if (state == Executor::Idle)
                                     callsWhenStopped = int(driver->calls.size());
                             });
            driver->calls.clear();
            window->goToQuickPosition(2);
            QCOMPARE(window->executor->state(), Executor::Idle);
            QCOMPARE(callsWhenStopped, 0);
            QCOMPARE(driver->callsOf({"gotoPanTilt", "gotoZoom"}),
                     (QStringList{"gotoPanTilt 100 -20 12 10", "gotoZoom 3000 4"}));
            QVERIFY(window->lastRunPresetId.isEmpty());
        });
    }

    // A hand on the pad lets go before the move: the stop it owes goes out first.
    void manualDriveStoppedFirst()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {position(2, 100, -20, 3000)});
            window->livePanel->manualPanTilt(0.8, 0);
            QVERIFY(window->livePanel->lastPanStep() != 0);
            driver->calls.clear();
            window->goToQuickPosition(2);
            // value() returns an empty string when the list is too short, so a missing call fails
            // the comparison and does not crash.
            QCOMPARE(driver->calls.value(0), QStringLiteral("drivePanTilt 0 0"));
            QVERIFY(driver->calls.value(1).startsWith(QStringLiteral("gotoPanTilt 100 -20")));
            QCOMPARE(window->livePanel->lastPanStep(), 0);
        });
    }

    // Nothing moves without the position, a connected live camera, or while cameras run or a
    // calibration measures.
    void goRefused_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("no such position") << "noPosition";
        QTest::newRow("offline") << "offline";
        QTest::newRow("no live camera") << "noCamera";
        QTest::newRow("calibrating") << "calibrating";
        QTest::newRow("cueing") << "cueing";
        QTest::newRow("following") << "following";
    }

    void goRefused()
    {
        QFETCH(QString, when);
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {position(2, 100, -20, 3000)});
            // The position asked for exists unless the first case picks 3, so in each other case
            // the state alone is the reason to refuse.
            int number = 2;
            if (when == "noPosition")
                number = 3;
            else if (when == "offline")
                driver->goOnline(false);
            else if (when == "noCamera")
                window->livePanel->setDriver(nullptr);
            else if (when == "calibrating")
                window->calibrating = true;
            else if (when == "cueing")
                window->executor->cue(window->project.presets[0]);
            else
                QVERIFY(window->executor->follow(window->project.presets[0], 1));
            // Cueing and following may have sent moves of their own, so the list is emptied after
            // the state is set up.
            driver->calls.clear();
            window->goToQuickPosition(number);
            QVERIFY(driver->callsOf({"gotoPanTilt", "gotoZoom", "gotoFocus"}).isEmpty());
            window->calibrating = false;
            window->executor->stop();
        });
    }

    // Storing takes where the camera says it is and keeps a name given before.
    void store()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // The old values 1, 2 and 3 differ from the reported ones, and the old focus is unset,
            // so a value left over would be noticed.
            FakeDriver *driver =
                openStage(window, {position(4, 1, 2, 3, std::nan(""), QStringLiteral("Desk"))});
            report(driver, {{Pan, 100}, {Tilt, -20}, {Zoom, 3000}, {Focus, 250}});
            window->storeQuickPosition(4);
            const QuickPosition *stored = stageCamera(window).findQuickPosition(4);
            QVERIFY(stored);
            QCOMPARE(stored->pan, 100.0);
            QCOMPARE(stored->tilt, -20.0);
            QCOMPARE(stored->zoom, 3000.0);
            QCOMPARE(stored->focus, 250.0);
            QCOMPARE(stored->name, QStringLiteral("Desk"));
            QCOMPARE(stageCamera(window).quick.size(), 1);
            QCOMPARE(lastLogText(window), QStringLiteral("Stage left: quick position 4 stored"));
            QVERIFY(window->modified);
            // Buttons are counted from 0 and positions from 1, so index 3 is position 4.
            QVERIFY(window->livePanel->quickPanel()->isUsed(3));

            // Without a focus report the position holds none; a new number has no name.
            driver->known[Focus] = false;
            // The driver may still hold 250 from the report above; known decides whether it
            // counts.
            window->storeQuickPosition(9);
            QVERIFY(std::isnan(stageCamera(window).findQuickPosition(9)->focus));
            QVERIFY(stageCamera(window).findQuickPosition(9)->name.isEmpty());
        });
    }

    // Goes through both outcomes of a store in Japanese: refused while zoom is unknown, then
    // accepted.
    void storeJapanese()
    {
        AppFixture app(QStringLiteral("ja"));
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {});
            report(driver, {{Pan, 100}, {Tilt, -20}});
            window->storeQuickPosition(1);
            QCOMPARE(lastLogText(window),
                     QString::fromUtf8("Stage left はまだ位置を知らせてきません"));
            // Only zoom is new. Pan and tilt stay known from the first report, which completes the
            // position; focus was not told and does not hold it up.
            report(driver, {{Zoom, 5}});
            window->storeQuickPosition(1);
            QCOMPARE(lastLogText(window),
                     QString::fromUtf8("Stage left：クイックポジション 1 を記憶しました"));
        });
    }

    // Pan, tilt and zoom must be known, zoom only where the camera has one.
    void storeNeedsPosition_data()
    {
        QTest::addColumn<ValueList>("told");
        QTest::addColumn<bool>("zoomUnsupported");
        QTest::addColumn<bool>("stored");
        QTest::newRow("zoom not told") << ValueList{{Pan, 1}, {Tilt, 2}} << false << false;
        QTest::newRow("pan not told") << ValueList{{Tilt, 2}, {Zoom, 3}} << false << false;
        // The same two values as in the first row, but without a zoom to wait for they are enough.
        QTest::newRow("camera without zoom") << ValueList{{Pan, 1}, {Tilt, 2}} << true << true;
    }

    void storeNeedsPosition()
    {
        QFETCH(ValueList, told);
        QFETCH(bool, zoomUnsupported);
        QFETCH(bool, stored);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {});
            driver->config.unsupported[Zoom] = zoomUnsupported;
            report(driver, told);
            window->storeQuickPosition(1);
            const QuickPosition *p = stageCamera(window).findQuickPosition(1);
            QCOMPARE(p != nullptr, stored);
            QCOMPARE(window->modified, stored);
            if (stored) {
                // An axis the camera does not have is stored as NaN, not as 0, and unsetAxes()
                // shows that such a value is not sent later.
                QVERIFY(std::isnan(p->zoom));
                QCOMPARE(p->pan, 1.0);
                QCOMPARE(lastLogText(window),
                         QStringLiteral("Stage left: quick position 1 stored"));
            } else {
                QCOMPARE(lastLogText(window),
                         QStringLiteral("Stage left has not told its position yet"));
            }
        });
    }

    void storeRefused_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("offline") << "offline";
        QTest::newRow("calibrating") << "calibrating";
        QTest::newRow("cueing") << "cueing";
        QTest::newRow("no live camera") << "noCamera";
    }

    // Unlike a position that is not told yet, these refusals leave no line in the log.
    void storeRefused()
    {
        QFETCH(QString, when);
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {});
            // Pan, tilt and zoom are told in full, so that only the case at hand can be the reason
            // to refuse.
            report(driver, {{Pan, 1}, {Tilt, 2}, {Zoom, 3}});
            if (when == "offline")
                driver->goOnline(false);
            else if (when == "calibrating")
                window->calibrating = true;
            else if (when == "cueing")
                window->executor->cue(window->project.presets[0]);
            else
                window->livePanel->setDriver(nullptr);
            // Counted after the state is set up, because going offline or cueing may write lines
            // of its own.
            const int lines = int(logLines(window).size());
            window->storeQuickPosition(1);
            QVERIFY(stageCamera(window).quick.isEmpty());
            QCOMPARE(int(logLines(window).size()), lines);
            QVERIFY(!window->modified);
            window->calibrating = false;
            window->executor->stop();
        });
    }

    // A stored position is kept by undo (it belongs to the camera), and undo goes on to the
    // edit before it instead of sticking.
    void undoAfterStore()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {});
            window->project.presets[0].name = QStringLiteral("Renamed");
            window->setModified(true);
            window->commitHistory();
            report(driver, {{Pan, 1}, {Tilt, 2}, {Zoom, 3}});
            window->storeQuickPosition(1);
            window->commitHistory();
            // Step 1 is the rename and step 2 the stored position.
            QCOMPARE(window->history.undoPosition, 2);
            window->undo();
            // After the undo the position is still there. If commitHistory() took that for a new
            // edit, it would add a step, undoPosition would return to 2, and each further undo
            // would end at the same place.
            window->commitHistory();
            QCOMPARE(window->history.undoPosition, 1);
            QVERIFY(stageCamera(window).findQuickPosition(1));
            window->undo();
            window->commitHistory();
            QCOMPARE(window->history.undoPosition, 0);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Opening"));
            QVERIFY(stageCamera(window).findQuickPosition(1));
            // Redo still finds the rename, so the commits after each undo did not cut off the
            // steps ahead.
            window->redo();
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Renamed"));
        });
    }

    // Renaming and clearing move no camera, so they work offline and while a preset runs.
    void renameAndClear()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver =
                openStage(window, {position(3, 1, 2, 3, std::nan(""), QStringLiteral("Old")),
                                   position(6, 4, 5, 6)});
            // Going there would be refused now: offline, and the cameras on their way to a start.
            window->executor->cue(window->project.presets[0]);
            QCOMPARE(window->executor->state(), Executor::Cueing);
            driver->goOnline(false);
            // The checks come after the dialog, so its text and label are copied out while it is
            // open.
            QString shown;
            QString label;
            app.answers.on(QStringLiteral("Quick position 3"),
                           DialogAnswerer::acceptWith([&](QWidget *dialog) {
                               shown = dialog->findChild<QLineEdit *>()->text();
                               label = qobject_cast<QInputDialog *>(dialog)->labelText();
                               dialog->findChild<QLineEdit *>()->setText(
                                   QStringLiteral("  Pulpit  "));
                           }));
            window->renameQuickPosition(3);
            QCOMPARE(shown, QStringLiteral("Old"));
            QCOMPARE(label, QStringLiteral("Name"));
            QCOMPARE(stageCamera(window).findQuickPosition(3)->name, QStringLiteral("Pulpit"));
            QVERIFY(window->modified);

            // An empty name is allowed.
            app.answers.on(QStringLiteral("Quick position 3"),
                           DialogAnswerer::acceptWith([](QWidget *dialog) {
                               dialog->findChild<QLineEdit *>()->setText(QStringLiteral("  "));
                           }));
            window->renameQuickPosition(3);
            // Two blanks trim down to nothing; the name is emptied and the position itself stays.
            QCOMPARE(stageCamera(window).findQuickPosition(3)->name, QString());

            // Cleared while the dialog is open: nothing is renamed back into being.
            app.answers.on(QStringLiteral("Quick position 6"),
                           DialogAnswerer::acceptWith([&](QWidget *dialog) {
                               // The position is gone when the dialog is accepted, so the rename
                               // has to look it up again and cannot use what it found before
                               // asking.
                               window->clearQuickPosition(6);
                               dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Gone"));
                           }));
            window->renameQuickPosition(6);
            QVERIFY(!stageCamera(window).findQuickPosition(6));

            window->modified = false;
            window->clearQuickPosition(3);
            QVERIFY(stageCamera(window).quick.isEmpty());
            QVERIFY(window->modified);
            window->modified = false;
            // Position 3 no longer exists. Clearing it changes nothing, and renaming it does not
            // even ask, so the count of dialogs stays at 2.
            window->clearQuickPosition(3);
            window->renameQuickPosition(3);
            QVERIFY(!window->modified);
            QCOMPARE(app.answers.count(QStringLiteral("Quick position 3")), 2);
            QVERIFY(app.answers.unexpected.isEmpty());
            window->executor->stop();
        });
    }

    // The window opens with F2, names the live camera, and its close box unchecks F2.
    void quickWindowTitle_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("titled");
        QTest::addColumn<QString>("none");
        QTest::newRow("English") << "en"
                                 << "Quick positions"
                                 << "Quick positions: Stage left"
                                 << "Quick positions: —";
        QTest::newRow("Japanese") << "ja" << QString::fromUtf8("クイックポジション")
                                  << QString::fromUtf8("クイックポジション：Stage left")
                                  << QString::fromUtf8("クイックポジション：—");
    }

    void quickWindowTitle()
    {
        QFETCH(QString, language);
        QFETCH(QString, plain);
        QFETCH(QString, titled);
        QFETCH(QString, none);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            openStage(window, {position(1, 1, 2, 3)});
            QWidget *quick = quickWindow(window);
            QCOMPARE(quick->objectName(), QStringLiteral("quickWindow"));
            // The title names no camera until the window is first opened, although one is already
            // live.
            QCOMPARE(quick->windowTitle(), plain);
            QVERIFY(quick->isWindow());
            QVERIFY(!quick->isVisible());
            QCOMPARE(quick->size(), QSize(760, 360));
            // By default a shortcut works in the windows its action is added to, so both actions
            // have to be here to be usable while this window has the focus.
            QVERIFY(quick->actions().contains(window->stopAction));
            QVERIFY(quick->actions().contains(window->quickAction));
            QCOMPARE(window->quickWindowPanel->count(), 40);
            QVERIFY(window->quickWindowPanel->isInWindow());

            window->quickAction->trigger();
            QVERIFY(window->quickAction->isChecked());
            QVERIFY(quick->isVisible());
            QCOMPARE(quick->windowTitle(), titled);
            QVERIFY(window->quickWindowPanel->isUsed(0));

            window->livePanel->setDriver(nullptr);
            // Taking the driver away is followed by a refresh by hand, so the title need not wait
            // for a periodic one.
            window->refreshQuickPanel();
            QCOMPARE(quick->windowTitle(), none);

            quick->close();
            QVERIFY(!quick->isVisible());
            QVERIFY(!window->quickAction->isChecked());

            // "More" opens it again, and only raises it when it is open.
            emit window->livePanel->quickPanel()->windowRequested();
            QVERIFY(quick->isVisible());
            QVERIFY(window->quickAction->isChecked());
            // Unlike the action, which toggles, this signal must leave an open window open.
            emit window->livePanel->quickPanel()->windowRequested();
            QVERIFY(quick->isVisible());
            window->quickAction->trigger();
            QVERIFY(!quick->isVisible());
            QVERIFY(!window->quickAction->isChecked());
        });
    }

    // Choosing another camera names it on the badge at once: until the next periodic
    // refresh the numbers would seem to belong to the camera shown before.
    void badgeFollowsTheLiveCamera()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            CameraConfig stage = namedCamera(Protocol::ViscaUdp, QStringLiteral("Stage left"));
            CameraConfig balcony = namedCamera(Protocol::ViscaUdp, QStringLiteral("Balcony"));
            showProject(window, {{stage, balcony}, {presetOf(QStringLiteral("Opening"), {})}});
            auto *badge = window->livePanel->quickPanel()->findChild<QLabel *>("quickTarget");
            window->showCamera(stage.id);
            QCOMPARE(badge->text(), stage.name);
            // No refreshQuickPanel() call stands between the switch and the check, so showCamera()
            // itself has to bring the badge up to date.
            window->showCamera(balcony.id);
            QCOMPARE(badge->text(), balcony.name);
        });
    }

    // Both quick panels go through the same commands, and are only usable when the live
    // camera can be driven.
    void panels()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {position(1, 100, -20, 3000)});
            window->quickAction->trigger();
            // The signals are emitted directly in place of a click. Emptying the calls in each
            // pass makes the size of 1 count for that panel alone.
            for (QuickPanel *panel : {window->livePanel->quickPanel(), window->quickWindowPanel}) {
                driver->calls.clear();
                emit panel->goRequested(1);
                QCOMPARE(driver->callsOf({"gotoPanTilt"}).size(), 1);
                QVERIFY(panel->storeButton()->isEnabled());
            }
            report(driver, {{Pan, 1}, {Tilt, 2}, {Zoom, 3}});
            // Stored through one panel and cleared through the other: both work on the same list
            // in the project.
            emit window->quickWindowPanel->storeRequested(2);
            QVERIFY(stageCamera(window).findQuickPosition(2));
            emit window->livePanel->quickPanel()->clearRequested(2);
            QVERIFY(!stageCamera(window).findQuickPosition(2));

            window->executor->cue(window->project.presets[0]);
            window->refreshQuickPanel();
            QVERIFY(!window->livePanel->quickPanel()->storeButton()->isEnabled());
            QVERIFY(!window->quickWindowPanel->storeButton()->isEnabled());
            // The executor is stopped first, so that being offline is the one reason left for the
            // disabled button.
            window->executor->stop();
            driver->goOnline(false);
            window->refreshQuickPanel();
            QVERIFY(!window->livePanel->quickPanel()->storeButton()->isEnabled());
        });
    }
};

// Provides main() and runs the slots. The Q_OBJECT class lives in a .cpp file, so its moc output
// is included below it; without that the program would not link.
QTEST_MAIN(TestQuick)
#include "tst_quick.moc"
