/*
 * Runs the main window through opening, saving, renaming and closing project files, and checks
 * what is left on disk, in the window and in the settings. Each test builds an AppFixture,
 * registers answers for the dialogs it expects under their titles, and then works on the window
 * inside the function given to runWindow. An answer has to be registered before the call that
 * brings its dialog up. What the dialogs said and how often they came is read from app.answers
 * afterwards. A test that ends with unsaved changes clears the modified flag, because closing a
 * modified window asks about them.
 */
#include "app/mainwindow.h"
#include "support/appfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWindow>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// Answers the save dialog with a name typed into it.
DialogAnswerer::Answer typeName(const QString &path)
{
    // The path is captured by value: the answer runs later, when the string that path refers to
    // may be gone.
    return [path](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY2(files, "not a file dialog");
        files->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog *>(files)->accept(); // the file dialog checks the name itself
    };
}

// A file that cannot be opened gives a null array, which compares unequal to the text a test
// expects.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The title of both the file dialog and the question about replacing a file, so answers for the
// two are registered under the same key.
const QString saveAs = QStringLiteral("Save as");

} // namespace

class TestProjectFiles : public QObject
{
    Q_OBJECT

private slots:
    void openFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::newRow("missing") << QStringLiteral("gone.korvestra") << QByteArray();
        QTest::newRow("not JSON") << QStringLiteral("broken.korvestra") << QByteArray("{ nope");
        QTest::newRow("another format")
            << QStringLiteral("other.korvestra")
            << QByteArray(R"({"format": "something-else", "version": 1})");
        // The content is valid JSON but an array, so opening fails here too, and the message has
        // to show a name that looks like a bold tag.
        QTest::newRow("markup in the name")
            << QStringLiteral("<b>bold.korvestra") << QByteArray("[]");
    }

    // A file that cannot be opened leaves the open project as it was and says why, with the
    // path as plain text.
    void openFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        AppFixture app;
        const QString path = app.path(name);
        // isNull() tells a missing file from an empty one, which isEmpty() would not.
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        bool plain = false;
        // The text format is read here, while the box is open; press() only builds the answer, and
        // calling it with the box is what closes it.
        app.answers.on(QStringLiteral("Cannot open"), [&](QWidget *box) {
            plain = qobject_cast<QMessageBox *>(box)->textFormat() == Qt::PlainText;
            DialogAnswerer::press(QMessageBox::Ok)(box);
        });
        app.runWindow([&](MainWindow *window) {
            // A good project is opened and edited first, so there is a path, a name and a modified
            // flag that the failed open could damage.
            const QString opened = app.writeProject(twoPointProject(), "open.korvestra");
            QVERIFY(window->openProject(opened));
            window->project.presets[0].name = QStringLiteral("Edited");
            window->setModified(true);
            QVERIFY(!window->openProject(path));
            QCOMPARE(window->projectPath, opened);
            QCOMPARE(window->project.presets[0].name, QStringLiteral("Edited"));
            QVERIFY(window->modified);
            QCOMPARE(app.setting(QStringLiteral("lastProject")).toString(), opened);
            window->setModified(false);
        });
        const DialogAnswerer::Seen box = app.answers.last(QStringLiteral("Cannot open"));
        // The first line of the message is the bare path, and what follows the first line break is
        // the reason. Only its presence is checked, not its words.
        QCOMPARE(box.text.section(QLatin1Char('\n'), 0, 0), path);
        QVERIFY(!box.text.section(QLatin1Char('\n'), 1).isEmpty());
        QVERIFY(plain);
    }

    // Opening replaces the project, its drivers and its history, and remembers the file.
    void openReplacesEverything()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const QString path = app.writeProject(twoPointProject(), "show.korvestra");
            window->project.presets[0].name = QStringLiteral("Before");
            window->setModified(true);
            // Turns the rename into one undo step, so the empty list after opening shows that the
            // step was dropped.
            window->commitHistory();
            QCOMPARE(window->history.undoList.size(), 1);
            // QPointer turns null when the driver is destroyed, which the check further down waits
            // for.
            QPointer<FakeDriver> first = app.drivers.value(0);

            QVERIFY(window->openProject(path));
            QCOMPARE(window->projectPath, path);
            QCOMPARE(window->windowTitle(), QStringLiteral("show - Korvestra"));
            QVERIFY(!window->modified);
            QCOMPARE(window->history.undoList.size(), 0);
            QCOMPARE(window->history.undoPosition, 0);
            QCOMPARE(window->presetList->item(0)->text(),
                     QStringLiteral("Opening\nCameras: 1 · 4.0 s"));
            QCOMPARE(window->presetIndex, 0);
            QCOMPARE(window->cameraList->item(0)->text(),
                     QStringLiteral("Stage left\nSimulator · not calibrated"));
            QCOMPARE(window->drivers.size(), 1);
            QCOMPARE(window->drivers.value(window->project.cameras[0].id), app.drivers.last());
            // QTRY_VERIFY keeps the event loop going while it waits, so the old driver may be
            // deleted a little later than openProject() returns.
            QTRY_VERIFY(first.isNull());
            QCOMPARE(lastLogText(window), QStringLiteral("Opened: ") + path);
            QCOMPARE(app.setting(QStringLiteral("lastProject")).toString(), path);
        });
    }

    // The stored history comes back with the file; the undo list does not.
    void historyIsSavedWithTheFile()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            window->projectPath = app.path(QStringLiteral("kept.korvestra"));
            window->project.presets[0].name = QStringLiteral("Saved with history");
            window->setModified(true);
            QVERIFY(window->saveProject());
            QCOMPARE(window->history.entries.size(), 1);
            // The new project starts with no entries, so the one found after opening must come
            // from the file.
            window->newProject();
            QCOMPARE(window->history.entries.size(), 0);
            QVERIFY(window->openProject(app.path(QStringLiteral("kept.korvestra"))));
            QCOMPARE(window->history.entries.size(), 1);
            QCOMPARE(window->history.undoList.size(), 0);
            QVERIFY(!window->undoAction->isEnabled());
        });
    }

    void saveAsNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        // The extension is added unless the typed name already has it, and the title leaves off
        // just that extension.
        QTest::newRow("no extension") << "show"
                                      << "show.korvestra"
                                      << "show - Korvestra";
        QTest::newRow("the extension") << "show.korvestra"
                                       << "show.korvestra"
                                       << "show - Korvestra";
        // Letter case does not matter when the extension is recognised, and the name is stored as
        // typed.
        QTest::newRow("capital extension") << "show.KORVESTRA"
                                           << "show.KORVESTRA"
                                           << "show - Korvestra";
        // A foreign extension is kept and added to, not swapped: show.txt becomes
        // show.txt.korvestra, and the title still shows show.txt.
        QTest::newRow("another extension") << "show.txt"
                                           << "show.txt.korvestra"
                                           << "show.txt - Korvestra";
        QTest::newRow("dots in the name") << "late.show.v2"
                                          << "late.show.v2.korvestra"
                                          << "late.show.v2 - Korvestra";
    }

    void saveAsNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, title);
        AppFixture app;
        app.answers.on(saveAs, typeName(app.path(typed)));
        app.runWindow([&](MainWindow *window) {
            window->setModified(true);
            QVERIFY(window->saveProjectAs());
            const QString path = app.path(stored);
            QCOMPARE(window->projectPath, path);
            QVERIFY(QFile::exists(path));
            QVERIFY(!window->modified);
            QCOMPARE(window->windowTitle(), title);
            QCOMPARE(app.setting(QStringLiteral("lastProject")).toString(), path);
            QCOMPARE(lastLogText(window), QStringLiteral("Saved: ") + path);
        });
        QCOMPARE(QDir(app.dir.path())
                     .entryList({QStringLiteral("*.korvestra"), QStringLiteral("*.KORVESTRA")},
                                QDir::Files),
                 QStringList{stored});
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    void replaceQuestion_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    // The extension added after the dialog names a file the dialog never asked about.
    void replaceQuestion()
    {
        QFETCH(bool, replace);
        AppFixture app;
        const QString existing = app.path(QStringLiteral("show.txt.korvestra"));
        {
            // The inner block closes the file, which writes the buffered text to disk before the
            // window looks at it.
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("precious");
        }
        app.answers.on(saveAs, typeName(app.path(QStringLiteral("show.txt"))));
        // Answers under one title are used in the order they were added: the first goes to the
        // file dialog, this one to the question that follows.
        app.answers.on(saveAs, DialogAnswerer::press(replace ? QMessageBox::Yes : QMessageBox::No));
        app.runWindow([&](MainWindow *window) {
            window->setModified(true);
            QCOMPARE(window->saveProjectAs(), replace);
            QCOMPARE(window->projectPath, replace ? existing : QString());
            QCOMPARE(window->modified, !replace);
            window->setModified(false);
        });
        QCOMPARE(app.answers.count(saveAs), 2);
        const DialogAnswerer::Seen question = app.answers.last(saveAs);
        QCOMPARE(question.text, QStringLiteral("show.txt.korvestra already exists.\n"
                                               "Do you want to replace it?"));
        QCOMPARE(contents(existing) == "precious", !replace);
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // A failed write keeps the new name and the unsaved changes.
    void unwritableTarget()
    {
        AppFixture app;
        // The parent folders do not exist, so the file cannot be created.
        const QString target = app.path(QStringLiteral("no/such/folder/show.korvestra"));
        app.answers.on(saveAs, typeName(target));
        app.answers.on(QStringLiteral("Cannot save"), DialogAnswerer::press(QMessageBox::Ok));
        app.runWindow([&](MainWindow *window) {
            window->setModified(true);
            QVERIFY(!window->saveProjectAs());
            // The path is taken over although the write failed, while the setting below waits for
            // a good save.
            QCOMPARE(window->projectPath, target);
            QVERIFY(window->modified);
            QCOMPARE(window->windowTitle(), QStringLiteral("show * - Korvestra"));
            QVERIFY(app.setting(QStringLiteral("lastProject")).toString().isEmpty());

            // The next Save writes there, once the folder exists.
            QVERIFY(QDir().mkpath(app.path(QStringLiteral("no/such/folder"))));
            QVERIFY(window->saveProject());
            QVERIFY(!window->modified);
        });
        QCOMPARE(app.answers.count(QStringLiteral("Cannot save")), 1);
        QVERIFY(!app.answers.last(QStringLiteral("Cannot save")).text.isEmpty());
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    void unsavedQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
        QTest::newRow("Discard") << int(QMessageBox::Discard) << true;
        // The project has no path yet, so Save leads to the Save as dialog; Escape there counts as
        // not saved and New is given up.
        QTest::newRow("Save, then cancel the name") << int(QMessageBox::Save) << false;
    }

    // File > New asks about unsaved changes; only a yes to losing them or a good save goes on.
    void unsavedQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        AppFixture app;
        app.answers.on(QStringLiteral("Save changes"),
                       DialogAnswerer::press(QMessageBox::StandardButton(answer)));
        // Registered for each row but used by the Save row alone, as the count at the end checks.
        app.answers.on(saveAs, DialogAnswerer::key(Qt::Key_Escape));
        app.runWindow([&](MainWindow *window) {
            window->project.presets[0].name = QStringLiteral("Unsaved work");
            window->setModified(true);
            findAction(window, QStringLiteral("&New"))->trigger();
            QCOMPARE(window->project.presets[0].name,
                     replaced ? QStringLiteral("Preset 1") : QStringLiteral("Unsaved work"));
            QCOMPARE(window->modified, !replaced);
            window->setModified(false);
        });
        const DialogAnswerer::Seen question = app.answers.last(QStringLiteral("Save changes"));
        QCOMPARE(question.text, QStringLiteral("Do you want to save your changes?"));
        QCOMPARE(app.answers.count(saveAs), answer == QMessageBox::Save ? 1 : 0);
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // Closing with unsaved changes asks; Cancel keeps the window.
    void closeAsks()
    {
        AppFixture app;
        app.answers.on(QStringLiteral("Save changes"), DialogAnswerer::press(QMessageBox::Cancel));
        app.runWindow([&](MainWindow *window) {
            window->setModified(true);
            QVERIFY(!window->close());
            QVERIFY(window->isVisible());
            window->setModified(false);
            // Without changes the window closes with no question, so the count below stays at one.
            QVERIFY(window->close());
        });
        QCOMPARE(app.answers.count(QStringLiteral("Save changes")), 1);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("shown");
        QTest::newRow("saved") << "show.korvestra" << false << "show - Korvestra";
        QTest::newRow("modified") << "show.korvestra" << true << "show * - Korvestra";
        QTest::newRow("two dots") << "act.one.korvestra" << false << "act.one - Korvestra";
        // Qt takes [*] in a window title as the place for its modified marker, so a file name with
        // it must not lose it or have it turned into a star.
        QTest::newRow("placeholder in the name")
            << "a[*]b.korvestra" << true << "a[*]b * - Korvestra";
    }

    void titles()
    {
        QFETCH(QString, file);
        QFETCH(bool, modified);
        QFETCH(QString, shown);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            window->projectPath = app.path(file);
            // No file is needed, as the title is built from the path. This is the one call between
            // the new path and the check, so it has to rebuild the title even when given false.
            window->setModified(modified);
            // windowTitle() would return the text with its placeholders; the native window holds
            // the title after Qt has replaced them.
            QCOMPARE(window->windowHandle()->title(), shown);
            window->setModified(false);
        });
    }
};

QTEST_MAIN(TestProjectFiles)
#include "tst_projectfiles.moc"
