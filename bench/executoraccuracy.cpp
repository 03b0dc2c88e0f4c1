// Tracking accuracy of the closed-loop executor on simulated cameras, against the classic
// preset-recall way of moving (one absolute goto per key at a speed that covers the segment).
// Every move runs on the simulator's default configuration and on the one a calibration of the
// simulator measured. The error is the simulator's true position against the track at every
// executor tick, not its rounded reports. Runs in simulated time unless --real-time is given.
// Usage: bench_executoraccuracy [--real-time] [--quick] (--quick: one camera count only)

#include "drivers/clock.h"
#include "drivers/clocktimer.h"
#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "engine/calibrator.h"
#include "engine/executor.h"
#include "model/channels.h"
#include "model/project.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace kr;

namespace {

// The executor's work is timed call by call on the one thread that runs everything. A thread
// CPU clock costs a system call per read, more than a report's handling takes, so the steady
// clock times these short intervals: on a thread that is not preempted it counts the same.
double threadCpu()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What one pair of threadCpu calls costs, taken off every measured interval.
double cpuReadCost()
{
    constexpr int n = 200000;
    const double begin = threadCpu();
    for (int i = 0; i < n; ++i)
        threadCpu();
    return 2 * (threadCpu() - begin) / n;
}

// Simulated time, or the real event loop.
class Time
{
public:
    explicit Time(bool realTime)
    {
        if (!realTime)
            manual.emplace();
    }

    bool waitUntil(const std::function<bool()> &done, double seconds)
    {
        if (manual)
            return manual->advanceUntil(done, seconds);
        const double end = kr::now() + seconds;
        QEventLoop loop;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || kr::now() > end)
                loop.quit();
        });
        poll.start(1);
        if (!done())
            loop.exec();
        return done();
    }

    void pause(double seconds)
    {
        waitUntil([] { return false; }, seconds);
    }

private:
    std::optional<testing::ManualTime> manual;
};

struct Move
{
    const char *name;
    QList<int> channels;
    QList<Key> keys;
    QList<Curve> curves; // one per segment, for every channel
};

Key key(double t, std::initializer_list<std::pair<int, double>> values)
{
    Key k;
    k.t = t;
    for (const auto &p : values)
        k.value[p.first] = p.second;
    return k;
}

