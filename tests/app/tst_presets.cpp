/*
 * Drives a real main window through the life of a preset and checks that project, preset list,
 * timeline, log and executor agree afterwards. A test builds an application fixture, usually in a
 * chosen language, and does its work in a lambda that receives the window. There it loads a small
 * project or keeps the starting one, registers answers for the dialogs to come, calls the window's
 * method and compares the outcome. The answers have to be in place before the call, because the
 * dialog is dealt with while that call is still running. The tests read and write the window's own
 * fields, so set-up can bypass the user interface.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "model/bilingual.h"
#include "support/appfixture.h"
#include "support/pointkit.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// The text includes the camera name, so a test comparing against it has to call its camera "Stage
// left". The preprocessor joins the two pieces without adding anything, hence the space that ends
// the first one.
const QString gainNoteText = QStringLiteral(
    "Stage left does not tell its gain, so gain stays out of the move until you set it on the "
    "Exposure page (exposure: Manual). The next point you add or update then includes it");

// The names of the enabled channels, in channel order, as a test reads them best.
QStringList enabledNames(const ChannelFlags &enabled)
{
    // Names are appended in channel order and QStringList compares by position, so an expected
    // list has to follow the same order.
    QStringList names;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (enabled[ch])
            names.append(QString::fromLatin1(channelKey(ch)));
    }
    return names;
}

// Two presets "Opening" and "Close" of the one camera "Stage left".
Project twoPresets()
{
    // The second preset starts as a copy of the first, so both hold the same two-point move. It
    // needs an id of its own because list rows are tied to presets by id, and the different
    // finalSettle gives the two another distinguishing mark besides the name.
    Project project = twoPointProject();
    Preset second = project.presets[0];
    second.id = newId();
    second.name = QStringLiteral("Close");
    second.finalSettle = false;
    project.presets.append(second);
    return project;
}

// Finds the first line edit anywhere below the dialog. The dialog has to contain one, because
// callers use the result straight away, and the dialog keeps ownership of it.
QLineEdit *lineEdit(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>();
}

} // namespace

// Qt Test runs the private slots as tests and repeats a slot for the rows its "_data" partner
// supplies. Each test creates its own fixture, so no window state passes from one to the next.
// QCOMPARE and QVERIFY leave by a plain return when they fail, which ends the lambda around them;
// such a lambda therefore has to return void.
class TestPresets : public QObject
{
    Q_OBJECT

private slots:
    // "Preset N" counts the presets, whatever their names; the list row tells name, cameras and
    // length in the window's language.
    void newPreset_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("cameraChosen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("count");
        // Values fill the columns in the order they were added, and a plain literal is stored as a
        // QString. The new preset is the second of two, hence "Preset 2" and the count "2"; it has
        // no move yet, hence 0.0 s.
        QTest::newRow("English, a camera chosen") << "en" << true << "Preset 2"
                                                  << "Preset 2\nCameras: 1 · 0.0 s"
                                                  << "2";
        QTest::newRow("English, no camera chosen") << "en" << false << "Preset 2"
                                                   << "Preset 2\nCameras: 0 · 0.0 s"
                                                   << "2";
        QTest::newRow("Japanese") << "ja" << true << QString::fromUtf8("プリセット 2")
                                  << QString::fromUtf8("プリセット 2\n1 台・0.0 秒")
                                  << QString::fromUtf8("2 件");
    }

    void newPreset()
    {
        QFETCH(QString, language);
        QFETCH(bool, cameraChosen);
        QFETCH(QString, name);
        QFETCH(QString, row);
        QFETCH(QString, count);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            // The first preset already carries the name the count gives.
            window->project.presets[0].name = name;
            // The name was written straight into the project, so the list has to be rebuilt before
            // its rows can show it.
            window->refreshPresetList();
            // Row -1 clears the current camera. The new preset then starts without a track, and
            // its row reads "Cameras: 0".
            if (!cameraChosen)
                window->cameraList->setCurrentRow(-1);
            window->newPreset();
            QCOMPARE(window->project.presets.size(), 2);
            const Preset &made = window->project.presets[1];
            QCOMPARE(made.name, name);
            QVERIFY(!made.id.isEmpty());
            QVERIFY(made.id != window->project.presets[0].id);
            QVERIFY(made.finalSettle);
            QCOMPARE(made.tracks.size(), cameraChosen ? 1 : 0);
            // The new preset must become current in three places that could drift apart: the
            // window's index, the list row and the timeline.
            QCOMPARE(window->presetIndex, 1);
            QCOMPARE(window->presetList->currentRow(), 1);
            QCOMPARE(window->timeline->presetIndex(), 1);
            QCOMPARE(window->presetList->item(1)->text(), row);
            // The row carries the preset's id as user data, so a row can be matched to its preset
            // even when two presets share a name, as they do here.
            QCOMPARE(window->presetList->item(1)->data(Qt::UserRole).toString(), made.id);
            QCOMPARE(window->presetCount->text(), count);
            QVERIFY(window->modified);
        });
    }

    // A new track takes the default channels less what the camera lacks.
    void newTrackChannels_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QStringList>("channels");
        // These are the 15 default channels in channel order, the order enabledNames produces. The
        // AW-UE4 row expects 10 of them: focus, iris, rGain, bGain and hue drop out.
        const QStringList all = {"pan",   "tilt",    "zoom",       "focus",      "iris",
                                 "rGain", "bGain",   "saturation", "brightness", "contrast",
                                 "gain",  "shutter", "hue",        "sharpness",  "wdr"};
        QTest::newRow("VISCA") << int(Protocol::ViscaUdp) << all;
        QTest::newRow("simulator") << int(Protocol::Simulator) << all;
        QTest::newRow("AW-UE4") << int(Protocol::PanasonicUe4)
                                << QStringList{"pan",        "tilt",     "zoom", "saturation",
                                               "brightness", "contrast", "gain", "shutter",
                                               "sharpness",  "wdr"};
    }

    void newTrackChannels()
    {
        QFETCH(int, protocol);
        QFETCH(QStringList, channels);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            CameraConfig camera = namedCamera(protocol, QStringLiteral("Stage left"));
            showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {})}});
            // Gain is marked as known so that it cannot be left out for the reason gainNote tests.
            // If gain were missing here, the cause would be the protocol's channel set.
            window->drivers.value(camera.id)->known[Gain] = true;
            const Track track = window->newTrackFor(camera.id);
            QCOMPARE(track.cameraId, camera.id);
            QCOMPARE(enabledNames(track.enabled), channels);
            QVERIFY(track.keys.isEmpty());
            QVERIFY(track.segments.isEmpty());
            QCOMPARE(track.exposureMode, 0);
            QCOMPARE(track.whiteBalanceMode, 0);
        });
    }

    // An online camera that has not told its gain leaves gain out, and says why; an offline one
    // or one that has told it keeps gain in, silently.
    void gainNote_data()
    {
        // Gain is expected on unless the camera is online and its gain is unknown. Online with
        // gain unknown gives off; online with gain known, or offline with gain unknown, gives on.
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("gainKnown");
        QTest::addColumn<bool>("gainOn");
        QTest::newRow("online, gain not told") << true << false << false;
        QTest::newRow("online, gain told") << true << true << true;
        QTest::newRow("offline") << false << false << true;
    }

    void gainNote()
    {
        QFETCH(bool, online);
        QFETCH(bool, gainKnown);
        QFETCH(bool, gainOn);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            CameraConfig camera = namedCamera(Protocol::ViscaUdp, QStringLiteral("Stage left"));
            showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {})}});
            FakeDriver *driver = driverOf(window, camera.id);
            driver->goOnline(online);
            // Set after goOnline, so the row's value is the one in force when the track is made,
            // whatever going online did to it.
            driver->known[Gain] = gainKnown;
            // Counting first keeps lines logged during set-up out of the check: a track with gain
            // must add none, a track without it exactly one. The casts give QCOMPARE the same type
            // on both sides, which it requires.
            const int lines = int(logLines(window).size());
            const Track track = window->newTrackFor(camera.id);
            QCOMPARE(track.enabled[Gain], gainOn);
            if (gainOn) {
                QCOMPARE(int(logLines(window).size()), lines);
            } else {
                QCOMPARE(int(logLines(window).size()), lines + 1);
                QCOMPARE(lastLogText(window), gainNoteText);
            }
        });
    }

    void gainNoteJapanese()
    {
        AppFixture app(QStringLiteral("ja"));
        app.runWindow([&](MainWindow *window) {
            // Uses the camera of the project the window starts with, so the expected text begins
            // with that camera's Japanese name. The note appears without further set-up because
            // this camera is already online and has not told its gain.
            const QString id = window->project.cameras[0].id;
            window->newTrackFor(id);
            QCOMPARE(
                lastLogText(window),
                QString::fromUtf8("仮想カメラ 1 はゲインの値を知らせてこないため、ゲインは動きに"
                                  "入れていません。「露出」のページでゲインを設定すると（露出："
                                  "手動）、次に追加または更新する点から入ります"));
        });
    }

    // The copy goes right below its preset with a new id and the whole move.
    void duplicate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << "en"
                                 << "Opening (copy)";
        QTest::newRow("Japanese") << "ja" << QString::fromUtf8("Opening（コピー）");
    }

    void duplicate()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPresets());
            // The move and the flag are changed after loading, so the copy has to reflect the
            // preset as it stands now. Setting finalSettle to false matters because a new preset
            // has it true: a copy built from defaults would fail the check below.
            window->project.presets[0].tracks[0].keys[1].t = 6;
            window->project.presets[0].finalSettle = false;
            window->duplicatePreset();
            QCOMPARE(window->project.presets.size(), 3);
            // Both references are taken after the call, since inserting into the list can move its
            // elements. The expected order is "Opening", "Opening (copy)", "Close", with the copy
            // current at index 1.
            const Preset &original = window->project.presets[0];
            const Preset &copy = window->project.presets[1];
            QCOMPARE(copy.name, name);
            QVERIFY(copy.id != original.id);
            QCOMPARE(copy.tracks.size(), 1);
            QCOMPARE(copy.tracks[0].keys.size(), 2);
            QCOMPARE(copy.tracks[0].keys[1].t, 6.0);
            QCOMPARE(copy.finalSettle, false);
            QCOMPARE(window->project.presets[2].name, QStringLiteral("Close"));
            QCOMPARE(window->presetIndex, 1);
            QCOMPARE(window->presetList->currentRow(), 1);
            QCOMPARE(window->presetList->item(1)->data(Qt::UserRole).toString(), copy.id);
            QVERIFY(window->modified);
        });
    }

    // No copy while the cameras move, a calibration runs or in preset run mode.
    void duplicateRefused_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("preset run mode") << "runMode";
        QTest::newRow("calibrating") << "calibrating";
        QTest::newRow("cueing") << "cueing";
        QTest::newRow("no preset") << "noPreset";
    }

    void duplicateRefused()
    {
        QFETCH(QString, when);
        // Declared before the fixture and so destroyed after it, which keeps it in place for as
        // long as the window and its executor exist. The tests that cue the executor all declare
        // it this way.
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPresets());
            if (when == "runMode")
                window->presetRunMode = true;
            else if (when == "calibrating")
                window->calibrating = true;
            else if (when == "cueing")
                window->executor->cue(window->project.presets[0]);
            else
                window->selectPresetRow(-1);
            // Cleared after the set-up, so a flag found set below can only come from
            // duplicatePreset.
            window->modified = false;
            window->duplicatePreset();
            QCOMPARE(window->project.presets.size(), 2);
            QVERIFY(!window->modified);
            // Undoes whichever state the row set up, so the window is not closed in run mode,
            // during a calibration or with the executor cueing. The same three lines serve all
            // rows.
            window->presetRunMode = false;
            window->calibrating = false;
            window->executor->stop();
        });
    }

    // The question names the preset; Yes stops the cameras and removes it.
    void deletePreset()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPresets());
            // The second preset is chosen so that the question has to take its name from the
            // selection; with the first one, a fixed index 0 would pass as well.
            window->selectPresetRow(1);
            app.answers.on(QStringLiteral("Delete preset"), DialogAnswerer::press(QMessageBox::No));
            window->deletePreset();
            QCOMPARE(app.answers.last(QStringLiteral("Delete preset")).text,
                     QStringLiteral("Delete \"Close\"?"));
            QCOMPARE(window->project.presets.size(), 2);
            // Holds only if neither loading the project nor choosing a row marks it as modified,
            // so both are covered here along with the refused question.
            QVERIFY(!window->modified);

            // Cues the preset that is about to go. The state is checked before the deletion, as
            // Idle afterwards proves nothing unless the executor was busy.
            window->executor->cue(window->project.presets[1]);
            QCOMPARE(window->executor->state(), Executor::Cueing);
            app.answers.on(QStringLiteral("Delete preset"),
                           DialogAnswerer::press(QMessageBox::Yes));
            window->deletePreset();
            QCOMPARE(window->executor->state(), Executor::Idle);
            QCOMPARE(window->project.presets.size(), 1);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Opening"));
            // Index 1 no longer exists once one of two presets is left, so the selection has to
            // fall back to 0 in both the window and the list.
            QCOMPARE(window->presetIndex, 0);
            QCOMPARE(window->presetList->currentRow(), 0);
            QCOMPARE(window->presetCount->text(), QStringLiteral("1"));
            QVERIFY(window->modified);

            // The last one gone leaves nothing chosen, and the timeline shows no preset.
            app.answers.on(QStringLiteral("Delete preset"),
                           DialogAnswerer::press(QMessageBox::Yes));
            window->deletePreset();
            QVERIFY(window->project.presets.isEmpty());
            QCOMPARE(window->presetIndex, -1);
            QVERIFY(!window->currentPreset());
            QCOMPARE(window->timeline->presetIndex(), -1);
            QVERIFY(!window->timeline->currentPreset());
            QCOMPARE(window->presetList->count(), 0);
            QCOMPARE(window->presetCount->text(), QStringLiteral("0"));

            // Nothing to delete: no question.
            window->deletePreset();
            // Three questions were answered: one No and two Yes. The fourth call finds no preset,
            // so the count stays at 3 and no unexpected dialog turns up.
            QCOMPARE(app.answers.count(QStringLiteral("Delete preset")), 3);
            QVERIFY(app.answers.unexpected.isEmpty());
        });
    }

    void deleteQuestionJapanese()
    {
        AppFixture app(QStringLiteral("ja"));
        app.runWindow([&](MainWindow *window) {
            // Answers are looked up by dialog title, so the title has to be the translated one.
            // The question names the single preset of the starting project, which the No answer
            // leaves in place.
            const QString title = QString::fromUtf8("プリセットを削除");
            app.answers.on(title, DialogAnswerer::press(QMessageBox::No));
            window->deletePreset();
            const DialogAnswerer::Seen seen = app.answers.last(title);
            QCOMPARE(seen.text, QString::fromUtf8("「プリセット 1」を削除しますか？"));
            QCOMPARE(window->project.presets.size(), 1);
        });
    }

    // The name is trimmed; blanks only keep the old name; not in preset run mode.
    void rename_data()
    {
        // "  Finale  " becomes "Finale". Three blanks trim to nothing, so "Opening" stays. The
        // cancelled row types a valid name, so only the rejection can keep the old one.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("name");
        QTest::newRow("trimmed") << "  Finale  " << true << "Finale";
        QTest::newRow("blanks only") << "   " << true << "Opening";
        QTest::newRow("cancelled") << "Finale" << false << "Opening";
    }

    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, name);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPresets());
            QString shown;
            QString label;
            // Reads the offered text before overwriting it, so the test can check that the dialog
            // opens with the current name. The lambda writes to locals by reference, which works
            // because renamePreset returns only after the dialog has been answered.
            const auto fill = [&](QWidget *dialog) {
                shown = lineEdit(dialog)->text();
                label = qobject_cast<QInputDialog *>(dialog)->labelText();
                lineEdit(dialog)->setText(typed);
            };
            if (accept)
                app.answers.on(QStringLiteral("Preset name"), DialogAnswerer::acceptWith(fill));
            else
                app.answers.on(QStringLiteral("Preset name"), [&](QWidget *dialog) {
                    // The new name is typed before the dialog is rejected; rejecting it untouched
                    // would not show that typed text is thrown away.
                    fill(dialog);
                    qobject_cast<QDialog *>(dialog)->reject();
                });
            window->renamePreset();
            QCOMPARE(shown, QStringLiteral("Opening"));
            QCOMPARE(label, QStringLiteral("Name"));
            QCOMPARE(window->project.presets[0].name, name);
            // The row is rebuilt with the new name, while the length stays at the 4.0 s of the
            // two-point move.
            QCOMPARE(window->presetList->item(0)->text(),
                     QStringLiteral("%1\nCameras: 1 · 4.0 s").arg(name));
            // A rename that leaves the name as it was must not mark the project as modified, so
            // the flag is expected only in the "trimmed" row.
            QCOMPARE(window->modified, name != QStringLiteral("Opening"));
        });
    }

    void renameRefused()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // Run mode is switched off again before the selection is cleared, so the second call
            // can be refused only for want of a preset. No answer is registered, and a dialog that
            // opened would be counted or listed as unexpected.
            window->presetRunMode = true;
            window->renamePreset();
            window->presetRunMode = false;
            window->selectPresetRow(-1);
            window->renamePreset();
            QCOMPARE(app.answers.count(QStringLiteral("Preset name")), 0);
            QVERIFY(app.answers.unexpected.isEmpty());
        });
    }

    void renameJapanese()
    {
        AppFixture app(QStringLiteral("ja"));
        app.runWindow([&](MainWindow *window) {
            QString label;
            // Works on the starting project, whose preset has one camera and no length, hence the
            // second line of the expected row.
            app.answers.on(QString::fromUtf8("プリセット名"),
                           DialogAnswerer::acceptWith([&](QWidget *dialog) {
                               label = qobject_cast<QInputDialog *>(dialog)->labelText();
                               lineEdit(dialog)->setText(QString::fromUtf8("オープニング"));
                           }));
            window->renamePreset();
            QCOMPARE(label, QString::fromUtf8("名前"));
            QCOMPARE(window->presetList->item(0)->text(),
                     QString::fromUtf8("オープニング\n1 台・0.0 秒"));
        });
    }

    // The context menu acts on the current preset; nothing outside the items or in preset run
    // mode.
    void contextMenu()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPresets());
            // A fixed size makes positions predictable: the point (5, 390) used further down lies
            // inside the 400 pixel high list but below its two rows.
            window->presetList->resize(240, 400);
            const QPoint onItem =
                window->presetList->visualItemRect(window->presetList->item(0)).center();
            {
                // The answerer has to exist before the menu opens, as the menu is answered inside
                // showPresetMenu. The block ends its life before the next one is made.
                MenuAnswerer menu(QStringLiteral("Duplicate"));
                window->showPresetMenu(onItem);
                // The extra parentheses keep the commas of the braced list from being read as
                // separate macro arguments.
                QCOMPARE(menu.seen.texts, (QStringList{"Duplicate", "Delete"}));
            }
            QCOMPARE(window->project.presets.size(), 3);
            QCOMPARE(window->project.presets[1].name, QStringLiteral("Opening (copy)"));

            app.answers.on(QStringLiteral("Delete preset"),
                           DialogAnswerer::press(QMessageBox::Yes));
            {
                MenuAnswerer menu(QStringLiteral("Delete"));
                // The copy at row 1 is current now, while the point still lies on row 0. Deleting
                // has to take the copy and leave "Opening" and "Close".
                window->showPresetMenu(onItem);
                QVERIFY(menu.seen.shown);
            }
            // The current preset went, not the one under the cursor.
            QCOMPARE(window->project.presets.size(), 2);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Opening"));
            QCOMPARE(window->project.presets[1].name, QStringLiteral("Close"));

            {
                // Without a text to pick, the answerer chooses no entry and just records whether a
                // menu appeared. One instance covers both the empty area and run mode.
                MenuAnswerer menu;
                window->showPresetMenu(QPoint(5, 390));
                window->presetRunMode = true;
                window->showPresetMenu(onItem);
                window->presetRunMode = false;
                // A menu shown would have been answered inside showPresetMenu.
                QVERIFY(!menu.seen.shown);
            }
        });
    }

    void contextMenuJapanese()
    {
        AppFixture app(QStringLiteral("ja"));
        app.runWindow([&](MainWindow *window) {
            window->presetList->resize(240, 400);
            // Picks nothing, so the test reads the translated entries without changing the
            // project.
            MenuAnswerer menu;
            window->showPresetMenu(
                window->presetList->visualItemRect(window->presetList->item(0)).center());
            QCOMPARE(menu.seen.texts,
                     (QStringList{QString::fromUtf8("複製"), QString::fromUtf8("削除")}));
        });
    }

    // The menu lists every camera; those already in the preset are greyed.
    void addTrack()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            Project project = twoPointProject();
            const CameraConfig wide = namedCamera(Protocol::ViscaUdp, QStringLiteral("Wide"));
            // The second camera is in the project but not in the preset, which gives the menu one
            // greyed entry and one that can be chosen.
            project.cameras.append(wide);
            showProject(window, project);
            {
                MenuAnswerer menu(QStringLiteral("Wide"));
                window->addTrack();
                QCOMPARE(menu.seen.texts, (QStringList{"Stage left", "Wide"}));
                QCOMPARE(menu.seen.enabled, (QList<bool>{false, true}));
            }
            const Preset &preset = window->project.presets[0];
            QCOMPARE(preset.tracks.size(), 2);
            QCOMPARE(preset.tracks[1].cameraId, wide.id);
            // The expected channels come from newTrackFor itself, so this test needs no change
            // when the default channels do.
            QCOMPARE(preset.tracks[1].enabled, window->newTrackFor(wide.id).enabled);
            QCOMPARE(window->timeline->selectedTrack(), 1);
            // The new track is selected but has no keys, so no key can be selected. For the same
            // reason the preset's length stays at 4.0 s while its camera count rises to 2.
            QCOMPARE(window->timeline->selectedKey(), -1);
            QVERIFY(window->modified);
            QCOMPARE(window->presetList->item(0)->text(),
                     QStringLiteral("Opening\nCameras: 2 · 4.0 s"));

            // Closing the menu adds nothing.
            window->modified = false;
            {
                MenuAnswerer menu;
                window->addTrack();
                // Both cameras have a track by now, so both entries are greyed.
                QCOMPARE(menu.seen.enabled, (QList<bool>{false, false}));
            }
            QCOMPARE(window->project.presets[0].tracks.size(), 2);
            QVERIFY(!window->modified);
        });
    }

    void addTrackWithoutCameras_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << "en"
                                 << "Add camera"
                                 << "Add a camera under CAMERAS on the left first";
        QTest::newRow("Japanese") << "ja" << QString::fromUtf8("カメラを追加")
                                  << QString::fromUtf8(
                                         "先に、左の「カメラ」でカメラを追加してください");
    }

    void addTrackWithoutCameras()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, text);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            // The project has a preset but no camera, so there would be nothing to list in a menu.
            // A message box tells the user where to add one, and the preset stays empty.
            showProject(window, {{}, {presetOf(QStringLiteral("Empty"), {})}});
            app.answers.on(title, DialogAnswerer::press(QMessageBox::Ok));
            window->addTrack();
            QCOMPARE(app.answers.last(title).text, text);
            QVERIFY(window->project.presets[0].tracks.isEmpty());
        });
    }

    // The question names the camera; the selection stays on a row that exists.
    void removeTrack()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            Project project = twoPointProject();
            const CameraConfig wide = namedCamera(Protocol::ViscaUdp, QStringLiteral("Wide"));
            project.cameras.append(wide);
            // Gives the second camera a track with a single key at time 0, so there is a move to
            // remove at index 1.
            project.presets[0].tracks.append(trackOf(wide.id, {keyAt(0, {{Pan, 1}})}));
            showProject(window, project);
            const QString title = QStringLiteral("Remove camera");
            app.answers.on(title, DialogAnswerer::press(QMessageBox::No));
            window->removeTrack(1);
            QCOMPARE(app.answers.last(title).text,
                     QStringLiteral("Remove the moves of \"Wide\" from this preset?"));
            QCOMPARE(window->project.presets[0].tracks.size(), 2);
            QVERIFY(!window->modified);

            app.answers.on(title, DialogAnswerer::press(QMessageBox::Yes));
            window->removeTrack(1);
            QCOMPARE(window->project.presets[0].tracks.size(), 1);
            // Index 1 has gone, so the selection moves to the remaining track 0. Once that one is
            // removed too, it becomes -1.
            QCOMPARE(window->timeline->selectedTrack(), 0);
            QVERIFY(window->modified);

            // A track whose camera has gone is named with an empty name.
            window->project.cameras.removeFirst();
            app.answers.on(title, DialogAnswerer::press(QMessageBox::Yes));
            window->removeTrack(0);
            QCOMPARE(app.answers.last(title).text,
                     QStringLiteral("Remove the moves of \"\" from this preset?"));
            QVERIFY(window->project.presets[0].tracks.isEmpty());
            QCOMPARE(window->timeline->selectedTrack(), -1);

            // Track 0 no longer exists, so the call must return without asking. The count stays at
            // 3, for one No and two Yes.
            window->removeTrack(0);
            QCOMPARE(app.answers.count(title), 3);
        });
    }

    // Choosing another preset stops a running engine; the same one keeps it.
    void selectStopsEngine()
    {
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPresets());
            window->executor->cue(window->project.presets[0]);
            // Preset 0 is already current, so choosing it again must leave the cue running.
            window->selectPreset(0);
            QCOMPARE(window->executor->state(), Executor::Cueing);
            // Goes through the list widget instead of selectPreset, which also checks that a
            // change of row reaches the window.
            window->presetList->setCurrentRow(1);
            QCOMPARE(window->executor->state(), Executor::Idle);
            QCOMPARE(window->presetIndex, 1);
        });
    }
};

// Supplies main with the application object that widgets need and runs the class's slots. The moc
// include after it is required because the Q_OBJECT class is defined in a source file; without it
// the class's meta-object code would be missing at link time.
QTEST_MAIN(TestPresets)
#include "tst_presets.moc"
