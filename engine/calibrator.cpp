/*
 * Runs a calibration as a queue of small steps that are worked off one at a time from the event
 * loop. start() saves the driver's configuration, puts a neutral trial configuration in its place
 * and queues a probe of every channel; the last of these steps queues the measuring work once the
 * probe results are known. next() takes a step and hands it a continuation that leads back to
 * next(). Steps that need the camera listen to one driver signal at a time through the shared
 * connection. A run closes either in next(), which leaves the measured configuration on the
 * driver, or in end(), which puts the old one back.
 */
#include "engine/calibrator.h"

#include "drivers/clock.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

QString noCamera()
{
    return bilingual("No camera", "カメラがありません");
}

QString noAnswer()
{
    return bilingual("The camera does not answer", "カメラから返事がありません");
}

QString noPositionAnswer()
{
    return bilingual("The camera does not answer position requests",
                     "カメラから位置の返事がありません");
}

} // namespace

// What one wait for standstill carries from poll to poll: the last reading, how many readings in a
// row stayed within 1 of the one before, and when the wait began.
struct Calibrator::Settle
{
    double last = 0;
    int count = 0;
    double start = 0;
};

Calibrator::Calibrator(CameraDriver *driver, QObject *parent) : QObject(parent), driver(driver)
{
    timeout.setSingleShot(true);
    // A step waiting for a report of a driver that is gone would otherwise wait for ever.
    if (driver)
        connect(driver, &QObject::destroyed, this, [this] { fail(noCamera()); });
}

Calibrator::~Calibrator()
{
    cancel();
}

void Calibrator::start(const QList<int> &channels)
{
    if (!driver || running)
        return;
    // Continuations and timers left over from an earlier run carry the old number and do nothing
    // from here on.
    ++generation;
    previous = driver->config;
    // The result starts as a copy, so whatever is not measured keeps its old values, including the
    // inversion that only the trial configuration drops.
    measured = previous;

    // Every command moves the raw direction and every channel is tried.
    CameraConfig trial = previous;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        trial.calibration[ch].inverted = false;
        trial.unsupported[ch] = false;
        measured.unsupported[ch] = false;
    }
    driver->config = trial;

    steps.clear();
    summary.clear();
    unsupportedNames.clear();
    motionRequested = 0;
    motionMeasured = 0;
    QList<int> motion;
    // This list only serves the count: duplicates and channels without motion are left out, so
    // Pan, Pan, Zoom counts as 2.
    for (int ch : channels) {
        if (isMotionChannel(ch) && !motion.contains(ch))
            motion << ch;
    }
    motionRequested = int(motion.size());

    addStep([this](Continuation done) {
        if (driver)
            driver->requestLook();
        done();
    });
    addWait(400);
    // All channels are probed, not just the requested ones, because the result says for each of
    // them whether the camera takes it.
    for (int ch = 0; ch < ChannelCount; ++ch)
        addProbe(ch);
    // The measuring steps can't be queued before the probes have run. If afterProbes() has failed
    // the run, the continuation is not called.
    addStep([this, channels](Continuation done) {
        if (afterProbes(channels))
            done();
    });

    total = int(steps.size());
    running = true;
    // This only schedules the first step; start() returns before the step runs.
    next();
}

void Calibrator::cancel()
{
    fail(bilingual("Cancelled", "中止しました"));
}

void Calibrator::addStep(Step step)
{
    steps.append(std::move(step));
}

// Binds the continuation to the current run, so a late call from a run that has been replaced
// can't take a step out of the new queue.
Calibrator::Continuation Calibrator::continuation()
{
    const int gen = generation;
    return [this, gen] {
        if (gen == generation)
            next();
    };
}

void Calibrator::later(int ms, Continuation done)
{
    const int gen = generation;
    ClockTimer::singleShot(ms, this, [this, gen, done] {
        // The generation alone is not enough: it changes at the next start, not at the end of a
        // run, so a cancelled run is recognised by running.
        if (running && gen == generation)
            done();
    });
}

void Calibrator::next()
{
    if (!running)
        return;
    if (!steps.isEmpty()) {
        Step step = steps.takeFirst();
        const Continuation done = continuation();
        // Going through the timer keeps a step that calls its continuation at once from nesting
        // the next step inside its own call.
        later(0, [step, done] { step(done); });
        return;
    }

    // Without any requested motion channel the probe results alone count as a success; with some,
    // at least one must have been measured.
    if (motionRequested > 0 && motionMeasured == 0) {
        // Nothing was measured: the old configuration is worth more than the probe results.
        end(false, summaryText(false));
        return;
    }
    // Cleared before the signals go out, so a slot that asks isRunning() already gets false.
    running = false;
    stopListening();
    timeout.stop();
    if (driver) {
        driver->stopAll();
        driver->config = measured;
    }
    emit progress(bilingual("Done", "完了"), 1.0);
    emit finished(true, summaryText(true));
}

