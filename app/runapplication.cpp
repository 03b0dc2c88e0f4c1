#include "app/runapplication.h"

#include "app/languagedialog.h"
#include "app/mainwindow.h"
#include "model/bilingual.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QTranslator>

#include <memory>

// The icon and Qt's Japanese strings live in this static library; registering them here keeps
// them available however the library is linked.
static void registerAppResources()
{
    Q_INIT_RESOURCE(korvestra_app);
    Q_INIT_RESOURCE(korvestra_i18n);
}

namespace kr {

int runApplication(QApplication &application, const QStringList &arguments,
                   const std::function<void(MainWindow *)> &windowShown)
{
    registerAppResources();

    QCoreApplication::setOrganizationName(QStringLiteral("Korvestra"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvestra"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvestra.ico")));
    applyTheme(&application);
    // Closing the language dialog must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!QSettings().contains(QStringLiteral("language"))) {
        LanguageDialog dialog;
        dialog.exec();
        QSettings().setValue(QStringLiteral("language"), languageCode(dialog.language));
    }

    QTranslator translator;
    // Made absolute, because the path is stored as "lastProject" and the working folder of the
    // next start is anybody's guess.
    QString path;
    if (arguments.size() >= 2 && !arguments.at(1).isEmpty())
        path = QFileInfo(arguments.at(1)).absoluteFilePath();
    QByteArray geometry;

    int code = 0;
    do {
        setLanguage(languageFromCode(QSettings().value(QStringLiteral("language")).toString()));
        QCoreApplication::removeTranslator(&translator);
        if (language() == Japanese && translator.load(QStringLiteral(":/i18n/qtbase_ja.qm")))
            QCoreApplication::installTranslator(&translator);

        auto window = std::make_unique<MainWindow>();
        if (!path.isEmpty())
            window->openProject(path);
        if (!geometry.isEmpty())
            window->restoreGeometry(geometry);
        window->show();
        if (windowShown)
            windowShown(window.get());

        QApplication::setQuitOnLastWindowClosed(true);
        code = QApplication::exec();
        QApplication::setQuitOnLastWindowClosed(false);

        path = window->projectPath;
        geometry = window->saveGeometry();
    } while (code == restartExitCode);

    QCoreApplication::removeTranslator(&translator);
    return code;
}

} // namespace kr
