/*
 * Exercises the main window's menus from outside: entry texts, shortcuts and check marks, the stop
 * keys in other windows, the about box and the addresses the Help entries open. A test builds an
 * AppFixture, in a given language where the texts matter, and does its work in a callback passed
 * to runWindow, which hands it the window. Entries are looked up by their visible text, so the
 * data tables carry the translated strings and a changed translation must be changed here too.
 * Anything a modal box or an opened address needs, such as an answer or a URL handler, has to be
 * in place before the entry is triggered.
 */
#include "app/mainwindow.h"
#include "support/appfixture.h"
#include "widgets/historydialog.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// Takes the URLs the program hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Web pages and local files reach QDesktopServices under different schemes, so both are taken.
    // The slot is found by its name at run time: renaming take() without changing the string would
    // still compile.
    UrlCatcher()
    {
        for (const char *scheme : {"https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "take");
    }
    // The handlers are registered for the whole process, so they are given back here and the next
    // row can install its own catcher.
    ~UrlCatcher() override
    {
        for (const char *scheme : {"https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Kept in order of arrival, so a test sees an address opened twice as well as a wrong one.
    QList<QUrl> urls;

public slots:
    void take(const QUrl &url) { urls.append(url); }
};

// Separators turn into "-", so one list comparison checks the texts, their order and the places of
// the separators.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Portable text reads "Ctrl+Z" on every platform and in every language, which lets the rows use
// plain literals. The order of the shortcuts is kept and counts in the comparison.
QStringList keys(const QAction *action)
{
    QStringList texts;
    for (const QKeySequence &k : action->shortcuts())
        texts.append(k.toString(QKeySequence::PortableText));
    return texts;
}

} // namespace

// Qt Test runs the function ending in _data first and then the test of the same name once per row.
// QVERIFY and QCOMPARE normally end just the function they stand in, so a failure inside a
// runWindow callback leaves the callback while the test body goes on after runWindow.
class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void shortcuts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("applicationWide");
        QTest::addColumn<bool>("checkable");
        // The defaults describe a plain entry: it repeats while the key is held, is not
        // application-wide and has no check mark. A row spells out what departs from that, and its
        // name is the entry's text, so a failure names the entry.
        auto row = [](const char *entry, QStringList keys, bool repeat = true, bool wide = false,
                      bool checkable = false) {
            QTest::newRow(entry) << QString::fromUtf8(entry) << keys << repeat << wide << checkable;
        };
        // The platform's own keys for the standard commands.
        auto standard = [](QKeySequence::StandardKey key) {
            // Asked from Qt at run time because the keys differ between platforms. Where a
            // platform has none for a command, the list is empty and the action must have none
            // either.
            QStringList texts;
            for (const QKeySequence &k : QKeySequence::keyBindings(key))
                texts.append(k.toString(QKeySequence::PortableText));
            return texts;
        };
        row("&New", standard(QKeySequence::New));
        row("&Open…", standard(QKeySequence::Open));
        row("&Save", standard(QKeySequence::Save));
        row("Save &As…", standard(QKeySequence::SaveAs));
        row("E&xit", {});
        row("Undo", {"Ctrl+Z"});
        // The order matters: Ctrl+Y has to be the action's first shortcut and Ctrl+Shift+Z the
        // second.
        row("Redo", {"Ctrl+Y", "Ctrl+Shift+Z"});
        row("Duplicate preset", {"Ctrl+D"});
        row("History of changes…", {"Ctrl+H"});
        row("Go to start", {"F9"});
        // With auto-repeat off, holding F10 down triggers the action once instead of again and
        // again.
        row("▶ Run", {"F10"}, false);
        row("◀ Reverse", {"F6"}, false);
        row("◀ Reverse next", {"Shift+F6"}, false);
        // The one row that expects an application-wide shortcut; stopFromAnotherWindow() checks
        // the effect of this.
        row("■ Stop", {"Esc", "F12"}, true, true);
        row("Record automation", {"Ctrl+R"});
        row("Preview (cameras do not move)", {"F5"});
        row("Previous point", {"Shift+Left"});
        row("Next point", {"Shift+Right"});
        row("Touch the timeline to move", {"F7"}, true, false, true);
        row("Preset run mode", {"F8"}, true, false, true);
        // Qt has two key codes here, Return for the main key and Enter for the one on the number
        // pad, so both must be listed.
        row("Next step of preset run mode", {"Return", "Enter"}, false);
        row("Full screen", {"F11"}, true, false, true);
        row("Framing of all cameras", {"F3"}, true, false, true);
        row("Framing of the selected camera", {"F4"}, true, false, true);
        row("Quick positions", {"F2"}, true, false, true);
        // Checkable without any key, because it belongs to the exclusive language group that
        // menuTexts() looks into.
        row("English", {}, true, false, true);
        row("Stream Deck…", {});
        row("User manual", {"F1"});
        row("Licenses…", {});
        row("About Korvestra", {});
    }

    void shortcuts()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, keys);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, applicationWide);
        QFETCH(bool, checkable);
        // No language is given, and the English texts of the table must be found all the same.
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            QAction *action = findAction(window, entry);
            QVERIFY2(action, qPrintable(entry));
            // The fetched variable keys hides the helper of the same name, so the helper needs the
            // leading "::".
            QCOMPARE(::keys(action), keys);
            QCOMPARE(action->autoRepeat(), autoRepeat);
            // Reduced to a yes or no: a row with false accepts any context other than the
            // application-wide one.
            QCOMPARE(action->shortcutContext() == Qt::ApplicationShortcut, applicationWide);
            QCOMPARE(action->isCheckable(), checkable);
        });
    }

    void menuTexts_data()
    {
        // There is no column for the Settings menu, since its single entry reads the same in both
        // languages and is compared with a literal in the test.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("menus");
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("run");
        QTest::addColumn<QStringList>("view");
        QTest::addColumn<QStringList>("help");
        QTest::newRow("English") << QStringLiteral("en")
                                 << QStringList{"&File", "&Edit",     "&Run",
                                                "&View", "&Settings", "&Help"}
                                 << QStringList{"&New",      "&Open…", "&Save",
                                                "Save &As…", "-",      "E&xit"}
                                 << QStringList{"Go to start",
                                                "▶ Run",
                                                "◀ Reverse",
                                                "◀ Reverse next",
                                                "■ Stop",
                                                "Record automation",
                                                "-",
                                                "Preview (cameras do not move)",
                                                "Previous point",
                                                "Next point",
                                                "-",
                                                "Touch the timeline to move",
                                                "Preset run mode",
                                                "Next step of preset run mode"}
                                 << QStringList{"Full screen",
                                                "-",
                                                "Framing of all cameras",
                                                "Framing of the selected camera",
                                                "Quick positions",
                                                "-",
                                                "Language / 言語"}
                                 << QStringList{"User manual", "Web site (korvestra.app)",
                                                "Licenses…", "About Korvestra"};
        QTest::newRow("Japanese")
            << QStringLiteral("ja") << QStringList{"ファイル(&F)", "編集(&E)", "実行(&R)",
                                                   "表示(&V)",     "設定(&S)", "ヘルプ(&H)"}
            << QStringList{"新規(&N)", "開く(&O)…", "保存(&S)", "名前を付けて保存(&A)…",
                           "-",        "終了(&X)"}
            << QStringList{"スタート位置へ",
                           "▶ 実行",
                           "◀ リバース",
                           "◀ リバースネクスト",
                           "■ 停止",
                           "オートメーションを記録",
                           "-",
                           "プレビュー（カメラは動かさない）",
                           "前の点へ",
                           "次の点へ",
                           "-",
                           "タイムラインをさわって動かす",
                           "プリセット実行モード",
                           "プリセット実行モードの次の操作"}
            << QStringList{"フルスクリーン",     "-", "すべてのカメラの構図", "選んだカメラの構図",
                           "クイックポジション", "-", "Language / 言語"}
            << QStringList{"ユーザーマニュアル", "Web サイト（korvestra.app）", "ライセンス情報…",
                           "Korvestra について"};
    }

    void menuTexts()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, menus);
        QFETCH(QStringList, file);
        QFETCH(QStringList, run);
        QFETCH(QStringList, view);
        QFETCH(QStringList, help);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            // The positions used below follow the order of the titles: 0 is File, 2 Run, 3 View, 4
            // Settings and 5 Help. Comparing the titles first also guards the indexing, because a
            // bar with too few menus fails there and the callback ends before bar[5] is read.
            const QList<QAction *> bar = window->menuBar()->actions();
            QStringList titles;
            for (QAction *a : bar)
                titles.append(a->text());
            QCOMPARE(titles, menus);
            QCOMPARE(entries(bar[0]->menu()), file);
            QCOMPARE(entries(bar[2]->menu()), run);
            QCOMPARE(entries(bar[3]->menu()), view);
            QCOMPARE(entries(bar[4]->menu()), QStringList{QStringLiteral("Stream Deck…")});
            QCOMPARE(entries(bar[5]->menu()), help);
            // The submenu is reached by its place as the last entry of View, so an entry added
            // after it would make this line pick up the wrong one.
            QMenu *languages = bar[3]->menu()->actions().last()->menu();
            QVERIFY(languages);
            // Each language is named in itself, so this list is the same in both rows. The outer
            // parentheses keep the macro from splitting the braces at the comma.
            QCOMPARE(entries(languages), (QStringList{"English", "日本語"}));
            const bool japanese = language == QLatin1String("ja");
            QCOMPARE(languages->actions()[0]->isChecked(), !japanese);
            QCOMPARE(languages->actions()[1]->isChecked(), japanese);
            // Exclusive means that choosing one language clears the other's mark.
            QVERIFY(languages->actions()[0]->actionGroup()->isExclusive());
            // The Run entries explain themselves like the buttons they stand for.
            QCOMPARE(window->runAction->toolTip(), window->runButton->toolTip());
            QCOMPARE(window->stopAction->toolTip(), window->stopButton->toolTip());
            QCOMPARE(window->goToStartAction->toolTip(), window->goToStartButton->toolTip());
        });
    }

    // Esc and F12 stop the cameras from any window of the program, not only the main one.
    void stopFromAnotherWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("F12") << int(Qt::Key_F12);
    }

    void stopFromAnotherWindow()
    {
        QFETCH(int, key);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // One spy watches the one stop action, so the counts add up: 1 after the press in the
            // dialog and 2 after the press in the main window.
            QSignalSpy stops(window->stopAction, &QAction::triggered);
            window->showHistory();
            // Shortcuts are matched against the active window, so a key sent before the dialog is
            // active could miss the action.
            QVERIFY(QTest::qWaitForWindowActive(window->historyDialog));
            QTest::keyClick(window->historyDialog, Qt::Key(key));
            QCOMPARE(stops.size(), 1);
            // The dialog goes away first, so that the second press tests the main window by
            // itself.
            window->historyDialog->hide();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key(key));
            QCOMPARE(stops.size(), 2);
        });
    }

    // F12 stops the cameras while a question box or a popup menu is open, which Qt keeps the
    // application-wide shortcut from; Esc stays the box's Cancel.
    void stopWhileABoxIsOpen_data()
    {
        QTest::addColumn<bool>("popup");
        QTest::newRow("message box") << false;
        QTest::newRow("popup menu") << true;
    }

    void stopWhileABoxIsOpen()
    {
        QFETCH(bool, popup);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            QSignalSpy stops(window->stopAction, &QAction::triggered);
            // Starts at -1, so a callback that gave up before the first press fails the comparison
            // with 1 at the end.
            int pressed = -1;
            // Must be queued before exec(), which blocks until the box or menu is closed. The
            // timer fires inside that nested event loop, when the widget is already open.
            QTimer::singleShot(0, window, [&] {
                // Qt keeps popups and modal windows apart, so each case has to ask for its own
                // kind.
                QWidget *open = popup ? QApplication::activePopupWidget()
                                      : QApplication::activeModalWidget();
                QVERIFY(open);
                QTest::keyClick(open, Qt::Key_F12);
                // The count is stored here and judged after exec() has returned. Traced: the first
                // press gives 1, the second, with the same box still in place, gives 2.
                pressed = int(stops.size());
                QTest::keyClick(open, Qt::Key_F12, Qt::NoModifier);
                // This lets exec() return; without it the test would hang in the nested loop.
                open->close();
            });
            if (popup) {
                QMenu menu;
                menu.addAction(QStringLiteral("entry"));
                menu.exec(window->mapToGlobal(QPoint(100, 100)));
            } else {
                // With Yes and No, QMessageBox takes No as its escape button, so close() works. A
                // box in which it finds no escape button ignores being closed.
                QMessageBox box(QMessageBox::Question, QStringLiteral("Question"),
                                QStringLiteral("Go on?"), QMessageBox::Yes | QMessageBox::No,
                                window);
                box.exec();
            }
            QCOMPARE(pressed, 1);
            QCOMPARE(stops.size(), 2);
        });
    }

    void about_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("version");
        // The title serves twice, as the menu entry to trigger and as the title of the box to
        // answer. The line break at the end of the version pins the whole first line, so extra
        // words after "(beta)" would fail.
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("About Korvestra")
                                 << QStringLiteral("Korvestra 0.10.0 (beta)\n");
        QTest::newRow("Japanese") << QStringLiteral("ja") << QString::fromUtf8("Korvestra について")
                                  << QString::fromUtf8("Korvestra 0.10.0（ベータ版）\n");
    }

    void about()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, version);
        AppFixture app(language);
        // Registered before the entry is triggered, because the open box would otherwise wait for
        // a click that never comes.
        app.answers.on(title, DialogAnswerer::press(QMessageBox::Ok));
        app.runWindow([&](MainWindow *window) { findAction(window, title)->trigger(); });
        QCOMPARE(app.answers.count(title), 1);
        QVERIFY2(app.answers.last(title).text.startsWith(version),
                 qPrintable(app.answers.last(title).text));
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    void helpAddresses_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("local"); // a file or folder beside the program, or none
        QTest::addColumn<QString>("url");   // expected; "local" for the local one
        QTest::newRow("manual on the web")
            << "en"
            << "User manual"
            << ""
            << "https://korvestra.app/manual/Korvestra-Manual-en.pdf";
        QTest::newRow("Japanese manual on the web")
            << "ja"
            << "ユーザーマニュアル"
            << ""
            << "https://korvestra.app/manual/Korvestra-Manual-ja.pdf";
        QTest::newRow("manual beside the program") << "en"
                                                   << "User manual"
                                                   << "manual/Korvestra-Manual-en.pdf"
                                                   << "local";
        QTest::newRow("licences on the web") << "en"
                                             << "Licenses…"
                                             << ""
                                             << "https://korvestra.app/licenses/";
        // A name ending in "/" asks for a folder and any other for a file; the test tells them
        // apart by that last character.
        QTest::newRow("licences beside the program") << "en"
                                                     << "Licenses…"
                                                     << "licenses/"
                                                     << "local";
        QTest::newRow("web site") << "en"
                                  << "Web site (korvestra.app)"
                                  << ""
                                  << "https://korvestra.app/en/";
        QTest::newRow("Japanese web site") << "ja"
                                           << "Web サイト（korvestra.app）"
                                           << ""
                                           << "https://korvestra.app/ja/";
    }

    void helpAddresses()
    {
        QFETCH(QString, language);
        QFETCH(QString, entry);
        QFETCH(QString, local);
        QFETCH(QString, url);
        // The folder of the running executable, which here is the test program itself.
        const QString base = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        QString made;
        if (!local.isEmpty()) {
            made = base + local;
            if (local.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(made));
                // QUrl::fromLocalFile keeps a trailing slash, and the expected address has none:
                // ".../licenses/" becomes ".../licenses".
                made.chop(1);
            } else {
                // For "manual/Korvestra-Manual-en.pdf" this makes the folder "manual"; opening the
                // file for writing then creates it empty.
                QVERIFY(QDir().mkpath(QFileInfo(made).path()));
                QFile file(made);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        AppFixture app(language);
        // Has to exist before the entry is triggered, or the address would go to the desktop's
        // real browser or viewer.
        UrlCatcher catcher;
        app.runWindow([&](MainWindow *window) { findAction(window, entry)->trigger(); });
        // Removed before the comparisons, which return on failure and would leave the folder
        // behind for later rows that expect the web address. The section up to the first "/" is
        // the top folder: "manual" for the manual, "licenses" for "licenses/".
        if (!local.isEmpty())
            QDir(base + local.section(QLatin1Char('/'), 0, 0)).removeRecursively();
        // Checked first so that urls[0] exists on the next line.
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0],
                 url == QLatin1String("local") ? QUrl::fromLocalFile(made) : QUrl(url));
    }

    // The check mark follows the window however it enters or leaves full screen.
    void fullScreenInStep()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            QVERIFY(!window->fullScreenAction->isChecked());
            // Here the window changes by itself and the action has to follow; further down the
            // action is triggered and the window has to follow. Setting and clearing just the one
            // flag leaves other states, such as maximized, as they were. No events are awaited in
            // between, so the mark must be right as soon as the call returns.
            window->setWindowState(window->windowState() | Qt::WindowFullScreen);
            QVERIFY(window->fullScreenAction->isChecked());
            window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
            QVERIFY(!window->fullScreenAction->isChecked());
            window->fullScreenAction->trigger();
            QVERIFY(window->isFullScreen());
            QVERIFY(window->fullScreenAction->isChecked());
            window->fullScreenAction->trigger();
            QVERIFY(!window->isFullScreen());
            QVERIFY(!window->fullScreenAction->isChecked());
        });
    }
};

// Provides main() with an application object. The moc file is included after it because the
// classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
