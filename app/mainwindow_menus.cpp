/*
 * Builds the menu bar and carries out the entries for language, full screen, manual, licences, web
 * site and the about box. The actions kept as members are shared: showHistory adds some of them to
 * its dialog, and updateUndoRedo rewrites the texts of two. setUpMenus copies tool tips from
 * buttons that setUpPanels creates, so the panels have to be set up first. A new language is
 * stored and takes effect by leaving the event loop with a restart code, after the user has had
 * the chance to save.
 */
#include "app/mainwindow.h"

#include "app/plaintext.h"
#include "app/runapplication.h"
#include "app/stopkeyfilter.h"
#include "model/bilingual.h"
#include "widgets/framingwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

namespace kr {

namespace {

// The product's own pages.
const QString webHost = QStringLiteral("korvestra.app");
const QString webSiteEnglish = QStringLiteral("https://korvestra.app/en/");
const QString webSiteJapanese = QStringLiteral("https://korvestra.app/ja/");
// The closing slash is needed, because openManual appends the file name directly.
const QString manualWebFolder = QStringLiteral("https://korvestra.app/manual/");
const QString licensesWebPage = QStringLiteral("https://korvestra.app/licenses/");
const QString contactAddress = QStringLiteral("support@korvestra.app");

const char *const version = "0.10.0";
const char *const releaseStage = "beta";

// The mark appears only while releaseStage is exactly "beta"; with the constants above the result
// is "0.10.0 (beta)", and with another stage the bare number.
QString versionText()
{
    QString text = QString::fromLatin1(version);
    if (qstrcmp(releaseStage, "beta") == 0)
        text += bilingual(" (beta)", "（ベータ版）");
    return text;
}

// The menu owns the action. The first shortcut in the list is the one shown beside the text, the
// others work silently, and an empty list sets none.
QAction *addEntry(QMenu *menu, const QString &text, const QList<QKeySequence> &shortcuts = {})
{
    QAction *action = menu->addAction(text);
    action->setShortcuts(shortcuts);
    return action;
}

} // namespace

// Run once, after setUpPanels. Actions that other methods need later are stored in members as they
// are made; the rest live on in their menus alone.
void MainWindow::setUpMenus()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(bilingual("&File", "ファイル(&F)"));
    // keyBindings gives the platform's usual keys for a command, which may be several or none.
    connect(
        addEntry(file, bilingual("&New", "新規(&N)"), QKeySequence::keyBindings(QKeySequence::New)),
        &QAction::triggered, this, [this] {
            // A false from maybeSave leaves the open project as it is.
            if (maybeSave())
                newProject();
        });
    connect(addEntry(file, bilingual("&Open…", "開く(&O)…"),
                     QKeySequence::keyBindings(QKeySequence::Open)),
            &QAction::triggered, this, &MainWindow::openProjectDialog);
    saveAction = addEntry(file, bilingual("&Save", "保存(&S)"),
                          QKeySequence::keyBindings(QKeySequence::Save));
    connect(saveAction, &QAction::triggered, this, &MainWindow::saveProject);
    connect(addEntry(file, bilingual("Save &As…", "名前を付けて保存(&A)…"),
                     QKeySequence::keyBindings(QKeySequence::SaveAs)),
            &QAction::triggered, this, &MainWindow::saveProjectAs);
    file->addSeparator();
    // close() sends the window a close event, so this entry takes the same way out as the window's
    // own close button.
    connect(addEntry(file, bilingual("E&xit", "終了(&X)")), &QAction::triggered, this,
            &QWidget::close);

