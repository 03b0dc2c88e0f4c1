/*
 * Exercises the main window's undo history through its public steps: an edit goes into the
 * project, is recorded as an entry, and is then undone, redone or called up again. Tests change
 * the project directly or drag with the mouse; setModified(true) announces a direct edit, and the
 * commit then comes from commitTimer or at once from commitHistory(). Undo and redo move
 * undoPosition through undoList and leave its length alone, while calling up an older value or
 * state that differs from the present one adds an entry. The results are read from the project,
 * the drivers, the actions and the message log.
 */
#include "app/mainwindow.h"
#include "model/bilingual.h"
#include "support/appfixture.h"
#include "widgets/historydialog.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// Mouse buttons as the window system reports them, which is what the commit looks at.
void press(QWidget *widget, QPoint pos)
{
    // The event goes to the native window, so the position is mapped from the widget to the screen
    // and from there into that window. windowHandle() is null until the native window exists, so
    // the widget's window must have been shown first.
    QWindow *w = widget->window()->windowHandle();
    QTest::mousePress(w, Qt::LeftButton, {}, w->mapFromGlobal(widget->mapToGlobal(pos)));
}

// Passes no button, because QTest remembers the one pressed last: between press() and release()
// this counts as a drag.
void move(QWidget *widget, QPoint pos)
{
    QWindow *w = widget->window()->windowHandle();
    QTest::mouseMove(w, w->mapFromGlobal(widget->mapToGlobal(pos)));
}

// Must follow every press(). The held button is state shared by the whole application, and commits
// and undo wait as long as it is down.
void release(QWidget *widget, QPoint pos)
{
    QWindow *w = widget->window()->windowHandle();
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(widget->mapToGlobal(pos)));
}

// The deferred commit has run: it stops its timer once it has recorded (or found nothing).
bool committed(MainWindow *window)
{
    // The timer is also idle when nothing was edited, so this does not prove that an entry was
    // made; the tests look at undoList for that.
    return !window->commitTimer->isActive();
}

// A commit tick has come and found a reason to wait: it re-armed itself at 50 ms.
bool commitPostponed(MainWindow *window)
{
    // The interval tells a postponed commit from a first one that is still pending, since the
    // timer is active in both cases. The 50 has to match what the main window re-arms with.
    return window->commitTimer->isActive() && window->commitTimer->interval() == 50;
}

// Makes one entry at once, without waiting for the timer. The name has to be in place before the
// commit, which records the project as it finds it.
void rename(MainWindow *window, const QString &name)
{
    window->project.presets[0].name = name;
    window->setModified(true);
    window->commitHistory();
}

