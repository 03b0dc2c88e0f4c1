#include "drivers/clock.h"
#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "support/enginekit.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace kr;
using namespace kr::test;

Q_DECLARE_METATYPE(kr::Executor::State)

namespace {

struct Sample
{
    int ch;
    double value;
    double sampleTime;
};

// A simulated camera with the executor's 30 ms timer, both in simulated time.
struct SimRig
{
    kr::testing::ManualTime time;
    Executor ex;
    std::unique_ptr<SimDriver> sim;
    double runStart = std::nan("");
    QList<Sample> running; // reports while Running

    SimRig()
    {
        CameraConfig cfg = CameraConfig::defaults(2);
        cfg.id = "sim";
        cfg.name = "Virtual camera";
        sim = std::make_unique<SimDriver>(cfg);
        sim->open();
        ex.addDriver(cfg.id, sim.get());
        QObject::connect(&ex, &Executor::timeChanged, [this](double t) {
            if (ex.state() == Executor::Running && t > 0 && t < ex.preset().duration())
                runStart = kr::now() - t;
        });
        QObject::connect(sim.get(), &CameraDriver::positionReceived,
                         [this](int ch, double v, double at) {
                             if (ex.state() == Executor::Running)
                                 running.append({ch, v, at});
                         });
    }
    ~SimRig()
    {
        ex.stop();
        sim->close();
    }
};

// The largest distance between a report and the track at the report's own sample time.
double worstError(const SimRig &rig, const Track &track, int ch, double *mean = nullptr)
{
    double worst = 0;
    double sum = 0;
    int n = 0;
    for (const Sample &s : rig.running) {
        if (s.ch != ch)
            continue;
        const double t = s.sampleTime - rig.runStart;
        if (t < 0 || t > track.keys.last().t)
            continue;
        const double e = std::abs(s.value - track.valueAt(t)[ch]);
        worst = std::max(worst, e);
        sum += e;
        ++n;
    }
    if (mean)
        *mean = n ? sum / n : 0;
    return n ? worst : 1e9;
}

QList<int> statesOf(const QSignalSpy &spy)
{
    QList<int> out;
    for (const auto &args : spy)
        out.append(args.at(0).value<Executor::State>());
    return out;
}

} // namespace

class ExecutorSimTest : public QObject
{
    Q_OBJECT
private slots:
    void tracksAPanTiltZoomMove_data();
    void tracksAPanTiltZoomMove();
    void followsAndReleases();
    void settleShortOfTheEndIsReported();
};

void ExecutorSimTest::tracksAPanTiltZoomMove_data()
{
    QTest::addColumn<bool>("finalSettle");
    QTest::newRow("with final settle") << true;
    QTest::newRow("without final settle") << false;
}

void ExecutorSimTest::tracksAPanTiltZoomMove()
{
    QFETCH(bool, finalSettle);
    SimRig rig;
    // Starts away from where the simulator stands, so the cue has to move it.
    const ValueList start = {{Pan, -150}, {Tilt, 40}, {Zoom, 2500}};
    const ValueList end = {{Pan, 250}, {Tilt, 140}, {Zoom, 6000}};
    Track track = makeTrack("sim", {makeKey(0, start), makeKey(2.5, end)}, {Pan, Tilt, Zoom}, true);
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    QSignalSpy finished(&rig.ex, &Executor::finished);
    rig.ex.run(makePreset("p", {track}, finalSettle));
    QCOMPARE(rig.ex.state(), Executor::Cueing);
    QVERIFY(rig.time.advanceUntil([&] { return rig.ex.state() == Executor::Running; }, 5));
    QVERIFY(rig.time.advanceUntil([&] { return finished.count() == 1; }, 10));
    QCOMPARE(statesOf(states),
             finalSettle ? (QList<int>{Executor::Cueing, Executor::Running, Executor::Settling,
                                       Executor::Idle})
                         : (QList<int>{Executor::Cueing, Executor::Running, Executor::Idle}));
    QVERIFY(std::isfinite(rig.runStart));
    // The worst errors of this run in simulated time (pan 6.4, tilt 1.9, zoom 126 of a 3500
    // move) with a margin for harmless changes of the simulation.
    const double bound[3] = {10, 3, 200};
    for (int ch : {Pan, Tilt, Zoom}) {
        double mean = 0;
        const double worst = worstError(rig, track, ch, &mean);
        qInfo("%s: mean %.2f, worst %.2f", qPrintable(channelName(ch)), mean, worst);
        QVERIFY2(worst < bound[ch], qPrintable(QString::number(worst)));
    }
    // The end values are reached: within the arrival tolerance after a settle, within the
    // tracking bound where the run just stops at the end.
    for (int ch : {Pan, Tilt, Zoom}) {
        const double target = end[ch].second;
        const double allowed = finalSettle ? Executor::startTolerance[ch] : bound[ch];
        QVERIFY(rig.time.advanceUntil(
            [&] { return std::abs(rig.sim->simulatedPosition(ch) - target) <= allowed; }, 1));
    }
}

void ExecutorSimTest::followsAndReleases()
{
    SimRig rig;
    Track track = makeTrack(
        "sim", {makeKey(0, {{Pan, 0}, {Zoom, 2000}}), makeKey(2, {{Pan, 200}, {Zoom, 4000}})},
        {Pan, Zoom});
    QSignalSpy finished(&rig.ex, &Executor::finished);
    const Preset p = makePreset("p", {track});
    QVERIFY(rig.ex.follow(p, 1.0));
    rig.ex.setFollowTime(1.5); // dragged on
    QVERIFY(rig.time.advanceUntil([&] { return rig.ex.followPhase() == Executor::Arrived; }, 6));
    QVERIFY(std::abs(rig.sim->value[Pan] - 150) <= 4);
    QVERIFY(std::abs(rig.sim->value[Zoom] - 3500) <= 40);
    QCOMPARE(rig.ex.state(), Executor::Following); // held
    rig.ex.releaseFollow();
    QVERIFY(rig.time.advanceUntil([&] { return rig.ex.state() == Executor::Idle; }, 1));
    QCOMPARE(finished.count(), 0);
}

void ExecutorSimTest::settleShortOfTheEndIsReported()
{
    SimRig rig;
    // 2000 units in 2 s is nearly twice the simulator's top pan speed: the run ends far short,
    // and the slow settle move cannot make up for it in its 3 s.
    Track track = makeTrack("sim", {makeKey(0, {{Pan, -600}}), makeKey(2, {{Pan, 1400}})}, {Pan});
    QSignalSpy finished(&rig.ex, &Executor::finished);
    QSignalSpy messages(&rig.ex, &Executor::message);
    rig.ex.run(makePreset("p", {track}));
    QVERIFY(rig.time.advanceUntil([&] { return rig.ex.state() == Executor::Settling; }, 30));
    const double settleFrom = rig.time.now();
    QVERIFY(rig.time.advanceUntil([&] { return finished.count() == 1; }, 10));
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QVERIFY(rig.time.now() - settleFrom > 3.0);
    QCOMPARE(messages.count(), 1);
    const QString text = messages.at(0).at(0).toString();
    const QString away = QString::number(std::abs(rig.sim->value[Pan] - 1400), 'f', 0);
    QCOMPARE(text, "Virtual camera did not reach the end of the preset (timed out): Pan " + away +
                       " away");
    QVERIFY2(away.toInt() > 500, qPrintable(text));
}

QTEST_GUILESS_MAIN(ExecutorSimTest)
#include "tst_executorsim.moc"