// Builds the text in a fixed order: what the camera lacks, the line of each evaluated motion
// channel, and on failure the note that the settings stay.
QString Calibrator::summaryText(bool applied) const
{
    QStringList lines;
    const QString names = unsupportedNames.join(bilingual(", ", "・"));
    if (unsupportedNames.isEmpty())
        lines << bilingual("The camera takes all functions",
                           "カメラはすべての機能を受け付けました");
    else if (applied)
        lines << bilingual("Not supported by this camera, turned off: %1",
                           "このカメラが受け付けないので無効にした機能：%1")
                     .arg(names);
    else
        lines << bilingual("Not supported by this camera: %1", "このカメラが受け付けない機能：%1")
                     .arg(names);
    lines << summary;
    if (!applied)
        lines << bilingual("Nothing was measured, so the camera keeps its settings",
                           "何も測れなかったので、カメラの設定は元のままです");
    return lines.join('\n');
}

void Calibrator::fail(const QString &text)
{
    end(false, text);
}

// Common way out for failure and cancelling, without effect when nothing runs, so a step may call
// fail() at any point and simply return. running goes false before the driver is touched, so
// nothing that stopAll() sets off can move the queue on.
void Calibrator::end(bool ok, const QString &text)
{
    if (!running)
        return;
    running = false;
    steps.clear();
    timeout.stop();
    stopListening();
    if (driver) {
        driver->stopAll();
        driver->config = previous;
    }
    emit finished(ok, text);
}

double Calibrator::fraction() const
{
    if (total <= 0)
        return 0;
    // With 200 steps planned and 50 left this gives 0.75. The cap at 0.99 leaves 1.0 to the
    // message next() sends at the end.
    return std::clamp(double(total - steps.size()) / total, 0.0, 0.99);
}

// Disconnecting may destroy the connected lambda with everything it captured. A handler that calls
// this must first copy what it still needs.
void Calibrator::stopListening()
{
    if (connection)
        disconnect(connection);
    connection = QMetaObject::Connection();
}

// The handler that receives the awaited report has to stop the timer itself; stopListening() does
// not, and a timer left running would fail a later step.
void Calibrator::armTimeout(int ms, const QString &text)
{
    // One time-out serves one step at a time: re-pointed, never stacked.
    if (timeoutConnection)
        disconnect(timeoutConnection);
    timeoutConnection = connect(&timeout, &ClockTimer::timeout, this, [this, text] { fail(text); });
    timeout.start(ms);
}

// Drives one axis at a signed speed step, where 0 stops it. Pan and tilt share a command, so the
// axis not meant gets 0.
void Calibrator::drive(int ch, int step)
{
    if (!driver)
        return;
    switch (ch) {
    case Pan:
        driver->drivePanTilt(step, 0);
        break;
    case Tilt:
        driver->drivePanTilt(0, step);
        break;
    case Zoom:
        driver->driveZoom(step);
        break;
    case Focus:
        driver->driveFocus(step);
        break;
    default:
        break;
    }
}

void Calibrator::addWait(int ms)
{
    addStep([this, ms](Continuation done) { later(ms, done); });
}

void Calibrator::addRead(int ch, std::function<void(double, double)> store)
{
    addStep([this, ch, store](Continuation done) {
        if (!driver) {
            fail(noCamera());
            return;
        }
        const double t0 = now();
        stopListening();
        // A report sampled before the request is ignored, since it could show where the axis was
        // before the preceding step.
        connection = connect(driver.data(), &CameraDriver::positionReceived, this,
                             [this, ch, t0, store, done](int c, double v, double t) {
                                 if (c != ch || t < t0)
                                     return;
                                 const auto keepStore = store;
                                 const auto keepDone = done;
                                 stopListening();
                                 timeout.stop();
                                 keepStore(v, t);
                                 keepDone();
                             });
        // Listener and time-out are both in place before the request goes out, so even an
        // immediate answer is caught and stops the timer.
        armTimeout(1500, noPositionAnswer());
        driver->requestPosition(ch);
    });
}

