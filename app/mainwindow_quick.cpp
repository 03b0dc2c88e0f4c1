/*
 * Handles the quick positions of the camera on the live panel and supplies the framing views with
 * data. The small quick panel and the one in its own window send their requests to the same four
 * methods, which look the camera up afresh through liveCamera. Storing, renaming and clearing
 * change the project's configuration and then repaint through refreshQuickPanel, which a timer
 * calls as well. Framing windows get callbacks instead: framingCameraIds says which cameras to
 * show, fillFramingView draws one of them, and cameraValues supplies the numbers. What a view
 * shows as the next point depends on the executor's state, the playhead and the preview timer.
 */
#include "app/mainwindow.h"

#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "widgets/cameravalues.h"
#include "widgets/framingview.h"
#include "widgets/framingwindow.h"
#include "widgets/livepanel.h"
#include "widgets/quickpanel.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kr {

namespace {

// The all-cameras window asks the other cameras where they are at most this often.
constexpr int framingPollMs = 150;
// Changes on the driver's side, such as going offline, reach the quick panels at this pace; edits
// to the positions repaint at once.
constexpr int quickRefreshMs = 150;
// Samples of the path a framing view draws, both ends included.
constexpr int routeSamples = 61;

// Marks a zoom or focus that a stored position does not have. It compares unequal even to itself,
// so test for it with std::isfinite.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// eventFilter recognises the window by this object name, so setUpQuickWindow has to set the same
// one.
const QString quickWindowName = QStringLiteral("quickWindow");

// The project's configuration of the camera the live panel shows; null without one.
CameraConfig *liveCamera(MainWindow &window)
{
    // The driver is looked up by value to get the camera's id. The result points into the project
    // itself, so writing through it edits the project, and it must not be kept across anything
    // that can change the camera list, such as a dialog.
    CameraDriver *driver = window.livePanel->driver();
    return driver ? window.project.findCamera(window.drivers.key(driver)) : nullptr;
}

} // namespace

// Sends one camera to a stored position directly, not through the executor, which therefore has to
// be Idle or Ready. An unknown number, an offline camera or a calibration in progress makes it do
// nothing.
void MainWindow::goToQuickPosition(int number)
{
    CameraDriver *driver = livePanel->driver();
    CameraConfig *camera = liveCamera(*this);
    const QuickPosition *position = camera ? camera->findQuickPosition(number) : nullptr;
    const Executor::State state = executor->state();
    // A position can only be found when liveCamera had a driver, so driver is not null once the
    // first test has passed.
    if (!position || !driver->online || calibrating ||
        (state != Executor::Idle && state != Executor::Ready))
        return;
    // A copy, so the move does not depend on the pointer staying valid through the calls below.
    const QuickPosition target = *position;

    // Ready means the cameras wait at the start of a preset. One of them is about to leave, so
    // that state must end first.
    if (state == Executor::Ready)
        executor->stop();
    // The camera also leaves the place where the last run ended, so that run is forgotten and the
    // transport buttons are brought up to date.
    if (!lastRunPresetId.isEmpty()) {
        lastRunPresetId.clear();
        updateTransportButtons();
    }
    // A jog or manual drive still going would work against the move to the position.
    endJog();
    livePanel->stopManualDrive();

    static constexpr double fractions[] = {0.25, 0.5, 1.0};
    const double fraction = fractions[std::clamp(QuickPanel::quickSpeed(), 0, 2)];
    const CameraConfig &config = driver->config;
    // Turns the fraction into a speed step of the channel's calibration. With 24 measured speeds a
    // quarter gives step 6; with one speed, lround(0.25) is 0 and the lower bound makes it 1, as
    // it does for an empty list.
    const auto step = [&config, fraction](int ch) {
        const auto n = double(config.calibration[ch].speeds.size());
        return std::max(1, int(std::lround(n * fraction)));
    };
    // Channels not filled in below stay unset, which is how a camera without zoom gets a move in
    // pan and tilt only.
    ChannelValues values = unsetValues();
    values[Pan] = target.pan;
    values[Tilt] = target.tilt;
    if (!config.unsupported[Zoom])
        values[Zoom] = target.zoom;
    sendPosition(driver, values, step(Pan), step(Tilt), step(Zoom));
    // Focus goes out separately, and only if the camera is in manual focus, supports the channel
    // and had reported a focus when the position was stored.
    if (driver->manualFocus && std::isfinite(target.focus) && !config.unsupported[Focus])
        driver->gotoFocus(target.focus);
}

