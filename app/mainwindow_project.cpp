/*
 * Carries a project through its life in the main window: new, opened, saved, closed. newProject
 * and openProject stop the executor, replace project and projectPath, then let applyProject
 * rebuild history, drivers and lists from what is now in project. Neither asks about unsaved work;
 * openProjectDialog and closeEvent do that first through maybeSave. Saving goes through
 * saveProject, which turns to saveProjectAs while there is no path and is called back once there
 * is one.
 */
#include "app/mainwindow.h"

#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "widgets/historydialog.h"
#include "widgets/timelinewidget.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTime>
#include <QTimer>

namespace kr {

namespace {

// Holds the dot as well, so saveProjectAs cuts the first character off for the dialog's default
// suffix.
const QString extension = QStringLiteral(".korvestra");

} // namespace

void MainWindow::appendLog(const QString &text)
{
    // Both values go into a single arg call, so a "%1" inside the text is printed as it stands.
    messageLog->appendPlainText(QStringLiteral("%1  %2").arg(
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text));
}

void MainWindow::updateTitle()
{
    // completeBaseName cuts the last suffix only: "show.day1.korvestra" is titled "show.day1".
    QString name = projectPath.isEmpty() ? bilingual("Untitled", "無題")
                                         : QFileInfo(projectPath).completeBaseName();
    // A doubled placeholder is how Qt shows "[*]" itself instead of the modified mark.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(
        QStringLiteral("%1%2 - Korvestra").arg(name, modified ? QStringLiteral(" *") : QString()));
}

// True means the caller may drop the current project: nothing was modified, the save succeeded, or
// the user chose Discard. A failed save or a cancelled file dialog gives false, just like Cancel.
bool MainWindow::maybeSave()
{
    commitHistory();
    if (!modified)
        return true;
    const QMessageBox::StandardButton answer = showMessageBox(
        this, QMessageBox::Question, bilingual("Save changes", "保存の確認"),
        bilingual("Do you want to save your changes?", "変更を保存しますか？"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return saveProject();
    return answer == QMessageBox::Discard;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The executor stops only once closing is certain; a cancelled close leaves a run going.
    if (maybeSave()) {
        executor->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::newProject()
{
    executor->stop();

    CameraConfig camera = CameraConfig::defaults(Protocol::Simulator);
    camera.name = bilingual("Virtual camera 1", "仮想カメラ 1");
    Track track;
    track.cameraId = camera.id;
    Preset preset;
    preset.id = newId();
    preset.name = bilingual("Preset 1", "プリセット 1");
    preset.finalSettle = true;
    preset.tracks.append(track);

    Project fresh;
    fresh.cameras.append(camera);
    fresh.presets.append(preset);
    project = fresh;
    // Without a path the next saveProject asks for a file name.
    projectPath.clear();
    applyProject();
    setModified(false);
    appendLog(bilingual("New project. Try moves with the virtual camera first. Add a real camera "
                        "with \"Add\" under CAMERAS",
                        "新しいプロジェクト。まずは仮想カメラで動きを試せます。実機は「カメラ」の"
                        "「追加」から登録してください"));
}

void MainWindow::openProjectDialog()
{
    if (!maybeSave())
        return;
    const QString folder =
        projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absolutePath();
    const QString path = QFileDialog::getOpenFileName(
        this, bilingual("Open project", "プロジェクトを開く"), folder,
        bilingual("Korvestra project (*.korvestra);;All files (*)",
                  "Korvestra プロジェクト (*.korvestra);;すべてのファイル (*)"));
    if (!path.isEmpty())
        openProject(path);
}

// Everything is loaded into locals first, so a file that cannot be read leaves the current
// project, its path and a running executor as they were. Returns false in that case, after telling
// the user.
bool MainWindow::openProject(const QString &path)
{
    Project loaded;
    QString error;
    // Read with the file in one pass, never whole in memory; a damaged stored history
    // leaves its text in historyError and the project still opens.
    History storedHistory;
    QString historyError;
    if (!Project::load(path, &loaded, &error, &storedHistory, &historyError)) {
        showMessageBox(this, QMessageBox::Warning, bilingual("Cannot open", "開けません"),
                       QStringLiteral("%1\n%2").arg(path, error));
        return false;
    }

    executor->stop();
    project = loaded;
    projectPath = path;
    QSettings().setValue(QStringLiteral("lastProject"), path);
    applyProject();
    // Has to follow applyProject, which resets the history to the bare project and would wipe the
    // loaded entries. The dialog was refreshed there too, hence the second refresh below.
    history.entries = std::move(storedHistory.entries);
    if (!historyError.isEmpty())
        appendLog(historyError);
    if (historyDialog)
        historyDialog->refresh();
    setModified(false);
    appendLog(bilingual("Opened: %1", "開きました：%1").arg(path));
    warnDuplicateCameras();
    return true;
}

bool MainWindow::saveProject()
{
    // The two save methods call each other, but saveProjectAs sets a path before it calls back, so
    // this branch is not taken twice.
    if (projectPath.isEmpty())
        return saveProjectAs();
    // The history is written along with the project, so pending edits have to enter it first.
    commitHistory();
    QString error;
    if (!project.save(projectPath, &error, history)) {
        showMessageBox(this, QMessageBox::Warning, bilingual("Cannot save", "保存できません"),
                       error);
        return false;
    }
    QSettings().setValue(QStringLiteral("lastProject"), projectPath);
    setModified(false);
    appendLog(bilingual("Saved: %1", "保存しました：%1").arg(projectPath));
    return true;
}

bool MainWindow::saveProjectAs()
{
    const QString title = bilingual("Save as", "名前を付けて保存");
    QFileDialog dialog(
        this, title, projectPath,
        bilingual("Korvestra project (*.korvestra)", "Korvestra プロジェクト (*.korvestra)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Where the dialog honours it, it also asks before replacing the file of the full name.
    dialog.setDefaultSuffix(extension.mid(1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;

    QString path = dialog.selectedFiles().constFirst();
    // A name typed with another suffix can come back unchanged: "show.txt" becomes
    // "show.txt.korvestra" here, while "Show.KORVESTRA" is kept.
    if (!path.endsWith(extension, Qt::CaseInsensitive)) {
        path += extension;
        // The dialog asked about the name it was given, not about this one.
        if (QFileInfo::exists(path) &&
            showMessageBox(this, QMessageBox::Question, title,
                           bilingual("%1 already exists.\nDo you want to replace it?",
                                     "%1 はすでにあります。\n置き換えますか？")
                               .arg(QFileInfo(path).fileName()),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    projectPath = path;
    updateTitle();
    return saveProject();
}

// Expects project to hold the new data already and the executor to be stopped. Run mode is left
// first, so updateControls gives the editing controls back.
void MainWindow::applyProject()
{
    if (presetRunMode) {
        presetRunMode = false;
        awaitingChoice = false;
    }
    updateControls();

    timelineSelectionChanged();
    lastRunPresetId.clear();

    // A commit still waiting belongs to the old project, so its timer stops before the history
    // starts over.
    commitTimer->stop();
    history.reset(project);
    if (historyDialog)
        historyDialog->refresh();
    updateUndoRedo();

    // keys() returns a copy, so removeDriver can take entries out of the map during the loop.
    for (const QString &id : drivers.keys())
        removeDriver(id);
    for (const CameraConfig &camera : std::as_const(project.cameras))
        addDriver(camera);
    refreshCameraList();

    // The old index means nothing in the new list and is dropped before the rows are rebuilt.
    presetIndex = -1;
    refreshPresetList();
    selectPresetRow(project.presets.isEmpty() ? -1 : 0);
}

} // namespace kr