// The target is a function because steps are queued long before they run: the middle of zoom or
// focus is known only after its ends have been found.
Calibrator::Step Calibrator::gotoStep(int ch, std::function<double()> target)
{
    return [this, ch, target](Continuation done) {
        if (!driver) {
            fail(noCamera());
            return;
        }
        const double t = target();
        // The number of speed steps doubles as the highest step, used for the axis that moves; the
        // resting axis gets 1.
        const int n = int(driver->config.calibration[ch].speeds.size());
        switch (ch) {
        case Pan:
            // The other axis is told to stay where it is.
            driver->gotoPanTilt(t, driver->value[Tilt], n, 1);
            break;
        case Tilt:
            driver->gotoPanTilt(driver->value[Pan], t, 1, n);
            break;
        case Zoom:
            driver->gotoZoom(t);
            break;
        case Focus:
            driver->gotoFocus(t);
            break;
        default:
            break;
        }
        waitSettled(ch, done);
    };
}

void Calibrator::addGoto(int ch, std::function<double()> target)
{
    addStep(gotoStep(ch, std::move(target)));
}

void Calibrator::addSettle(int ch)
{
    addStep([this, ch](Continuation done) { waitSettled(ch, done); });
}

void Calibrator::waitSettled(int ch, Continuation done)
{
    auto state = std::make_shared<Settle>();
    state->start = now();
    // Polling at once could find the axis still at rest before the move begins and take that for
    // its arrival.
    later(150, [this, ch, state, done] { settlePoll(ch, state, done); });
}

void Calibrator::settlePoll(int ch, std::shared_ptr<Settle> state, Continuation done)
{
    if (!running)
        return;
    if (!driver) {
        fail(noCamera());
        return;
    }
    const double t0 = now();
    stopListening();
    connection = connect(
        driver.data(), &CameraDriver::positionReceived, this,
        [this, ch, t0, state, done](int c, double v, double t) {
            if (c != ch || t < t0)
                return;
            const auto keepDone = done;
            stopListening();
            // Readings of 812, 812, 812, 812 bring the count to 0, 1, 2, 3, and the wait is over.
            // A jump of 1 or more starts the count again. After 10 s the run goes on even without
            // a standstill.
            state->count = std::abs(v - state->last) < 1 ? state->count + 1 : 0;
            state->last = v;
            if (state->count < 3 && now() - state->start <= 10.0)
                later(100, [this, ch, state, keepDone] { settlePoll(ch, state, keepDone); });
            else
                keepDone();
        });
    driver->requestPosition(ch);
}

void Calibrator::addProbe(int ch)
{
    if (ch > Focus) {
        addStep([this, ch](Continuation done) {
            if (!driver) {
                fail(noCamera());
                return;
            }
            emit progress(bilingual("Checking the functions of the camera: %1",
                                    "カメラが受け付ける機能を確かめています：%1")
                              .arg(channelName(ch)),
                          0.0);
            // The probe can then send the camera's own value back.
            driver->requestPosition(ch);
            // Nobody waits for the answer here, so a channel that gives none costs only this
            // pause.
            later(350, done);
        });
    }
    addStep([this, ch](Continuation done) {
        if (!driver) {
            fail(noCamera());
            return;
        }
        stopListening();
        connection = connect(driver.data(), &CameraDriver::probed, this,
                             [this, ch, done](int c, bool supported) {
                                 if (c != ch)
                                     return;
                                 const auto keepDone = done;
                                 stopListening();
                                 timeout.stop();
                                 measured.unsupported[ch] = !supported;
                                 keepDone();
                             });
        // Silence from the driver fails the whole run. A channel the camera refuses is different:
        // it arrives as probed with false and is only noted.
        armTimeout(5000, noAnswer());
        driver->probe(ch);
    });
}

// Runs as the last queued step, so the queue is empty when the channels are added, in the order
// the caller gave them.
bool Calibrator::afterProbes(const QList<int> &channels)
{
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (measured.unsupported[ch])
            unsupportedNames << channelName(ch);
    }
    // A camera that refuses every channel is treated as one that doesn't answer, rather than
    // having everything turned off.
    if (unsupportedNames.size() == ChannelCount) {
        fail(noAnswer());
        return false;
    }

    for (int ch : channels) {
        if (ch >= 0 && ch < ChannelCount && !measured.unsupported[ch])
            addChannel(ch);
    }
    // Progress starts afresh here and covers the measuring steps only; the minimum of 1 keeps the
    // divisor valid when none were added.
    total = std::max(1, int(steps.size()));
    return true;
}

} // namespace kr
