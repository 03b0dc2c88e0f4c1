/*
 * Runs the whole application inside a test, with its devices, network lookup and settings
 * replaced. The constructor redirects the settings and installs the factories before a window
 * exists; run() then starts the application and queues the test body into each window's event
 * loop. The factories write what they make back into the fixture, where the body can inspect it.
 * The destructor takes them out again, so the fixture has to outlive each run.
 */
#include "support/appfixture.h"

#include "app/devicefactories.h"
#include "app/mainwindow.h"
#include "app/runapplication.h"
#include "drivers/camerainfo.h"
#include "model/project.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTimer>

namespace kr::test {

namespace {

class NullDeckBackend : public deck::Backend
{
public:
    void start() override {}
    void stop() override {}
    std::unique_ptr<deck::Device> createDevice(const deck::DeviceInfo &) override
    {
        return nullptr;
    }
};

} // namespace

QAction *findAction(QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Splitting an empty log still gives one empty line, so lastLogText() finds a last entry, and
// mid(10) turns it into an empty string.
QStringList logLines(MainWindow *window)
{
    return window->messageLog->toPlainText().split(QLatin1Char('\n'));
}

QString lastLogText(MainWindow *window)
{
    // "HH:mm:ss" and two blanks come first.
    return logLines(window).constLast().mid(10);
}

Project twoPointProject()
{
    CameraConfig camera = CameraConfig::defaults(Protocol::Simulator);
    camera.name = QStringLiteral("Stage left");
    Track track;
    track.cameraId = camera.id;
    Key a;
    a.value[Pan] = 0;
    a.value[Tilt] = 0;
    a.value[Zoom] = 0;
    // Copied after the zeros are set, so tilt and zoom stay 0 and only the time and pan differ.
    Key b = a;
    b.t = 4;
    b.value[Pan] = 500;
    track.insertKey(a);
    track.insertKey(b);
    Preset preset;
    preset.id = newId();
    preset.name = QStringLiteral("Opening");
    preset.tracks.append(track);
    Project project;
    project.cameras.append(camera);
    project.presets.append(preset);
    return project;
}

AppFixture::AppFixture(const QString &language)
{
    // The names and the path decide which file a default QSettings opens, so they come before
    // setSetting() below and before the application reads its settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvestra"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvestra"));
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // An empty language leaves the key unset, as on a first start.
    if (!language.isEmpty())
        setSetting(QStringLiteral("language"), language);

    testing::setDriverFactory([this](const CameraConfig &camera, QObject *parent) {
        // The driver gets the parent it was asked for; the list only watches it through a
        // QPointer, which turns null when the driver is deleted.
        auto *driver = new FakeDriver(camera, parent);
        drivers.append(driver);
        return driver;
    });
    // No test asks the network who answers at a camera's address.
    testing::setMacLookup([](const QString &) { return QString(); });
    testing::setDeckBackendFactory([this] {
        ++deckBackends;
        return std::make_unique<NullDeckBackend>();
    });
}

// The driver and deck factories capture this fixture, so they must not stay installed once it is
// gone.
AppFixture::~AppFixture()
{
    testing::setDriverFactory({});
    testing::setDeckBackendFactory({});
    testing::setMacLookup(nullptr);
}

int AppFixture::run(const Pass &body, const QStringList &arguments)
{
    QStringList args = arguments;
    // The program name takes the first place, as in argv, ahead of the test's own arguments.
    args.prepend(QStringLiteral("korvestra"));
    return runApplication(*qApp, args, [this, body](MainWindow *window) {
        // Counted per window, and nothing here resets it: a second run() on the same fixture goes
        // on from the last number.
        const int pass = passes++;
        // The zero timer holds the body back until the event loop runs, because
        // QCoreApplication::exit() has no effect before that. With the window as context, it is
        // dropped if the window goes first.
        QTimer::singleShot(0, window, [window, body, pass] {
            body(window, pass);
            // Dropped with the window when the body has already ended this pass.
            QTimer::singleShot(0, window, [] { QCoreApplication::exit(0); });
        });
    });
}

int AppFixture::runWindow(const std::function<void(MainWindow *)> &body,
                          const QStringList &arguments)
{
    return run([body](MainWindow *window, int) { body(window); }, arguments);
}

QString AppFixture::path(const QString &name) const
{
    return dir.filePath(name);
}

void AppFixture::setSetting(const QString &key, const QVariant &value)
{
    QSettings().setValue(key, value);
}

QVariant AppFixture::setting(const QString &key) const
{
    return QSettings().value(key);
}

void AppFixture::removeSetting(const QString &key)
{
    QSettings().remove(key);
}

QString AppFixture::writeProject(const Project &project, const QString &name)
{
    const QString file = path(name);
    QString error;
    // A failed save only prints a warning; the path is returned either way.
    if (!project.save(file, &error, QJsonValue()))
        qWarning("cannot write the test project: %s", qPrintable(error));
    return file;
}

} // namespace kr::test
