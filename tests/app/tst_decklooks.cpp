/*
 * Tests how the main window's deck keys, dials and screen look in named situations, and draws
 * sample sheets of them as PNG files. Table rows pair a situation and a key or dial id with the
 * expected look; the test function calls enter() to set the situation up and then asks the window
 * for the actual look. A single MainWindow is shared between the rows, so enter() first clears
 * what an earlier row may have left. Language is shared state as well, so tests that switch to
 * Japanese switch back to English before they finish normally.
 */
#include "app/mainwindow.h"
#include "deck/actions.h"
#include "deck/controller.h"
#include "deck/model.h"
#include "deck/settings.h"
#include "drivers/manualtime.h"
#include "model/bilingual.h"
#include "support/appfixture.h"
#include "support/deckscene.h"
#include "ui/theme.h"
#include "widgets/livepanel.h"
#include "widgets/quickpanel.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QtTest>

#include <memory>

using namespace kr;
using namespace kr::test;

// Lets a KeyLook be stored in a QVariant, which the QTest data table needs for its "expected"
// column. It stands outside the anonymous namespace because the macro specialises a Qt template at
// global scope.
Q_DECLARE_METATYPE(kr::deck::KeyLook)

namespace {

// The colours are spelled out as numbers, not asked from the code under test, so a changed colour
// in a look fails its rows. In the key table a teal background marks something switched on,
// current or held.
const QColor teal(20, 133, 122);
const QColor red(197, 34, 31);
const QColor green(19, 115, 51);
const QColor yellow(253, 214, 99);
const QColor stopText(255, 138, 128);
// In an expected subtitle: whatever the remaining-time clock shows.
const QString remaining = QStringLiteral("<remaining>");

// An expected key look, field by field from the default.
struct Look
{
    // Starts out as a default KeyLook, so whatever a row does not set is expected to stay at its
    // default. Each setter assigns first and then, through the comma operator, returns *this,
    // which is what allows chains such as Look().title("Run").accent(teal).
    deck::KeyLook look;
    Look &caption(const QString &s) { return look.caption = s, *this; }
    Look &title(const QString &s) { return look.title = s, *this; }
    Look &subtitle(const QString &s) { return look.subtitle = s, *this; }
    Look &background(const QColor &c) { return look.background = c, *this; }
    Look &accent(const QColor &c) { return look.accent = c, *this; }
    Look &text(const QColor &c) { return look.textColor = c, *this; }
    Look &icon(deck::KeyIcon i) { return look.icon = i, *this; }
    Look &dimmed() { return look.dimmed = true, *this; }
    // Copies the look out, so the result does not depend on the temporary Look that the chain was
    // built on.
    operator deck::KeyLook() const { return look; }
};

// Adds one line to the table of keyLook_data(). The values are streamed in the order of the
// columns there: scenario, id, expected. QTest checks the type of each against its column, hence
// the conversions to QString and KeyLook.
void row(const char *name, const char *scenario, const char *id, const Look &expected)
{
    QTest::newRow(name) << QString::fromUtf8(scenario) << QString::fromUtf8(id)
                        << deck::KeyLook(expected);
}

// QColor::name() gives only #rrggbb, so a fully transparent colour would read like an opaque one;
// transparent black and black would both be #000000. Alpha 0 therefore gets a word of its own.
QString colourText(const QColor &c)
{
    return c.alpha() == 0 ? QStringLiteral("none") : c.name();
}

// One line per field, so a failing row names what differs.
QString describe(const deck::KeyLook &look)
{
    // The six texts go in with a single arg() call, which fills %1 to %6 in one pass, so a percent
    // marker inside one of them is not replaced by the next. The icon number and the dimmed flag
    // then take the remaining %7 and %8.
    return QStringLiteral("caption=%1\ntitle=%2\nsubtitle=%3\nbackground=%4\naccent=%5\ntext=%6\n"
                          "icon=%7\ndimmed=%8")
        .arg(look.caption, look.title, look.subtitle, colourText(look.background),
             colourText(look.accent), colourText(look.textColor))
        .arg(int(look.icon))
        .arg(look.dimmed);
}

} // namespace

