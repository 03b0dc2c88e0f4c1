#include "drivers/sim/simdriver.h"

#include "model/channels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kr {

namespace {

// Time from a position request to the moment its value is taken, and to its answer.
constexpr double sampleDelay = 0.01;
constexpr double answerDelay = 0.02;
// The nominal tick, and a bound on the catch-up work after a long stall.
constexpr double tickStep = 0.005;
constexpr int tickMs = 5;
constexpr int maxSteps = 2000;
// Due times are sums of doubles: one that falls on a tick, give or take a rounding, belongs to
// that tick and not to the next.
constexpr double dueSlack = 1e-9;
// A one-push white balance takes the camera about a second; a probe answer comes at once.
constexpr int onePushMs = 1000;
constexpr int probeMs = 10;

int signOf(int step)
{
    return (step > 0) - (step < 0);
}

} // namespace

SimDriver::SimDriver(const CameraConfig &config, QObject *parent) : CameraDriver(config, parent)
{
    tickTimer.setInterval(tickMs);
    connect(&tickTimer, &ClockTimer::timeout, this, &SimDriver::tick);

    position[Pan] = 0;
    position[Tilt] = 0;
    position[Zoom] = 2000;
    position[Focus] = 6000;
    position[Iris] = 8;
    for (int ch = ColorTemp; ch < ChannelCount; ++ch)
        position[ch] = channelDefault(ch);

    rememberWhiteBalanceMode(1);
    exposureMode = 3;
    gainMax = 20;
}

SimDriver::~SimDriver() = default;

const CameraConfig &SimDriver::simulatedCamera()
{
    static const CameraConfig camera = CameraConfig::defaults(2);
    return camera;
}

double SimDriver::speed(int row, int step)
{
    if (row < 0 || row >= MotionChannelCount || step <= 0)
        return 0;
    const QList<double> &table = simulatedCamera().calibration[row].speeds;
    if (table.isEmpty())
        return 0;
    const int s = std::min(step, int(table.size()));
    return table[s - 1] * (1 + 0.15 * std::sin(0.5 * s + row));
}

double SimDriver::simulatedPosition(int ch) const
{
    return ch >= 0 && ch < ChannelCount ? position[ch] : 0;
}

double SimDriver::simulatedVelocity(int ch) const
{
    return isMotionChannel(ch) ? velocity[ch] : 0;
}

bool SimDriver::gotoActive(int ch) const
{
    return isMotionChannel(ch) && gotoOn[ch];
}

void SimDriver::schedule(std::function<void()> action)
{
    actions.push_back({clock + latency, std::move(action)});
}

void SimDriver::open()
{
    lastTick = now();
    clock = lastTick;
    tickTimer.start();
    setOnline(true);
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (ch == ColorTemp && whiteBalanceMode != 3)
            continue;
        reportPosition(ch, position[ch], clock);
    }
}

void SimDriver::close()
{
    tickTimer.stop();
    setOnline(false);
}

void SimDriver::drive(int row, int step)
{
    const double v = signOf(step) * speed(row, std::abs(step));
    schedule([this, row, v] {
        gotoOn[row] = false;
        commanded[row] = v;
    });
}

void SimDriver::drivePanTilt(int panStep, int tiltStep)
{
    const double pan = signOf(panStep) * speed(Pan, std::abs(panStep));
    const double tilt = signOf(tiltStep) * speed(Tilt, std::abs(tiltStep));
    schedule([this, pan, tilt] {
        gotoOn[Pan] = false;
        gotoOn[Tilt] = false;
        commanded[Pan] = pan;
        commanded[Tilt] = tilt;
    });
}

void SimDriver::driveZoom(int step)
{
    drive(Zoom, step);
}

void SimDriver::driveFocus(int step)
{
    drive(Focus, step);
}

void SimDriver::stopAll()
{
    drivePanTilt(0, 0);
    driveZoom(0);
    driveFocus(0);
}

void SimDriver::startGoto(int row, double target, double v)
{
    gotoOn[row] = true;
    gotoTarget[row] = target;
    gotoSpeed[row] = v;
}

void SimDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    const double panV = speed(Pan, std::max(panSpeed, 1));
    const double tiltV = speed(Tilt, std::max(tiltSpeed, 1));
    schedule([this, pan, tilt, panV, tiltV] {
        startGoto(Pan, pan, panV);
        startGoto(Tilt, tilt, tiltV);
    });
}

void SimDriver::home()
{
    gotoPanTilt(0, 0, 12, 12);
}

void SimDriver::gotoZoom(double zoom)
{
    const int n = int(simulatedCamera().calibration[Zoom].speeds.size());
    const double v = speed(Zoom, std::min(n, 8));
    schedule([this, zoom, v] { startGoto(Zoom, zoom, v); });
}

void SimDriver::gotoFocus(double focus)
{
    const int n = int(simulatedCamera().calibration[Focus].speeds.size());
    const double v = speed(Focus, std::min(n, 16));
    schedule([this, focus, v] { startGoto(Focus, focus, v); });
}

void SimDriver::setIris(int v)
{
    const double iris = std::clamp(v, 0, 17);
    schedule([this, iris] { position[Iris] = iris; });
    // Like a camera that echoes the value it was given before the iris has moved.
    reportPosition(Iris, iris, clock);
}