    QMenu *edit = bar->addMenu(bilingual("&Edit", "編集(&E)"));
    // The tool tips written by updateUndoRedo name Ctrl+Z and Ctrl+Y, so a change of these keys
    // has to be made there as well.
    undoAction =
        addEntry(edit, bilingual("Undo", "元に戻す"), {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    connect(undoAction, &QAction::triggered, this, &MainWindow::undo);
    redoAction = addEntry(
        edit, bilingual("Redo", "やり直し"),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(redoAction, &QAction::triggered, this, &MainWindow::redo);
    edit->addSeparator();
    connect(addEntry(edit, bilingual("Duplicate preset", "プリセットを複製"),
                     {QKeySequence(Qt::CTRL | Qt::Key_D)}),
            &QAction::triggered, this, &MainWindow::duplicatePreset);
    edit->addSeparator();
    connect(addEntry(edit, bilingual("History of changes…", "変更の履歴…"),
                     {QKeySequence(Qt::CTRL | Qt::Key_H)}),
            &QAction::triggered, this, &MainWindow::showHistory);

    QMenu *runMenu = bar->addMenu(bilingual("&Run", "実行(&R)"));
    goToStartAction =
        addEntry(runMenu, bilingual("Go to start", "スタート位置へ"), {QKeySequence(Qt::Key_F9)});
    // Reads the text from the button, which must exist by now; later changes to the button's tool
    // tip do not reach the action.
    goToStartAction->setToolTip(goToStartButton->toolTip());
    connect(goToStartAction, &QAction::triggered, this, &MainWindow::goToStart);
    runAction = addEntry(runMenu, bilingual("▶ Run", "▶ 実行"), {QKeySequence(Qt::Key_F10)});
    // A held F10 would otherwise trigger again and again, and runOrNextStep could go on to a
    // further step without a new key press. The reverse actions below are guarded in the same way.
    runAction->setAutoRepeat(false);
    runAction->setToolTip(runButton->toolTip());
    connect(runAction, &QAction::triggered, this, &MainWindow::runOrNextStep);
    reverseAction =
        addEntry(runMenu, bilingual("◀ Reverse", "◀ リバース"), {QKeySequence(Qt::Key_F6)});
    reverseAction->setAutoRepeat(false);
    connect(reverseAction, &QAction::triggered, this, &MainWindow::reverse);
    reverseNextAction = addEntry(runMenu, bilingual("◀ Reverse next", "◀ リバースネクスト"),
                                 {QKeySequence(Qt::SHIFT | Qt::Key_F6)});
    reverseNextAction->setAutoRepeat(false);
    connect(reverseNextAction, &QAction::triggered, this, &MainWindow::reverseNext);
    stopAction = addEntry(runMenu, bilingual("■ Stop", "■ 停止"),
                          {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F12)});
    // Esc and F12 stop the cameras from every window of the program.
    stopAction->setShortcutContext(Qt::ApplicationShortcut);
    stopAction->setToolTip(stopButton->toolTip());
    connect(stopAction, &QAction::triggered, this, &MainWindow::stopAll);
    new StopKeyFilter(stopAction, this);
    connect(addEntry(runMenu, bilingual("Record automation", "オートメーションを記録"),
                     {QKeySequence(Qt::CTRL | Qt::Key_R)}),
            &QAction::triggered, this, &MainWindow::toggleRecording);
    runMenu->addSeparator();
    previewAction = addEntry(
        runMenu, bilingual("Preview (cameras do not move)", "プレビュー（カメラは動かさない）"),
        {QKeySequence(Qt::Key_F5)});
    connect(previewAction, &QAction::triggered, this, &MainWindow::togglePreview);
    connect(addEntry(runMenu, bilingual("Previous point", "前の点へ"),
                     {QKeySequence(Qt::SHIFT | Qt::Key_Left)}),
            &QAction::triggered, this, [this] { jumpToPoint(-1); });
    connect(addEntry(runMenu, bilingual("Next point", "次の点へ"),
                     {QKeySequence(Qt::SHIFT | Qt::Key_Right)}),
            &QAction::triggered, this, [this] { jumpToPoint(+1); });
    runMenu->addSeparator();
    touchAction =
        addEntry(runMenu, bilingual("Touch the timeline to move", "タイムラインをさわって動かす"),
                 {QKeySequence(Qt::Key_F7)});
    touchAction->setCheckable(true);
    // triggered carries the new check state to the slot and is not emitted by setChecked, so the
    // mark can be set from code without switching the mode a second time.
    connect(touchAction, &QAction::triggered, this, &MainWindow::setTouchMode);
    runModeAction = addEntry(runMenu, bilingual("Preset run mode", "プリセット実行モード"),
                             {QKeySequence(Qt::Key_F8)});
    runModeAction->setCheckable(true);
    connect(runModeAction, &QAction::triggered, this, &MainWindow::setPresetRunMode);
    // Qt treats Return on the main keyboard and Enter on the number pad as different keys, so both
    // are listed.
    nextStepAction = addEntry(
        runMenu, bilingual("Next step of preset run mode", "プリセット実行モードの次の操作"),
        {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // In run mode one press moves to the start and the next one runs the preset; a repeating key
    // would run through the wait between them.
    nextStepAction->setAutoRepeat(false);
    connect(nextStepAction, &QAction::triggered, this, &MainWindow::nextRunModeStep);
    // The run actions exist from here on. Those for full screen, quick positions and language are
    // made further down, so this call comes before them.
    updateControls();

    QMenu *view = bar->addMenu(bilingual("&View", "表示(&V)"));
    fullScreenAction =
        addEntry(view, bilingual("Full screen", "フルスクリーン"), {QKeySequence(Qt::Key_F11)});
    fullScreenAction->setCheckable(true);
    connect(fullScreenAction, &QAction::triggered, this, &MainWindow::toggleFullScreen);
    view->addSeparator();
    // Makes two entries, F3 for all cameras and F4 for the selected one, each tied to a window of
    // its own.
    for (const bool all : {true, false}) {
        QAction *entry =
            addEntry(view,
                     all ? bilingual("Framing of all cameras", "すべてのカメラの構図")
                         : bilingual("Framing of the selected camera", "選んだカメラの構図"),
                     {QKeySequence(all ? Qt::Key_F3 : Qt::Key_F4)});
        entry->setCheckable(true);
        FramingWindow *window = makeFramingWindow(all);
        if (!window)
            continue;
        // A shortcut normally works only in the window its action belongs to; adding the entry
        // here lets the same key close the framing window while that window has the focus.
        window->addAction(entry);
        // The link runs both ways: the entry shows or hides the window, and the window corrects
        // the mark when it is closed by other means. setChecked does not emit triggered, so the
        // two do not chase each other.
        connect(entry, &QAction::triggered, window, &QWidget::setVisible);
        connect(window, &FramingWindow::visibleChanged, entry, &QAction::setChecked);
    }
    quickAction = addEntry(view, bilingual("Quick positions", "クイックポジション"),
                           {QKeySequence(Qt::Key_F2)});
    quickAction->setCheckable(true);
    view->addSeparator();
    QMenu *languages = view->addMenu(QString::fromUtf8("Language / 言語"));
    languageGroup = new QActionGroup(this);
    languageGroup->setExclusive(true);
    // The place in this array is the language number that language() and setLanguage use: 0 for
    // English, 1 for Japanese.
    const QString names[] = {QStringLiteral("English"), QString::fromUtf8("日本語")};
    for (int index = 0; index < 2; ++index) {
        QAction *entry = languages->addAction(names[index]);
        entry->setCheckable(true);
        entry->setChecked(index == language());
        // Added in number order, because setLanguage finds the entry of the language in use by its
        // position in the group.
        languageGroup->addAction(entry);
        // index is captured by value, as the loop variable is gone when the entry is chosen.
        connect(entry, &QAction::triggered, this, [this, index] { setLanguage(index); });
    }

    QMenu *settings = bar->addMenu(bilingual("&Settings", "設定(&S)"));
    connect(settings->addAction(QStringLiteral("Stream Deck…")), &QAction::triggered, this,
            &MainWindow::showDeckSettings);

    QMenu *help = bar->addMenu(bilingual("&Help", "ヘルプ(&H)"));
    connect(
        addEntry(help, bilingual("User manual", "ユーザーマニュアル"), {QKeySequence(Qt::Key_F1)}),
        &QAction::triggered, this, &MainWindow::openManual);
    connect(help->addAction(bilingual("Web site (%1)", "Web サイト（%1）").arg(webHost)),
            &QAction::triggered, this, &MainWindow::openWebSite);
    connect(help->addAction(bilingual("Licenses…", "ライセンス情報…")), &QAction::triggered, this,
            &MainWindow::openLicenses);
    connect(help->addAction(bilingual("About Korvestra", "Korvestra について")),
            &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The system can change the window state too, so the mark follows the event and not
    // toggleFullScreen. Events can also arrive before setUpMenus has made the action.
    if (event->type() == QEvent::WindowStateChange && fullScreenAction)
        fullScreenAction->setChecked(isFullScreen());
}

void MainWindow::toggleFullScreen()
{
    // Flips the full-screen bit alone, so a maximized window is still maximized when it comes
    // back.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

// Texts are picked by bilingual() when the widgets are made, so a switch ends the event loop with
// restartExitCode rather than relabelling what is on screen.
void MainWindow::setLanguage(int newLanguage)
{
    if (newLanguage == language())
        return;
    const Executor::State state = executor->state();
    // Unlike historyAllowed, this does not refuse in preset run mode; a moving camera or a
    // calibration does.
    const bool refused = calibrating || (state != Executor::Idle && state != Executor::Ready);
    if (refused)
        showMessageBox(this, QMessageBox::Information, bilingual("Language", "言語"),
                       bilingual("Stop the cameras before changing the language.",
                                 "カメラを止めてから言語を変えてください。"));
    // maybeSave is asked only when the change is not refused. If it returns false, the setting
    // stays unwritten and control falls through to the check mark below.
    if (!refused && maybeSave()) {
        executor->stop();
        QSettings().setValue(QStringLiteral("language"), languageCode(newLanguage));
        QCoreApplication::exit(restartExitCode);
        return;
    }
    // Refused: the check mark goes back to the language in use (the group is exclusive).
    if (QAction *entry = languageGroup->actions().value(language()))
        entry->setChecked(true);
}

void MainWindow::openManual()
{
    // One name serves both the local folder and the web folder, so the PDF has to be called the
    // same in both places.
    const QString name = bilingual("Korvestra-Manual-en.pdf", "Korvestra-Manual-ja.pdf");
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/manual/") + name;
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    else
        QDesktopServices::openUrl(QUrl(manualWebFolder + name));
}

void MainWindow::openLicenses()
{
    // A folder, not a file: the desktop opens it in its file manager, and the web page stands in
    // when the folder is not installed.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/licenses");
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    else
        QDesktopServices::openUrl(QUrl(licensesWebPage));
}

void MainWindow::openWebSite()
{
    // Japanese has its own page; every other language value leads to the English one.
    QDesktopServices::openUrl(QUrl(language() == Japanese ? webSiteJapanese : webSiteEnglish));
}

void MainWindow::showAbout()
{
    const QString text =
        bilingual(
            "Korvestra %1\n\nTimed, smoothly eased moves for PTZ cameras.\n\n"
            "© 2025 The Korvestra developers. All rights reserved.\n"
            "Korvestra uses the Qt toolkit under the GNU Lesser General Public License "
            "version 3; see Help > Licenses for the licence texts.\n\nContact: %2",
            "Korvestra %1\n\nPTZ カメラを、時間どおりになめらかに動かします。\n\n"
            "© 2025 The Korvestra developers. All rights reserved.\n"
            "Korvestra は Qt ツールキットを GNU Lesser General Public License バージョン 3 "
            "のもとで使っています。ライセンスの全文は「ヘルプ」>「ライセンス情報」にあります。"
            "\n\nお問い合わせ：%2")
            .arg(versionText(), contactAddress);
    QMessageBox box(QMessageBox::NoIcon, bilingual("About Korvestra", "Korvestra について"), text,
                    QMessageBox::Ok, this);
    // Set explicitly, because the default lets Qt guess whether a text is rich text. Line breaks
    // and the ">" in the menu path are then shown as written.
    box.setTextFormat(Qt::PlainText);
    // The program's icon takes the place that NoIcon left empty.
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.exec();
}

} // namespace kr
