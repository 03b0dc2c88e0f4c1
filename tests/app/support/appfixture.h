#pragma once

#include "support/dialoganswerer.h"
#include "support/fakedriver.h" // the widgets' tests' fake camera

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

namespace kr {
class MainWindow;
struct Project;
} // namespace kr

class QAction;
class QWidget;

namespace kr::test {

// The window's menu entry with exactly this text (mnemonic marks included); null when none.
QAction *findAction(QWidget *window, const QString &text);

// The lines of the window's message log, and the text of the last one without its time.
QStringList logLines(MainWindow *window);
QString lastLogText(MainWindow *window);

// One simulated camera "Stage left" and one preset "Opening" whose track has points at 0 s and
// 4 s (pan 0 and 500, tilt and zoom 0).
Project twoPointProject();

// Runs the program as main does (kr::runApplication), on fake cameras, a deck backend that
// finds nothing and a MAC lookup that knows nothing, with the settings store in a temporary folder
// and a dialog answerer. The settings start empty but for "language", so no first-start dialog
// appears unless a test removes it. One fixture at a time.
class AppFixture
{
public:
    explicit AppFixture(const QString &language = QStringLiteral("en"));
    ~AppFixture();
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    // Called inside each window's event loop, with the number of the pass (0 first). When it
    // returns and has not ended the loop itself (closing the window, a language change,
    // QCoreApplication::exit), the loop ends with code 0.
    using Pass = std::function<void(MainWindow *window, int pass)>;
    int run(const Pass &body, const QStringList &arguments = {});
    // One pass; the same as run for a body that does not restart the window.
    int runWindow(const std::function<void(MainWindow *window)> &body,
                  const QStringList &arguments = {});

    QString path(const QString &name) const;
    void setSetting(const QString &key, const QVariant &value);
    QVariant setting(const QString &key) const;
    void removeSetting(const QString &key);
    // Saves the project with an empty history; returns its path.
    QString writeProject(const Project &project, const QString &name);

    QTemporaryDir dir;
    DialogAnswerer answers;
    // Every driver the windows made, in order of creation.
    QList<QPointer<FakeDriver>> drivers;
    int deckBackends = 0;
    int passes = 0;
};

} // namespace kr::test
