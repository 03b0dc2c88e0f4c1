// Tracking accuracy of the closed-loop executor on simulated cameras, against the classic
// preset-recall way of moving (one absolute goto per key at a speed that covers the segment).
// Runs in real time; prints one table. Usage: bench_executoraccuracy [--quick] (1 camera only).

#include "drivers/clock.h"
#include "drivers/sim/simdriver.h"
#include "engine/executor.h"
#include "model/channels.h"
#include "model/project.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace kr;

namespace {

// The program runs on one thread, so the process CPU clock is the executor's thread's.
double threadCpu()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

bool waitUntil(const std::function<bool()> &done, double seconds)
{
    const double end = kr::now() + seconds;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || kr::now() > end)
            loop.quit();
    });
    poll.start(2);
    if (!done())
        loop.exec();
    return done();
}

void pause(double seconds)
{
    waitUntil([] { return false; }, seconds);
}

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

struct Report
{
    int ch;
    double value;
    double at;
};

struct Camera
{
    std::unique_ptr<SimDriver> sim;
    std::vector<Report> reports;
    bool recording = false;
};

struct Row
{
    double mean = 0, worst = 0, end = 0, moveSize = 1;
    int n = 0;
};

struct Result
{
    Row rows[4];
    double goToMotion = 0; // mean over cameras, seconds
    double tickCpu = 0;    // seconds per executor tick per camera
};

// Errors of every camera's reports against the track, pooled over the cameras.
void score(const Move &m, std::vector<Camera> &cams, double runStart, double goAt, Result &r)
{
    const Track track = trackFor(m, "x");
    const double duration = m.keys.last().t;
    double motion = 0;
    for (Camera &c : cams) {
        // Motion: the first channel's report leaves the first value reported after Go.
        double standing = NAN;
        double moved = NAN;
        for (const Report &rep : c.reports) {
            if (rep.ch == m.channels.first() && rep.at >= goAt) {
                if (std::isnan(standing))
                    standing = rep.value;
                else if (std::isnan(moved) && std::abs(rep.value - standing) >= 1.0)
                    moved = rep.at;
            }
            const double t = rep.at - runStart;
            if (!m.channels.contains(rep.ch) || rep.ch > Zoom || t < 0 || t > duration)
                continue;
            Row &row = r.rows[rep.ch];
            const double e = std::abs(rep.value - track.valueAt(t)[rep.ch]);
            row.mean += e;
            row.worst = std::max(row.worst, e);
            ++row.n;
        }
        motion += std::isnan(moved) ? 0 : moved - goAt;
        for (int ch : m.channels) {
            Row &row = r.rows[ch];
            row.end = std::max(row.end, std::abs(c.sim->value[ch] - m.keys.last().value[ch]));
            row.moveSize = std::abs(m.keys.last().value[ch] - m.keys.first().value[ch]);
        }
    }
    for (Row &row : r.rows)
        if (row.n)
            row.mean /= row.n;
    r.goToMotion = motion / cams.size();
}

std::vector<Camera> makeCameras(Executor &ex, int count)
{
    std::vector<Camera> cams(count);
    for (int i = 0; i < count; ++i) {
        CameraConfig cfg = CameraConfig::defaults(2);
        cfg.id = QString("sim%1").arg(i);
        cfg.name = QString("Virtual camera %1").arg(i + 1);
        cams[i].sim = std::make_unique<SimDriver>(cfg);
        Camera *c = &cams[i];
        QObject::connect(c->sim.get(), &CameraDriver::positionReceived,
                         [c](int ch, double v, double at) {
                             if (c->recording)
                                 c->reports.push_back({ch, v, at});
                         });
        c->sim->open();
        ex.addDriver(cfg.id, c->sim.get());
    }
    return cams;
}

Preset presetFor(const Move &m, const std::vector<Camera> &cams)
{
    Preset p;
    p.id = m.name;
    p.name = m.name;
    for (const Camera &c : cams)
        p.tracks.append(trackFor(m, c.sim->config.id));
    p.finalSettle = true;
    return p;
}

// Cues and lets the last millimetres of the start moves finish, so that Go starts from rest.
bool cueAll(Executor &ex, const Preset &p)
{
    ex.cue(p);
    const bool ready = waitUntil([&] { return ex.state() == Executor::Ready; }, 30);
    pause(0.5);
    return ready;
}