// Holds the fixture, the hand-driven time and the window for the whole run. Test functions must
// call enter() before reading a look, since the window otherwise still stands where the previous
// row left it.
class TestDeckLooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> app;
    // Moved on by enter() for the scenarios that need a run in progress.
    std::unique_ptr<testing::ManualTime> time;
    std::unique_ptr<MainWindow> window;

    // Brings the window into a named situation, starting from the freshly opened deck project.
    void enter(const QString &scenario)
    {
        MainWindow *w = window.get();
        // Undoes what the scenarios below switch on: a run or cue, run mode, reversing next, touch
        // mode, calibration, a held jog key and the armed quick panel. A new scenario that changes
        // other window state needs its reset here too, or later rows depend on the order of the
        // table.
        w->executor->stop();
        w->setPresetRunMode(false);
        w->reversingNext = false;
        w->touchMode = false;
        w->calibrating = false;
        w->jog(QString(), 0);
        w->livePanel->quickPanel()->setArmed(false);
        showDeckProject(w);
        // Fetched on each call, after the project has been shown. Index 1 is the second camera,
        // the one the table treats as live, and the quick panel is given the same index below; the
        // two must stay in step.
        FakeDriver *centre = driverAt(w, 1);
        w->livePanel->quickPanel()->refresh(&w->project.cameras[1], 1, centre, true);

        // A copy, not a reference, so it stays usable whatever the scenario does to the project.
        // It is the second preset, which the rows expect to be the current one.
        const Preset interview = w->project.presets[1];
        if (scenario == QLatin1String("cueing")) {
            // Without a reported start the cue stays under way. The "ready" scenario makes the
            // same call and adds reportStart(), which is the whole difference between a yellow
            // accent and a green background on the cue key.
            w->goToStart();
        } else if (scenario == QLatin1String("cueingReversed")) {
            // Cues the reversed copy on the executor directly, without going through reverse().
            // The rows expect the reverse key to be red and the cue key to stay plain, so the
            // looks have to tell the direction from what is being cued.
            w->executor->cue(interview.reversedCopy());
        } else if (scenario == QLatin1String("ready")) {
            w->goToStart();
            reportStart(w);
        } else if (scenario == QLatin1String("running")) {
            // The order matters: the run is asked for, the start position is reported, and only
            // then does time move on, so the looks are read part of the way into the run.
            w->run();
            reportStart(w);
            time->advance(1.0);
        } else if (scenario == QLatin1String("reversing")) {
            w->reverse();
            reportStart(w);
            time->advance(1.0);
        } else if (scenario == QLatin1String("reversingNext")) {
            w->setPresetRunMode(true);
            // Stands in for a preset that has just been run, so that reverseNext() has one to go
            // back over. Run mode is switched on first, since outside it the table expects this
            // key to be dimmed.
            w->lastRunPresetId = interview.id;
            w->reverseNext();
            reportStart(w);
            time->advance(1.0);
        } else if (scenario == QLatin1String("runMode")) {
            w->setPresetRunMode(true);
        } else if (scenario == QLatin1String("touch")) {
            w->touchMode = true;
        } else if (scenario == QLatin1String("calibrating")) {
            w->calibrating = true;
        } else if (scenario == QLatin1String("offline")) {
            centre->goOnline(false);
        } else if (scenario == QLatin1String("noCamera")) {
            w->livePanel->setDriver(nullptr);
        } else if (scenario == QLatin1String("firstPreset")) {
            w->presetList->setCurrentRow(0);
        } else if (scenario == QLatin1String("firstCamera")) {
            w->showCamera(w->project.cameras[0].id);
        } else if (scenario == QLatin1String("armed")) {
            w->livePanel->quickPanel()->setArmed(true);
        } else if (scenario == QLatin1String("atLectern")) {
            // Brings the camera to the position stored as quick 2, "Lectern". The same key is
            // plain in "idle" and teal here, so these numbers have to agree with the deck
            // project's stored position.
            centre->report(Pan, 101);
            centre->report(Tilt, 50);
            centre->report(Zoom, 20);
        } else if (scenario == QLatin1String("iris")) {
            centre->report(Iris, 6.6);
        } else if (scenario.startsWith(QLatin1String("jog "))) {
            // mid(4) drops the four characters of "jog ", so "jog panLeft" presses the key
            // "panLeft". No release follows; the key counts as held until the next enter() ends
            // the jog.
            w->deckKeyEvent(scenario.mid(4), true);
        } else {
            // "idle" needs no further steps. A misspelt scenario name also ends up here and fails,
            // instead of quietly being tested as idle.
            QCOMPARE(scenario, QStringLiteral("idle"));
        }
    }