// Stores the values the driver last reported; nothing is asked of the camera here. An existing
// position with the same number is replaced but keeps its name.
void MainWindow::storeQuickPosition(int number)
{
    const CameraDriver *driver = livePanel->driver();
    CameraConfig *camera = liveCamera(*this);
    const Executor::State state = executor->state();
    if (!camera || !driver->online || calibrating ||
        (state != Executor::Idle && state != Executor::Ready))
        return;
    // A camera without zoom never reports one; its positions hold pan and tilt only.
    const bool zoomed = !driver->config.unsupported[Zoom];
    if (!driver->known[Pan] || !driver->known[Tilt] || (zoomed && !driver->known[Zoom])) {
        appendLog(bilingual("%1 has not told its position yet", "%1 はまだ位置を知らせてきません")
                      .arg(camera->name));
        return;
    }
    QuickPosition position;
    position.number = number;
    position.pan = driver->value[Pan];
    position.tilt = driver->value[Tilt];
    position.zoom = zoomed ? driver->value[Zoom] : nan;
    // A missing focus does not prevent storing, unlike pan, tilt or a supported zoom. It is kept
    // as NaN, and goToQuickPosition then leaves the focus alone.
    position.focus = driver->known[Focus] ? driver->value[Focus] : nan;
    // The old entry is read before setQuickPosition, which may overwrite what this pointer refers
    // to.
    if (const QuickPosition *old = camera->findQuickPosition(number))
        position.name = old->name;
    camera->setQuickPosition(position);
    setModified(true);
    refreshQuickPanel();
    appendLog(bilingual("%1: quick position %2 stored", "%1：クイックポジション %2 を記憶しました")
                  .arg(camera->name)
                  .arg(number));
}

void MainWindow::renameQuickPosition(int number)
{
    const CameraConfig *camera = liveCamera(*this);
    const QuickPosition *position = camera ? camera->findQuickPosition(number) : nullptr;
    if (!position)
        return;
    // The id outlives the dialog, whereas the camera pointer may not.
    const QString id = camera->id;
    QWidget *quickWindow = quickWindowPanel->window();
    // Puts the dialog over whichever of the two windows the user is working in.
    QWidget *parent = QApplication::activeWindow() == quickWindow ? quickWindow : this;
    bool ok = false;
    const QString name = QInputDialog::getText(
        parent, bilingual("Quick position %1", "クイックポジション %1").arg(number),
        bilingual("Name", "名前"), QLineEdit::Normal, position->name, &ok);
    // The dialog ran an event loop: the position may have been cleared, or the camera gone.
    CameraConfig *still = project.findCamera(id);
    // Looked up by the id kept above and not through liveCamera, since the live panel may show
    // another camera by now.
    QuickPosition *renamed = still ? still->findQuickPosition(number) : nullptr;
    if (!ok || !renamed)
        return;
    // An empty name is accepted and simply replaces the old one.
    renamed->name = name.trimmed();
    setModified(true);
    refreshQuickPanel();
}

void MainWindow::clearQuickPosition(int number)
{
    CameraConfig *camera = liveCamera(*this);
    // Clearing an empty slot ends here, so it does not mark the project as modified.
    if (!camera || !camera->findQuickPosition(number))
        return;
    camera->removeQuickPosition(number);
    setModified(true);
    refreshQuickPanel();
}

void MainWindow::refreshQuickPanel()
{
    const CameraDriver *driver = livePanel->driver();
    const CameraConfig *camera = liveCamera(*this);
    const Executor::State state = executor->state();
    // The same conditions that goToQuickPosition and storeQuickPosition check, so the panels are
    // not enabled for requests those two would turn down because of the camera or executor state.
    const bool enabled = driver && driver->online && !calibrating &&
                         (state == Executor::Idle || state == Executor::Ready);
    const int index = liveCameraIndex();
    livePanel->quickPanel()->refresh(camera, index, driver, enabled);
    QWidget *quickWindow = quickWindowPanel->window();
    // While hidden, the separate window is skipped, so whoever shows it has to refresh it
    // afterwards.
    if (!quickWindow->isVisible())
        return;
    quickWindowPanel->refresh(camera, index, driver, enabled);
    const QString title = bilingual("Quick positions: %1", "クイックポジション：%1")
                              .arg(camera ? camera->name : QStringLiteral("—"));
    // This runs several times a second, so the title is set only when it differs.
    if (quickWindow->windowTitle() != title)
        quickWindow->setWindowTitle(title);
}