// Tooltips are read as HTML, where a character such as & can be escaped. Going through a document
// gives the text the user sees, which can be compared with an entry's bare title.
QString plain(const QString &toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace

// Entries count from 0, the oldest, and undoPosition is the number of entries in effect: 1 after a
// single rename, 0 once that is undone. The first argument of bringBackChange() and
// bringBackState() is such an entry index.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    // Dragging a point for a while is one history entry, recorded once the button is let go.
    void dragIsOneEntry()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            QVERIFY(window->openProject(app.writeProject(twoPointProject(), "drag.korvestra")));
            TimelineWidget *timeline = window->timeline;
            const int y = int(TimelineWidget::rowTop(0)) + TimelineWidget::RowHeight / 2;
            // The press has to land on point 1, which stands at time 4 in the middle of the first
            // row; the last check expects that point to have moved later.
            const int x = int(timeline->xForTime(4.0));
            QSignalSpy edits(timeline, &TimelineWidget::edited);
            press(timeline, {x, y});
            // Eight moves of 6 pixels make 48 in all. A move need not produce an edit, so the wait
            // below is made only when the count has grown; without an edit there might be no
            // commit to postpone.
            for (int step = 1; step <= 8; ++step) {
                const int before = int(edits.size());
                move(timeline, {x + 6 * step, y});
                // Each edit's commit tick comes while the button is still held.
                if (edits.size() > before)
                    QTRY_VERIFY(commitPostponed(window));
            }
            // At least two edits are required, or a single entry at the end would not show that
            // several were merged.
            QVERIFY(edits.size() >= 2);
            QCOMPARE(window->history.undoList.size(), 0);
            QVERIFY(window->commitTimer->isActive());
            release(timeline, {x + 48, y});
            // The entry comes from the timer's next tick after the release, hence the wait.
            // Counting again once the timer has stopped makes sure that no second entry followed.
            QTRY_COMPARE(window->history.undoList.size(), 1);
            QTRY_VERIFY(committed(window));
            QCOMPARE(window->history.undoList.size(), 1);
            QCOMPARE(window->history.undoList[0].changes.value(0).kind, int(Change::PointTime));
            QVERIFY(window->project.presets[0].tracks[0].keys[1].t > 4.0);
        });
    }

    // An edit made while a box is open is recorded after the box has closed.
    void noEntryWhileBoxOpen()
    {
        AppFixture app;
        // Starts at a count that no list can have, so the check at the end also fails if the box
        // was never answered.
        int whileOpen = -1;
        app.runWindow([&](MainWindow *window) {
            // Has to be registered before exec(), which does not return until the box is closed.
            // The handler runs inside that call, makes the edit, waits for a commit tick to be put
            // off, notes the count, and presses OK last because that ends exec().
            app.answers.on(QStringLiteral("Something to read"), [&](QWidget *box) {
                window->project.presets[0].name = QStringLiteral("Edited meanwhile");
                window->setModified(true);
                QTRY_VERIFY(commitPostponed(window));
                whileOpen = int(window->history.undoList.size());
                DialogAnswerer::press(QMessageBox::Ok)(box);
            });
            QMessageBox box(QMessageBox::Information, QStringLiteral("Something to read"),
                            QStringLiteral("text"), QMessageBox::Ok, window);
            box.exec();
            QTRY_COMPARE(window->history.undoList.size(), 1);
        });
        QCOMPARE(whileOpen, 0);
    }

    // Ctrl+Z in the middle of a drag would undo under the user's hand.
    void noUndoWithButtonHeld()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            rename(window, QStringLiteral("Renamed"));
            QCOMPARE(window->history.undoPosition, 1);
            // The button is held over the message log, away from the edited data, so it is the
            // held button itself that blocks undo and not a drag in the timeline.
            QWidget *log = window->messageLog->viewport();
            press(log, {5, 5});
            window->undo();
            QCOMPARE(window->history.undoPosition, 1);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Renamed"));
            release(log, {5, 5});
            window->undo();
            QCOMPARE(window->history.undoPosition, 0);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Preset 1"));
            QVERIFY(lastLogText(window).startsWith(QStringLiteral("Undone: ")));
            window->redo();
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Renamed"));
            QVERIFY(lastLogText(window).startsWith(QStringLiteral("Redone: ")));
        });
    }

    // %1 takes the entry's title. The tooltip patterns hold no markup, because undoLabels()
    // compares them after plain().
    void undoLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("undoTip");
        QTest::addColumn<QString>("redo");
        QTest::addColumn<QString>("redoTip");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Undo: %1")
                                 << QStringLiteral("Undo (Ctrl+Z): %1")
                                 << QStringLiteral("Redo: %1")
                                 << QStringLiteral("Redo (Ctrl+Y): %1");
        QTest::newRow("Japanese") << QStringLiteral("ja") << QString::fromUtf8("元に戻す：%1")
                                  << QString::fromUtf8("1 つ前に戻す（Ctrl+Z）：%1")
                                  << QString::fromUtf8("やり直し：%1")
                                  << QString::fromUtf8("やり直す（Ctrl+Y）：%1");
    }

    // "&" is doubled in the menu entries, where it would mark a shortcut, and only there.
    void undoLabels()
    {
        QFETCH(QString, language);
        QFETCH(QString, undo);
        QFETCH(QString, undoTip);
        QFETCH(QString, redo);
        QFETCH(QString, redoTip);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            // With nothing recorded the label carries no title, and both the action and the button
            // are off.
            QVERIFY(!window->undoAction->isEnabled());
            QVERIFY(!window->undoButton->isEnabled());
            QCOMPARE(window->undoAction->text(), bilingual("Undo", "元に戻す"));
            rename(window, QStringLiteral("Cats & Dogs"));
            // The title is read from the entry, so the test does not depend on its wording beyond
            // the name. For the part "Cats & Dogs" the menu must show "Cats && Dogs", while the
            // tooltip keeps the single character.
            const QString title = window->history.undoList.last().title();
            QVERIFY(title.contains(QStringLiteral("Cats & Dogs")));
            QString doubled = title;
            doubled.replace(QStringLiteral("&"), QStringLiteral("&&"));
            QVERIFY(window->undoAction->isEnabled());
            QVERIFY(window->undoButton->isEnabled());
            QVERIFY(!window->redoAction->isEnabled());
            QCOMPARE(window->undoAction->text(), undo.arg(doubled));
            QCOMPARE(plain(window->undoButton->toolTip()), undoTip.arg(title));

            // The only entry changes sides: redo now carries its title, and undo has nothing left.
            window->undo();
            QCOMPARE(window->redoAction->text(), redo.arg(doubled));
            QCOMPARE(plain(window->redoButton->toolTip()), redoTip.arg(title));
            QVERIFY(window->redoButton->isEnabled());
            QVERIFY(!window->undoAction->isEnabled());

            // Recalls and undo wait while cameras move.
            window->calibrating = true;
            // The flag is set directly, so the actions have to be updated by hand. redo() is then
            // called past the disabled action to show that it refuses by itself: the position
            // stays 0 although an entry is waiting.
            window->updateUndoRedo();
            QVERIFY(!window->redoAction->isEnabled());
            window->redo();
            QCOMPARE(window->history.undoPosition, 0);
            window->calibrating = false;
        });
    }

    void keptByUndo_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("quick position stored") << QStringLiteral("quick");
        QTest::newRow("camera identified") << QStringLiteral("identity");
    }

    // What undo keeps of the devices makes no new entry, so each Ctrl+Z goes one step back.
    void keptByUndo()
    {
        QFETCH(QString, what);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            rename(window, QStringLiteral("Renamed"));
            CameraConfig &camera = window->project.cameras[0];
            if (what == QLatin1String("quick")) {
                QuickPosition position;
                position.number = 3;
                position.pan = 120;
                camera.setQuickPosition(position);
            } else {
                camera.mac = QStringLiteral("00:11:22:33:44:55");
                camera.model = QStringLiteral("Simulated head");
            }
            window->setModified(true);
            window->commitHistory();
            // One entry for the rename and one for the device data, which is recorded like any
            // other edit when it first arrives.
            QCOMPARE(window->history.undoList.size(), 2);

            // Steps back over the device entry but leaves its data in the project, so the project
            // differs from the older state. If that difference were recorded, the list would grow
            // to 3 and the next undo would not reach the rename.
            window->undo();
            QTRY_VERIFY(committed(window));
            QCOMPARE(window->history.undoList.size(), 2);
            QCOMPARE(window->history.undoPosition, 1);
            QVERIFY(window->redoAction->isEnabled());
            window->undo();
            QTRY_VERIFY(committed(window));
            QCOMPARE(window->history.undoPosition, 0);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Preset 1"));
            const CameraConfig &kept = window->project.cameras[0];
            if (what == QLatin1String("quick"))
                QVERIFY(kept.findQuickPosition(3));
            else
                QCOMPARE(kept.mac, QStringLiteral("00:11:22:33:44:55"));
            window->redo();
            window->redo();
            QTRY_VERIFY(committed(window));
            QCOMPARE(window->history.undoPosition, 2);
            QCOMPARE(window->history.undoList.size(), 2);
        });
    }

    // The second column says whether undoing a change of that field must put a new driver in place
    // of the old one.
    void driversAcrossUndo_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("name") << QStringLiteral("name") << false;
        QTest::newRow("host") << QStringLiteral("host") << true;
        QTest::newRow("port") << QStringLiteral("port") << true;
        QTest::newRow("address") << QStringLiteral("address") << true;
    }

    // A driver talks to one address: undoing a change of it makes a new driver; undoing a
    // rename only updates the driver's copy of the camera.
    void driversAcrossUndo()
    {
        QFETCH(QString, field);
        QFETCH(bool, replaced);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const QString id = window->project.cameras[0].id;
            CameraConfig &camera = window->project.cameras[0];
            if (field == QLatin1String("name"))
                camera.name = QStringLiteral("Wide");
            else if (field == QLatin1String("host"))
                camera.host = QStringLiteral("10.0.0.9");
            else if (field == QLatin1String("port"))
                camera.port = 1234;
            else
                camera.address = 3;
            // The test writes to the project directly, so the driver's copy is brought in line
            // here. The original values found in it after the undo must then come from the undo.
            window->drivers[id]->config = camera;
            window->setModified(true);
            window->commitHistory();
            // Undo may delete this driver. A QPointer turns null when that happens, where a plain
            // pointer would be left dangling.
            QPointer<CameraDriver> before = window->drivers.value(id);

            window->undo();
            CameraDriver *after = window->drivers.value(id);
            QVERIFY(after);
            // Holds whether or not the old driver is already gone: a null pointer also differs
            // from the new driver, which was just checked.
            QCOMPARE(after == before.data(), !replaced);
            QCOMPARE(after->config.name, QStringLiteral("Virtual camera 1"));
            QCOMPARE(after->config.host, QStringLiteral("sim"));
            QCOMPARE(after->config.address, 1);
            QCOMPARE(window->drivers.size(), 1);
            // The old driver may be deleted only when the event loop runs again, so this waits for
            // it.
            if (replaced)
                QTRY_VERIFY(before.isNull());
        });
    }

    void bringBackChange()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            rename(window, QStringLiteral("B"));
            rename(window, QStringLiteral("C"));
            window->showHistory();
            QVERIFY(window->historyDialog);
            // Having the action among its own lets the dialog answer the undo shortcut while it
            // has the focus.
            QVERIFY(window->historyDialog->actions().contains(window->undoAction));

            // Entry 0 renamed "Preset 1" to "B", and true asks for the value before the change, so
            // the name goes from "C" straight back to "Preset 1". The recall becomes entry 2 and
            // is marked as recalled.
            window->bringBackChange(0, 0, true);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Preset 1"));
            QCOMPARE(window->history.undoList.size(), 3);
            QVERIFY(window->history.entries.last().recalled);
            QVERIFY(lastLogText(window).startsWith(QStringLiteral("Called up from the history: ")));

            // Entry 2 is the recall just made, and false asks for the value after it. That is
            // "Preset 1", which the project already has, so this is logged and no entry is added.
            window->bringBackChange(2, -1, false);
            QCOMPARE(lastLogText(window), QStringLiteral("Already has this value: ") +
                                              window->history.entries[2].title());
            QCOMPARE(window->history.undoList.size(), 3);

            // Nothing while the cameras are calibrated.
            window->calibrating = true;
            // Entry 1 would bring back "C", so a recall that got through would show in the name.
            window->bringBackChange(1, 0, false);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Preset 1"));
            window->calibrating = false;
        });
        // A recall that succeeds, finds nothing to change or is refused during calibration must
        // not open a box.
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // A point deleted since cannot take its value back: the log names it and a box explains.
    void bringBackChangeWhosePlaceIsGone()
    {
        AppFixture app;
        app.answers.on(QStringLiteral("History of changes"),
                       DialogAnswerer::press(QMessageBox::Ok));
        app.runWindow([&](MainWindow *window) {
            QVERIFY(window->openProject(app.writeProject(twoPointProject(), "gone.korvestra")));
            window->showHistory();
            Track &track = window->project.presets[0].tracks[0];
            // Entry 0 will hold this change of point 1 and entry 1 the removal of that point, so
            // calling up entry 0 finds nothing to write to.
            track.keys[1].value[Pan] = 900;
            window->setModified(true);
            window->commitHistory();
            window->project.presets[0].tracks[0].removeKey(1);
            window->setModified(true);
            window->commitHistory();
            // Copied before the recall, because its label is needed for the expected log text.
            const Change change = window->history.entries[0].changes.value(0);
            QCOMPARE(change.kind, int(Change::PointValue));

            window->bringBackChange(0, 0, false);
            QCOMPARE(app.answers.count(QStringLiteral("History of changes")), 1);
            QVERIFY(app.answers.last(QStringLiteral("History of changes"))
                        .text.startsWith(QStringLiteral("This value cannot be used now")));
            QCOMPARE(
                lastLogText(window),
                QStringLiteral("Could not be called up, because its place no longer exists: ") +
                    change.label);
            // The failed recall leaves the project alone: the deleted point does not return, and
            // there is no third entry.
            QCOMPARE(window->project.presets[0].tracks[0].keys.size(), 1);
            QCOMPARE(window->history.undoList.size(), 2);
        });
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // An older state comes back whole, but a calibration made since stays.
    void bringBackStateKeepsCalibration()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            rename(window, QStringLiteral("Old name"));
            CameraConfig &camera = window->project.cameras[0];
            // These camera values go into the same entry as the new name, so the state of entry 0
            // is older than both. Bringing it back must reset the name and yet leave the
            // calibration, the range limit and the unsupported mark.
            camera.calibration[Pan].measured = true;
            camera.calibration[Pan].speeds = {1, 2, 3};
            camera.rangeMax[Pan] = 777;
            camera.unsupported[Hue] = true;
            window->project.presets[0].name = QStringLiteral("New name");
            window->setModified(true);
            window->commitHistory();

            // The state is the one just after entry 0, so the name becomes "Old name" and not
            // "Preset 1", which came before it.
            window->bringBackState(0);
            const CameraConfig &now = window->project.cameras[0];
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Old name"));
            QVERIFY(now.calibration[Pan].measured);
            QCOMPARE(now.calibration[Pan].speeds, (QList<double>{1, 2, 3}));
            QCOMPARE(now.rangeMax[Pan], 777.0);
            QVERIFY(now.unsupported[Hue]);
            // The test set the limit in the project alone, so the driver's copy shows that the
            // value was passed on.
            QCOMPARE(window->drivers.begin().value()->config.rangeMax[Pan], 777.0);
            QVERIFY(lastLogText(window).startsWith(QStringLiteral("Brought back the project of ")));
            QCOMPARE(window->history.undoList.size(), 3);

            // Entry 2 is the recall itself, and its state is the present one.
            window->bringBackState(2);
            QCOMPARE(lastLogText(window), QStringLiteral("The project is already as it was then"));
            QCOMPARE(window->history.undoList.size(), 3);
        });
    }

    // At the entry limit the commit of the recall drops the oldest entry; the recall still
    // takes the entry that was chosen.
    void bringBackAtTheLimit_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("change") << false;
        QTest::newRow("state") << true;
    }

    // Both rows must end at "n0": it is the new value in the chosen change as well as the name in
    // the chosen state.
    void bringBackAtTheLimit()
    {
        QFETCH(bool, whole);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            for (int i = 0; i < History::MaxEntries; ++i)
                rename(window, QStringLiteral("n%1").arg(i));
            QCOMPARE(window->history.entries.size(), History::MaxEntries);
            // This pending edit makes the recall commit first. The full list then loses its oldest
            // entry and index 0 points at "n1", so getting "n0" shows that the entry was taken
            // before the list moved.
            window->project.presets[0].name = QStringLiteral("not yet recorded");
            window->setModified(true);
            if (whole)
                window->bringBackState(0);
            else
                window->bringBackChange(0, 0, false);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("n0"));
        });
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
