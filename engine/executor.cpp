/*
 * Drives several cameras through a preset from one repeating timer. prepare() builds one run per
 * usable camera, then absolute moves bring them to the start, a closed speed loop follows the
 * tracks, and a last absolute move settles them at the end. tick() picks the work by state, and
 * holdTick() and finish() make the transitions between these stages. Following the playhead is a
 * separate state with its own phases, which uses the same runs, estimates and send helpers.
 * Position reports reach the estimates through onPosition() while the loop is active.
 */
#include "engine/executor.h"

#include "drivers/clock.h"
#include "drivers/clocktimer.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kr {

namespace {

// Stands for "no value". It compares unequal to everything, itself included, so a last-sent value
// of NaN forces the next send.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A report must be this much newer than the start of a wait to count as an arrival.
constexpr double freshReport = 0.05;
constexpr double cueTimeout = 20.0;
// Seconds after which a speed command that is still in force is sent again.
constexpr double resendInterval = 0.5;
// A planned speed below this counts as standing still.
constexpr double feedForwardFloor = 1e-6;
// The integral part may contribute at most this share of the fastest speed.
constexpr double integralShare = 0.3;
constexpr double zoomMovingLookAhead = 0.3;
// How far the zoom may be from its target, in zoom units, before the focus is held back.
constexpr double zoomGate = 40.0;
constexpr int zoomStableChecks = 5;
constexpr int settleStep = 3;
constexpr double chaseGain = 3.0;
constexpr double chaseAccelerationTime = 0.3;
constexpr double stillTime = 0.15;
constexpr double liveLimit = 20.0;
constexpr double keyToKeyFollowSeconds = 0.5;
constexpr double approachTimeout = 10.0;
constexpr double settleTimeout = 3.0;
constexpr double settleTimeoutZoomBeforeFocus = 10.0;

ChannelValues valuesAt(const Track &track, double t)
{
    return track.valueAt(t);
}

bool finite(double v)
{
    return std::isfinite(v);
}

// Two thirds up the speed table: 24 speeds give step 16. An empty table still gives step 1.
int gotoSpeed(const ChannelCalibration &c)
{
    return std::max(1, (2 * int(c.speeds.size())) / 3);
}

// Where an absolute move sends an axis: its target, else where the camera last reported it, so
// that it holds. NaN when there is neither: a value never reported is no position.
double targetOrReported(const Track &track, const CameraDriver &d, const double *values, int ch)
{
    if (track.enabled[ch] && finite(values[ch]))
        return values[ch];
    return d.known[ch] ? d.value[ch] : NaN;
}

// Where one axis stands against its target: there, away from it, or with no report since
// `freshSince`. An axis with neither a target nor a report holds, which counts as there.
enum class Reach { There, Away, NotReported };

// Distance is tested before freshness, so an old report far from the target counts as Away, not
// NotReported. An axis without a target but with a known position still needs a fresh report
// before it counts as There.
Reach reachOf(const Track &track, const CameraDriver &d, const ChannelValues &v, int ch,
              double tolerance, double freshSince)
{
    if (!track.enabled[ch] || (!finite(v[ch]) && !d.known[ch]))
        return Reach::There;
    if (d.known[ch] && finite(v[ch]) && std::abs(d.value[ch] - v[ch]) > tolerance)
        return Reach::Away;
    if (!d.known[ch] || d.sampleTime[ch] < freshSince)
        return Reach::NotReported;
    return Reach::There;
}

} // namespace

// With NaN as the last value sent, the first pass of sendLook() sends every enabled channel that
// has a finite value.
Executor::CameraRun::CameraRun() : focusValueSent(NaN)
{
    for (double &v : lookSent)
        v = NaN;
}

Executor::Executor(QObject *parent) : QObject(parent)
{
    m_preset.finalSettle = true;
    m_timer = new ClockTimer(this);
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &Executor::tick);
}

// A calibrated delay of 0 means that none was measured, so the default stands in for it.
double Executor::latency(const CameraRun &r, int ch) const
{
    const double d = r.driver ? r.driver->config.calibration[ch].delay : 0.0;
    return d > 0.0 ? d : defaultLatency;
}

void Executor::setState(State s)
{
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged(s);
}

void Executor::addDriver(const QString &cameraId, CameraDriver *driver)
{
    const auto it = m_drivers.constFind(cameraId);
    if (it != m_drivers.constEnd() && it.value() == driver)
        return;
    // The map holds a QPointer, so a driver deleted elsewhere reads as null instead of dangling.
    // The unique connection keeps a driver listed under two ids from delivering each report twice.
    m_drivers.insert(cameraId, QPointer<CameraDriver>(driver));
    if (driver)
        connect(driver, &CameraDriver::positionReceived, this, &Executor::onPosition,
                Qt::UniqueConnection);
}

