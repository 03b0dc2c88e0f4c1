/*
 * Builds the main window, takes it down again, and holds the small builders for its buttons and
 * clocks. The constructor makes the executor and the timers, then the panels, menus and deck, and
 * loads a project only when these exist. The destructor silences the deck and the executor before
 * it closes the drivers they use. The builders share currentRow, which must point to a layout
 * before one of them is called.
 */
#include "app/mainwindow.h"

#include "deck/controller.h"
#include "drivers/cameradriver.h"
#include "ui/theme.h"
#include "widgets/livepanel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace kr {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    executor = new Executor(this);
    connect(executor, &Executor::stateChanged, this, &MainWindow::showExecutorState);
    connect(executor, &Executor::timeChanged, this, &MainWindow::followPlayhead);
    connect(executor, &Executor::message, this, &MainWindow::appendLog);
    connect(executor, &Executor::finished, this, &MainWindow::executorFinished);

    // No interval is set here: unless one is given at the start, the timer fires on the next pass
    // of the event loop.
    commitTimer = new QTimer(this);
    commitTimer->setSingleShot(true);
    connect(commitTimer, &QTimer::timeout, this, &MainWindow::commitTick);

    pollTimer = new QTimer(this);
    pollTimer->setInterval(250);
    connect(pollTimer, &QTimer::timeout, this, &MainWindow::pollCameras);
    // livePanel, which pollCameras uses, is still null here. The timer fires only from an event
    // loop, so nothing up to the end of setUpPanels may run one.
    pollTimer->start();

    previewTimer = new QTimer(this);
    previewTimer->setInterval(30);
    connect(previewTimer, &QTimer::timeout, this, &MainWindow::previewTick);

    setUpPanels();
    setUpMenus();
    setUpQuickWindow();
    setUpDeck();

    // A missing file is no failure worth a box: the user has moved or deleted it since.
    const QString last = QSettings().value(QStringLiteral("lastProject")).toString();
    // The tests run from left to right, so openProject sees only a path that names an existing
    // file. A first start, a missing file and a failed open all end in an empty new project.
    if (last.isEmpty() || !QFileInfo(last).isFile() || !openProject(last))
        newProject();

    resize(1500, 900);
}

MainWindow::~MainWindow()
{
    // First, so that no deck key reaches a window whose cameras are going away.
    if (deckController)
        deckController->shutdown();
    // Stopped while the drivers are still open, so that a run does not go on commanding cameras
    // that are being closed.
    executor->stop();
    for (CameraDriver *driver : std::as_const(drivers))
        driver->close();
    // The children go after this body, when the window is no longer a MainWindow: nothing they
    // emit on their way out may reach its handlers.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

Preset *MainWindow::currentPreset()
{
    // An index of -1 means no preset, and an index past the end is caught too: 2 with two presets
    // gives null.
    if (presetIndex < 0 || presetIndex >= project.presets.size())
        return nullptr;
    // Points into the list, so it must not be kept across a change to project.presets.
    return &project.presets[presetIndex];
}

QPushButton *MainWindow::addToolButton(const QString &text, const QString &toolTip,
                                       void (MainWindow::*member)())
{
    QPushButton *button = makeButton(text, this, toolTip);
    // A click must not take the keyboard focus away from the list or editor the user is working
    // in.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, member] { (this->*member)(); });
    currentRow->addWidget(button);
    return button;
}

QPushButton *MainWindow::addModeButton(const QString &text, const QString &toolTip,
                                       void (MainWindow::*member)(bool))
{
    QPushButton *button = makeButton(text, this, toolTip);
    button->setCheckable(true);
    button->setProperty("kind", QStringLiteral("mode"));
    button->setFocusPolicy(Qt::NoFocus);
    // clicked comes after the button has toggled, so the member receives the new state.
    connect(button, &QPushButton::clicked, this,
            [this, member](bool checked) { (this->*member)(checked); });
    currentRow->addWidget(button);
    return button;
}

QPushButton *MainWindow::addTransportButton(const QString &text, const char *kind,
                                            const QString &toolTip, void (MainWindow::*member)(),
                                            int stretch)
{
    QPushButton *button = makeButton(text, this, toolTip);
    button->setProperty("kind", QString::fromLatin1(kind));
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, member] { (this->*member)(); });
    currentRow->addWidget(button, stretch);
    return button;
}

QLabel *MainWindow::addClock(const QString &caption, const char *role)
{
    currentRow->addWidget(makeLabel(caption, "muted", this));
    // Starts empty; the caller keeps the returned label and writes the time into it.
    QLabel *clock = makeLabel(QString(), role, this);
    currentRow->addWidget(clock);
    return clock;
}

void MainWindow::markModeChannels(bool exposure)
{
    CameraDriver *driver = livePanel->driver();
    if (!driver)
        return;
    // The map is searched by value, and an empty id means the panel's driver is no longer
    // registered.
    const QString id = drivers.key(driver);
    if (id.isEmpty())
        return;
    for (int ch : {Iris, Shutter, RGain, BGain, ColorTemp}) {
        const bool exposureChannel = ch == Iris || ch == Gain || ch == Shutter || ch == GainLimit;
        if (exposureChannel != exposure ||
            !channelAdjustable(ch, driver->exposureMode, driver->whiteBalanceMode))
            continue;
        // The first mark for a camera inserts an array of false values, so channels not reached
        // here count as untouched.
        touchedChannels[id][ch] = true;
    }
}

} // namespace kr