// Needs livePanel, stopAction and quickAction to exist. It also has to run before the first
// refreshQuickPanel, which uses quickWindowPanel without a null check.
void MainWindow::setUpQuickWindow()
{
    // Qt::Window makes it a window of its own, while the main window as parent still owns and
    // deletes it.
    auto *quickWindow = new QWidget(this, Qt::Window);
    quickWindow->setObjectName(quickWindowName);
    quickWindow->setWindowTitle(bilingual("Quick positions", "クイックポジション"));
    auto *layout = new QVBoxLayout(quickWindow);
    quickWindowPanel = new QuickPanel(40, 8, true, quickWindow);
    layout->addWidget(quickWindowPanel);
    quickWindow->resize(760, 360);
    quickWindow->addAction(stopAction);
    quickWindow->addAction(quickAction);
    quickWindow->installEventFilter(this);

    // Connected to triggered and not to toggled: setChecked(false) in eventFilter emits only
    // toggled, so a window being hidden does not come back in here.
    connect(quickAction, &QAction::triggered, this, [this, quickWindow](bool checked) {
        quickWindow->setVisible(checked);
        if (checked) {
            quickWindow->raise();
            quickWindow->activateWindow();
        }
        // Comes after setVisible because refreshQuickPanel passes over a hidden window.
        refreshQuickPanel();
    });

    for (QuickPanel *panel : {livePanel->quickPanel(), quickWindowPanel}) {
        connect(panel, &QuickPanel::goRequested, this, &MainWindow::goToQuickPosition);
        connect(panel, &QuickPanel::storeRequested, this, &MainWindow::storeQuickPosition);
        connect(panel, &QuickPanel::renameRequested, this, &MainWindow::renameQuickPosition);
        connect(panel, &QuickPanel::clearRequested, this, &MainWindow::clearQuickPosition);
    }
    // Triggering an already checked action would uncheck it and hide the window, so an open one is
    // only brought to the front.
    connect(livePanel->quickPanel(), &QuickPanel::windowRequested, this, [this, quickWindow] {
        if (quickAction->isChecked()) {
            quickWindow->raise();
            quickWindow->activateWindow();
        } else {
            quickAction->trigger();
        }
    });

    auto *timer = new QTimer(this);
    timer->setInterval(quickRefreshMs);
    connect(timer, &QTimer::timeout, this, &MainWindow::refreshQuickPanel);
    timer->start();
}

// Only watches: the event goes on to the base class, whose answer is returned.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // However the window was hidden (its close box, F2), the menu check follows.
    if (event->type() == QEvent::Hide && watched->objectName() == quickWindowName && quickAction)
        quickAction->setChecked(false);
    return QMainWindow::eventFilter(watched, event);
}

// The window gets callbacks, not data, so what it asks for reflects the project and the live
// camera at that moment. For the selected camera the values callback stays empty. The callbacks
// capture this, which holds because the main window is the parent and outlives the framing window.
FramingWindow *MainWindow::makeFramingWindow(bool all)
{
    FramingWindow::ValuesOf values;
    if (all)
        values = [this](const QString &id) { return cameraValues(id); };
    auto *window = new FramingWindow(
        all ? QStringLiteral("all") : QStringLiteral("selected"),
        all ? bilingual("Framing: all cameras", "構図：すべてのカメラ")
            : bilingual("Framing: selected camera", "構図：選んだカメラ"),
        [this, all] { return framingCameraIds(all); },
        [this](FramingView *view, const QString &id) { fillFramingView(view, id); }, values, this);
    // Their shortcuts then work while the framing window has the focus.
    for (QAction *action : {stopAction, goToStartAction, runAction, nextStepAction, reverseAction,
                            reverseNextAction, previewAction})
        window->addAction(action);
    connect(window, &FramingWindow::cameraClicked, this, &MainWindow::showCamera);
    return window;
}

// For all cameras this also sends out position requests, besides returning the ids. For the
// selected camera the list has one entry even without a driver: an empty id, for which
// fillFramingView shows its "No camera selected" caption.
QList<QString> MainWindow::framingCameraIds(bool all)
{
    CameraDriver *live = livePanel->driver();
    if (!all)
        return {live ? drivers.key(live) : QString()};

    // The clock is invalid until the first round of requests. If calls came every 40 ms, requests
    // would go out at 0 ms and again at 160 ms. During a calibration none are sent.
    if (!calibrating &&
        (!framingPollClock.isValid() || framingPollClock.elapsed() >= framingPollMs)) {
        framingPollClock.start();
        // The live panel asks its own camera.
        for (CameraDriver *driver : std::as_const(drivers)) {
            if (driver == live || !driver->online)
                continue;
            driver->requestPosition(Pan);
            driver->requestPosition(Zoom);
        }
    }
    // Taken from the project and not from drivers, so the views follow the project's camera order.
    QList<QString> ids;
    ids.reserve(project.cameras.size());
    for (const CameraConfig &camera : std::as_const(project.cameras))
        ids.append(camera.id);
    return ids;
}

