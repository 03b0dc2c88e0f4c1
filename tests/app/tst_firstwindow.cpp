/*
 * Builds the main window under a test fixture and checks how it looks and behaves from first start
 * to closing. A test makes an AppFixture, with a language or a stored setting where it needs one,
 * and passes runWindow a lambda that receives the window. Inside the lambda the test reads the
 * window's members, emits signals of its child widgets and compares the outcome. The fixture's
 * list of drivers outlives the lambda, so the closing tests can look at the drivers after
 * runWindow has returned. The table-driven tests repeat this for several languages, buttons,
 * settings or camera modes.
 */
#include "app/mainwindow.h"
#include "deck/controller.h"
#include "model/bilingual.h"
#include "support/appfixture.h"
#include "widgets/curveeditor.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// A deck backend that only says whether it is looking for decks.
class WatchedDeckBackend : public deck::Backend
{
public:
    // The flag is the only effect of starting, so a test can read at any moment whether the deck
    // side is active.
    void start() override { running = true; }
    void stop() override { running = false; }
    std::unique_ptr<deck::Device> createDevice(const deck::DeviceInfo &) override
    {
        // This backend reports no deck, so there is no device to hand out.
        return nullptr;
    }
    bool running = false;
};

// Searches the whole widget tree below the window and returns the first button whose text matches
// exactly, or null. The text is the displayed one, so the caller has to pass it in the language
// the window was started with. A text used twice, such as "Delete", finds only one of its buttons.
QPushButton *buttonWithText(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot
// with the same name before it, and that one then runs once per row.
class TestFirstWindow : public QObject
{
    Q_OBJECT

private slots:
    void firstWindow_data()
    {
        // The column names and types have to match the QFETCH lines of firstWindow, since a
        // mismatch shows only at run time. Counts are stored as text because the label differs by
        // language: "1" in English, "1 台" for cameras and "1 件" for presets in Japanese.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cameraRow");
        QTest::addColumn<QString>("presetRow");
        QTest::addColumn<QString>("cameraCount");
        QTest::addColumn<QString>("presetCount");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("newProjectLine");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Untitled - Korvestra")
                                 << QStringLiteral("Virtual camera 1\nSimulator · not calibrated")
                                 << QStringLiteral("Preset 1\nCameras: 1 · 0.0 s")
                                 << QStringLiteral("1") << QStringLiteral("1")
                                 << QStringLiteral("Disconnect")
                                 << QStringLiteral("New project. Try moves with the virtual "
                                                   "camera first. Add a real camera with \"Add\" "
                                                   "under CAMERAS");
        // The non-ASCII texts go through fromUtf8, so these literals have to stay UTF-8.
        QTest::newRow("Japanese")
            << QStringLiteral("ja") << QString::fromUtf8("無題 - Korvestra")
            << QString::fromUtf8("仮想カメラ 1\nシミュレーター · 速さ未測定")
            << QString::fromUtf8("プリセット 1\n1 台・0.0 秒") << QString::fromUtf8("1 台")
            << QString::fromUtf8("1 件") << QString::fromUtf8("切断")
            << QString::fromUtf8("新しいプロジェクト。まずは仮想カメラで動きを試せます。実機は"
                                 "「カメラ」の「追加」から登録してください");
    }

    // A first start without "lastProject": a new project in a 1500 x 900 window.
    void firstWindow()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, cameraRow);
        QFETCH(QString, presetRow);
        QFETCH(QString, cameraCount);
        QFETCH(QString, presetCount);
        QFETCH(QString, connect);
        QFETCH(QString, newProjectLine);
        // The fixture is created afresh for every row, so each language gets its own start.
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            // A failed check returns from the function it stands in. Here that is the lambda, so
            // the checks after runWindow still run.
            QCOMPARE(window->size(), QSize(1500, 900));
            QCOMPARE(window->windowTitle(), title);
            // A new project has no file behind it yet, and filling it with its first camera and
            // preset must not count as a change to save.
            QVERIFY(window->projectPath.isEmpty());
            QVERIFY(!window->modified);

            QCOMPARE(window->cameraList->count(), 1);
            QCOMPARE(window->cameraList->item(0)->text(), cameraRow);
            // The row carries the camera's id beside its text, so a row can be traced to its
            // camera without relying on the name.
            QCOMPARE(window->cameraList->item(0)->data(Qt::UserRole).toString(),
                     window->project.cameras[0].id);
            QCOMPARE(window->cameraCount->text(), cameraCount);
            QCOMPARE(window->presetList->count(), 1);
            QCOMPARE(window->presetList->item(0)->text(), presetRow);
            // The list's current row and the window's own index are separate values and have to
            // agree from the start.
            QCOMPARE(window->presetList->currentRow(), 0);
            QCOMPARE(window->presetIndex, 0);
            QCOMPARE(window->presetCount->text(), presetCount);

            // The preset's track selects its camera, which the live panel then shows.
            QCOMPARE(window->cameraList->currentRow(), 0);
            QCOMPARE(window->connectButton->text(), connect);
            QVERIFY(window->connectButton->isEnabled());
            // One camera means one driver. The next two checks make sure the live panel and the
            // window's map, keyed by camera id, hold that same object and not a second one.
            QCOMPARE(app.drivers.size(), 1);
            QCOMPARE(window->livePanel->driver(), app.drivers[0].data());
            QCOMPARE(window->drivers.value(window->project.cameras[0].id), app.drivers[0].data());
            // The timeline and the curve editor each keep a track index, so both are checked for
            // the same track.
            QCOMPARE(window->timeline->selectedTrack(), 0);
            QCOMPARE(window->curveEditor->trackIndex, 0);

            const QStringList lines = logLines(window);
            // Eight characters of time and two spaces make ten, as in "12:34:56  ". The mid(10)
            // and left(10) below cut at exactly that place.
            const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  "));
            for (const QString &line : lines)
                QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
            // The hint for a new project has to be the last line, after the message that the
            // camera connected.
            QCOMPARE(lines.last().mid(10), newProjectLine);
            // The expected line is put together from the first line's stamp, the camera's name and
            // the translated word, because contains() compares whole lines. In English the part
            // after the stamp is "Virtual camera 1: connected".
            QVERIFY(lines.contains(
                lines.first().left(10) +
                QStringLiteral("%1: %2").arg(window->project.cameras[0].name,
                                             bilingual("connected", "つながりました"))));
            // isHidden() tells whether the banner itself was hidden. A negated isVisible() would
            // also pass if merely a parent were not on screen.
            QVERIFY(window->runModeBanner->isHidden());
            // Setting up the first project leaves no undo step, so undo cannot take the user back
            // to a window without one.
            QCOMPARE(window->history.undoList.size(), 0);
        });
        // Checked after runWindow has returned, so the two lists cover the whole time the window
        // ran and not just the moment of the checks above.
        QVERIFY(app.answers.unexpected.isEmpty());
        QVERIFY(app.answers.seen.isEmpty());
    }

    void timers()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // The commit timer fires once per start and is idle until something starts it. The
            // poll timer runs from the beginning, four times a second, and the preview timer has
            // its interval set but waits.
            QVERIFY(window->commitTimer->isSingleShot());
            QVERIFY(!window->commitTimer->isActive());
            QVERIFY(window->pollTimer->isActive());
            QCOMPARE(window->pollTimer->interval(), 250);
            QVERIFY(!window->previewTimer->isActive());
            QCOMPARE(window->previewTimer->interval(), 30);
            // A coarse timer may be off by about five percent, some 12 ms for the 250 ms poll,
            // which lets the system group wake-ups.
            for (QTimer *timer : {window->commitTimer, window->pollTimer, window->previewTimer})
                QCOMPARE(timer->timerType(), Qt::CoarseTimer);
            // With the window as parent, Qt deletes the executor together with the window.
            QCOMPARE(window->executor->parent(), window);
        });
    }

    void buttons_data()
    {
        // Each row names a button by its text in one language, so the table covers both languages
        // without listing every button twice.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("toolTip");
        const QString en = QStringLiteral("en");
        const QString ja = QStringLiteral("ja");
        QTest::newRow("Go to start")
            << en << QStringLiteral("Go to start") << QStringLiteral("transport")
            << QStringLiteral("Moves the preset's cameras to their start "
                              "positions and waits (F9)");
        QTest::newRow("スタート位置へ")
            << ja << QString::fromUtf8("スタート位置へ") << QStringLiteral("transport")
            << QString::fromUtf8("プリセットに入っているカメラをスタート位置へ動かして待ちます"
                                 "（F9）");
        QTest::newRow("Run") << en << QStringLiteral("Run") << QStringLiteral("take")
                             << QStringLiteral("Runs the preset. Cameras that are not at their "
                                               "start position go there first (F10)");
        QTest::newRow("◀ リバースネクスト")
            << ja << QString::fromUtf8("◀ リバースネクスト") << QStringLiteral("reverse")
            << QString::fromUtf8("リバースで戻り、そのあとは通常の実行後と同じように次のプリセッ"
                                 "トへ進みます（Shift+F6）");
        QTest::newRow("Stop") << en << QStringLiteral("Stop") << QStringLiteral("stop")
                              << QStringLiteral("Stops every camera (Esc)");
        QTest::newRow("● 記録") << ja << QString::fromUtf8("● 記録") << QStringLiteral("rec")
                                << QString::fromUtf8(
                                       "オートメーションの記録：これを押してから「実行」します。カ"
                                       "メラが動いている間に、右で色・画質や露出を操作すると記録さ"
                                       "れ、次の実行から同じように変わります（Ctrl+R）");
        QTest::newRow("Preview") << en << QStringLiteral("Preview") << QStringLiteral("transport")
                                 << QStringLiteral("Plays the timeline on screen without moving "
                                                   "the cameras (F5)");
        QTest::newRow("Touch to move")
            << en << QStringLiteral("Touch to move") << QStringLiteral("mode")
            << QStringLiteral("While this is on, pressing or dragging on the timeline moves the "
                              "cameras to that moment of the preset. Points cannot be dragged "
                              "meanwhile (F7)");
        QTest::newRow("プリセット実行モード")
            << ja << QString::fromUtf8("プリセット実行モード") << QStringLiteral("mode")
            << QString::fromUtf8("プリセットを順に実行します。Enter でスタート位置へ動き、もう一"
                                 "度 Enter で実行します。終わると、次の Enter までエンドの位置で"
                                 "止まっています。編集はできなくなります（F8）");
        // A null kind stands for a button without the "kind" property.
        QTest::newRow("History") << en << QStringLiteral("History") << QString()
                                 << QStringLiteral("Every change with its values before and "
                                                   "after, to call them up again (Ctrl+H)");
        QTest::newRow("Calibrate")
            << en << QStringLiteral("Calibrate") << QString()
            << QStringLiteral("Measures the camera's real speed at every speed step. Do this once "
                              "first for smooth, accurate moves");
        QTest::newRow("複製") << ja << QString::fromUtf8("複製") << QString()
                              << QString::fromUtf8(
                                     "選んだプリセットの写しを、すぐ下に作ります（Ctrl"
                                     "+D）");
        // These two buttons have neither a kind nor a tooltip, and the test holds them to that.
        QTest::newRow("追加") << ja << QString::fromUtf8("追加") << QString() << QString();
        QTest::newRow("新規") << ja << QString::fromUtf8("新規") << QString() << QString();
    }

    void buttons()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, toolTip);
        // The language is set per row, because the button is looked up by its translated text.
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            QPushButton *button = buttonWithText(window, text);
            // Stops here with the text in the message if no button matched, before the null
            // pointer would be used below.
            QVERIFY2(button, qPrintable(text));
            // A property that was never set reads as an invalid variant, whose text is empty. That
            // equals the null QString in the table.
            QCOMPARE(button->property("kind").toString(), kind);
            QCOMPARE(button->toolTip(), toolTip);
        });
    }

    void editWidgetsAndFlags()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            QStringList texts;
            // The cast relies on every entry being a push button, because the result is used
            // without a null check.
            for (QWidget *w : window->editWidgets)
                texts.append(qobject_cast<QPushButton *>(w)->text());
            // The order matters as well as the contents, because the checks below pick entries by
            // index: 2 and 6 are the two "Delete" buttons, 0 is "Add".
            QCOMPARE(texts, (QStringList{"Add", "Settings", "Delete", "Calibrate", "New",
                                         "Duplicate", "Delete"}));
            // Only the deleting buttons carry the danger mark, and "Add" stands in as the
            // counterexample.
            QVERIFY(window->editWidgets[2]->property("danger").toBool());
            QVERIFY(window->editWidgets[6]->property("danger").toBool());
            QVERIFY(!window->editWidgets[0]->property("danger").toBool());
            // Without a focus policy a click leaves the keyboard focus where it was, and the space
            // bar cannot press the button by accident.
            for (QPushButton *b :
                 {window->runButton, window->stopButton, window->undoButton, window->touchButton})
                QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            QVERIFY(window->touchButton->isCheckable());
            // With this policy the list emits a signal for a right click, and its owner has to
            // build the menu.
            QCOMPARE(window->presetList->contextMenuPolicy(), Qt::CustomContextMenu);
            QCOMPARE(window->presetList->toolTip(), QStringLiteral("Double-click to rename"));
            QCOMPARE(window->cameraList->toolTip(), QStringLiteral("Double-click for settings"));
            QCOMPARE(window->autoNextBox->focusPolicy(), Qt::NoFocus);
            // The bar runs to 1000 instead of Qt's default of 100, which gives finer steps, and it
            // shows no percentage.
            QCOMPARE(window->positionBar->maximum(), 1000);
            QVERIFY(!window->positionBar->isTextVisible());
        });
    }

    void autoNextFromSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("checked");
        // An invalid variant stands for a setting that was never written. In that case the box has
        // to start checked.
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant(true) << true;
    }

    void autoNextFromSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, checked);
        AppFixture app;
        // Only a valid value is written, so the "absent" row really has no entry. The write comes
        // before runWindow so that the value is there when the window starts.
        if (stored.isValid())
            app.setSetting(QStringLiteral("autoNextPreset"), stored);
        app.runWindow(
            [&](MainWindow *window) { QCOMPARE(window->autoNextBox->isChecked(), checked); });
    }

    // The log keeps its newest 500 lines and is never shorter than two of them.
    void messageLog()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            QPlainTextEdit *log = window->messageLog;
            QVERIFY(log->isReadOnly());
            // arg() replaces %1 only, so "%2" stays in the message and the log has to pass it on
            // unchanged. The tags must likewise show as plain characters.
            for (int i = 0; i < 600; ++i)
                window->appendLog(QStringLiteral("line %1 with %2 and <b>no markup</b>").arg(i));
            QCOMPARE(log->document()->blockCount(), 500);
            QVERIFY(log->document()->firstBlock().text().endsWith(
                QStringLiteral("line 100 with %2 and <b>no markup</b>")));
            // The height follows the font. With a line spacing of 15.4 two lines need 30.8,
            // rounded up to 31, so a minimum height of 31 to 70 passes. The margin of 40 leaves
            // room for the frame and document margins.
            const int twoLines = int(std::ceil(2 * QFontMetricsF(log->font()).lineSpacing()));
            QVERIFY(log->minimumHeight() >= twoLines);
            QVERIFY(log->minimumHeight() < twoLines + 40);
        });
    }

    // Choosing a mode in the live panel marks the channels that mode lets the operator set.
    void modeChoiceMarksTouchedChannels_data()
    {
        // The first column says which of the two modes was chosen, and the other mode is 0 in that
        // row. The expected channels stand in ascending order, as the test collects them.
        QTest::addColumn<bool>("exposure");
        QTest::addColumn<int>("exposureMode");
        QTest::addColumn<int>("whiteBalanceMode");
        QTest::addColumn<QList<int>>("marked");
        QTest::newRow("manual exposure")
            << true << int(ExposureMode::Manual) << 0 << QList<int>{Iris, Shutter};
        QTest::newRow("shutter priority")
            << true << int(ExposureMode::ShutterPriority) << 0 << QList<int>{Shutter};
        QTest::newRow("manual white balance")
            << false << 0 << int(WhiteBalanceMode::Manual) << QList<int>{RGain, BGain};
        QTest::newRow("temperature")
            << false << 0 << int(WhiteBalanceMode::Temperature) << QList<int>{ColorTemp};
        // In automatic exposure the operator sets nothing, so the choice must mark nothing.
        QTest::newRow("auto exposure") << true << int(ExposureMode::Auto) << 0 << QList<int>{};
    }

    void modeChoiceMarksTouchedChannels()
    {
        QFETCH(bool, exposure);
        QFETCH(int, exposureMode);
        QFETCH(int, whiteBalanceMode);
        QFETCH(QList<int>, marked);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = app.drivers.value(0);
            // value() gives a null entry for an empty list, so a missing driver fails the next
            // check instead of crashing.
            QVERIFY(driver);
            // The modes have to be on the driver before the signal is emitted, because the signal
            // says only which kind of mode was chosen and not its value.
            driver->exposureMode = exposureMode;
            driver->rememberWhiteBalanceMode(whiteBalanceMode);
            const QString id = window->project.cameras[0].id;
            emit window->livePanel->modeChosen(exposure);
            QList<int> got;
            // value() reads a copy without adding an entry for a camera that has none.
            const auto flags = window->touchedChannels.value(id);
            for (int ch = 0; ch < ChannelCount; ++ch)
                if (flags[ch])
                    got.append(ch);
            QCOMPARE(got, marked);

            // Without a driver in the live panel, nothing is marked.
            window->touchedChannels.clear();
            // The map was emptied just before, so anything found in it below would come from the
            // second signal.
            window->livePanel->setDriver(nullptr);
            emit window->livePanel->modeChosen(exposure);
            QVERIFY(window->touchedChannels.isEmpty());
        });
    }

    // Turning a chip off clears that channel of an existing entry and makes no new one.
    void channelTurnedOffClearsTouched()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const QString id = window->project.cameras[0].id;
            // The map is still empty here. Clearing the flag through operator[] would add an entry
            // for the camera, and the next check would notice.
            emit window->timeline->channelTurnedOff(0, Saturation);
            QVERIFY(window->touchedChannels.isEmpty());
            // Two flags are set so that the test sees one cleared and the other kept.
            window->touchedChannels[id][Saturation] = true;
            window->touchedChannels[id][Hue] = true;
            emit window->timeline->channelTurnedOff(0, Saturation);
            QVERIFY(!window->touchedChannels[id][Saturation]);
            QVERIFY(window->touchedChannels[id][Hue]);
            // The first argument is a track index. The new project's preset has a single track, so
            // index 5 belongs to no camera and nothing may change.
            emit window->timeline->channelTurnedOff(5, Hue);
            QVERIFY(window->touchedChannels[id][Hue]);
        });
    }

    // The window closes every driver when it goes.
    void closingClosesDrivers()
    {
        AppFixture app;
        int closed = 0;
        app.runWindow([&](MainWindow *window) {
            QCOMPARE(app.drivers.size(), 1);
            // Going offline is the sign that a driver was closed. The counter lives outside
            // runWindow, so it can be read after the window has gone.
            connect(app.drivers[0], &CameraDriver::onlineChanged, window, [&](bool on) {
                if (!on)
                    ++closed;
            });
            window->close();
        });
        // Exactly one report means the driver was closed, and not closed a second time.
        QCOMPARE(closed, 1);
        // The entry stays in the list and turns null when the driver object is destroyed. That may
        // need another turn of the event loop, so the check is retried for a while.
        QTRY_VERIFY(app.drivers[0].isNull());
    }

    // The deck goes first: while the cameras are being closed, no deck key can reach them.
    void deckShutsDownBeforeDriversClose()
    {
        AppFixture app;
        QList<bool> deckRunningAtClose;
        app.runWindow([&](MainWindow *window) {
            auto backend = std::make_unique<WatchedDeckBackend>();
            // The pointer is taken before the move below, which hands over ownership but leaves
            // the object at its address.
            WatchedDeckBackend *watched = backend.get();
            auto *controller = new deck::Controller(std::move(backend), {}, window);
            deck::Settings settings;
            settings.enabled = true;
            controller->applySettings(settings);
            // Enabling the deck must really start the backend. Otherwise a stopped deck at closing
            // time would prove nothing.
            QVERIFY(watched->running);
            // The member is set so that the window treats this controller as its own when it
            // closes.
            window->deckController = controller;
            QVERIFY(app.drivers.value(0));
            // Records the state of the deck at the very moment the driver goes offline, which is
            // the order under test. Looking after the close would find both stopped in either
            // order.
            connect(app.drivers[0], &CameraDriver::onlineChanged,
                    [&deckRunningAtClose, watched](bool on) {
                        if (!on)
                            deckRunningAtClose.append(watched->running);
                    });
            window->close();
        });
        // One entry, false: the driver went offline once and the deck had already stopped. An
        // empty list would mean the driver never reported.
        QCOMPARE(deckRunningAtClose, QList<bool>{false});
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestFirstWindow)
#include "tst_firstwindow.moc"