void Executor::removeDriver(const QString &cameraId)
{
    const QPointer<CameraDriver> d = m_drivers.take(cameraId);
    if (!d)
        return;
    disconnect(d.data(), nullptr, this, nullptr);
    // The camera leaves the move it is in and stops there; the others go on.
    bool dropped = false;
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (it->driver == d) {
            it = m_runs.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    if (dropped && moving())
        d->stopAll();
}

// Ready is left out: the timer still ticks there, but the cameras are only held, so stop() has no
// motion to end.
bool Executor::moving() const
{
    return m_state == Cueing || m_state == Running || m_state == Settling || m_state == Following;
}

// ---- preparation and cueing ----------------------------------------------------------------

bool Executor::prepare(const Preset &preset, bool withMessages)
{
    m_preset = preset;
    // Runs are rebuilt from nothing, which also forgets the look values sent before; the next
    // sendLook() sends them all again.
    m_runs.clear();
    for (const Track &track : preset.tracks) {
        if (track.keys.isEmpty())
            continue;
        CameraDriver *driver = m_drivers.value(track.cameraId).data();
        if (!driver) {
            emit message(
                bilingual("A camera used in \"%1\" was not found", "「%1」のカメラが見つかりません")
                    .arg(preset.name));
            continue;
        }
        if (!driver->online) {
            emit message(bilingual("%1 is not connected, so it will not move in this preset",
                                   "%1 につながっていないので、このプリセットでは動かしません")
                             .arg(driver->config.name));
            continue;
        }
        CameraRun r;
        r.driver = driver;
        // The run works on its own copy of the track, so releaseChannel() can switch a channel off
        // without changing m_preset.
        r.track = track.withoutChannels(driver->config.unsupported);
        // These cameras get one absolute move per segment instead of a stream of speed steps, and
        // runTick(), finish() and followLive() treat them separately.
        r.keyToKey = driver->config.protocol == 3;
        // Applies only when both channels are in use and focus is driven by position; the focus
        // then waits until the zoom stands still.
        r.zoomBeforeFocus = r.track.enabled[Zoom] && r.track.enabled[Focus] &&
                            driver->config.calibration[Focus].byPosition > 0;
        for (SpeedQuantizer &q : r.quantizers) {
            q.error = 0.0;
            q.dither = dither;
        }
        if (withMessages && r.zoomBeforeFocus) {
            bool both = false;
            // The message is worth showing only if at least one segment moves both channels at
            // once.
            for (int s = 0; s < track.segments.size() && !both; ++s)
                both = track.peakSpeed(s, Zoom) > 0 && track.peakSpeed(s, Focus) > 0;
            if (both)
                emit message(
                    bilingual(
                        "%1 cannot zoom and focus at the same time. It keeps the picture "
                        "in focus while zooming; the focus of the points follows when the "
                        "zoom stops",
                        "%1 はズームとフォーカスを同時に動かせません。ズーム中はカメラがピント"
                        "を保ち、点のフォーカスはズームが止まってから合わせます")
                        .arg(driver->config.name));
        }
        m_runs.append(r);
    }
    if (m_runs.isEmpty()) {
        emit message(bilingual("There is no camera to move", "動かせるカメラがありません"));
        return false;
    }
    return true;
}

// Needs the runs from prepare(). The absolute moves are only started here; holdTick() sends what
// is still pending and decides when the cameras have arrived.
void Executor::startMoves()
{
    for (CameraRun &r : m_runs) {
        CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        const Values v = valuesAt(r.track, 0.0);
        d->applyModes(r.track.enabled.data(), r.track.exposureMode, r.track.whiteBalanceMode);
        gotoValues(r, v, gotoSpeed(d->config.calibration[Pan]),
                   gotoSpeed(d->config.calibration[Tilt]));
        // At most two look values go out now. holdAt() sends the others on later ticks, two at a
        // time, so they do not flood the camera.
        sendLook(r, v.data(), 2);
    }
    // Also the reference for fresh reports: atTargets() accepts only positions sampled at least
    // 0.05 s after this, so one from before the move does not pass as an arrival.
    m_stateSince = kr::now();
    setState(Cueing);
    m_timer->start(tickMs);
}

void Executor::gotoValues(CameraRun &r, const Values &values, int panSpeed, int tiltSpeed)
{
    CameraDriver *d = r.driver.data();
    if (!d)
        return;
    r.panTiltPending = false;
    if (r.track.enabled[Pan] || r.track.enabled[Tilt]) {
        r.panTiltSpeed[0] = panSpeed;
        r.panTiltSpeed[1] = tiltSpeed;
        // The move is marked as pending before the attempt. If an axis has no known position yet,
        // the flag stays set and holdAt() tries again on each tick.
        r.panTiltPending = true;
        sendPendingPanTilt(r, values);
    }
    if (r.track.enabled[Zoom] && finite(values[Zoom]))
        d->gotoZoom(values[Zoom]);
    r.focusSent = false;
    // The zoom has just been given a new target, so any count of steady readings is out of date.
    r.zoomStableTicks = 0;
    if (r.track.enabled[Focus]) {
        if (!r.zoomBeforeFocus) {
            if (finite(values[Focus]))
                d->gotoFocus(values[Focus]);
            // Marks the focus as done even when it has no value; otherwise holdAt() would keep
            // waiting for it.
            r.focusSent = true;
        } else {
            sendPendingFocus(r, values);
        }
    }
}

// With pan going to 500 and tilt never reported, nothing is sent yet. holdAt() requests both
// positions while the move is pending, and the first tilt report lets the command go out with that
// tilt as the value to hold.
void Executor::sendPendingPanTilt(CameraRun &r, const Values &values)
{
    CameraDriver *d = r.driver.data();
    if (!d || !r.panTiltPending)
        return;
    const double pan = targetOrReported(r.track, *d, values.data(), Pan);
    const double tilt = targetOrReported(r.track, *d, values.data(), Tilt);
    const bool panTarget = r.track.enabled[Pan] && finite(values[Pan]);
    const bool tiltTarget = r.track.enabled[Tilt] && finite(values[Tilt]);
    if (!panTarget && !tiltTarget) {
        r.panTiltPending = false; // both hold where they are
        return;
    }
    // Pan and tilt go out in one command: an axis to move waits until the other one has a
    // position to hold, rather than sending that one to a guess.
    if (!finite(pan) || !finite(tilt))
        return;
    d->gotoPanTilt(pan, tilt, r.panTiltSpeed[0], r.panTiltSpeed[1]);
    r.panTiltPending = false;
}

// Called once per tick until the focus has gone out. For a camera that zooms first, the zoom must
// be within 40 of its target and then read the same on five further calls: if a new reading
// arrives on call 1, the focus goes out on call 6. Any change in the reading starts the count
// again.
void Executor::sendPendingFocus(CameraRun &r, const Values &values)
{
    CameraDriver *d = r.driver.data();
    if (!d || !r.track.enabled[Focus] || r.focusSent)
        return;
    if (!finite(values[Focus])) {
        r.focusSent = true; // nothing to send
        return;
    }
    if (r.zoomBeforeFocus) {
        const double z = d->known[Zoom] ? d->value[Zoom] : NaN;
        // A zoom target without a value is not moved: only its standing still counts.
        const bool far =
            !finite(z) || (finite(values[Zoom]) && std::abs(z - values[Zoom]) > zoomGate);
        if (far || z != r.zoomSeen) {
            r.zoomSeen = z;
            r.zoomStableTicks = 0;
            return;
        }
        r.zoomSeen = z;
        if (++r.zoomStableTicks < zoomStableChecks)
            return;
    }
    d->gotoFocus(values[Focus]);
    r.focusSent = true;
}

// Sends look values that differ from the last ones sent, at most `limit` of them, and returns
// false if a changed one had to be left out. holdAt() uses that result to keep the cue or settle
// open.
bool Executor::sendLook(CameraRun &r, const double *values, int limit)
{
    CameraDriver *d = r.driver.data();
    if (!d)
        return true;
    const int start = r.lookNext;
    for (int i = 0; i < 13; ++i) {
        // Channels 4 to 16 form a ring that starts where the last call left off. With 4, 5 and 6
        // changed and a limit of 2, this call sends 4 and 5 and the next begins at 6, so a busy
        // low channel cannot starve the higher ones.
        const int ch = 4 + ((start - 4 + i) % 13);
        if (!r.track.enabled[ch] || !finite(values[ch]))
            continue;
        const double v = roundValue(ch, values[ch]);
        // The comparison is made on the rounded value, so a slow fade sends only when the rounded
        // number changes.
        if (v == r.lookSent[ch])
            continue;
        if (limit <= 0)
            return false;
        d->applyLook(ch, v);
        r.lookSent[ch] = v;
        r.lookNext = 4 + ((ch - 3) % 13);
        --limit;
    }
    return true;
}

// Checks pan to iris of every run that still has a driver; a camera whose driver is gone does not
// hold up the others.
bool Executor::atTargets(const double *tolerance, double t) const
{
    for (const CameraRun &r : m_runs) {
        const CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        const Values v = valuesAt(r.track, t);
        for (int ch = 0; ch <= Iris; ++ch)
            if (reachOf(r.track, *d, v, ch, tolerance[ch], m_stateSince + freshReport) !=
                Reach::There)
                return false;
    }
    return true;
}

void Executor::run(const Preset &preset)
{
    // Only the id and the direction are compared. A preset edited in the meantime still counts as
    // the same, and prepare() takes over its new content.
    const bool same = preset.id == m_preset.id && preset.reversed == m_preset.reversed;
    if (m_state == Cueing && same) {
        // The run is already waiting for the cameras to arrive. A cue without a run is instead
        // prepared again and turned into one.
        if (m_runPending)
            return;
        if (prepare(preset, true)) {
            m_runPending = true;
            startMoves();
        }
        return;
    }
    if (m_state == Ready && same) {
        if (!prepare(preset, true))
            return;
        m_runPending = true;
        // The cameras may have been moved since the cue. If one is off its start, or has not
        // reported since, the absolute moves are made again.
        if (!atTargets(startTolerance, 0.0)) {
            startMoves();
            return;
        }
        for (CameraRun &r : m_runs)
            if (r.driver)
                r.driver->applyModes(r.track.enabled.data(), r.track.exposureMode,
                                     r.track.whiteBalanceMode);
        m_stateSince = kr::now();
        // Even cameras that are in place pass through Cueing: holdTick() sends the look values and
        // starts the run once reports newer than this moment confirm the positions.
        setState(Cueing);
        if (!m_timer->isActive())
            m_timer->start(tickMs);
        return;
    }
    stop();
    if (prepare(preset, true)) {
        m_runPending = true;
        startMoves();
    }
}

void Executor::cue(const Preset &preset)
{
    stop();
    if (prepare(preset, true)) {
        // Without a pending run, holdTick() ends the cue in Ready instead of starting the run.
        m_runPending = false;
        startMoves();
    }
}

// Goes straight to Ready without the moves of startMoves(). The ticks that follow still send the
// look values of the start and ask for positions.
void Executor::assumeReady(const Preset &preset)
{
    stop();
    if (prepare(preset, false)) {
        m_stateSince = kr::now();
        setState(Ready);
        m_timer->start(tickMs);
    }
}

void Executor::stop()
{
    // Has to be tested before the state changes to Idle. The runs themselves remain until the next
    // prepare().
    if (moving()) {
        for (CameraRun &r : m_runs)
            if (r.driver)
                r.driver->stopAll();
    }
    m_timer->stop();
    m_runPending = false;
    setState(Idle);
}

// Works only during a run and only for channels above focus. With the channel disabled in the
// run's track, sendLook() skips it from then on, until prepare() builds new runs.
void Executor::releaseChannel(CameraDriver *driver, int ch)
{
    if (m_state != Running || ch <= Focus || ch >= ChannelCount)
        return;
    for (CameraRun &r : m_runs)
        if (r.driver.data() == driver)
            r.track.enabled[ch] = false;
}

void Executor::onPosition(int ch, double value, double sampleTime)
{
    // Only these two states have estimates seeded for the loop; elsewhere holdAt() and atTargets()
    // read the driver's values directly.
    if (m_state != Running && m_state != Following)
        return;
    if (ch < 0 || ch >= ChannelCount || !finite(value))
        return;
    // The camera is identified by the signal's sender, so this works only as a slot connected to a
    // driver.
    const QObject *from = sender();
    for (CameraRun &r : m_runs)
        if (r.driver && r.driver.data() == from)
            r.estimates[ch].correct(value, sampleTime);
}

// Has to come before any command of the same tick, so that speeds already due are counted into the
// position before new ones are queued.
void Executor::advanceAll(double now)
{
    for (CameraRun &r : m_runs)
        for (ChannelEstimate &e : r.estimates)
            e.advance(now);
}

void Executor::tick()
{
    const double now = kr::now();
    switch (m_state) {
    case Cueing:
    case Ready:
    case Settling:
        holdTick(now);
        break;
    case Running: {
        advanceAll(now);
        // Negative while the lead of startRun() runs down; the time shown stays at 0 until then.
        const double t = now - m_runStart;
        const double duration = m_preset.duration();
        m_time = std::clamp(t, 0.0, std::max(duration, 0.0));
        emit timeChanged(m_time);
        if (m_state != Running) // a receiver stopped the run
            break;
        if (t >= duration)
            finish(now);
        else
            runTick(t, now);
        break;
    }
    case Following:
        followTick(now);
        break;
    case Idle:
        break;
    }
}

void Executor::holdTick(double now)
{
    const double T = m_state == Settling ? m_preset.duration() : 0.0;
    // In Ready the focus is left alone, while the look values of the start are kept up to date.
    const bool done = holdAt(T, m_state != Ready);
    if (m_state == Cueing) {
        const bool arrived = done && atTargets(startTolerance, 0.0);
        if (!arrived && now - m_stateSince < cueTimeout)
            return;
        // A timeout does not cancel anything: the run starts, or the state becomes Ready, with the
        // cameras where they are.
        if (!arrived)
            emit message(bilingual("A camera did not reach its start position (timed out)",
                                   "スタート位置に届かないカメラがあります（時間切れ）"));
        if (m_runPending)
            startRun(now);
        else
            setState(Ready);
    } else if (m_state == Settling) {
        // One camera that focuses only after its zoom is enough to lengthen the wait for all, from
        // 3 to 10 s.
        bool zbf = false;
        for (const CameraRun &r : m_runs)
            zbf = zbf || r.zoomBeforeFocus;
        const bool arrived = done && atTargets(startTolerance, m_preset.duration());
        if (!arrived && now - m_stateSince <= (zbf ? settleTimeoutZoomBeforeFocus : settleTimeout))
            return;
        if (!arrived)
            reportShortOfEnd();
        // The timer is stopped and the state is Idle before finished() goes out, so a receiver can
        // start the next preset from within the signal.
        m_timer->stop();
        setState(Idle);
        emit finished();
    }
}

// True means that everything due has been sent, not that the cameras have arrived; atTargets()
// answers that. Callers need both.
bool Executor::holdAt(double t, bool withFocus)
{
    bool done = true;
    for (CameraRun &r : m_runs) {
        CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        const Values v = valuesAt(r.track, t);
        sendPendingPanTilt(r, v);
        if (!sendLook(r, v.data(), 2))
            done = false;
        if (withFocus) {
            sendPendingFocus(r, v);
            if (r.track.enabled[Focus] && !r.focusSent)
                done = false;
        }
        // A pending pan/tilt command needs the position of both axes, so a disabled one is asked
        // for as well.
        for (int ch = 0; ch <= Iris; ++ch)
            if (r.track.enabled[ch] || (r.panTiltPending && ch <= Tilt))
                d->requestPosition(ch);
    }
    return done;
}

// ---- the closed-loop run -----------------------------------------------------------------

void Executor::startRun(double now)
{
    // A command takes effect one latency after it is sent, so the loop must start before time 0.
    // The slowest enabled channel sets the lead: with latencies of 0.2 and 0.35 s, the first tick
    // runs at t = -0.35 and aims the slower channel exactly at 0.
    double lead = 0.0;
    for (CameraRun &r : m_runs) {
        CameraDriver *d = r.driver.data();
        const Key &first = r.track.keys.first();
        for (int ch = 0; ch < ChannelCount; ++ch) {
            // The last report is the best starting point, then the value of the first key. With
            // neither, the estimate stays invalid and runTick() holds the channel still.
            double v = d && d->known[ch] ? d->value[ch] : NaN;
            if (!finite(v))
                v = first.value[ch];
            if (finite(v))
                r.estimates[ch].seed(v, now);
            else
                r.estimates[ch] = ChannelEstimate();
            r.quantizers[ch].error = 0.0;
            r.integral[ch] = 0.0;
        }
        // The cue used absolute moves, so no speed step is in force; the first step other than 0
        // counts as a change and is sent at once.
        for (int &s : r.lastStep)
            s = 0;
        r.panTiltPending = false;
        if (!d)
            continue;
        for (int ch = 0; ch <= Focus; ++ch) {
            if (!r.track.enabled[ch])
                continue;
            const bool byPos = d->config.calibration[ch].byPosition > 0;
            lead = std::max(lead, byPos ? focusLookAhead : latency(r, ch));
        }
    }
    m_runPending = false;
    m_runStart = now + lead;
    m_time = 0.0;
    setState(Running);
    runTick(-lead, now);
}

// One step of the control loop for each camera. Speed-driven channels compare the track with the
// estimate, both one latency ahead, and turn the difference into a speed step. Focus by position
// and look values are sent separately, and the position requests at the end bring in the reports
// that correct the estimates.
void Executor::runTick(double t, double now)
{
    const double dt = tickMs * 0.001;
    for (CameraRun &r : m_runs) {
        CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        double S[ChannelCount];
        double V[ChannelCount];
        r.track.sample(t, S, V);

        if (r.keyToKey) {
            // The next move goes out one latency before its segment begins, and once per segment,
            // because r.segment remembers the last one. With the next key at 8 s, t = 3 and a
            // latency of 0.2 s, the camera gets 4.8 s for the move.
            const double A = latency(r, Pan);
            const int m = r.track.segmentAt(t + A);
            if (m >= 0 && m != r.segment && m + 1 < r.track.keys.size()) {
                const Key &next = r.track.keys[m + 1];
                keyToKeyMove(r, next.value.data(), next.t - (t + A));
                r.segment = m;
            }
            sendLook(r, S, 2);
            d->requestPosition(Pan);
            d->requestPosition(Zoom);
            continue;
        }

        // Channels skipped below keep step 0, so drive() stops a speed-driven channel that has
        // lost its target.
        int steps[4] = {0, 0, 0, 0};
        for (int ch = 0; ch <= Focus; ++ch) {
            const ChannelCalibration &cal = d->config.calibration[ch];
            if (!r.track.enabled[ch] || cal.speeds.isEmpty() || cal.byPosition > 0)
                continue;
            const double A = latency(r, ch);
            double at[ChannelCount];
            double vel[ChannelCount];
            // A speed sent now acts only after the latency A, so the target is read at t + A. The
            // estimate is read at now + A, which counts in the commands still on their way;
            // without that the loop would correct the same error repeatedly.
            r.track.sample(t + A, at, vel);
            ChannelEstimate &est = r.estimates[ch];
            const double target = at[ch];
            const double ff = vel[ch];
            if (!finite(target) || !finite(ff) || !est.valid) {
                // Nothing to aim at (or nothing known about the camera): hold still and
                // leave the loop state as it is, so it cannot be poisoned.
                est.queueSpeed(0.0, now, A);
                continue;
            }
            const double e = target - est.valueAt(now + A);
            const double top = cal.speeds.last();
            // The planned speed does most of the work; the proportional and integral parts only
            // remove the remaining error.
            double cmd = proportionalGain * e + ff + r.integral[ch];
            // The integral stands still while the command is at the speed limit. Otherwise it
            // would keep growing during a move the camera cannot keep up with, and overshoot
            // afterwards.
            if (std::abs(cmd) < top)
                r.integral[ch] = std::clamp(r.integral[ch] + dt * (integralGain * e),
                                            -integralShare * top, integralShare * top);
            cmd = std::clamp(cmd, -top, top);
            // Within the dead band, and with no planned movement, the axis rests instead of
            // hunting around its target. During a planned move the band does not apply, so slow
            // moves are not cut off.
            if (std::abs(ff) < feedForwardFloor && std::abs(e) < deadBand[ch])
                cmd = 0.0;
            const int step = r.quantizers[ch].stepFor(cmd, cal.speeds);
            steps[ch] = step;
            // The estimate gets the speed of the step that was chosen, not the ideal command,
            // because the step is what the camera will carry out.
            est.queueSpeed(stepSpeed(step, cal.speeds), now, A);
        }
        // Comes before the focus, which uses the same zoom step to tell whether the zoom is
        // moving.
        drive(r, steps, now);
        byPositionFocus(r, t, now, V, steps);
        sendLook(r, S, 2);
        for (int ch = 0; ch <= Focus; ++ch)
            if (r.track.enabled[ch])
                d->requestPosition(ch);
    }
}

// Sends a step when it changes and repeats one other than 0 every 0.5 s; a stop is sent once. The
// lastSend entries are 0 for pan and tilt, 1 for zoom and 2 for focus.
void Executor::drive(CameraRun &r, const int steps[4], double now)
{
    CameraDriver *d = r.driver.data();
    if (!d)
        return;
    if (r.track.enabled[Pan] || r.track.enabled[Tilt]) {
        // Pan and tilt share one command, so a change in either sends both again.
        const bool changed = steps[Pan] != r.lastStep[Pan] || steps[Tilt] != r.lastStep[Tilt];
        const bool moving = steps[Pan] != 0 || steps[Tilt] != 0;
        if (changed || (moving && now - r.lastSend[0] > resendInterval)) {
            d->drivePanTilt(steps[Pan], steps[Tilt]);
            r.lastStep[Pan] = steps[Pan];
            r.lastStep[Tilt] = steps[Tilt];
            r.lastSend[0] = now;
        }
    }
    if (r.track.enabled[Zoom]) {
        const int s = steps[Zoom];
        if (s != r.lastStep[Zoom] || (s != 0 && now - r.lastSend[1] > resendInterval)) {
            d->driveZoom(s);
            r.lastStep[Zoom] = s;
            r.lastSend[1] = now;
        }
    }
    // Focus by position is left to byPositionFocus(), which uses the same send time; a speed
    // command here would disturb its move.
    if (r.track.enabled[Focus] && d->config.calibration[Focus].byPosition <= 0) {
        const int s = steps[Focus];
        if (s != r.lastStep[Focus] || (s != 0 && now - r.lastSend[2] > resendInterval)) {
            d->driveFocus(s);
            r.lastStep[Focus] = s;
            r.lastSend[2] = now;
        }
    }
}

// Sends the focus as absolute positions, aimed focusLookAhead seconds ahead because the lens needs
// time to get there. It does nothing for focus driven by speed.
void Executor::byPositionFocus(CameraRun &r, double t, double now, const double *velocities,
                               const int steps[4])
{
    CameraDriver *d = r.driver.data();
    if (!d || !r.track.enabled[Focus] || d->config.calibration[Focus].byPosition <= 0)
        return;
    if (r.zoomBeforeFocus) {
        double ahead[ChannelCount];
        double aheadVel[ChannelCount];
        r.track.sample(t + zoomMovingLookAhead, ahead, aheadVel);
        // The zoom counts as moving if it has a step now, or if the plan moves it now or 0.3 s
        // from now. The look-ahead stops focus commands shortly before a zoom begins.
        if (steps[Zoom] != 0 || std::abs(velocities[Zoom]) > feedForwardFloor ||
            std::abs(aheadVel[Zoom]) > feedForwardFloor) {
            // Forgets the last value, so the focus is sent again after the zoom even if its target
            // is the same; the camera may have refocused by itself meanwhile.
            r.focusValueSent = NaN;
            return;
        }
    }
    // The 5 ms of slack keeps a tick that comes slightly early from delaying the send by a whole
    // tick.
    if (now - r.lastSend[2] < focusInterval - 0.005)
        return;
    const double target = valuesAt(r.track, t + focusLookAhead)[Focus];
    if (!finite(target))
        return;
    const double f = std::round(target);
    if (f != r.focusValueSent)
        d->gotoFocus(f);
    // The time is noted even when the value was unchanged, so the target is looked at once per
    // interval.
    r.focusValueSent = f;
    r.lastSend[2] = now;
}

// Gives each axis a speed step chosen from its present value, its target and the time available,
// so that the axes arrive together as far as their steps allow. An axis without a target is sent
// to its reported position, and pan and tilt wait until both have a value.
void Executor::keyToKeyMove(CameraRun &r, const double *values, double seconds)
{
    CameraDriver *d = r.driver.data();
    if (!d)
        return;
    const CameraConfig &c = d->config;
    if (r.track.enabled[Zoom] && finite(values[Zoom]))
        d->gotoZoom(values[Zoom], c.speedStepFor(Zoom, d->value[Zoom], values[Zoom], seconds));
    if (r.track.enabled[Pan] || r.track.enabled[Tilt]) {
        const double pan = targetOrReported(r.track, *d, values, Pan);
        const double tilt = targetOrReported(r.track, *d, values, Tilt);
        if (finite(pan) && finite(tilt))
            d->gotoPanTilt(pan, tilt, c.speedStepFor(Pan, d->value[Pan], pan, seconds),
                           c.speedStepFor(Tilt, d->value[Tilt], tilt, seconds));
    }
}

// Ends the run at the last key. Speed-driven cameras are stopped first and then sent to the exact
// end position, which removes the error left by the loop.
void Executor::finish(double now)
{
    const double duration = m_preset.duration();
    const bool settle = m_preset.finalSettle;
    for (CameraRun &r : m_runs) {
        CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        // A key-to-key camera finishes its last move on its own; stopping or re-aiming it
        // would cut that move short.
        if (!(r.keyToKey && settle))
            d->stopAll();
        const Values v = valuesAt(r.track, duration);
        // Without settling no further tick follows, so all remaining look values must go out now.
        // With settling, holdAt() sends the rest.
        sendLook(r, v.data(), settle ? 2 : ChannelCount);
        if (settle && !r.keyToKey)
            gotoValues(r, v, settleStep, settleStep);
    }
    m_time = std::max(duration, 0.0);
    emit timeChanged(m_time);
    // Starts the settle timeout and sets the time from which reports count as fresh.
    m_stateSince = now;
    if (!settle) {
        m_timer->stop();
        setState(Idle);
        emit finished();
    } else {
        setState(Settling);
    }
}

void Executor::reportShortOfEnd()
{
    const double duration = m_preset.duration();
    QStringList texts;
    for (const CameraRun &r : m_runs) {
        const CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        const Values v = valuesAt(r.track, duration);
        QStringList channels;
        for (int ch = 0; ch <= Iris; ++ch) {
            // Uses the tolerance and freshness of atTargets(), so the channels named are the ones
            // that kept the settle from ending. A camera with all axes There adds no text.
            switch (reachOf(r.track, *d, v, ch, startTolerance[ch], m_stateSince + freshReport)) {
            case Reach::Away:
                channels << bilingual("%1 %2 away", "%1 あと %2")
                                .arg(channelName(ch),
                                     QString::number(std::abs(d->value[ch] - v[ch]), 'f',
                                                     ch == Iris ? 1 : 0));
                break;
            case Reach::NotReported:
                channels
                    << bilingual("%1 not reported", "%1 は位置の返事なし").arg(channelName(ch));
                break;
            case Reach::There:
                break;
            }
        }
        if (channels.isEmpty())
            continue;
        texts << bilingual("%1 did not reach the end of the preset (timed out): %2",
                           "%1 はプリセットの終わりの位置に届きませんでした（時間切れ）：%2")
                     .arg(d->config.name, channels.join(bilingual(", ", "、")));
    }
    // Emitted after the loop: a receiver may change the runs.
    for (const QString &text : texts)
        emit message(text);
}

// ---- following the playhead ----------------------------------------------------------------

bool Executor::follow(const Preset &preset, double t)
{
    // A repeated call for the same preset only moves the target and takes hold again; the runs and
    // estimates stay as they are.
    if (m_state == Following && preset.id == m_preset.id) {
        m_followHeld = true;
        setFollowTime(t);
        return true;
    }
    // A cue, a run, a settle or the following of another preset is not interrupted; the caller has
    // to stop it first.
    if (m_state != Idle && m_state != Ready)
        return false;
    stop();
    if (!prepare(preset, false))
        return false;
    const double now = kr::now();
    m_followHeld = true;
    m_followChanged = now;
    m_followPhase = Live;
    m_followTarget = std::clamp(t, 0.0, std::max(m_preset.duration(), 0.0));
    for (CameraRun &r : m_runs) {
        CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        d->applyModes(r.track.enabled.data(), r.track.exposureMode, r.track.whiteBalanceMode);
        const Values v = valuesAt(r.track, m_followTarget);
        for (int ch = 0; ch < ChannelCount; ++ch) {
            // As in startRun(), the last report comes first; here the fallback is the value at the
            // playhead.
            double x = d->known[ch] ? d->value[ch] : NaN;
            if (!finite(x))
                x = v[ch];
            if (finite(x))
                r.estimates[ch].seed(x, now);
        }
    }
    setState(Following);
    m_timer->start(tickMs);
    return true;
}

void Executor::setFollowTime(double t)
{
    if (m_state != Following)
        return;
    const double c = std::clamp(t, 0.0, std::max(m_preset.duration(), 0.0));
    // An unchanged time is ignored, so repeated calls do not restart the still time that
    // followLive() waits for.
    if (c != m_followTarget)
        newFollowTarget(c, kr::now());
}

// Takes effect later: followTick() goes to Idle only once the cameras have arrived or timed out.
void Executor::releaseFollow()
{
    m_followHeld = false;
}

void Executor::newFollowTarget(double c, double now)
{
    m_followTarget = c;
    m_followChanged = now;
    // While live, the chase goes on from its present speed toward the new target, without a jolt.
    if (m_followPhase == Live)
        return;
    m_followPhase = Live;
    // After the absolute moves of the approach, the old chase speeds no longer describe the
    // motion, so the ramp starts from zero and the focus is sent afresh.
    for (CameraRun &r : m_runs) {
        for (double &s : r.followSpeed)
            s = 0.0;
        r.focusValueSent = NaN;
        for (SpeedQuantizer &q : r.quantizers)
            q.error = 0.0;
    }
}

// Live chases the playhead with speed steps, Approach makes the exact absolute move once it rests,
// and Arrived holds there. A new target leads back to Live from either of the later phases.
void Executor::followTick(double now)
{
    advanceAll(now);
    if (m_followPhase == Live) {
        followLive(now);
        return;
    }
    const bool done = holdAt(m_followTarget, true);
    if (m_followPhase == Approach) {
        if (done && atTargets(startTolerance, m_followTarget)) {
            m_followPhase = Arrived;
        } else if (now - m_stateSince >= approachTimeout) {
            emit message(
                bilingual("A camera did not reach this position of the timeline (timed out)",
                          "タイムラインの位置に届かないカメラがあります（時間切れ）"));
            m_followPhase = Arrived;
        }
    }
    // While the playhead is held, the state stays Following, so the next move of it is picked up
    // at once. No finished() is sent here.
    if (m_followPhase == Arrived && !m_followHeld) {
        m_timer->stop();
        setState(Idle);
    }
}

// Chases a target that may jump at any time, so there is no planned speed to feed forward: the
// speed follows from the distance alone, within limits on speed and acceleration. It also decides
// when the playhead has rested long enough for the exact move.
void Executor::followLive(double now)
{
    const double dt = tickMs * 0.001;
    bool near = true;
    for (CameraRun &r : m_runs) {
        CameraDriver *d = r.driver.data();
        if (!d)
            continue;
        const Values v = valuesAt(r.track, m_followTarget);
        if (r.keyToKey) {
            // Sent on every tick with the same 0.5 s, so the move is re-aimed as the playhead
            // travels.
            keyToKeyMove(r, v.data(), keyToKeyFollowSeconds);
            for (int ch = 0; ch <= Zoom; ++ch)
                if (r.track.enabled[ch] && finite(v[ch]) &&
                    std::abs(v[ch] - d->value[ch]) > startTolerance[ch])
                    near = false;
            sendLook(r, v.data(), 2);
            d->requestPosition(Pan);
            d->requestPosition(Zoom);
            continue;
        }
        int steps[4] = {0, 0, 0, 0};
        for (int ch = 0; ch <= Focus; ++ch) {
            const ChannelCalibration &cal = d->config.calibration[ch];
            if (!r.track.enabled[ch] || cal.speeds.isEmpty() || cal.byPosition > 0)
                continue;
            const double A = latency(r, ch);
            ChannelEstimate &est = r.estimates[ch];
            if (!finite(v[ch]) || !est.valid) {
                est.queueSpeed(0.0, now, A);
                continue;
            }
            const double e = v[ch] - est.valueAt(now + A);
            const double w = stepSpeed(gotoSpeed(cal), cal.speeds);
            // Full chase speed is reached in 0.3 s: with w = 1000, the speed changes by about 333
            // in a tenth of a second. An error of 50 asks for 150 units/s.
            const double maxChange = (w / chaseAccelerationTime) * dt;
            const double desired =
                std::abs(e) < deadBand[ch] ? 0.0 : std::clamp(chaseGain * e, -w, w);
            r.followSpeed[ch] += std::clamp(desired - r.followSpeed[ch], -maxChange, maxChange);
            const int step = r.quantizers[ch].stepFor(r.followSpeed[ch], cal.speeds);
            steps[ch] = step;
            est.queueSpeed(stepSpeed(step, cal.speeds), now, A);
            // Being close is not enough: a channel passing its target at speed is not yet near.
            // Its speed must also be at most six tolerances per second.
            if (std::abs(e) > startTolerance[ch] ||
                std::abs(r.followSpeed[ch]) > 6 * startTolerance[ch])
                near = false;
        }
        drive(r, steps, now);
        if (r.track.enabled[Focus] && d->config.calibration[Focus].byPosition > 0) {
            // The focus waits until the zoom stands within 40 of its target by the estimate. A
            // zoom target of NaN compares as false and so does not hold the focus back.
            if (r.zoomBeforeFocus &&
                (steps[Zoom] != 0 || std::abs(v[Zoom] - r.estimates[Zoom].position) > zoomGate)) {
                r.focusValueSent = NaN;
            } else if (finite(v[Focus])) {
                const double f = std::round(v[Focus]);
                // The value is remembered only when it is sent, so one that comes too soon is
                // tried again on the next tick.
                if (f != r.focusValueSent && now - r.lastSend[2] >= focusInterval - 0.005) {
                    d->gotoFocus(f);
                    r.focusValueSent = f;
                    r.lastSend[2] = now;
                }
            }
        }
        sendLook(r, v.data(), 2);
        for (int ch = 0; ch <= Focus; ++ch)
            if (r.track.enabled[ch])
                d->requestPosition(ch);
    }
    const double since = now - m_followChanged;
    // The approach begins when all channels are near and the target has rested for 0.15 s, or
    // after 20 s in any case, so an axis that cannot get near does not keep the chase going.
    if ((near && since >= stillTime) || since >= liveLimit) {
        for (CameraRun &r : m_runs) {
            CameraDriver *d = r.driver.data();
            // Its absolute move to this target is already under way; stopping it would only cut it
            // short.
            if (!d || r.keyToKey)
                continue;
            // The order matters: a stop after gotoValues() would cancel the new move. As stopAll()
            // bypasses drive(), lastStep is cleared by hand; otherwise a later chase with the same
            // step would look unchanged and could be held back for up to 0.5 s.
            d->stopAll();
            for (int &s : r.lastStep)
                s = 0;
            // Without a queued zero the estimates would run on at the last chase speed. They do
            // not know of the absolute move; the reports bring them along through correct().
            for (ChannelEstimate &e : r.estimates)
                e.queueSpeed(0.0, now, defaultLatency);
            gotoValues(r, valuesAt(r.track, m_followTarget), settleStep, settleStep);
        }
        m_followPhase = Approach;
        m_stateSince = now;
    }
}

} // namespace kr