void SimDriver::setLook(int ch, double v)
{
    if (ch < ColorTemp || ch >= ChannelCount)
        return;
    if ((ch == Gain || ch == Shutter) && exposureMode != 4)
        return;
    if (ch == ColorTemp)
        rememberWhiteBalanceMode(3);
    if ((ch == RGain || ch == BGain) && whiteBalanceMode != 4)
        return;
    const double rounded = roundValue(ch, v);
    schedule([this, ch, rounded] { position[ch] = rounded; });
    reportPosition(ch, rounded, clock);
}

void SimDriver::setManualFocus(bool manual)
{
    manualFocus = manual;
}

void SimDriver::setExposureMode(int mode)
{
    exposureMode = mode;
}

void SimDriver::requestLook() {}

void SimDriver::setWhiteBalanceMode(int mode)
{
    rememberWhiteBalanceMode(mode);
    if (mode == 2)
        ClockTimer::singleShot(onePushMs, this, [this] { emit onePushFinished(); });
    else if (mode == 3)
        requestPosition(ColorTemp);
}

void SimDriver::probe(int ch)
{
    ClockTimer::singleShot(probeMs, this, [this, ch] { emit probed(ch, true); });
}

void SimDriver::requestPosition(int ch)
{
    if (ch < 0 || ch >= ChannelCount)
        return;
    if (ch == ColorTemp && whiteBalanceMode != 3)
        return;
    if (ch == Tilt)
        ch = Pan;
    for (const Answer &a : answers) {
        if (a.ch == ch)
            return;
    }
    answers.push_back({clock + sampleDelay, clock + answerDelay, ch, false, 0, 0, 0});
}

void SimDriver::tick()
{
    const double t = now();
    const double dt = t - lastTick;
    lastTick = t;
    if (dt <= 0)
        return;
    // A tick that comes late (a busy GUI thread) is run as the steps it missed, so ramps,
    // braking and the times at which answers are sampled stay as fine as on time.
    const int steps = int(std::clamp(std::ceil(dt / tickStep - 1e-9), 1.0, double(maxSteps)));
    const double from = clock;
    for (int i = 1; i < steps; ++i)
        step(from + dt * i / steps);
    step(from + dt);
}

void SimDriver::step(double to)
{
    const double dt = to - clock;
    clock = to;

    while (!actions.empty() && clock + dueSlack >= actions.front().due) {
        const std::function<void()> run = std::move(actions.front().run);
        actions.pop_front();
        run();
    }

    const CameraConfig &sim = simulatedCamera();
    for (int ch = 0; ch < MotionChannelCount; ++ch) {
        double desired = commanded[ch];
        if (gotoOn[ch]) {
            const double d = gotoTarget[ch] - position[ch];
            if (std::abs(d) < 0.5) {
                position[ch] = gotoTarget[ch];
                velocity[ch] = 0;
                commanded[ch] = 0;
                gotoOn[ch] = false;
                continue;
            }
            // The fastest speed from which the axis can still brake to the target when it
            // loses a·h per step of h: the stepped form of sqrt(2·a·d), which a stepped axis
            // would follow too late and overshoot. Taken for the longest step, it also holds
            // for the shorter ones of a catch-up.
            const double h = std::max(dt, tickStep);
            const double slowing = acceleration[ch] * h;
            const double brake =
                slowing * (std::sqrt(0.25 + 2 * std::abs(d) / (slowing * h)) - 0.5);
            desired = std::min(brake, gotoSpeed[ch]);
            if (d < 0)
                desired = -desired;
        }
        const double maxChange = acceleration[ch] * dt;
        velocity[ch] += std::clamp(desired - velocity[ch], -maxChange, maxChange);
        const double next = position[ch] + velocity[ch] * dt;
        // Steps of uneven length can still reach the target within a step: an axis that is
        // braking onto it stops on it rather than passing it. One that comes in too fast to
        // brake passes the target and turns back.
        const bool braking = std::abs(velocity[ch]) <= std::abs(desired) + maxChange + 1e-9;
        if (gotoOn[ch] && braking &&
            (next - gotoTarget[ch]) * (gotoTarget[ch] - position[ch]) >= 0) {
            position[ch] = gotoTarget[ch];
            velocity[ch] = 0;
            commanded[ch] = 0;
            gotoOn[ch] = false;
        } else {
            position[ch] = next;
        }
        if (position[ch] < sim.rangeMin[ch]) {
            position[ch] = sim.rangeMin[ch];
            velocity[ch] = 0;
        } else if (position[ch] > sim.rangeMax[ch]) {
            position[ch] = sim.rangeMax[ch];
            velocity[ch] = 0;
        }
    }

    for (Answer &a : answers) {
        if (!a.sampled && clock + dueSlack >= a.sampleAt) {
            a.pan = position[Pan];
            a.tilt = position[Tilt];
            a.value = position[a.ch];
            a.sampled = true;
        }
    }

    while (!answers.empty() && clock + dueSlack >= answers.front().answerAt) {
        const Answer a = answers.front();
        answers.pop_front();
        const double at = clock - sampleDelay;
        // A value set by setIris or setLook shortly before still holds over the older sample.
        if (a.ch >= Iris && known[a.ch] && sampleTime[a.ch] + latency > a.sampleAt)
            continue;
        if (a.ch == Pan) {
            reportPosition(Pan, std::round(a.pan), at);
            reportPosition(Tilt, std::round(a.tilt), at);
        } else if (a.ch == ColorTemp && whiteBalanceMode != 3) {
            continue;
        } else {
            reportPosition(a.ch, std::round(a.value), at);
        }
    }
}

} // namespace kr
