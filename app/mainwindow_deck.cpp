/*
 * Connects a control deck's keys, dials and screen to the main window. setUpDeck gives the
 * controller callbacks; the look callbacks build what the deck shows from the window's present
 * state, and the event callbacks turn presses and dial ticks into actions, selections or camera
 * moves. A move on a motion channel goes through jog, which remembers the move in jogKey and
 * drives through the live panel until a key release, the jog timer or endJog stops it. Other dial
 * channels set a value on the driver directly. canDriveLiveCamera guards manual driving, while the
 * stop key is handled ahead of the checks that hold other input back.
 */
#include "app/mainwindow.h"

#include "app/devicefactories.h"
#include "deck/controller.h"
#include "deck/deckdialog.h"
#include "drivers/cameradriver.h"
#include "drivers/clock.h"
#include "drivers/clocktimer.h"
#include "model/bilingual.h"
#include "model/historydiff.h"
#include "ui/theme.h"
#include "widgets/livepanel.h"
#include "widgets/quickpanel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// A move started by a dial has no release event, so it ends this many milliseconds after the last
// tick. Each new tick starts the wait again.
constexpr int jogStopMs = 180;
// A move key drives at this share of full speed.
constexpr double jogKeyFraction = 0.6;
// A picture dial keeps counting from its own last value this long, since the camera's report
// lags behind a quick turn.
constexpr double dialBaseSeconds = 1.5;

// Teal marks what is selected, switched on or moving; red a forward or reverse run, armed storing
// or an offline camera; green the ready state; yellow a cue under way.
const QColor teal(20, 133, 122);
const QColor red(197, 34, 31);
const QColor green(19, 115, 51);
const QColor yellow(253, 214, 99);
// Stands for a missing name and for an unknown value alike. The iris keys compare against it to
// leave their subtitle out.
const QString noName = QStringLiteral("\u2014");