private slots:
    // Runs once before all tests. The fixture comes first and the window last, so both the fixture
    // and the manual time exist while the window is built.
    void initTestCase()
    {
        app = std::make_unique<AppFixture>();
        time = std::make_unique<testing::ManualTime>();
        window = std::make_unique<MainWindow>();
    }

    void cleanupTestCase()
    {
        // The reverse of the order of creation: the window goes while the time and the fixture are
        // still there.
        window.reset();
        time.reset();
        app.reset();
    }

    // Because unset fields must be at their defaults, a short row also checks what is absent:
    // Look().title("Run mode") demands no background, no accent, no icon and no dimming.
    void keyLook_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("id");
        QTest::addColumn<deck::KeyLook>("expected");
        using deck::KeyIcon;

        // The go key changes by accent and background: a teal accent at rest, green when ready at
        // the start, red during a forward run. A reversed run leaves it as at rest, because the
        // red then belongs to the reverse key.
        row("go, idle", "idle", "go", Look().title("Run").accent(teal));
        row("go, cueing", "cueing", "go", Look().title("Run").accent(teal));
        row("go, ready", "ready", "go", Look().title("Run").background(green));
        row("go, running forward", "running", "go",
            Look().title("Run").subtitle(remaining).background(red));
        row("go, running reversed", "reversing", "go", Look().title("Run").accent(teal));
        row("go, run mode: the run button's text", "runMode", "go",
            Look().title("Standby").accent(teal));
        row("go, run mode while reversing: disabled", "reversingNext", "go",
            Look().title("Reversing").accent(teal).dimmed());

        row("cue, idle", "idle", "cue", Look().title("To start"));
        row("cue, cueing forward", "cueing", "cue", Look().title("To start").accent(yellow));
        row("cue, cueing reversed", "cueingReversed", "cue", Look().title("To start"));
        row("cue, ready", "ready", "cue", Look().title("To start").background(green));

        // Both rows expect the same look, so calibrating must not dim the stop key, although it
        // does dim a quick key further down.
        row("stop", "idle", "stop", Look().title("STOP").accent(red).text(stopText));
        row("stop, calibrating", "calibrating", "stop",
            Look().title("STOP").accent(red).text(stopText));

        row("reverse, idle", "idle", "reverse", Look().title("Reverse").icon(KeyIcon::left));
        row("reverse, running forward", "running", "reverse",
            Look().title("Reverse").icon(KeyIcon::left).dimmed());
        row("reverse, reversing", "reversing", "reverse",
            Look().title("Reverse").icon(KeyIcon::left).background(red));
        // Red as long as the window's Reverse button shows it live, the cue to the end included.
        row("reverse, cueing the reversed copy", "cueingReversed", "reverse",
            Look().title("Reverse").icon(KeyIcon::left).background(red));
        // The mirror image of the plain reversing rows: of reverse and reverseNext, the one that
        // started the movement is red and the other is dimmed.
        row("reverse, reversing next", "reversingNext", "reverse",
            Look().title("Reverse").icon(KeyIcon::left).dimmed());
        row("reverseNext, outside run mode", "idle", "reverseNext",
            Look().title("Reverse next").icon(KeyIcon::left).dimmed());
        row("reverseNext, reversing", "reversing", "reverseNext",
            Look().title("Reverse next").icon(KeyIcon::left).dimmed());
        row("reverseNext, reversing next", "reversingNext", "reverseNext",
            Look().title("Reverse next").icon(KeyIcon::left).background(red));

        row("runMode, off", "idle", "runMode", Look().title("Run mode"));
        row("runMode, on", "runMode", "runMode", Look().title("Run mode").background(teal));
        row("touch, off", "idle", "touch", Look().title("Touch"));
        row("touch, on", "touch", "touch", Look().title("Touch").background(teal));

        // Preset 2 is current, so the neighbours named in the subtitles are 1, "Opening", and 3,
        // "Finale". At the end of the list the subtitle becomes a dash and the key is dimmed.
        row("presetPrev", "idle", "presetPrev",
            Look().title("Preset").subtitle("Opening").icon(KeyIcon::up));
        row("presetNext", "idle", "presetNext",
            Look().title("Preset").subtitle("Finale").icon(KeyIcon::down));
        row("presetPrev at the first preset", "firstPreset", "presetPrev",
            Look().title("Preset").subtitle("\u2014").icon(KeyIcon::up).dimmed());
        row("preset 1", "idle", "preset1", Look().caption("PRESET").title("1").subtitle("Opening"));
        row("preset 2, the current one", "idle", "preset2",
            Look().caption("PRESET").title("2").subtitle("Interview").background(teal));
        // A number beyond the list still gets its caption and title, only dimmed. This differs
        // from preset0 near the end of the table, which is no valid id and yields an empty look.
        row("preset 4 of 3", "idle", "preset4", Look().caption("PRESET").title("4").dimmed());

        row("cameraPrev", "idle", "cameraPrev",
            Look().title("Camera").subtitle("Stage left").icon(KeyIcon::left));
        row("cameraNext", "idle", "cameraNext",
            Look().title("Camera").subtitle("Balcony").icon(KeyIcon::right));
        row("cameraPrev at the first camera", "firstCamera", "cameraPrev",
            Look().title("Camera").subtitle("\u2014").icon(KeyIcon::left).dimmed());
        // With no live camera, next leads to the first one, as if the position were just before
        // the list. The camera dial's "0" in the same situation fits this.
        row("cameraNext without a live camera", "noCamera", "cameraNext",
            Look().title("Camera").subtitle("Stage left").icon(KeyIcon::right));
        row("camera 1", "idle", "camera1",
            Look().caption("CAMERA").title("1").subtitle("Stage left"));
        row("camera 2, the live one", "idle", "camera2",
            Look().caption("CAMERA").title("2").subtitle("Centre").background(teal));
        // Offline shows as a red accent without dimming, so the key still looks usable.
        row("camera 3, offline", "idle", "camera3",
            Look().caption("CAMERA").title("3").subtitle("Balcony").accent(red));
        row("camera 5 of 3", "idle", "camera5", Look().caption("CAMERA").title("5").dimmed());

        row("quickStore", "idle", "quickStore", Look().title("Store"));
        row("quickStore, armed", "armed", "quickStore", Look().title("Store").background(red));
        row("quickStore, offline", "offline", "quickStore", Look().title("Store").dimmed());
        row("quick 2", "idle", "quick2", Look().caption("QUICK").title("2").subtitle("Lectern"));
        row("quick 2, there", "atLectern", "quick2",
            Look().caption("QUICK").title("2").subtitle("Lectern").background(teal));
        // An empty place is dimmed until the panel is armed. In the next row arming removes the
        // dimming and adds a red accent, as the place can then be stored to.
        row("quick 3, not stored", "idle", "quick3", Look().caption("QUICK").title("3").dimmed());
        row("quick 3, armed", "armed", "quick3", Look().caption("QUICK").title("3").accent(red));
        row("quick 2, calibrating", "calibrating", "quick2",
            Look().caption("QUICK").title("2").subtitle("Lectern").dimmed());

        row("zoomIn", "idle", "zoomIn", Look().caption("Zoom").title("\uFF0B"));
        row("zoomOut, jogging", "jog zoomOut", "zoomOut",
            Look().caption("Zoom").title("\uFF0D").background(teal));
        row("focusNear", "idle", "focusNear", Look().caption("Focus").title("Near"));
        row("focusFar, running", "running", "focusFar",
            Look().caption("Focus").title("Far").dimmed());
        row("panLeft, jogging", "jog panLeft", "panLeft",
            Look().title("Pan").icon(KeyIcon::left).background(teal));
        // Only the held direction lights up, not both keys of the pan axis.
        row("panRight while panLeft jogs", "jog panLeft", "panRight",
            Look().title("Pan").icon(KeyIcon::right));
        row("tiltUp", "idle", "tiltUp", Look().title("Tilt").icon(KeyIcon::up));
        row("tiltDown, offline", "offline", "tiltDown",
            Look().title("Tilt").icon(KeyIcon::down).dimmed());
        // The reported 6.6 is shown rounded, as "7"; the irisDown row below has no report and so
        // no subtitle. The two adjacent literals join into one title, the full-width plus followed
        // by 1.
        row("irisUp, reported", "iris", "irisUp",
            Look()
                .caption("Iris")
                .title("\uFF0B"
                       "1")
                .subtitle("7"));
        row("irisDown, not reported", "idle", "irisDown",
            Look().caption("Iris").title("\uFF0D"
                                         "1"));
        row("home", "idle", "home", Look().title("Home"));
        row("af, without a camera", "noCamera", "af", Look().title("AF").dimmed());
        row("mf", "idle", "mf", Look().title("MF"));
        row("addPoint", "idle", "addPoint", Look().title("Add point"));
        row("addPoint, run mode", "runMode", "addPoint", Look().title("Add point").dimmed());

        // Ids that match nothing give an entirely default look, not a dimmed one. That covers a
        // number below 1, a missing number and wrong capitals.
        row("unknown id", "idle", "bogus", Look());
        row("preset 0", "idle", "preset0", Look());
        row("quick without a number", "idle", "quickX", Look());
        row("ids are case-sensitive", "idle", "Go", Look());
    }

    // Runs once for each row of keyLook_data(), with the column names there matching the names
    // fetched here.
    void keyLook()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, id);
        QFETCH(deck::KeyLook, expected);
        enter(scenario);
        // A failed QCOMPARE inside enter() only returns from enter(), so this function has to stop
        // by itself; otherwise it would go on to compare looks in a situation that was never set
        // up.
        if (QTest::currentTestFailed())
            return;
        // The clock's text is known only once the scenario is running, so the placeholder is
        // replaced here. The check for an empty text keeps the row from passing when both the
        // clock and the key show nothing.
        if (expected.subtitle == remaining) {
            expected.subtitle = window->remainingClock->text();
            QVERIFY(!expected.subtitle.isEmpty());
        }
        QCOMPARE(describe(window->deckKeyLook(id)), describe(expected));
    }

    // The texts the looks make themselves, in Japanese.
    void japaneseTexts_data()
    {
        // No scenario column, as all rows use "idle", and no subtitle, as the preset and camera
        // names there come from the project. The plain literals below are turned into QString by
        // QTest as UTF-8, which is what carries the Japanese text.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::newRow("cue") << "cue"
                             << ""
                             << "スタートへ";
        QTest::newRow("stop") << "stop"
                              << ""
                              << "停止";
        QTest::newRow("reverse") << "reverse"
                                 << ""
                                 << "リバース";
        QTest::newRow("reverseNext") << "reverseNext"
                                     << ""
                                     << "リバース ネクスト";
        QTest::newRow("runMode") << "runMode"
                                 << ""
                                 << "実行 モード";
        QTest::newRow("touch") << "touch"
                               << ""
                               << "さわって 動かす";
        QTest::newRow("presetNext") << "presetNext"
                                    << ""
                                    << "プリセット";
        QTest::newRow("preset 1") << "preset1"
                                  << "プリセット"
                                  << "1";
        QTest::newRow("cameraPrev") << "cameraPrev"
                                    << ""
                                    << "カメラ";
        QTest::newRow("camera 2") << "camera2"
                                  << "カメラ"
                                  << "2";
        QTest::newRow("quickStore") << "quickStore"
                                    << ""
                                    << "記憶";
        QTest::newRow("quick 2") << "quick2"
                                 << "クイック"
                                 << "2";
        QTest::newRow("zoomIn") << "zoomIn"
                                << "ズーム"
                                << "\uFF0B";
        QTest::newRow("focusNear") << "focusNear"
                                   << "フォーカス"
                                   << "近く";
        QTest::newRow("focusFar") << "focusFar"
                                  << "フォーカス"
                                  << "遠く";
        QTest::newRow("irisDown") << "irisDown"
                                  << "アイリス"
                                  << "\uFF0D"
                                     "1";
        QTest::newRow("panLeft") << "panLeft"
                                 << ""
                                 << "パン";
        QTest::newRow("home") << "home"
                              << ""
                              << "ホーム";
        QTest::newRow("af") << "af"
                            << ""
                            << "AF";
        QTest::newRow("addPoint") << "addPoint"
                                  << ""
                                  << "点を 追加";
    }

    void japaneseTexts()
    {
        QFETCH(QString, id);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        enter(QStringLiteral("idle"));
        // Japanese applies only while the look is made. English is restored before the comparisons
        // because a failing QCOMPARE returns at once and would leave the following rows in the
        // wrong language.
        setLanguage(Japanese);
        const deck::KeyLook look = window->deckKeyLook(id);
        setLanguage(English);
        QCOMPARE(look.caption, caption);
        QCOMPARE(look.title, title);
    }

    void dialLook_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("colour");
        // A QColor and not plain Qt::white, because QTest demands the exact type of the column and
        // the enum value would not match it.
        const QColor white(Qt::white);
        QTest::newRow("preset") << "idle"
                                << "preset"
                                << "Preset"
                                << "2" << white;
        QTest::newRow("camera") << "idle"
                                << "camera"
                                << "Camera"
                                << "2" << white;
        // The dial counts from 1, so the live second camera reads "2" and 0 is free to mean that
        // there is none.
        QTest::newRow("camera without a live camera") << "noCamera"
                                                      << "camera"
                                                      << "Camera"
                                                      << "0" << white;
        // The number after "ch" is the channel's index, here 4 for Iris, and the reported 6.6 is
        // rounded to "7".
        QTest::newRow("iris, reported, rounded") << "iris"
                                                 << "ch4"
                                                 << "Iris"
                                                 << "7" << channelColor(Iris);
        QTest::newRow("saturation, not reported")
            << "idle"
            << "ch8" << channelName(Saturation) << "\u2014" << channelColor(Saturation);
        // Without a camera the label and the channel's colour remain; only the value turns into a
        // dash, just as for a channel that has not been reported.
        QTest::newRow("pan without a live camera") << "noCamera"
                                                   << "ch0"
                                                   << "Pan"
                                                   << "\u2014" << channelColor(Pan);
        QTest::newRow("last channel")
            << "idle"
            << "ch16" << channelName(Wdr) << "\u2014" << channelColor(Wdr);
        // Indexes run from 0 to 16, so 17 is the first one past the end. It gives empty texts in
        // white, the same as the id "none".
        QTest::newRow("no channel 17") << "idle"
                                       << "ch17"
                                       << ""
                                       << "" << white;
        QTest::newRow("none") << "idle"
                              << "none"
                              << ""
                              << "" << white;
    }

    void dialLook()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, id);
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QColor, colour);
        enter(scenario);
        const deck::DialLook look = window->deckDialLook(id);
        QCOMPARE(look.label, label);
        QCOMPARE(look.value, value);
        QCOMPARE(look.color, colour);
    }

    void presetDialWithoutPreset()
    {
        enter(QStringLiteral("idle"));
        window->presetList->setCurrentRow(-1);
        // Confirms that clearing the list's selection has reached the window before the dial is
        // read. The dial then shows a dash, unlike the camera dial, which shows "0" when there is
        // no camera.
        QCOMPARE(window->presetIndex, -1);
        QCOMPARE(window->deckDialLook(QStringLiteral("preset")).value, QStringLiteral("\u2014"));
    }

    void screenLook()
    {
        enter(QStringLiteral("running"));
        const deck::ScreenLook look = window->deckScreenLook();
        QVERIFY(look.running);
        QCOMPARE(look.state, QStringLiteral("Running"));
        QCOMPARE(look.heading, QStringLiteral("Interview"));
        // Comparing with the window's own clock avoids a fixed time here, but two empty texts
        // would be equal too, hence the next check.
        QCOMPARE(look.clock, window->remainingClock->text());
        QVERIFY(!look.clock.isEmpty());

        // Goes from a run straight to "ready", which relies on enter() stopping the run first; the
        // running flag has to fall again.
        enter(QStringLiteral("ready"));
        QVERIFY(!window->deckScreenLook().running);
        QCOMPARE(window->deckScreenLook().state, QStringLiteral("Ready at start"));
    }

    // The first page of each model's built-in keys as the deck draws it, for the eye.
    void pictures()
    {
        // The macro has to expand to a string literal, since QStringLiteral accepts nothing else.
        // mkpath() creates missing parent folders and is content if the folder already exists.
        const QString folder = QStringLiteral(KR_TEST_OUTPUT);
        QDir().mkpath(folder);
        for (int language : {English, Japanese}) {
            setLanguage(language);
            // A window shows its own labels (the Run button, the state) in the language it was
            // built in, so each language gets a window of its own.
            window.reset();
            // The old window was reset first, because assigning alone would build the new one
            // while the old one still existed.
            window = std::make_unique<MainWindow>();
            enter(QStringLiteral("jog panLeft"));
            for (deck::ModelKind kind : deck::allModels()) {
                const deck::ModelInfo &model = deck::modelInfo(kind);
                const deck::Layout layout = deck::defaultLayout(kind);
                const int size = model.keyImageSize;
                const int gap = 8;
                // Each column takes its key and one gap, plus a last gap at the edge. Five columns
                // of 72-pixel keys, for example, would need 5 * (72 + 8) + 8 = 408 pixels.
                int width = model.columns * (size + gap) + gap;
                if (model.screenSize.isValid())
                    width = std::max(width, model.screenSize.width() + 2 * gap);
                int height = model.rows * (size + gap) + gap;
                // Only one gap is added, since the height already ends with the gap below the last
                // row of keys.
                if (model.screenSize.isValid())
                    height += model.screenSize.height() + gap;
                QImage sheet(width, height, QImage::Format_RGB32);
                // A new QImage has undefined pixels, so the gaps between the keys would show
                // garbage without this.
                sheet.fill(Qt::black);
                QPainter painter(&sheet);
                for (int i = 0; i < model.keyCount; ++i) {
                    // Both lookups have a fallback: a layout without pages gives an empty page,
                    // and a key beyond the page's list gets noAction().
                    const QString action = layout.pages.value(0).value(i, deck::noAction());
                    const deck::KeyLook look =
                        window->deckController->keyLook(action, 0, int(layout.pages.size()));
                    // Keys fill the sheet row by row. With five columns, key 7 lands in column 7 %
                    // 5 = 2 and row 7 / 5 = 1, both counted from 0.
                    painter.drawImage(gap + (i % model.columns) * (size + gap),
                                      gap + (i / model.columns) * (size + gap),
                                      deck::renderKey(look, size));
                }
                if (model.screenSize.isValid()) {
                    QImage screen;
                    // This model's screen is drawn as a strip of dials together with the screen
                    // look; other models with a screen show the screen look alone.
                    if (kind == deck::plus) {
                        QList<deck::DialLook> dials;
                        for (const QString &dial : layout.dials)
                            dials << window->deckDialLook(dial);
                        screen = deck::renderDialStrip(dials, window->deckScreenLook(),
                                                       model.screenSize);
                    } else {
                        screen = deck::renderInfoScreen(window->deckScreenLook(), model.screenSize);
                    }
                    painter.drawImage(gap, gap + model.rows * (size + gap), screen);
                }
                // The painter is still in scope when the sheet is saved, so it is ended by hand to
                // finish with the image first.
                painter.end();
                const QString file = QStringLiteral("%1/deck_%2_%3.png")
                                         .arg(folder, model.id, languageCode(language));
                QVERIFY2(sheet.save(file), qPrintable(file));
            }
        }
        // Switching the language back is not enough, as the last window was built in Japanese and
        // keeps those labels; a new one is made in English.
        setLanguage(English);
        window.reset();
        window = std::make_unique<MainWindow>();
    }
};

QTEST_MAIN(TestDeckLooks)
#include "tst_decklooks.moc"
