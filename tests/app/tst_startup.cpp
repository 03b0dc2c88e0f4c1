/*
 * Checks how the application starts: its resources, the language dialog, the stored language, the
 * exit code, the project it opens and the rebuilding of the window after a language change. A
 * typical test puts settings, project files and dialog answers into an AppFixture, then runs the
 * application with a callback that gets the window. That preparation has to come before the run,
 * because dialogs can appear before the callback is reached. Where a second window may follow, the
 * callback also gets the pass number, 0 for the first window. After the run the tests look at what
 * outlives the window: exit code, number of passes, settings and the dialogs seen.
 */
#include "app/languagedialog.h"
#include "app/mainwindow.h"
#include "model/bilingual.h"
#include "support/appfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPushButton>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// Collects every checked entry instead of stopping at the first, so that comparing with a one-name
// list fails both when no language is checked and when two are. An entry that is not found counts
// as unchecked.
QStringList checkedLanguages(MainWindow *window)
{
    QStringList checked;
    for (const QString &name : {QStringLiteral("English"), QString::fromUtf8("日本語")}) {
        QAction *entry = findAction(window, name);
        if (entry && entry->isChecked())
            checked.append(name);
    }
    return checked;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void resources()
    {
        const QIcon icon(QStringLiteral(":/korvestra.ico"));
        QVERIFY(!icon.isNull());
        // Both sizes must come out of the one .ico file, so it has to hold several images and the
        // program must be able to read the format.
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
        QVERIFY(QFile::exists(QStringLiteral(":/i18n/qtbase_ja.qm")));
    }

    void languageDialogLayout()
    {
        LanguageDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Korvestra"));
        QCOMPARE(dialog.language, 0);
        QList<QPushButton *> choices;
        // Only the language choices are checkable; this leaves out the dialog's other push
        // buttons.
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->isCheckable())
                choices.append(b);
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices[0]->text(), QStringLiteral("English"));
        QCOMPARE(choices[1]->text(), QString::fromUtf8("日本語"));
        QVERIFY(choices[0]->isChecked());
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
        // press the focused choice instead of the dialog's default button.
        QVERIFY(!choices[0]->autoDefault());
        QCOMPARE(choices[0]->property("kind").toString(), QStringLiteral("transport"));
        QCOMPARE(choices[0]->minimumWidth(), 170);
        choices[1]->click();
        QCOMPARE(dialog.language, 1);
        QVERIFY(!choices[0]->isChecked());
    }

    void firstStart_data()
    {
        QTest::addColumn<QString>("choice");
        // 0 means that no key is pressed and the dialog is closed through close().
        QTest::addColumn<int>("closeKey");
        QTest::addColumn<QString>("stored");
        QTest::newRow("日本語 then Esc")
            << QString::fromUtf8("日本語") << int(Qt::Key_Escape) << QStringLiteral("ja");
        QTest::newRow("日本語 then OK")
            << QString::fromUtf8("日本語") << int(Qt::Key_Return) << QStringLiteral("ja");
        QTest::newRow("Esc at once") << QString() << int(Qt::Key_Escape) << QStringLiteral("en");
        QTest::newRow("close box") << QString() << 0 << QStringLiteral("en");
        QTest::newRow("English then OK")
            << QStringLiteral("English") << int(Qt::Key_Return) << QStringLiteral("en");
    }

    // The choice is stored however the dialog closes; in Japanese, Qt's own buttons are
    // Japanese too.
    void firstStart()
    {
        QFETCH(QString, choice);
        QFETCH(int, closeKey);
        QFETCH(QString, stored);
        // Braces are needed: with round brackets this line would declare a function. The empty
        // language is what brings up the language dialog, which is expected exactly once below.
        AppFixture app{QString()};
        app.answers.on(QStringLiteral("Korvestra"), [&](QWidget *dialog) {
            if (!choice.isEmpty())
                DialogAnswerer::click(choice)(dialog);
            if (closeKey)
                DialogAnswerer::key(closeKey)(dialog);
            else
                dialog->close();
        });
        const bool japanese = stored == QLatin1String("ja");
        const QString saveTitle =
            japanese ? QString::fromUtf8("保存の確認") : QStringLiteral("Save changes");
        app.answers.on(saveTitle, DialogAnswerer::press(QMessageBox::Discard));
        const int code = app.runWindow([&](MainWindow *window) {
            QCOMPARE(app.setting(QStringLiteral("language")).toString(), stored);
            QCOMPARE(kr::language(), japanese ? int(Japanese) : int(English));
            // An unmodified project would close without a question. The save box is wanted here
            // because its standard buttons show which language Qt itself uses; Discard then lets
            // the window close.
            window->setModified(true);
            window->close();
        });
        QCOMPARE(code, 0);
        QCOMPARE(app.passes, 1);
        QCOMPARE(app.answers.count(QStringLiteral("Korvestra")), 1);
        QVERIFY(app.answers.unexpected.isEmpty());
        const QStringList buttons = app.answers.last(saveTitle).buttons;
        QVERIFY2(buttons.contains(japanese ? QString::fromUtf8("保存") : QStringLiteral("Save")),
                 qPrintable(buttons.join(QLatin1Char(','))));
    }

    void storedLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::newRow("ja") << QStringLiteral("ja") << QString::fromUtf8("無題 - Korvestra");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Untitled - Korvestra");
        // The stored code must match exactly: "JA" is not taken for "ja" and ends in English, just
        // like the unsupported "de".
        QTest::newRow("JA") << QStringLiteral("JA") << QStringLiteral("Untitled - Korvestra");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Untitled - Korvestra");
    }

    void storedLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        AppFixture app(code);
        app.runWindow([&](MainWindow *window) {
            QCOMPARE(window->windowTitle(), title);
            QVERIFY(findAction(window, title.startsWith(QLatin1String("Untitled"))
                                           ? QStringLiteral("&File")
                                           : QString::fromUtf8("ファイル(&F)")));
        });
        QCOMPARE(app.passes, 1);
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    void exitCodes_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("code");
        QTest::newRow("window closed") << true << 0;
        QTest::newRow("exit 3") << false << 3;
    }

    // Only 1000 builds the window again.
    void exitCodes()
    {
        // With close set, code is only the expected result. Otherwise it is both the value passed
        // to exit() and the value that must come back, so 3 has to arrive as 3.
        QFETCH(bool, close);
        QFETCH(int, code);
        AppFixture app;
        const int result = app.runWindow([&](MainWindow *window) {
            if (close)
                window->close();
            else
                QCoreApplication::exit(code);
        });
        QCOMPARE(result, code);
        QCOMPARE(app.passes, 1);
    }

    // The next window opens the same file at the same place, in the new language.
    void languageChangeCarriesProjectAndGeometry()
    {
        AppFixture app;
        const QString file = app.writeProject(twoPointProject(), QStringLiteral("show.korvestra"));
        QRect placed;
        const int code = app.run([&](MainWindow *window, int pass) {
            if (pass == 0) {
                QVERIFY(window->openProject(file));
                window->setGeometry(60, 40, 1480, 860);
                // Read back rather than taken from the numbers above, so that the comparison holds
                // even if the window did not accept exactly that rectangle.
                placed = window->geometry();
                window->setLanguage(Japanese);
                return;
            }
            QCOMPARE(kr::language(), int(Japanese));
            QCOMPARE(window->projectPath, file);
            QCOMPARE(window->geometry(), placed);
            // The path alone could be carried over without loading anything; the preset name shows
            // that the project's content is there too.
            QCOMPARE(window->project.presets.value(0).name, QStringLiteral("Opening"));
            QCOMPARE(checkedLanguages(window), QStringList{QString::fromUtf8("日本語")});
        });
        QCOMPARE(code, 0);
        // The checks for the second window run only if that window is built, so without this count
        // a language change that did nothing could go unnoticed.
        QCOMPARE(app.passes, 2);
        QCOMPARE(app.setting(QStringLiteral("language")).toString(), QStringLiteral("ja"));
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // A discarded new project leaves nothing to carry: the next window opens "lastProject".
    void languageChangeAfterDiscard()
    {
        AppFixture app;
        const QString file = app.writeProject(twoPointProject(), QStringLiteral("last.korvestra"));
        app.setSetting(QStringLiteral("lastProject"), file);
        app.answers.on(QStringLiteral("Save changes"), DialogAnswerer::press(QMessageBox::Discard));
        app.run([&](MainWindow *window, int pass) {
            if (pass == 0) {
                QCOMPARE(window->projectPath, file);
                window->newProject();
                // A modified project is what makes the language change ask, so that the Discard
                // answer comes into play.
                window->setModified(true);
                window->setLanguage(Japanese);
                return;
            }
            QCOMPARE(window->projectPath, file);
        });
        QCOMPARE(app.passes, 2);
        QCOMPARE(app.answers.count(QStringLiteral("Save changes")), 1);
    }

    void refusedLanguageChange_data()
    {
        // "why" selects the obstacle that the callback sets up; title and text are those of the
        // box expected to explain the refusal or to ask about saving.
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("calibrating")
            << QStringLiteral("calibrating") << QStringLiteral("en") << QStringLiteral("Language")
            << QStringLiteral("Stop the cameras before changing the language.");
        QTest::newRow("cueing, Japanese")
            << QStringLiteral("cueing") << QStringLiteral("ja") << QString::fromUtf8("言語")
            << QString::fromUtf8("カメラを止めてから言語を変えてください。");
        QTest::newRow("save cancelled")
            << QStringLiteral("cancel") << QStringLiteral("en") << QStringLiteral("Save changes")
            << QStringLiteral("Do you want to save your changes?");
    }

    // The window stays as it is, and the check mark goes back to the language in use.
    void refusedLanguageChange()
    {
        QFETCH(QString, why);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, text);
        AppFixture app(language);
        const QString file = app.writeProject(twoPointProject(), QStringLiteral("show.korvestra"));
        app.setSetting(QStringLiteral("lastProject"), file);
        app.answers.on(title,
                       DialogAnswerer::press(why == QLatin1String("cancel") ? QMessageBox::Cancel
                                                                            : QMessageBox::Ok));
        const QString current = language == QLatin1String("ja") ? QString::fromUtf8("日本語")
                                                                : QStringLiteral("English");
        const QString other = language == QLatin1String("ja") ? QStringLiteral("English")
                                                              : QString::fromUtf8("日本語");
        app.run([&](MainWindow *window, int pass) {
            // A second pass would mean that the language change went through after all.
            QCOMPARE(pass, 0);
            // Only the flag is set, with no calibration behind it, so nothing else will clear it;
            // the callback does so itself at the end.
            if (why == QLatin1String("calibrating"))
                window->calibrating = true;
            if (why == QLatin1String("cueing")) {
                window->executor->cue(window->project.presets[0]);
                QCOMPARE(window->executor->state(), Executor::Cueing);
            }
            if (why == QLatin1String("cancel"))
                window->setModified(true);
            QAction *entry = findAction(window, other);
            QVERIFY(entry);
            // Triggering a checkable action moves its check mark before anyone can refuse. The
            // check mark found below is therefore the result of putting it back, not of it never
            // having moved.
            entry->trigger();
            QCOMPARE(app.answers.count(title), 1);
            QCOMPARE(app.answers.last(title).text, text);
            QCOMPARE(checkedLanguages(window), QStringList{current});
            // Undoes all three obstacles, whichever one this row used, so that the window can
            // close without another question.
            window->calibrating = false;
            window->executor->stop();
            window->setModified(false);
        });
        QCOMPARE(app.passes, 1);
        QCOMPARE(app.setting(QStringLiteral("language")).toString(), language);
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    void sameLanguageDoesNothing()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // With unsaved changes, a real language change would ask about saving. Since no dialog
            // at all is seen, the trigger must have been ignored.
            window->setModified(true);
            findAction(window, QStringLiteral("English"))->trigger();
            window->setModified(false);
        });
        QCOMPARE(app.passes, 1);
        QVERIFY(app.answers.seen.isEmpty());
    }

    // A relative path on the command line is remembered as an absolute one.
    void commandLinePathIsMadeAbsolute()
    {
        AppFixture app;
        const QString file = app.writeProject(twoPointProject(), QStringLiteral("show.korvestra"));
        const QString before = QDir::currentPath();
        // The relative name below can only be found from this directory. The current directory
        // belongs to the whole process, so it is put back right after the run; a failed check in
        // the callback does not skip that.
        QDir::setCurrent(app.dir.path());
        app.runWindow([&](MainWindow *window) { QCOMPARE(window->projectPath, file); },
                      {QStringLiteral("show.korvestra")});
        QDir::setCurrent(before);
        QCOMPARE(app.setting(QStringLiteral("lastProject")).toString(), file);
    }

    void lastProject_data()
    {
        QTest::addColumn<QString>("content"); // empty: the file does not exist
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("opened");
        QTest::newRow("deleted file") << QString() << false << false;
        QTest::newRow("not a project") << QStringLiteral("{ nonsense") << true << false;
        QTest::newRow("a project") << QStringLiteral("project") << false << true;
    }

    // Only a file that exists and fails to open is worth a box; either way a new project
    // follows.
    void lastProject()
    {
        QFETCH(QString, content);
        QFETCH(bool, box);
        QFETCH(bool, opened);
        AppFixture app;
        QString file = app.path(QStringLiteral("last.korvestra"));
        // "project" is a marker and not file content: a real project is written in its place. With
        // empty content nothing is written, and the path points to a missing file.
        if (content == QLatin1String("project")) {
            file = app.writeProject(twoPointProject(), QStringLiteral("last.korvestra"));
        } else if (!content.isEmpty()) {
            // The file object lives only in this block, so its content is flushed and closed
            // before the application reads it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
        app.setSetting(QStringLiteral("lastProject"), file);
        app.answers.on(QStringLiteral("Cannot open"), DialogAnswerer::press(QMessageBox::Ok));
        app.runWindow([&](MainWindow *window) {
            QCOMPARE(window->projectPath, opened ? file : QString());
            // The camera name tells the two projects apart: "Stage left" comes from the written
            // file, "Virtual camera 1" from the new project made instead. value(0) keeps an empty
            // camera list from stopping the test program.
            QCOMPARE(window->project.cameras.value(0).name,
                     opened ? QStringLiteral("Stage left") : QStringLiteral("Virtual camera 1"));
            QCOMPARE(window->size(), QSize(1500, 900));
        });
        QCOMPARE(app.answers.count(QStringLiteral("Cannot open")), box ? 1 : 0);
        // When there is a box, its text must begin with the full path on a line of its own.
        if (box)
            QVERIFY(app.answers.last(QStringLiteral("Cannot open")).text.startsWith(file + '\n'));
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // A command-line file that fails leaves the window with the project it made itself.
    void commandLineFailure()
    {
        AppFixture app;
        // A valid last project is set up so that the window has a path to keep. If the failed
        // command-line file replaced the project, the path would no longer match.
        const QString last = app.writeProject(twoPointProject(), QStringLiteral("last.korvestra"));
        app.setSetting(QStringLiteral("lastProject"), last);
        app.answers.on(QStringLiteral("Cannot open"), DialogAnswerer::press(QMessageBox::Ok));
        const QString missing = app.path(QStringLiteral("gone.korvestra"));
        app.runWindow([&](MainWindow *window) { QCOMPARE(window->projectPath, last); }, {missing});
        QCOMPARE(app.answers.count(QStringLiteral("Cannot open")), 1);
        QVERIFY(app.answers.last(QStringLiteral("Cannot open")).text.startsWith(missing));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