// The rest of the id after the prefix read as a decimal number; -1 when it is not one.
int decimalAfter(const QString &id, QLatin1String prefix)
{
    if (!id.startsWith(prefix))
        return -1;
    const QStringView rest = QStringView(id).mid(prefix.size());
    // Four digits hold every number of the catalogues and cannot overflow.
    if (rest.isEmpty() || rest.size() > 4)
        return -1;
    int n = 0;
    for (QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // "preset12" leaves "12", so n goes 0, 1, 12. "presetPrev" leaves "Prev" and fails at its
        // first letter.
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// The number of a "preset", "camera" or "quick" id; 0 when the id is not one of that family.
int numberAfter(const QString &id, QLatin1String prefix)
{
    // Numbered ids count from 1, so 0 is free to mean "no match". "presetPrev" and "preset0" both
    // give 0 and fall through the n > 0 tests of the callers.
    return std::max(decimalAfter(id, prefix), 0);
}

// The channel of a dial id "ch0" to "ch16", else -1.
int dialChannelOf(const QString &id)
{
    // A failed parse gives -1, which is below ChannelCount and so passes through the next line
    // unchanged.
    const int ch = decimalAfter(id, QLatin1String("ch"));
    return ch < ChannelCount ? ch : -1;
}

// Deck input waits while a modal window or a popup menu is open: a point menu's "Delete this
// point" must still mean the point it was opened on.
bool inputBlocked()
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

// A live panel lever from a share of full speed; the small bias keeps 0.7 × 100 at 70.
int leverOf(double fraction)
{
    return int(fraction * 100 + 1e-9);
}

// Gives a channel's value as a whole number, 41.6 as "42". Without a driver, a known value or a
// finite one it gives the dash; the finite test must come before llround, whose result for NaN or
// infinity is unspecified.
QString valueText(const CameraDriver *driver, int ch)
{
    if (!driver || !driver->known[ch] || !std::isfinite(driver->value[ch]))
        return noName;
    return QString::number(std::llround(driver->value[ch]));
}

} // namespace

// Builds the controller and the jog timer, then applies the stored settings. The settings come
// last so that the timer exists and statusChanged is connected before a deck opened by them can
// send input or report itself.
void MainWindow::setUpDeck()
{
    deck::Callbacks callbacks;
    callbacks.keyLook = [this](const QString &id) { return deckKeyLook(id); };
    callbacks.onKey = [this](const QString &id, bool pressed) { deckKeyEvent(id, pressed); };
    callbacks.dialLook = [this](const QString &id) { return deckDialLook(id); };
    callbacks.onDial = [this](const QString &id, int steps) { deckDialTurned(id, steps); };
    callbacks.screenLook = [this] { return deckScreenLook(); };
    deckController = new deck::Controller(createDeckBackend(), std::move(callbacks), this);

    jogTimer = new ClockTimer(this);
    // Single shot with a restart on each dial tick: the timeout comes only once the ticks have
    // paused. An empty id passed to jog means stop.
    jogTimer->setSingleShot(true);
    jogTimer->setInterval(jogStopMs);
    connect(jogTimer, &ClockTimer::timeout, this, [this] { jog(QString(), 0.0); });

    connect(deckController, &deck::Controller::statusChanged, this, &MainWindow::deckStatusChanged);
    deckController->applySettings(deck::Settings::load());
}

// The dialog is modal, so inputBlocked holds deck input back while it is open. The stop key and
// the release of a move key still get through.
void MainWindow::showDeckSettings()
{
    DeckDialog dialog(deckController, this);
    dialog.exec();
}

// Works out a key's face from the window's state at the time of the call and stores nothing. Each
// id family returns its own look, and an id that matches none gets the default one. The dimming
// tests should stay in step with the conditions in deckKeyEvent, or a key would look usable and do
// nothing.
deck::KeyLook MainWindow::deckKeyLook(const QString &id)
{
    deck::KeyLook look;
    const bool drivable = canDriveLiveCamera();
    const Executor::State state = executor->state();
    const bool reversed = executor->preset().reversed;

    if (id == QLatin1String("go")) {
        look.title = runButton->text();
        // A reversed run does not turn this key red or show the clock here; it falls to the teal
        // accent, and the reverse keys carry the red instead.
        if (state == Executor::Running && !reversed) {
            look.subtitle = remainingClock->text();
            look.background = red;
        } else if (state == Executor::Ready) {
            look.background = green;
        } else {
            look.accent = teal;
        }
        look.dimmed = !runButton->isEnabled();
        return look;
    }
    if (id == QLatin1String("cue")) {
        look.title = bilingual("To start", "スタートへ");
        if (state == Executor::Ready)
            look.background = green;
        else if (state == Executor::Cueing && !reversed)
            look.accent = yellow;
        return look;
    }
    if (id == QLatin1String("stop")) {
        look.title = bilingual("STOP", "停止");
        look.accent = red;
        look.textColor = QColor(255, 138, 128);
        return look;
    }
    if (id == QLatin1String("reverse") || id == QLatin1String("reverseNext")) {
        const bool next = id == QLatin1String("reverseNext");
        look.title = next ? bilingual("Reverse next", "リバース ネクスト")
                          : bilingual("Reverse", "リバース");
        look.icon = deck::KeyIcon::left;
        // Red exactly when the window's own button shows this reverse running.
        if ((next ? reverseNextButton : reverseButton)->property("live").toBool()) {
            look.background = red;
        } else {
            // Either action may be null, which dims the key just as a disabled action does.
            const QAction *action = next ? reverseNextAction : reverseAction;
            look.dimmed = !action || !action->isEnabled();
        }
        return look;
    }
    if (id == QLatin1String("runMode")) {
        look.title = bilingual("Run mode", "実行 モード");
        if (presetRunMode)
            look.background = teal;
        return look;
    }
    if (id == QLatin1String("touch")) {
        look.title = bilingual("Touch", "さわって 動かす");
        if (touchMode)
            look.background = teal;
        return look;
    }
    if (id == QLatin1String("presetPrev") || id == QLatin1String("presetNext")) {
        const bool next = id == QLatin1String("presetNext");
        // With nothing selected, an index of -1, "next" points at entry 0 and "previous" at -2,
        // which fails the range test and dims the key.
        const int index = presetIndex + (next ? 1 : -1);
        const bool exists = index >= 0 && index < project.presets.size();
        look.title = bilingual("Preset", "プリセット");
        look.subtitle = exists ? project.presets.at(index).name : noName;
        look.icon = next ? deck::KeyIcon::down : deck::KeyIcon::up;
        look.dimmed = !exists;
        return look;
    }
    if (id == QLatin1String("cameraPrev") || id == QLatin1String("cameraNext")) {
        const bool next = id == QLatin1String("cameraNext");
        const int index = liveCameraIndex() + (next ? 1 : -1);
        const bool exists = index >= 0 && index < project.cameras.size();
        look.title = bilingual("Camera", "カメラ");
        look.subtitle = exists ? project.cameras.at(index).name : noName;
        look.icon = next ? deck::KeyIcon::right : deck::KeyIcon::left;
        look.dimmed = !exists;
        return look;
    }
    if (id == QLatin1String("quickStore")) {
        look.title = bilingual("Store", "記憶");
        if (livePanel->quickPanel()->isArmed())
            look.background = red;
        look.dimmed = !drivable;
        return look;
    }

    // One row for each move key. A row with null texts is an arrow key. The ids must match those
    // in isJogKey and jog.
    const struct
    {
        const char *id;
        int ch;
        const char *english;
        const char *japanese;
        deck::KeyIcon icon;
    } moveKeys[] = {
        {"zoomIn", Zoom, "\uFF0B", "\uFF0B", deck::KeyIcon::none},
        {"zoomOut", Zoom, "\uFF0D", "\uFF0D", deck::KeyIcon::none},
        {"focusNear", Focus, "Near", "近く", deck::KeyIcon::none},
        {"focusFar", Focus, "Far", "遠く", deck::KeyIcon::none},
        {"panLeft", Pan, nullptr, nullptr, deck::KeyIcon::left},
        {"panRight", Pan, nullptr, nullptr, deck::KeyIcon::right},
        {"tiltUp", Tilt, nullptr, nullptr, deck::KeyIcon::up},
        {"tiltDown", Tilt, nullptr, nullptr, deck::KeyIcon::down},
    };
    for (const auto &key : moveKeys) {
        if (id != QLatin1String(key.id))
            continue;
        // Zoom and focus keys name their channel above a sign; pan and tilt keys under an arrow.
        if (key.english) {
            look.caption = channelName(key.ch);
            look.title = bilingual(key.english, key.japanese);
        } else {
            look.title = channelName(key.ch);
        }
        look.icon = key.icon;
        // Dials jog under these same ids, so turning the pan dial lights the matching pan key too.
        if (jogKey == id)
            look.background = teal;
        look.dimmed = !drivable;
        return look;
    }

    if (id == QLatin1String("irisUp") || id == QLatin1String("irisDown")) {
        look.caption = channelName(Iris);
        look.title =
            id == QLatin1String("irisUp") ? QStringLiteral("\uFF0B1") : QStringLiteral("\uFF0D1");
        const QString iris = valueText(livePanel->driver(), Iris);
        if (iris != noName)
            look.subtitle = iris;
        look.dimmed = !drivable;
        return look;
    }
    if (id == QLatin1String("home")) {
        look.title = bilingual("Home", "ホーム");
        look.dimmed = !drivable;
        return look;
    }
    if (id == QLatin1String("af") || id == QLatin1String("mf")) {
        look.title = id.toUpper();
        look.dimmed = !drivable;
        return look;
    }
    if (id == QLatin1String("addPoint")) {
        look.title = bilingual("Add point", "点を 追加");
        // The same two conditions are tested again when the key is pressed, since dimming alone
        // does not stop a press.
        look.dimmed = !drivable || presetRunMode;
        return look;
    }

    if (const int n = numberAfter(id, QLatin1String("preset")); n > 0) {
        look.caption = bilingual("PRESET", "プリセット");
        look.title = QString::number(n);
        // A number past the end of the list keeps its key face but is dimmed: with 3 presets,
        // "preset5" shows 5 without a name.
        if (n <= project.presets.size())
            look.subtitle = project.presets.at(n - 1).name;
        if (n - 1 == presetIndex)
            look.background = teal;
        look.dimmed = n > project.presets.size();
        return look;
    }
    if (const int n = numberAfter(id, QLatin1String("camera")); n > 0) {
        look.caption = bilingual("CAMERA", "カメラ");
        look.title = QString::number(n);
        if (n <= project.cameras.size()) {
            const CameraConfig &camera = project.cameras.at(n - 1);
            look.subtitle = camera.name;
            // A camera without a driver counts as offline here. The accent is separate from the
            // background, so a live camera that drops out shows both red and teal.
            const CameraDriver *driver = driverFor(camera.id);
            if (!driver || !driver->online)
                look.accent = red;
        } else {
            look.dimmed = true;
        }
        if (n - 1 == liveCameraIndex())
            look.background = teal;
        return look;
    }
    if (const int n = numberAfter(id, QLatin1String("quick")); n > 0) {
        // The position belongs to the live camera, so the same number can show another name after
        // a camera change. Without a live camera the position is null and the key is dimmed unless
        // storing is armed.
        const int live = liveCameraIndex();
        const QuickPosition *position =
            live >= 0 ? project.cameras.at(live).findQuickPosition(n) : nullptr;
        const bool armed = livePanel->quickPanel()->isArmed();
        look.caption = bilingual("QUICK", "クイック");
        look.title = QString::number(n);
        if (position) {
            look.subtitle = position->name;
            if (isAtQuickPosition(*position, livePanel->driver()))
                look.background = teal;
        }
        if (armed)
            look.accent = red;
        // While storing is armed every number is a place to store at.
        look.dimmed = !armed && (!position || !drivable);
        return look;
    }
    return look;
}

// Routes a press or release to its action. Move keys come first because they alone need the
// release; then stop, which must work even under a dialog or during calibration; then the
// remaining keys, which act on the press and are dropped while input is blocked.
void MainWindow::deckKeyEvent(const QString &id, bool pressed)
{
    if (isJogKey(id)) {
        // The press is checked but the release is not, so a move still ends if a dialog opened or
        // the state changed while the key was held. With panLeft held and then tiltUp pressed,
        // jogKey is tiltUp, and releasing panLeft leaves the tilt running.
        if (pressed && canDriveLiveCamera() && !inputBlocked()) {
            // A timeout left over from a dial turn would otherwise stop this held key's move
            // within 180 ms.
            jogTimer->stop();
            jog(id, jogKeyFraction);
        } else if (!pressed && id == jogKey) {
            jog(QString(), 0.0);
        }
        return;
    }
    if (!pressed)
        return;
    if (id == QLatin1String("stop")) {
        stopAll();
        return;
    }
    if (inputBlocked() || calibrating)
        return;

    const auto trigger = [](QAction *action) {
        if (action)
            action->trigger(); // a disabled action ignores it
    };
    if (id == QLatin1String("go")) {
        if (presetRunMode)
            nextRunModeStep();
        else
            trigger(runAction);
    } else if (id == QLatin1String("cue")) {
        trigger(goToStartAction);
    } else if (id == QLatin1String("reverse")) {
        trigger(reverseAction);
    } else if (id == QLatin1String("reverseNext")) {
        trigger(reverseNextAction);
    } else if (id == QLatin1String("runMode")) {
        trigger(runModeAction);
    } else if (id == QLatin1String("touch")) {
        trigger(touchAction);
    } else if (id == QLatin1String("presetPrev")) {
        // The neighbour's index may be out of range here; selectPresetAt and selectCameraAt ignore
        // such an index, so the ends of the lists need no test.
        selectPresetAt(presetIndex - 1);
    } else if (id == QLatin1String("presetNext")) {
        selectPresetAt(presetIndex + 1);
    } else if (id == QLatin1String("cameraPrev")) {
        selectCameraAt(liveCameraIndex() - 1);
    } else if (id == QLatin1String("cameraNext")) {
        selectCameraAt(liveCameraIndex() + 1);
    } else if (id == QLatin1String("quickStore")) {
        QuickPanel *quick = livePanel->quickPanel();
        quick->setArmed(!quick->isArmed());
    } else if (id == QLatin1String("addPoint")) {
        if (canDriveLiveCamera() && !presetRunMode)
            addPoint();
    } else if (id == QLatin1String("home")) {
        if (canDriveLiveCamera()) {
            // A jog stop arriving after the home command would cancel it.
            endJog();
            livePanel->driver()->home();
        }
    } else if (id == QLatin1String("af") || id == QLatin1String("mf")) {
        if (canDriveLiveCamera())
            livePanel->driver()->setManualFocus(id == QLatin1String("mf"));
    } else if (id == QLatin1String("irisUp") || id == QLatin1String("irisDown")) {
        // One press counts as one dial step, so quick presses add up from the dial's own last
        // value. The test here is stricter than the dial's, which also lets a turn through while
        // recording.
        if (canDriveLiveCamera())
            deckDialTurned(QStringLiteral("ch%1").arg(Iris),
                           id == QLatin1String("irisUp") ? 1 : -1);
    } else if (const int n = numberAfter(id, QLatin1String("preset")); n > 0) {
        selectPresetAt(n - 1);
    } else if (const int n = numberAfter(id, QLatin1String("camera")); n > 0) {
        selectCameraAt(n - 1);
    } else if (const int n = numberAfter(id, QLatin1String("quick")); n > 0) {
        QuickPanel *quick = livePanel->quickPanel();
        if (quick->isArmed()) {
            // Disarming before the store makes each arming good for one position; the next press
            // of a number recalls again.
            quick->setArmed(false);
            storeQuickPosition(n);
        } else {
            goToQuickPosition(n);
        }
    }
}

deck::DialLook MainWindow::deckDialLook(const QString &id)
{
    deck::DialLook look;
    if (id == QLatin1String("preset")) {
        look.label = bilingual("Preset", "プリセット");
        look.value = presetIndex >= 0 ? QString::number(presetIndex + 1) : noName;
    } else if (id == QLatin1String("camera")) {
        look.label = bilingual("Camera", "カメラ");
        look.value = QString::number(liveCameraIndex() + 1);
    } else if (const int ch = dialChannelOf(id); ch >= 0) {
        look.label = channelName(ch);
        look.value = valueText(livePanel->driver(), ch);
        look.color = channelColor(ch);
    }
    return look;
}

// Handles a turn of a dial, with the sign of steps as its direction. Preset and camera dials move
// a selection, motion channels start or prolong a jog, and the rest count a value up or down.
void MainWindow::deckDialTurned(const QString &id, int steps)
{
    if (steps == 0 || inputBlocked() || calibrating)
        return;
    if (id == QLatin1String("preset")) {
        const int count = int(project.presets.size());
        // A fast turn stops at the end of the list: from index 3 of 5, four steps give 7, clamped
        // to 4. The count test also keeps std::clamp from being called with an upper bound below
        // the lower one, which is undefined.
        selectPresetAt(count > 0 ? std::clamp(presetIndex + steps, 0, count - 1) : 0);
        return;
    }
    if (id == QLatin1String("camera")) {
        const int count = int(project.cameras.size());
        // Without a live camera the index is -1, and a turn either way still lands inside the
        // list; one step back gives -2, clamped to the first camera.
        if (count > 0)
            selectCameraAt(std::clamp(liveCameraIndex() + steps, 0, count - 1));
        return;
    }
    const int ch = dialChannelOf(id);
    CameraDriver *driver = livePanel->driver();
    if (ch < 0 || !driver || !driver->online || driver->config.unsupported[ch])
        return;

    if (isMotionChannel(ch)) {
        if (!canDriveLiveCamera())
            return;
        // Indexed by channel number, so the rows must follow the order of the motion channels. The
        // second column is the positive direction.
        static const char *const keys[MotionChannelCount][2] = {
            {"panLeft", "panRight"},
            {"tiltDown", "tiltUp"},
            {"zoomOut", "zoomIn"},
            {"focusNear", "focusFar"},
        };
        // The number of steps in one event sets the speed: one gives 0.4, two 0.55, and five or
        // more full speed.
        const double speed = std::clamp(0.25 + 0.15 * std::abs(steps), 0.25, 1.0);
        jog(QLatin1String(keys[ch][steps > 0 ? 1 : 0]), speed);
        // The move lasts while ticks keep coming.
        jogTimer->start();
        return;
    }

    // The driver, its online state and calibration were checked above, so what canDriveLiveCamera
    // can still refuse here is the executor's state. Recording lifts that limit for these
    // channels, though not for the motion channels.
    if (!canDriveLiveCamera() && !recording)
        return;
    const double t = kr::now();
    double base = dialValue;
    // Counting starts afresh from the driver's value when the channel or camera differs or the
    // last turn is over 1.5 seconds old. Otherwise it goes on from dialValue: from an iris of 40,
    // three quick single steps aim at 41, 42 and 43 even if the report still says 40.
    if (ch != dialChannel || driver != dialDriver || t - dialTime > dialBaseSeconds) {
        if (driver->known[ch] && std::isfinite(driver->value[ch]))
            base = driver->value[ch];
        else if (ch == Iris)
            return; // no iris to count from
        else
            base = driver->neutral(ch);
    }
    dialChannel = ch;
    dialDriver = driver;
    dialTime = t;
    const double step = ch == Iris ? 1.0 : channelStep(ch);
    // std::max keeps the upper bound from falling below the lower one, as std::clamp requires, so
    // a channel whose maximum is below its minimum is held at the minimum.
    const double value = std::clamp(roundValue(ch, base + steps * step), driver->minimum(ch),
                                    std::max(driver->minimum(ch), driver->maximum(ch)));
    // The clamped value is kept, not the raw sum, so steps turned past a limit do not pile up and
    // the first step back takes effect.
    dialValue = value;
    driver->applyLook(ch, value);
    emit livePanel->valueTouched(ch, value);
}

// Copies the texts of the window's own labels, so the deck's screen and the window read the same.
deck::ScreenLook MainWindow::deckScreenLook()
{
    deck::ScreenLook look;
    look.state = stateLabel->text();
    look.clock = remainingClock->text();
    look.heading = presetHeading->text();
    look.running = executor->state() == Executor::Running;
    return look;
}

void MainWindow::deckStatusChanged()
{
    QStringList names;
    for (const deck::DeviceInfo &info : deckController->openDevices())
        names.append(info.name);
    // A status signal that leaves the device names as they were writes no log line. At start
    // deckNames is empty, so finding no deck is not logged as a disconnection.
    if (names != deckNames) {
        if (names.isEmpty())
            appendLog(bilingual("Stream Deck disconnected", "Stream Deck が外れました"));
        else
            appendLog(bilingual("Stream Deck connected: %1", "Stream Deck をつなぎました：%1")
                          .arg(names.join(QStringLiteral(", "))));
    }
    deckNames = names;
}

// Starts, changes or stops the one manual move the deck can have. An empty id matches no direction
// below, so such a call just sends the stops and clears the state.
void MainWindow::jog(const QString &id, double fraction)
{
    // Stops go out only when the move changes, so panLeft followed by tiltUp does not leave the
    // pan running. A repeat of the same id skips them, and a dial's ticks then change the speed
    // without a halt between.
    if (id != jogKey && !jogKey.isEmpty()) {
        livePanel->manualPanTilt(0, 0);
        livePanel->manualZoom(0);
        livePanel->manualFocus(0);
    }
    jogKey = id;
    // Kept so that endJog can tell whether the panel still holds the camera this move was started
    // on.
    jogDriver = id.isEmpty() ? nullptr : livePanel->driver();

    // Pan and tilt take the signed fraction itself, while zoom and focus take a whole-number
    // lever: a key's 0.6 becomes 60.
    const int lever = leverOf(fraction);
    if (id == QLatin1String("panLeft"))
        livePanel->manualPanTilt(-fraction, 0);
    else if (id == QLatin1String("panRight"))
        livePanel->manualPanTilt(fraction, 0);
    else if (id == QLatin1String("tiltUp"))
        livePanel->manualPanTilt(0, fraction);
    else if (id == QLatin1String("tiltDown"))
        livePanel->manualPanTilt(0, -fraction);
    else if (id == QLatin1String("zoomIn"))
        livePanel->manualZoom(lever);
    else if (id == QLatin1String("zoomOut"))
        livePanel->manualZoom(-lever);
    else if (id == QLatin1String("focusFar"))
        livePanel->manualFocus(lever);
    else if (id == QLatin1String("focusNear"))
        livePanel->manualFocus(-lever);
}

// Ends a jog ahead of a command that must not be disturbed by a late stop, as the home key does.
// It may be called when nothing is moving and then just stops the timer.
void MainWindow::endJog()
{
    jogTimer->stop();
    if (jogKey.isEmpty())
        return;
    jogKey.clear();
    // The live panel sends the stops of the axes the jog set moving straight to the camera, even
    // with manual driving off, and forgets them, so no stop owed can reach that camera later in
    // the middle of what it is handed to. A panel that let go of the camera sent them then.
    if (jogDriver && livePanel->driver() == jogDriver)
        livePanel->stopManualDrive();
    jogDriver = nullptr;
}

bool MainWindow::isJogKey(const QString &id) const
{
    // A move id missing from this list would be taken for an ordinary key, and its press would
    // start no move.
    static const QStringList keys = {
        QStringLiteral("panLeft"),   QStringLiteral("panRight"), QStringLiteral("tiltUp"),
        QStringLiteral("tiltDown"),  QStringLiteral("zoomIn"),   QStringLiteral("zoomOut"),
        QStringLiteral("focusNear"), QStringLiteral("focusFar"),
    };
    return keys.contains(id);
}

// Gives the live camera's place in the project, or -1 when there is no panel, no driver or no key
// for the driver. Callers step from this value, so they must range-check the result.
int MainWindow::liveCameraIndex() const
{
    CameraDriver *driver = livePanel ? livePanel->driver() : nullptr;
    const QString id = driver ? drivers.key(driver) : QString();
    return id.isEmpty() ? -1 : cameraIndex(project, id);
}

// Moves the window's own list selection and leaves presetIndex to others. It is refused while the
// list is disabled or the executor is in a state other than Idle or Ready, so a deck key cannot
// swap the preset in the middle of a run.
void MainWindow::selectPresetAt(int index)
{
    const Executor::State state = executor->state();
    if (!presetList->isEnabled() || (state != Executor::Idle && state != Executor::Ready))
        return;
    if (index >= 0 && index < presetList->count())
        presetList->setCurrentRow(index);
}

void MainWindow::selectCameraAt(int index)
{
    // No switch while a move is on, because its stops go through the live panel, which by then
    // would hold the new camera. After a dial move this lasts until the jog timer has fired.
    if (jogKey.isEmpty() && index >= 0 && index < project.cameras.size())
        showCamera(project.cameras.at(index).id);
}

// True when a manual move may be sent: a live camera that is online, no calibration, and an
// executor that is Idle or Ready. Cueing and running are left out so that deck moves do not mix
// with the executor's own.
bool MainWindow::canDriveLiveCamera() const
{
    const CameraDriver *driver = livePanel ? livePanel->driver() : nullptr;
    const Executor::State state = executor->state();
    return driver && driver->online && !calibrating &&
           (state == Executor::Idle || state == Executor::Ready);
}

} // namespace kr