Result closedLoop(const Move &m, int count)
{
    Executor ex;
    std::vector<Camera> cams = makeCameras(ex, count);
    const Preset p = presetFor(m, cams);
    Result r;
    if (!cueAll(ex, p))
        std::fprintf(stderr, "%s: cue did not arrive\n", m.name);
    // Time every tick of the executor's own timer.
    QTimer *timer = ex.findChild<QTimer *>();
    QObject::disconnect(timer, &QTimer::timeout, &ex, &Executor::tick);
    double cpu = 0;
    int ticks = 0;
    double runStart = NAN;
    QObject::connect(timer, &QTimer::timeout, &ex, [&] {
        const double c0 = threadCpu();
        ex.tick();
        cpu += threadCpu() - c0;
        ++ticks;
    });
    QObject::connect(&ex, &Executor::timeChanged, [&](double t) {
        if (ex.state() == Executor::Running && t > 0 && t < p.duration())
            runStart = kr::now() - t;
    });
    for (Camera &c : cams)
        c.recording = true;
    const double goAt = kr::now();
    ex.run(p);
    waitUntil([&] { return ex.state() == Executor::Idle; }, p.duration() + 20);
    pause(0.3);
    for (Camera &c : cams)
        c.recording = false;
    score(m, cams, runStart, goAt, r);
    r.tickCpu = ticks ? cpu / ticks / count : 0;
    for (Camera &c : cams)
        c.sim->close();
    return r;
}

// The classic way: at each key, one absolute move to the next key at the slowest speed step
// that covers the segment in its time; positions polled every 30 ms for the score.
Result classic(const Move &m, int count)
{
    Executor ex;
    std::vector<Camera> cams = makeCameras(ex, count);
    const Preset p = presetFor(m, cams);
    Result r;
    cueAll(ex, p);
    ex.stop();
    for (Camera &c : cams)
        c.recording = true;
    const double goAt = kr::now();
    int next = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const double t = kr::now() - goAt;
        while (next + 1 < m.keys.size() && t >= m.keys[next].t) {
            const Key &to = m.keys[next + 1];
            const double seconds = to.t - m.keys[next].t;
            for (Camera &c : cams) {
                SimDriver *d = c.sim.get();
                const CameraConfig &cfg = d->config;
                const bool pt = m.channels.contains(Pan) || m.channels.contains(Tilt);
                if (pt) {
                    const double pan = m.channels.contains(Pan) ? to.value[Pan] : d->value[Pan];
                    const double tilt = m.channels.contains(Tilt) ? to.value[Tilt] : d->value[Tilt];
                    d->gotoPanTilt(pan, tilt, cfg.speedStepFor(Pan, d->value[Pan], pan, seconds),
                                   cfg.speedStepFor(Tilt, d->value[Tilt], tilt, seconds));
                }
                if (m.channels.contains(Zoom))
                    d->gotoZoom(to.value[Zoom],
                                cfg.speedStepFor(Zoom, d->value[Zoom], to.value[Zoom], seconds));
            }
            ++next;
        }
        for (Camera &c : cams)
            for (int ch : m.channels)
                c.sim->requestPosition(ch);
    });
    timer.start(30);
    pause(m.keys.last().t + 3.0);
    timer.stop();
    for (Camera &c : cams)
        c.recording = false;
    score(m, cams, goAt, goAt, r);
    for (Camera &c : cams)
        c.sim->close();
    return r;
}

void printRows(int count, const Move &m, const char *mode, const Result &r)
{
    for (int ch : m.channels) {
        const Row &row = r.rows[ch];
        std::printf("%4d  %-17s %-12s %-5s %8.1f %8.1f %7.2f%% %7.2f%% %8.1f %8.0f %9.1f\n", count,
                    m.name, mode, qPrintable(channelName(ch)), row.mean, row.worst,
                    100.0 * row.mean / row.moveSize, 100.0 * row.worst / row.moveSize, row.end,
                    1000.0 * r.goToMotion, r.tickCpu * 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains("--quick");
    std::printf("Tracking error: the simulator's report against the track at the report's sample "
                "time.\nend: distance from the end values after the run; go: Go to the first "
                "motion;\ntick: executor CPU time per tick and camera (closed loop only).\n\n");
    std::printf("%4s  %-17s %-12s %-5s %8s %8s %8s %8s %8s %8s %9s\n", "cams", "preset", "mode",
                "ch", "mean", "max", "mean", "max", "end", "go ms", "tick us");
    const QList<int> counts = quick ? QList<int>{1} : QList<int>{1, 4, 16};
    for (int count : counts) {
        for (const Move &m : moves()) {
            printRows(count, m, "closed loop", closedLoop(m, count));
            if (count == 1)
                printRows(count, m, "classic", classic(m, count));
            std::fflush(stdout);
        }
    }
    return 0;
}