const Curve linear{1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
const Curve easeInOut{0.42, 0.0, 0.58, 1.0};
const Curve easeOut{0.0, 0.0, 0.58, 1.0};

QList<Move> moves()
{
    return {
        {"slow pan", {Pan}, {key(0, {{Pan, 0}}), key(4, {{Pan, 120}})}, {linear}},
        {"fast pan", {Pan}, {key(0, {{Pan, -400}}), key(3, {{Pan, 500}})}, {easeInOut}},
        {"pan/tilt/zoom",
         {Pan, Tilt, Zoom},
         {key(0, {{Pan, -200}, {Tilt, 0}, {Zoom, 2000}}),
          key(3, {{Pan, 300}, {Tilt, 200}, {Zoom, 8000}})},
         {easeInOut}},
        {"eased stop",
         {Pan},
         {key(0, {{Pan, 0}}), key(1.5, {{Pan, 300}}), key(3.5, {{Pan, 450}})},
         {linear, easeOut}},
        {"50 in 0.5 s", {Pan}, {key(0, {{Pan, 0}}), key(0.5, {{Pan, 50}})}, {linear}},
        {"50 in 0.5 s eased", {Pan}, {key(0, {{Pan, 0}}), key(0.5, {{Pan, 50}})}, {easeInOut}},
        {"2000 in 10 s", {Pan}, {key(0, {{Pan, -1000}}), key(10, {{Pan, 1000}})}, {linear}},
        {"2000 in 10 s eased",
         {Pan},
         {key(0, {{Pan, -1000}}), key(10, {{Pan, 1000}})},
         {easeInOut}},
        {"beyond top speed", {Pan}, {key(0, {{Pan, -600}}), key(2, {{Pan, 1400}})}, {linear}},
    };
}

Track trackFor(const Move &m, const QString &cameraId)
{
    Track t;
    t.cameraId = cameraId;
    t.enabled = {};
    for (int ch : m.channels)
        t.enabled[ch] = true;
    t.keys = m.keys;
    for (const Curve &c : m.curves) {
        Segment s;
        for (Curve &x : s.curve)
            x = c;
        t.segments.append(s);
    }
    return t;
}

// The simulators' true positions at one moment.
struct Sample
{
    double at;
    std::vector<std::array<double, 3>> positions; // per camera: pan, tilt, zoom
};

struct Errors
{
    double mean[3] = {};
    double worst[3] = {};
    double end[3] = {}; // distance from the end values once the move is over
};

struct Result
{
    Errors errors;
    double tickCpu = 0;   // executor CPU per tick and camera, position handling included
    double reportCpu = 0; // of which position handling
};

Sample sampleOf(const std::vector<std::unique_ptr<SimDriver>> &cams)
{
    Sample s{kr::now(), {}};
    for (const auto &c : cams)
        s.positions.push_back(
            {c->simulatedPosition(Pan), c->simulatedPosition(Tilt), c->simulatedPosition(Zoom)});
    return s;
}

// Errors of every camera's true position against the track over the move, pooled.
Errors score(const Move &m, const std::vector<Sample> &samples,
             const std::vector<std::unique_ptr<SimDriver>> &cams, double runStart)
{
    const Track track = trackFor(m, "x");
    const double duration = m.keys.last().t;
    Errors e;
    int n = 0;
    for (const Sample &s : samples) {
        const double t = s.at - runStart;
        if (t < 0 || t > duration + 1e-9)
            continue;
        const ChannelValues want = track.valueAt(t);
        for (const auto &p : s.positions) {
            for (int ch : m.channels) {
                const double d = std::abs(p[ch] - want[ch]);
                e.mean[ch] += d;
                e.worst[ch] = std::max(e.worst[ch], d);
            }
            ++n;
        }
    }
    for (double &v : e.mean)
        v = n ? v / n : 0;
    for (const auto &c : cams)
        for (int ch : m.channels)
            e.end[ch] =
                std::max(e.end[ch], std::abs(c->simulatedPosition(ch) - m.keys.last().value[ch]));
    return e;
}

std::vector<std::unique_ptr<SimDriver>> makeCameras(Executor &ex, const CameraConfig &base,
                                                    int count, double *reportCpu,
                                                    const double *readCost)
{
    std::vector<std::unique_ptr<SimDriver>> cams;
    auto started = std::make_shared<double>(0);
    for (int i = 0; i < count; ++i) {
        CameraConfig cfg = base;
        cfg.id = QString("sim%1").arg(i);
        cfg.name = QString("Virtual camera %1").arg(i + 1);
        cams.push_back(std::make_unique<SimDriver>(cfg));
        SimDriver *d = cams.back().get();
        // Slots run in the order they were connected: these two time the executor's own
        // handling of each report, which sits between them.
        if (reportCpu)
            QObject::connect(d, &CameraDriver::positionReceived,
                             [started] { *started = threadCpu(); });
        ex.addDriver(cfg.id, d);
        if (reportCpu)
            QObject::connect(d, &CameraDriver::positionReceived, [started, reportCpu, readCost] {
                *reportCpu += std::max(0.0, threadCpu() - *started - *readCost);
            });
        d->open();
    }
    return cams;
}

Preset presetFor(const Move &m, const std::vector<std::unique_ptr<SimDriver>> &cams)
{
    Preset p;
    p.id = m.name;
    p.name = m.name;
    for (const auto &c : cams)
        p.tracks.append(trackFor(m, c->config.id));
    p.finalSettle = true;
    return p;
}

// Cues and lets the last of the start moves finish, so that Go starts from rest.
bool cueAll(Time &time, Executor &ex, const Preset &p)
{
    ex.cue(p);
    const bool ready = time.waitUntil([&] { return ex.state() == Executor::Ready; }, 30);
    time.pause(0.5);
    return ready;
}

Result closedLoop(Time &time, const Move &m, const CameraConfig &config, int count)
{
    const double readCost = cpuReadCost();
    double reportCpu = 0;
    Executor ex;
    const std::vector<std::unique_ptr<SimDriver>> cams =
        makeCameras(ex, config, count, &reportCpu, &readCost);
    const Preset p = presetFor(m, cams);
    if (!cueAll(time, ex, p))
        std::fprintf(stderr, "%s: cue did not arrive\n", m.name);
    reportCpu = 0;

    // Every tick of the executor's own timer is timed and followed by a sample of the truth.
    ClockTimer *timer = ex.findChild<ClockTimer *>();
    QObject::disconnect(timer, &ClockTimer::timeout, &ex, &Executor::tick);
    double tickCpu = 0;
    int ticks = 0;
    std::vector<Sample> samples;
    QObject::connect(timer, &ClockTimer::timeout, &ex, [&] {
        const double c0 = threadCpu();
        ex.tick();
        tickCpu += std::max(0.0, threadCpu() - c0 - readCost);
        ++ticks;
        samples.push_back(sampleOf(cams));
    });
    double runStart = NAN;
    QObject::connect(&ex, &Executor::timeChanged, [&](double t) {
        if (ex.state() == Executor::Running && t > 0 && t < p.duration())
            runStart = kr::now() - t;
    });
    ex.run(p);
    time.waitUntil([&] { return ex.state() == Executor::Idle; }, p.duration() + 30);
    Result r;
    r.errors = score(m, samples, cams, runStart);
    r.tickCpu = ticks ? (tickCpu + reportCpu) / ticks / count : 0;
    r.reportCpu = ticks ? reportCpu / ticks / count : 0;
    for (const auto &c : cams)
        c->close();
    return r;
}

// The classic way: at Go and at each later key, one absolute move to the next key at the
// slowest speed step that covers the segment in its time.
Result classic(Time &time, const Move &m, const CameraConfig &config)
{
    Executor ex;
    const std::vector<std::unique_ptr<SimDriver>> cams =
        makeCameras(ex, config, 1, nullptr, nullptr);
    const Preset p = presetFor(m, cams);
    cueAll(time, ex, p);
    ex.stop();

    const auto gotoKey = [&](int from) {
        const Key &to = m.keys[from + 1];
        const double seconds = to.t - m.keys[from].t;
        for (const auto &c : cams) {
            SimDriver *d = c.get();
            const CameraConfig &cfg = d->config;
            if (m.channels.contains(Pan) || m.channels.contains(Tilt)) {
                const double pan = m.channels.contains(Pan) ? to.value[Pan] : d->value[Pan];
                const double tilt = m.channels.contains(Tilt) ? to.value[Tilt] : d->value[Tilt];
                d->gotoPanTilt(pan, tilt, cfg.speedStepFor(Pan, d->value[Pan], pan, seconds),
                               cfg.speedStepFor(Tilt, d->value[Tilt], tilt, seconds));
            }
            if (m.channels.contains(Zoom))
                d->gotoZoom(to.value[Zoom],
                            cfg.speedStepFor(Zoom, d->value[Zoom], to.value[Zoom], seconds));
        }
    };
    QObject context;
    std::vector<Sample> samples;
    const double goAt = kr::now();
    gotoKey(0);
    for (int i = 1; i + 1 < m.keys.size(); ++i)
        ClockTimer::singleShot(int(std::lround(m.keys[i].t * 1000)), &context,
                               [&, i] { gotoKey(i); });
    // Scored on the executor's rhythm; positions polled so each goto starts from a fresh one.
    ClockTimer poll;
    QObject::connect(&poll, &ClockTimer::timeout, [&] {
        samples.push_back(sampleOf(cams));
        for (const auto &c : cams)
            for (int ch : m.channels)
                c->requestPosition(ch);
    });
    poll.start(30);
    time.pause(m.keys.last().t + 3.0);
    poll.stop();
    Result r;
    r.errors = score(m, samples, cams, goAt);
    for (const auto &c : cams)
        c->close();
    return r;
}

// The simulator as a real calibration measures it, always in simulated time.
CameraConfig calibratedSimulator()
{
    testing::ManualTime time;
    SimDriver sim(CameraConfig::defaults(2));
    sim.open();
    Calibrator cal(&sim);
    bool ok = false;
    QString summary;
    QObject::connect(&cal, &Calibrator::finished, [&](bool success, const QString &text) {
        ok = success;
        summary = text;
    });
    cal.start({Pan, Tilt, Zoom, Focus});
    time.advanceUntil([&] { return !cal.isRunning(); }, 1200);
    sim.close();
    std::printf("Calibration of the simulator (%s):\n  %s\n\n", ok ? "done" : "failed",
                qPrintable(summary.replace('\n', "\n  ")));
    return ok ? cal.result() : CameraConfig::defaults(2);
}

QString ratio(double base, double loop)
{
    if (loop <= 0)
        return base <= 0 ? QString("-") : QString("inf");
    return QString::number(base / loop, 'f', 1);
}

void printCase(const Move &m, const char *calibration, const Result &loop, const Result &base)
{
    for (int ch : m.channels) {
        const Errors &l = loop.errors;
        const Errors &b = base.errors;
        std::printf("%-19s %-6s %-5s %8.2f %8.2f %9.2f %9.2f %7s %7s %8.1f %8.1f %7.1f\n", m.name,
                    calibration, qPrintable(channelName(ch)), l.mean[ch], l.worst[ch], b.mean[ch],
                    b.worst[ch], qPrintable(ratio(b.mean[ch], l.mean[ch])),
                    qPrintable(ratio(b.worst[ch], l.worst[ch])), l.end[ch], b.end[ch],
                    loop.tickCpu * 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains("--quick");
    const bool realTime = app.arguments().contains("--real-time");

    const CameraConfig uncalibrated = CameraConfig::defaults(2);
    const CameraConfig calibrated = calibratedSimulator();

    std::printf("Error: the simulator's true position against the track at every executor tick "
                "(30 ms), %s.\nloop: closed loop; base: one goto per key; x: base / loop; end: "
                "distance from the end values\nafter the move (the closed loop settles); tick: "
                "executor CPU per tick and camera, reports included.\n\n",
                realTime ? "in real time" : "in simulated time");
    std::printf("%-19s %-6s %-5s %8s %8s %9s %9s %7s %7s %8s %8s %7s\n", "move", "calib", "ch",
                "loop avg", "loop max", "base avg", "base max", "avg x", "max x", "loop end",
                "base end", "tick us");
    for (const Move &m : moves()) {
        for (const auto &[label, config] :
             {std::pair{"none", &uncalibrated}, std::pair{"calib", &calibrated}}) {
            Time time(realTime);
            const Result loop = closedLoop(time, m, *config, 1);
            const Result base = classic(time, m, *config);
            printCase(m, label, loop, base);
            std::fflush(stdout);
        }
    }

    if (!quick) {
        std::printf("\nCPU per tick and camera, \"%s\", calibrated:\n%6s %9s %12s\n",
                    moves()[2].name, "cams", "tick us", "reports us");
        for (int count : {1, 4, 16}) {
            Time time(realTime);
            const Result r = closedLoop(time, moves()[2], calibrated, count);
            std::printf("%6d %9.2f %12.2f\n", count, r.tickCpu * 1e6, r.reportCpu * 1e6);
            std::fflush(stdout);
        }
    }
    return 0;
}