// Works in two parts: camera, current values and caption, which are skipped for the live panel's
// own view, then the route and target from the current preset, which apply to both kinds of view.
void MainWindow::fillFramingView(FramingView *view, const QString &id)
{
    const CameraDriver *driver = driverFor(id);
    if (view != livePanel->framingView()) {
        ChannelValues current{};
        ChannelFlags reported{};
        if (driver) {
            view->setCamera(driver->config);
            for (int ch = 0; ch < ChannelCount; ++ch) {
                reported[ch] = driver->known[ch];
                // The 0.0 is only a filler; the flag beside it says that the channel has not been
                // reported.
                current[ch] = reported[ch] ? driver->value[ch] : 0.0;
            }
        }
        view->setCurrentValues(current, reported);
        // No camera is not an offline one: its caption says so plainly.
        if (driver)
            view->setTitle(driver->config.name, driver->online, driver == livePanel->driver());
        else
            view->setTitle(bilingual("No camera selected", "カメラが選ばれていません"), true,
                           false);
    }

    const Preset *preset = currentPreset();
    const Track *track = preset && driver ? preset->findTrack(id) : nullptr;
    if (!track || track->keys.isEmpty()) {
        // Clears what an earlier preset or camera left in the view.
        view->setTarget(ChannelValues{}, false);
        view->setRoute(FramingRoute{});
        return;
    }

    const Executor::State state = executor->state();
    const bool reversed = executor->preset().reversed;
    // c is a time in the stored preset. In a reversed run the executor's clock counts forwards, so
    // 3 s into reversing a 10 s preset gives c = 7.
    double c = timeline->playhead();
    if (state == Executor::Running)
        c = reversed ? executor->preset().duration() - executor->time() : executor->time();

    const QList<Key> &keys = track->keys;
    const int n = int(keys.size());
    FramingRoute route;
    for (const Key &key : keys)
        route.points.append(key.value);
    route.channelOn = track->enabled;
    if (n >= 2) {
        const double first = keys.first().t;
        const double last = keys.last().t;
        // Dividing by one less than the number of samples makes the last one land on the last
        // point. With points at 2 s and 8 s the samples are 0.1 s apart, and i = 30 falls on 5 s.
        for (int i = 0; i < routeSamples; ++i)
            route.path.append(track->valueAt(first + (last - first) * i / (routeSamples - 1)));
    }

    // A reversed copy counts as such only while it plays; otherwise the forward rules below apply.
    const bool playing =
        state == Executor::Cueing || state == Executor::Running || state == Executor::Settling;
    if (reversed && playing) {
        route.reverse = true;
        if (state == Executor::Cueing) {
            route.next = n - 1;
        } else if (state == Executor::Settling) {
            route.next = 0;
        } else {
            // Finds the last point still before c, since time runs backwards here. With points at
            // 0, 4 and 10 s, c = 7 gives index 1 and c = 4 gives 0; at c = 0 the result is -1, no
            // point left.
            int i = n - 1;
            while (i >= 0 && c <= keys[i].t)
                --i;
            route.next = i;
        }
    } else if (state == Executor::Running || previewTimer->isActive()) {
        // Finds the first point after c. With points at 0, 4 and 10 s, c = 4 gives index 2, and
        // from 10 s on the result is n, past the last point.
        int i = 0;
        while (i < n && keys[i].t <= c)
            ++i;
        route.next = i;
    } else if (state == Executor::Cueing) {
        route.next = 0;
    } else if (state == Executor::Ready) {
        // The camera already stands on the first point, so the second is next, if there is one.
        route.next = n >= 2 ? 1 : 0;
    } else if (state == Executor::Settling) {
        route.next = n - 1;
    }
    view->setRoute(route);
    view->setTarget(track->valueAt(c), state == Executor::Idle || state == Executor::Following);
}

// A camera without a driver yields default values. Ranges of motion channels come from the
// project's configuration, or from the driver's copy if the project has no such camera; other
// channels use the driver's limits.
CameraValues MainWindow::cameraValues(const QString &id)
{
    CameraValues values;
    const CameraDriver *driver = driverFor(id);
    if (!driver)
        return values;
    const CameraConfig *camera = project.findCamera(id);
    const CameraConfig &config = camera ? *camera : driver->config;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        values.value[ch] = driver->value[ch];
        values.minimum[ch] = isMotionChannel(ch) ? config.rangeMin[ch] : driver->minimum(ch);
        values.maximum[ch] = isMotionChannel(ch) ? config.rangeMax[ch] : driver->maximum(ch);
        // An offline camera still passes on its last values, but they do not count as received.
        values.received[ch] = driver->online && driver->known[ch];
        values.unsupported[ch] = driver->config.unsupported[ch];
        values.modeLocked[ch] =
            !channelAdjustable(ch, driver->exposureMode, driver->whiteBalanceMode);
    }
    return values;
}

} // namespace kr
