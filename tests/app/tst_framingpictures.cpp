/*
 * Puts the main window through two scenes with simulated cameras and a clock moved by hand, and
 * saves pictures of it. One scene covers the quick position window and two framing windows, the
 * other the stages of a recording run. Both start from the same project, loaded by openStage()
 * inside the runWindow() callback, and both run in English and Japanese with the language at the
 * end of each picture's name, so the rows do not overwrite one another. The checks cover a title
 * text, the states of the run and the saving itself.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/picturekit.h"
#include "support/pointkit.h"
#include "support/recordkit.h"
#include "widgets/framingview.h"
#include "widgets/framingwindow.h"
#include "widgets/livepanel.h"
#include "widgets/quickpanel.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// Searches the main window's descendants at any depth, hidden ones included, so a framing window
// can be looked up before it is shown. Gives null when no window has the key.
FramingWindow *framingWindow(MainWindow *window, const QString &key)
{
    for (FramingWindow *w : window->findChildren<FramingWindow *>()) {
        if (w->key() == key)
            return w;
    }
    return nullptr;
}

// Two simulated cameras with moves of three points in one preset, and a third without a track;
// quick positions on the first.
Project stageProject()
{
    CameraConfig stage = namedCamera(Protocol::Simulator, QStringLiteral("Stage left"));
    CameraConfig wide = namedCamera(Protocol::Simulator, QStringLiteral("Wide"));
    CameraConfig balcony = namedCamera(Protocol::Simulator, QStringLiteral("Balcony"));
    // The values grow with the number, so no two positions look alike: number 2 gets pan 200, tilt
    // 40 and zoom 1000, number 12 gets 1200, 240 and 6000. The gaps in the numbering and the
    // single named position give the panel mixed cases to draw.
    for (int n : {1, 2, 5, 12}) {
        QuickPosition p;
        p.number = n;
        p.pan = 100 * n;
        p.tilt = 20 * n;
        p.zoom = 500 * n;
        p.name = n == 2 ? QStringLiteral("Pulpit") : QString();
        stage.quick.append(p);
    }
    const Track a = trackOf(stage.id, {keyAt(0, {{Pan, -600}, {Tilt, 0}, {Zoom, 0}}),
                                       keyAt(3, {{Pan, 0}, {Tilt, 200}, {Zoom, 6000}}),
                                       keyAt(6, {{Pan, 600}, {Tilt, 100}, {Zoom, 2000}})});
    const Track b = trackOf(wide.id, {keyAt(0, {{Pan, 300}, {Tilt, -100}, {Zoom, 8000}}),
                                      keyAt(3, {{Pan, -200}, {Tilt, 0}, {Zoom, 3000}}),
                                      keyAt(6, {{Pan, -400}, {Tilt, 300}, {Zoom, 1000}})});
    // Reuses the first camera's track alone, so the wide camera moves in Opening but has no track
    // in Finale.
    Preset second = presetOf(QStringLiteral("Finale"), {a});
    return {{stage, wide, balcony}, {presetOf(QStringLiteral("Opening"), {a, b}), second}};
}

// The window shown, with the stage project open and its first camera live.
bool openStage(MainWindow *window)
{
    // QVERIFY returns without a value and cannot be used in a function with a bool result, so a
    // failure is handed to the caller's QVERIFY.
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    showProject(window, stageProject());
    window->showCamera(window->project.cameras[0].id);
    return true;
}

} // namespace

// The quick positions and framing windows and a recording run as the operator sees them, kept
// as pictures for the eye.
class TestFramingPictures : public QObject
{
    Q_OBJECT

private slots:
    // recording() takes its rows from here too. Any language other than ja is compared with the
    // English title in windows().
    void windows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ja") << QStringLiteral("ja");
    }

    void windows()
    {
        QFETCH(QString, language);
        // Declared before the fixture and the cameras, so it is destroyed after them.
        testing::ManualTime time;
        AppFixture app(language);
        LookSimCameras sims(app);
        app.runWindow([&](MainWindow *window) {
            QVERIFY(openStage(window));

            window->quickAction->trigger();
            window->refreshQuickPanel();
            QVERIFY(savePicture(window->quickWindowPanel->window(), "quickwindow-" + language));
            window->quickAction->trigger();

            FramingWindow *all = framingWindow(window, QStringLiteral("all"));
            all->show();
            QVERIFY(QTest::qWaitForWindowExposed(all));
            // Time 2 lies between the points at 0 and 3, so the tracks are in mid-move. The
            // refresh comes after the playhead is set, so that the picture follows it.
            window->timeline->setPlayhead(2);
            all->refresh();
            QVERIFY(savePicture(all, "framing-all-" + language));
            all->hide();

            FramingWindow *selected = framingWindow(window, QStringLiteral("selected"));
            // Without a driver in the live panel no camera counts as selected, which the title
            // check below relies on.
            window->livePanel->setDriver(nullptr);
            selected->show();
            QVERIFY(QTest::qWaitForWindowExposed(selected));
            selected->refresh();
            QCOMPARE(selected->framingViews().value(0)->titleText(),
                     language == "ja" ? QString::fromUtf8("カメラが選ばれていません")
                                      : QStringLiteral("No camera selected"));
            QVERIFY(savePicture(selected, "framing-selected-none-" + language));
            selected->hide();
        });
    }

    // The main window in the middle of a recording run, with the presets list and its rows.
    void recording_data() { windows_data(); }

    void recording()
    {
        QFETCH(QString, language);
        testing::ManualTime time;
        AppFixture app(language);
        LookSimCameras sims(app);
        app.runWindow([&](MainWindow *window) {
            QVERIFY(openStage(window));
            window->armRecording(true);
            QVERIFY(savePicture(window, "recording-armed-" + language));
            window->runAction->trigger();
            // Waits first for the Running state and then for time 2, so that the picture shows a
            // run well under way and not its start.
            QVERIFY(time.advanceUntil(
                [&] { return window->executor->state() == Executor::Running; }, 30));
            QVERIFY(time.advanceUntil([&] { return window->executor->time() >= 2; }, 30));
            // Emitting the panel's own signal takes the same path as an operator changing the
            // saturation during the run.
            emit window->livePanel->valueTouched(Saturation, 150);
            QVERIFY(savePicture(window, "recording-running-" + language));
            QVERIFY(
                time.advanceUntil([&] { return window->executor->state() == Executor::Idle; }, 30));
            window->timeline->setSelection(0, -1, -1);
            QVERIFY(savePicture(window, "recording-done-" + language));
        });
    }
};

QTEST_MAIN(TestFramingPictures)
#include "tst_framingpictures.moc"
