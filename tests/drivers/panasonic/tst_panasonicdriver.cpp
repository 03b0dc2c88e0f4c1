/*
 * Runs PanasonicDriver against a fake camera and checks which commands reach it, in what order and
 * when. The driver cannot ask the camera for its position, so it keeps a FrameModel that computes
 * the frame from the speeds sent; the first tests exercise that model alone with made-up times.
 * Most others build a Rig, bring it online, note the current request count and compare the
 * commands received after it. Tests that depend on a position call homed() first, because the
 * model has no known frame before a home. The rest cover refusals, lost connections, stopping on
 * close and the parsing of status pages.
 */
#include "drivers/cameradriver.h"
#include "drivers/closingtraffic.h"
#include "drivers/panasonic/panasonicdriver.h"
#include "drivers/panasonic/panasonicptzdriver.h"
#include "support/panasonicfakecamera.h"
#include "support/panasonictestutil.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using kr::FrameModel;
using kr::PanasonicDriver;
using kr::test::PanasonicFakeCamera;
using Answer = PanasonicFakeCamera::Answer;
using Op = std::function<void(PanasonicDriver &)>;
// Lets a std::function be a column of a test table, which addColumn and QFETCH need. It has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(Op)

namespace {

// Each test builds its own Rig, so scripted answers, delays and the model's state do not carry
// over. The default page describes a healthy AW-UE4; tests of other cameras pass their own.
struct Rig : kr::test::PanasonicRig<PanasonicDriver>
{
    explicit Rig(const QByteArray &page = kr::test::panasonicFixture("panasonicue4.txt"))
        : PanasonicRig(page, kr::Protocol::PanasonicUe4)
    {}
    // Searches from the given index and returns null when nothing matches. The pointer leads into
    // the camera's request list, so use it before the event loop runs again and more requests are
    // added.
    const PanasonicFakeCamera::Request *find(const QString &command, int from = 0) const
    {
        for (int i = from; i < camera.requests.size(); ++i) {
            if (PanasonicFakeCamera::commandOf(camera.requests[i].path) == command)
                return &camera.requests[i];
        }
        return nullptr;
    }
    // True once no axis has a running goto or a speed step. It looks only at the driver's state;
    // whether the last command has been answered is for idle() to tell.
    bool settled() const
    {
        for (int a = 0; a < 3; ++a) {
            if (driver->axisGoto(a).active || driver->step(a) != 0)
                return false;
        }
        return true;
    }
    // Home, then wait out its hold.
    bool homed()
    {
        // Needs an online driver. The result is false when the command does not arrive or the line
        // does not become idle, so callers wrap it in QVERIFY.
        const int from = camera.requests.size();
        driver->home();
        if (!waitCommands(from, 1) || !idle())
            return false;
        return driver->frameKnown();
    }
};

} // namespace

class TestPanasonicDriver : public QObject
{
    Q_OBJECT
private slots:
    void frameCannotMoveAtZoomZero();
    void eventsTakeEffectAtTheirTime();
    void edgesStopTheFrame();

    void requestPaths_data();
    void requestPaths();
    void zoomGoesBeforePanTilt_data();
    void zoomGoesBeforePanTilt();
    void reversalWhileBusyIsOneCommand();
    void stepAboveTheTableRunsAtTop();
    void homeHoldsMotion();
    void gotoBeforeHomeHomesFirst();
    void gotosLandWithinTolerance();
    void gotoWithinToleranceSendsNothing();
    void zoomToEndRunsOn();
    void gotoGivesUpAfterFiveStarts();
    void positionFromModel();

    void messages();
    void modelComplaintOncePerOpen();
    void authenticationOnce();
    void refusedSettingRereadsStatus();
    void failedCommandsAreSentAgain();
    void refusalFailsOnlyThatCommand_data();
    void refusalFailsOnlyThatCommand();
    void offlineForgetsFrameAndStopsOnReturn();
    void closeStopsAMovingCamera();
    void stopInFlightAtCloseStillArrives();
    void closeDoesNotWaitForTheCamera();
    void destroyingAnOpenDriverStopsTheCamera();

    void status_data();
    void status();
    void factoryMakesBothDrivers();
    void statusSkipsWaitingCommands();
};

void TestPanasonicDriver::frameCannotMoveAtZoomZero()
{
    FrameModel m;
    m.reset(0);
    // An event holds time, kind and two speeds: kind 0 sets pan and tilt, kind 1 sets zoom in the
    // first speed. Times are in seconds and speeds in units per second.
    m.events.append({0, 0, 100, 50});
    m.advance(1);
    QCOMPARE(m.x, 0.0);
    QCOMPARE(m.y, 0.0);
    // Once zoom has grown the same speed moves the frame.
    m.events.append({1, 1, 500, 0});
    // The speed has to be given again. The final x of 10 is exactly 100 for the 0.1 s after this
    // event, so the first speed did not come back to life while zoom was growing.
    m.events.append({1.5, 0, 100, 50});
    m.advance(1.5);
    QCOMPARE(m.zoom, 250.0);
    m.advance(1.6);
    QVERIFY(qAbs(m.x - 10) < 1e-6);
    QVERIFY(qAbs(m.y - 5) < 1e-6);
}

void TestPanasonicDriver::eventsTakeEffectAtTheirTime()
{
    FrameModel m;
    m.reset(10);
    m.zoom = 1000;
    m.events.append({10.045, 0, 100, 0});
    // 5 ms before the event is due, nothing may change. The next advance runs 0.1 s past it, which
    // at speed 100 gives x = 10, and the used event leaves the list.
    m.advance(10.04);
    QCOMPARE(m.vx, 0.0);
    QCOMPARE(m.x, 0.0);
    m.advance(10.145);
    QCOMPARE(m.vx, 100.0);
    QVERIFY(qAbs(m.x - 10) < 1e-6);
    QVERIFY(m.events.isEmpty());
}

void TestPanasonicDriver::edgesStopTheFrame()
{
    FrameModel m;
    m.reset(0);
    m.zoom = 100; // pan room 40, tilt room 22.5
    m.events.append({0, 0, 100, -100});
    m.events.append({0, 1, -1000, 0});
    // Zoom has fallen to 100 - 1000 * 0.05 = 50 here. It reaches 0 at 0.1 s, well before the next
    // advance ends, so that single step has to handle the end being hit partway.
    m.advance(0.05);
    QVERIFY(m.zoom > 0);
    m.advance(1);
    QCOMPARE(m.zoom, 0.0);
    QCOMPARE(m.vz, 0.0); // zoom stops at its end
    QCOMPARE(m.x, 0.0);  // the shrinking frame pulls the centre back
    QCOMPARE(m.vx, 0.0);
    QVERIFY(m.panAtEdge);
    QVERIFY(m.tiltAtEdge);
    // A new pan/tilt speed clears the edge flags.
    m.events.append({1, 0, 0, 0});
    // The event carries speed zero and zoom is still 0, so the flags go because a new speed was
    // taken, not because the frame has room again.
    m.advance(1.01);
    QVERIFY(!m.panAtEdge && !m.tiltAtEdge);
}

void TestPanasonicDriver::requestPaths_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, Op op, QStringList expected) {
        QTest::newRow(name) << op << expected;
    };
    // PTS carries two digits for pan and two for tilt, with 50 meaning stopped. Step 1 is 10 away
    // from it and step 2 is 25 away, so (1, -2) gives 60 and 25.
    row("pan/tilt slow", [](PanasonicDriver &d) { d.drivePanTilt(1, -2); }, {"PTS6025"});
    // The ends are 99 and 01. Tilt step -5 gives the same distance of 49 as pan step 3.
    row("pan/tilt fast", [](PanasonicDriver &d) { d.drivePanTilt(3, -5); }, {"PTS9901"});
    row("pan only", [](PanasonicDriver &d) { d.drivePanTilt(-1, 0); }, {"PTS4050"});
    // Zoom uses the same scale around 50 but has two steps: 1 gives 60 and -2 already gives 01.
    row("zoom slow", [](PanasonicDriver &d) { d.driveZoom(1); }, {"Z60"});
    row("zoom fast", [](PanasonicDriver &d) { d.driveZoom(-2); }, {"Z01"});
    row("home", [](PanasonicDriver &d) { d.home(); }, {"APC80008000"});
    row("saturation", [](PanasonicDriver &d) { d.setLook(8, 120); }, {"OCG:0A"});
    row("saturation low", [](PanasonicDriver &d) { d.setLook(8, 55); }, {"OCG:04"});
    // Codes count up in hexadecimal from 2F for value 1, so 2 is 30 and 4 is 32.
    row("brightness", [](PanasonicDriver &d) { d.setLook(9, 2); }, {"OSD:48:30"});
    row("contrast", [](PanasonicDriver &d) { d.setLook(10, 3); }, {"OSD:50:3"});
    row("gain", [](PanasonicDriver &d) { d.setLook(11, 4); }, {"OGU:14"});
    // The fixture page reports a 50 Hz camera, and the shutter index is looked up in the list for
    // that frequency. Index 30 in the next row is past the end and takes the last entry.
    row("shutter, 50 Hz camera", [](PanasonicDriver &d) { d.setLook(12, 3); }, {"OSJ:06:00FA"});
    row("shutter clamped", [](PanasonicDriver &d) { d.setLook(12, 30); }, {"OSJ:06:3E80"});
    row("gain limit", [](PanasonicDriver &d) { d.setLook(13, 2); }, {"OSD:69:06"});
    row("sharpness", [](PanasonicDriver &d) { d.setLook(15, 2); }, {"ODT:2"});
    row("wdr", [](PanasonicDriver &d) { d.setLook(16, 1); }, {"OSE:33:1"});
    // The camera offers 3200 and 5600 and the nearer one is chosen. The midpoint is 4400, so 4399
    // still goes to 3200.
    row("colour temperature 3200", [](PanasonicDriver &d) { d.setLook(5, 4399); }, {"OAW:4"});
    // 5000 is nearer to 5600, which the fixture page already reports, so there is nothing to send.
    row("colour temperature already 5600", [](PanasonicDriver &d) { d.setLook(5, 5000); }, {});
    row("r gain has no command", [](PanasonicDriver &d) { d.setLook(6, 100); }, {});
    row("exposure auto", [](PanasonicDriver &d) { d.setExposureMode(1); }, {"XSF:1"});
    row("exposure manual", [](PanasonicDriver &d) { d.setExposureMode(4); }, {"XSF:3"});
    row("exposure iris priority ignored", [](PanasonicDriver &d) { d.setExposureMode(3); }, {});
    row("white balance auto", [](PanasonicDriver &d) { d.setWhiteBalanceMode(1); }, {"OAW:0"});
    row("white balance one push", [](PanasonicDriver &d) { d.setWhiteBalanceMode(2); },
        {"OAW:1", "OWS"});
    // The first value goes out at once. While it is in flight, 3 is waiting and is then replaced
    // by 4, so 30 and 31 never reach the camera.
    row("settings of a kind coalesce",
        [](PanasonicDriver &d) {
            d.setLook(9, 1);
            d.setLook(9, 3);
            d.setLook(9, 4);
        },
        {"OSD:48:2F", "OSD:48:32"});
}

void TestPanasonicDriver::requestPaths()
{
    QFETCH(Op, op);
    QFETCH(QStringList, expected);
    Rig rig;
    QVERIFY(rig.openOnline());
    // Taken after going online, so requests made while opening do not count.
    const int from = rig.camera.requests.size();
    op(*rig.driver);
    // With nothing expected there is no count to wait for; the final comparison then demands an
    // empty list.
    if (!expected.isEmpty())
        QVERIFY(rig.waitCommands(from, expected.size()));
    QVERIFY(rig.idle());
    QCOMPARE(rig.commandsFrom(from), expected);
}

void TestPanasonicDriver::zoomGoesBeforePanTilt_data()
{
    QTest::addColumn<Op>("before"); // already sent
    QTest::addColumn<Op>("change"); // made while a request is in flight
    QTest::addColumn<QStringList>("expected");
    // The order of the calls does not decide the order on the line: zoom goes first although pan
    // was asked for first.
    QTest::newRow("zoom first") << Op([](PanasonicDriver &) {}) << Op([](PanasonicDriver &d) {
        d.drivePanTilt(1, 0);
        d.driveZoom(1);
    }) << QStringList({"Z60", "PTS6050"});
    // A pan stop is the exception and goes ahead of a zoom start. When both stop, as in the next
    // row, zoom is first again.
    QTest::newRow("pan stop before zoom")
        << Op([](PanasonicDriver &d) { d.drivePanTilt(1, 0); }) << Op([](PanasonicDriver &d) {
               d.drivePanTilt(0, 0);
               d.driveZoom(1);
           })
        << QStringList({"PTS5050", "Z60"});
    QTest::newRow("both stop, zoom first") << Op([](PanasonicDriver &d) {
        d.drivePanTilt(1, 0);
        d.driveZoom(1);
    }) << Op([](PanasonicDriver &d) { d.stopAll(); })
                                           << QStringList({"Z50", "PTS5050"});
}

void TestPanasonicDriver::zoomGoesBeforePanTilt()
{
    QFETCH(Op, before);
    QFETCH(Op, change);
    QFETCH(QStringList, expected);
    Rig rig;
    QVERIFY(rig.openOnline());
    before(*rig.driver);
    QVERIFY(rig.idle());
    // Late answers keep the next request in flight long enough for both changes to queue up behind
    // it. On an idle line the first call would leave at once and no order would be chosen.
    rig.camera.delayMs = 100;
    const int busy = rig.camera.requests.size();
    rig.driver->setLook(15, 1); // keeps the line busy while the change is made
    QVERIFY(rig.waitCommands(busy, 1));
    const int from = rig.camera.requests.size();
    change(*rig.driver);
    QVERIFY(rig.waitCommands(from, expected.size()));
    QVERIFY(rig.idle());
    QCOMPARE(rig.commandsFrom(from), expected);
}

void TestPanasonicDriver::reversalWhileBusyIsOneCommand()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QVERIFY(rig.homed());
    rig.driver->driveZoom(2); // room for the frame to pan
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.driver->frame().zoom >= 200; }, 2000));
    rig.driver->driveZoom(0);
    // Also makes sure the zoom stop has left the model's event list, since the check below expects
    // the pan event to be the only one pending.
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.driver->frame().vz == 0; }, 1000));
    rig.camera.delayMs = 80;
    const int busy = rig.camera.requests.size();
    rig.driver->setLook(15, 1);
    QVERIFY(rig.waitCommands(busy, 1));
    const int from = rig.camera.requests.size();
    QList<FrameModel::Event> pendingAtArrival;
    double arrival = 0;
    connect(&rig.camera, &PanasonicFakeCamera::received, this, [&](const QByteArray &path) {
        if (path.contains("PTS")) {
            // Copies the pending events at the moment the camera gets the command. Looking later
            // would find the list empty, as the event is used up after 0.045 s.
            pendingAtArrival = rig.driver->frame().events;
            arrival = kr::now();
        }
    });
    const double before = kr::now();
    rig.driver->drivePanTilt(1, 0);
    rig.driver->drivePanTilt(-1, 0);
    QVERIFY(rig.waitCommands(from, 1));
    QVERIFY(rig.idle());
    // The first direction was still waiting when the second replaced it, so the camera sees a
    // single command.
    QCOMPARE(rig.commandsFrom(from), QStringList({"PTS4050"}));
    // The model takes the new speed 0.045 s after the send, not at once.
    QCOMPARE(pendingAtArrival.size(), 1);
    QCOMPARE(pendingAtArrival[0].kind, 0);
    QCOMPARE(pendingAtArrival[0].a, -75.0);
    // Sent after the call and before the camera had it: the effect starts 0.045 s after that.
    QVERIFY(pendingAtArrival[0].time >= before + 0.045);
    QVERIFY(pendingAtArrival[0].time <= arrival + 0.045);
    // The speed must not have been cut at an edge yet. Zoom of at least 200 gives 0.4 * 200 = 80
    // units of pan room, which at 75 per second lasts over a second.
    QCOMPARE(rig.driver->frame().vx, -75.0);
}

void TestPanasonicDriver::stepAboveTheTableRunsAtTop()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QVERIFY(rig.homed());
    const int from = rig.camera.requests.size();
    rig.driver->driveZoom(7); // the table has two steps
    QVERIFY(rig.waitCommands(from, 1));
    QCOMPARE(rig.commandsFrom(from), QStringList({"Z99"}));
    // The camera zooms at full speed; so must the model.
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.driver->frame().vz == 3125.0; }, 500));
    rig.driver->stopAll();
}

void TestPanasonicDriver::homeHoldsMotion()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    const int from = rig.camera.requests.size();
    rig.driver->home();
    rig.driver->drivePanTilt(1, 0);
    // The pan is asked for while the home is still being held, so it has to wait rather than be
    // dropped. The 0.02 s below allows for timer and arrival jitter around the 0.6 s hold.
    QVERIFY(rig.waitCommands(from, 2));
    QCOMPARE(rig.commandsFrom(from), QStringList({"APC80008000", "PTS6050"}));
    const auto *home = rig.find("APC80008000", from);
    const auto *pan = rig.find("PTS6050", from);
    QVERIFY(pan->at - home->at >= 0.6 - 0.02);
    QVERIFY(rig.driver->frameKnown());
}

void TestPanasonicDriver::gotoBeforeHomeHomesFirst()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QVERIFY(!rig.driver->frameKnown());
    const int from = rig.camera.requests.size();
    rig.driver->gotoZoom(100, 1);
    QVERIFY(rig.waitCommands(from, 2));
    // The goto is kept through the home and then starts its zoom. Just the first two commands are
    // compared, because the stop at the target may follow.
    QCOMPARE(rig.commandsFrom(from).mid(0, 2), QStringList({"APC80008000", "Z60"}));
}

void TestPanasonicDriver::gotosLandWithinTolerance()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QVERIFY(rig.homed());
    rig.driver->gotoZoom(300, 1);
    // Both gotos start from zoom 0, where the frame has no room. The target becomes reachable as
    // zoom grows: 300 gives 0.4 * 300 = 120 units of pan and 67.5 of tilt.
    rig.driver->gotoPanTilt(60, -30, 3, 3);
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 8000));
    // A reference to the driver's live model, so the check after the second goto reads the new
    // position without fetching it again.
    const FrameModel &m = rig.driver->frame();
    QVERIFY2(qAbs(m.zoom - 300) <= 6.0, qPrintable(QString::number(m.zoom)));
    QVERIFY2(qAbs(m.x - 60) <= 2.0, qPrintable(QString::number(m.x)));
    QVERIFY2(qAbs(m.y + 30) <= 1.5, qPrintable(QString::number(m.y)));
    QCOMPARE(m.vx, 0.0);
    QCOMPARE(m.vy, 0.0);
    QCOMPARE(m.vz, 0.0);

    // A goto outside the range stops at the range end, here the frame's own limit.
    rig.driver->gotoPanTilt(-1000, 0, 3, 3);
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 8000));
    // Near zoom 300 the left limit is about -120, so with the tolerance of 2 the frame has to
    // stand left of about -118.
    QVERIFY2(m.x < -0.4 * m.zoom + 2.0, qPrintable(QString::number(m.x)));
}

void TestPanasonicDriver::gotoWithinToleranceSendsNothing()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QVERIFY(rig.homed());
    // At zoom 0 the frame cannot move: a pan goto ends at once.
    int from = rig.camera.requests.size();
    rig.driver->gotoPanTilt(50, 0, 1, 1);
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 1000));
    rig.driver->gotoZoom(200, 1);
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 5000));
    from = rig.camera.requests.size();
    const FrameModel &m = rig.driver->frame();
    // Each offset is just inside its tolerance: 2 for pan, 1.5 for tilt and 6 for zoom. The gotos
    // have to end without a single start or stop.
    rig.driver->gotoPanTilt(m.x + 1.9, m.y - 1.4, 2, 2);
    rig.driver->gotoZoom(m.zoom + 5.9, 2);
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 1000));
    QVERIFY(rig.idle());
    QCOMPARE(rig.commandsFrom(from), QStringList());
}

void TestPanasonicDriver::zoomToEndRunsOn()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QVERIFY(rig.homed());
    const int from = rig.camera.requests.size();
    rig.driver->gotoZoom(5000, 2); // clamped to the end, 1000
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 3000));
    QCOMPARE(rig.driver->frame().zoom, 1000.0);
    const auto *start = rig.find("Z99", from);
    const auto *stop = rig.find("Z50", from);
    QVERIFY(start && stop);
    // Full speed reaches the end 0.045 + 1000 / 3125 s after the send, then runs on for
    // 60 / 3125 + 0.04 s.
    const double expected = 0.045 + 1000 / 3125.0 + 60 / 3125.0 + 0.04;
    const double ran = stop->at - start->at;
    QVERIFY2(ran >= expected - 0.02, qPrintable(QString::number(ran)));
}

void TestPanasonicDriver::gotoGivesUpAfterFiveStarts()
{
    Rig rig;
    // A pan so fast that every stop overshoots the tolerance by far: the goto hunts.
    rig.driver->config.calibration[kr::Pan].speeds = {20000};
    QVERIFY(rig.openOnline());
    QVERIFY(rig.homed());
    rig.driver->gotoZoom(1000, 2);
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 3000));
    const int from = rig.camera.requests.size();
    rig.driver->gotoPanTilt(37, 0, 1, 1);
    QVERIFY(kr::test::panasonicWaitFor([&] { return rig.settled(); }, 5000));
    const QStringList sent = rig.commandsFrom(from);
    // Starts in both directions count towards the limit, since an overshoot makes the goto turn
    // back.
    const int starts = int(sent.count("PTS6050") + sent.count("PTS4050"));
    QVERIFY2(starts >= 1 && starts <= 5, qPrintable(sent.join(' ')));
    // Short of the target it only gives up once the five starts are spent.
    if (qAbs(rig.driver->frame().x - 37) > 2.0)
        QCOMPARE(starts, 5);
    // Whether it lands or gives up, the goto must leave the camera stopped.
    QCOMPARE(sent.last(), QString("PTS5050"));
}

void TestPanasonicDriver::positionFromModel()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QSignalSpy spy(rig.driver.get(), &kr::CameraDriver::positionReceived);
    rig.driver->requestPosition(0);
    // A queued call after it comes after whatever the driver queued.
    bool marker = false;
    QMetaObject::invokeMethod(this, [&marker] { marker = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(marker);
    QCOMPARE(spy.size(), 0); // the frame is not known before a home
    QVERIFY(rig.homed());
    const double before = kr::now();
    rig.driver->requestPosition(0);
    // Asking for axis 0 reports pan and tilt together, as axes 0 and 1. Asking for axis 2 further
    // down adds one report, for zoom.
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].toInt(), 0);
    QCOMPARE(spy[1][0].toInt(), 1);
    QCOMPARE(spy[0][1].toDouble(), 0.0);
    // The third argument is the time the position holds for, and it must not be older than the
    // request.
    QVERIFY(spy[0][2].toDouble() >= before);
    rig.driver->requestPosition(2);
    QTRY_COMPARE(spy.size(), 3);
    QCOMPARE(spy[2][0].toInt(), 2);
}

void TestPanasonicDriver::messages()
{
    Rig rig("OID:AW-UE4\np0\n");
    QVERIFY(rig.openOnline());
    QTRY_COMPARE(rig.messages->size(), 2);
    QCOMPARE(rig.messages->at(0).at(0).toString(),
             QString("Cam is in standby. Switch it on to use it"));
    QCOMPARE(
        rig.messages->at(1).at(0).toString(),
        QString("Cam cannot tell where its frame is. \"Home position\" shows the whole picture "
                "once; from then on Korvestra knows the position"));
    // A second status page carries the same standby report, so by then a repeated message would
    // have shown.
    QTRY_VERIFY_WITH_TIMEOUT(rig.camera.countOf("status") >= 2, 3000);
    QCOMPARE(rig.messages->size(), 2);
}

void TestPanasonicDriver::modelComplaintOncePerOpen()
{
    Rig rig(kr::test::panasonicFixture("panasonicfullset.txt"));
    QVERIFY(rig.openOnline()); // it still goes online
    // Waits for a second status page, which names the wrong model again, before counting the
    // complaints.
    QTRY_VERIFY_WITH_TIMEOUT(rig.camera.countOf("status") >= 2, 3000);
    QStringList texts;
    for (const auto &m : *rig.messages)
        texts << m[0].toString();
    QCOMPARE(texts.filter("is not an AW-UE4").size(), 1);
    QVERIFY(texts.contains("Cam is not an AW-UE4 but AW-UE150. Choose \"Panasonic HTTP (PTZ)\" in "
                           "the camera settings"));
    rig.driver->close();
    // Cleared so that the complaint found below can only come from the second opening: it is made
    // once per open, not once per driver.
    rig.messages->clear();
    QVERIFY(rig.openOnline());
    QCOMPARE(rig.messages->size() >= 1, true);
    QVERIFY(rig.messages->at(0).at(0).toString().contains("is not an AW-UE4"));
}

void TestPanasonicDriver::authenticationOnce()
{
    Rig rig;
    Answer auth;
    auth.status = 401;
    rig.camera.always("", auth);
    // Opened directly, because openOnline() waits for a state this camera never lets the driver
    // reach. Three refused requests must still produce one message.
    rig.driver->open();
    QTRY_VERIFY_WITH_TIMEOUT(rig.camera.requests.size() >= 3, 3000);
    QCOMPARE(rig.messages->size(), 1);
    QVERIFY(rig.messages->at(0).at(0).toString().startsWith("Cam asks for a user name"));
    QVERIFY(!rig.driver->online);
}

void TestPanasonicDriver::refusedSettingRereadsStatus()
{
    Rig rig;
    Answer refused;
    // The refusal comes in the body of an otherwise normal answer, unlike the HTTP refusals tested
    // further down.
    refused.body = "ER2:OSD:48";
    rig.camera.script("OSD:48", refused);
    QVERIFY(rig.openOnline());
    const int from = rig.camera.requests.size();
    rig.driver->setLook(9, 5);
    QTRY_VERIFY(rig.messages->size() >= 2);
    QCOMPARE(rig.messages->last().at(0).toString(),
             QString("Cam does not take this setting in its present mode (ER2:OSD:48)"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.camera.commands().mid(from).contains("status"), 500);
    // The driver takes a new value as soon as it is set, so after a refusal it holds 5 while the
    // camera still has 2. Reading the status page again brings it back.
    QTRY_COMPARE(rig.driver->value[9], 2.0);
}

void TestPanasonicDriver::failedCommandsAreSentAgain()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    Answer broken;
    // Status 500 counts as a passing failure and leads to another try, whereas 403 and 404 in the
    // refusal test are final. Each command fails once here, which is not enough to take the driver
    // offline.
    broken.status = 500;
    rig.camera.script("APC", broken, 1);
    rig.camera.script("PTS", broken, 1);
    rig.camera.script("Z", broken, 1);
    const int from = rig.camera.requests.size();
    rig.driver->home();
    rig.driver->drivePanTilt(2, 0);
    rig.driver->driveZoom(1);
    // Six commands are due, three kinds sent twice. This wait covers five and the idle() after it
    // lets the last one through before counting.
    QVERIFY(rig.waitCommands(from, 5));
    QVERIFY(rig.idle());
    const QStringList got = rig.commandsFrom(from);
    QCOMPARE(got.count("APC80008000"), 2);
    QCOMPARE(got.count("PTS7550"), 2);
    QCOMPARE(got.count("Z60"), 2);
    QVERIFY(rig.driver->online);
}

// An HTTP refusal is that command's failure: said once per kind, not sent again, and the camera
// stays online (three of them used to take it offline and empty its queue).
void TestPanasonicDriver::refusalFailsOnlyThatCommand_data()
{
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<int>("status");
    QTest::addColumn<Op>("op"); // run three times, each once the line is idle
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("message");
    QTest::newRow("setting") << QByteArray("OSD:48") << 404
                             << Op([n = 0](PanasonicDriver &d) mutable { d.setLook(9, ++n); })
                             << QStringList({"OSD:48:2F", "OSD:48:30", "OSD:48:31"})
                             << "Cam does not take this setting in its present mode (HTTP 404)";
    QTest::newRow("move") << QByteArray("PTS") << 403
                          << Op([](PanasonicDriver &d) { d.drivePanTilt(1, 0); })
                          << QStringList({"PTS6050"})
                          << "Cam refused the command PTS6050 (HTTP 403)";
}

void TestPanasonicDriver::refusalFailsOnlyThatCommand()
{
    QFETCH(QByteArray, match);
    QFETCH(int, status);
    QFETCH(Op, op);
    QFETCH(QStringList, commands);
    QFETCH(QString, message);
    Rig rig;
    QVERIFY(rig.openOnline());
    const kr::test::RefusalRounds rounds = kr::test::refusalRounds(rig, match, status, op);
    QVERIFY(rounds.idleEachTime);
    QCOMPARE(rounds.commands, commands);
    QCOMPARE(rounds.onlineChanges, 0);
    QCOMPARE(rounds.messages, QStringList{message});
    const int later = int(rig.camera.requests.size());
    // Shows that the queue still works after the refusals and that other kinds of command are
    // unaffected.
    rig.driver->driveZoom(1);
    QVERIFY(rig.waitCommands(later, 1));
    QCOMPARE(rig.commandsFrom(later), QStringList{"Z60"});
}

void TestPanasonicDriver::offlineForgetsFrameAndStopsOnReturn()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    QVERIFY(rig.homed());
    rig.driver->drivePanTilt(0, 1);
    // Counted from the start of the test, so the two are the home and the tilt.
    QVERIFY(rig.waitCommands(0, 2));
    Answer broken;
    broken.status = 500;
    // Three failing answers are what takes the driver offline. They are used up by then, so it can
    // come back afterwards.
    rig.camera.script("", broken, 3);
    rig.driver->driveZoom(-1);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.driver->online, 3000);
    // While offline the frame can no longer be followed, so both the model's position and the
    // reported axis values become unknown.
    QVERIFY(!rig.driver->frameKnown());
    QVERIFY(!rig.driver->known[0] && !rig.driver->known[2]);
    const int from = rig.camera.requests.size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.driver->online, 5000);
    QVERIFY(rig.waitCommands(from, 2));
    // The tilt was running when the connection broke. On return both stops are sent without a new
    // call, so that the frame does not drift on.
    QCOMPARE(rig.commandsFrom(from), QStringList({"Z50", "PTS5050"}));
}

void TestPanasonicDriver::closeStopsAMovingCamera()
{
    {
        Rig rig;
        QVERIFY(rig.openOnline());
        rig.driver->driveZoom(1);
        QVERIFY(rig.waitCommands(0, 1));
        const int from = rig.camera.requests.size();
        rig.driver->close();
        QVERIFY(!rig.driver->online);
        // The driver is offline at once but the stops arrive later, hence the waiting comparison.
        // Both axes are stopped although only zoom was moving.
        QTRY_COMPARE(rig.commandsFrom(from), QStringList({"PTS5050", "Z50"}));
    }
    {
        Rig rig;
        QVERIFY(rig.openOnline());
        rig.driver->close();
        QCOMPARE(kr::ClosingTraffic::pending(), 0); // no stop on its way
    }
}

// Quitting during a run stops the camera and closes the driver in one go: the stop is in flight
// then, dropped with the line, and must reach the camera all the same.
void TestPanasonicDriver::stopInFlightAtCloseStillArrives()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    rig.driver->drivePanTilt(2, 0);
    QVERIFY(rig.waitCommands(0, 1));
    QVERIFY(rig.idle());
    const int closing = int(rig.camera.requests.size());
    // No event loop runs between these two calls, so the stop cannot be answered before the close.
    // The exact list below also requires that it does not arrive twice.
    rig.driver->stopAll();
    rig.driver->close();
    QTRY_COMPARE(rig.commandsFrom(closing), QStringList({"PTS5050", "Z50"}));
}

// Closing lets go at once; the stops follow on their own (each used to wait 0.3 s for the
// camera's answer on the GUI thread).
void TestPanasonicDriver::closeDoesNotWaitForTheCamera()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    rig.driver->driveZoom(1);
    QVERIFY(rig.waitCommands(0, 1));
    int from = 0;
    // The helper closes the driver while the camera stays silent, returns the milliseconds that
    // took and sets the index from which the stops are counted.
    const qint64 ms = kr::test::closeOnSilentCamera(rig, &from);
    QVERIFY2(ms < 400, qPrintable(QString::number(ms)));
    QTRY_COMPARE_WITH_TIMEOUT(rig.commandsFrom(from), QStringList({"PTS5050", "Z50"}), 5000);
}

// A driver deleted while open stops the frame, as a close does.
void TestPanasonicDriver::destroyingAnOpenDriverStopsTheCamera()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    rig.driver->drivePanTilt(1, 0);
    QVERIFY(rig.waitCommands(0, 1));
    const int from = int(rig.camera.requests.size());
    // The driver pointer is null from here on, so the check relies on the camera's record alone.
    rig.driver.reset();
    QTRY_COMPARE(rig.commandsFrom(from), QStringList({"PTS5050", "Z50"}));
}

void TestPanasonicDriver::status_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("expected");
    const QByteArray page = kr::test::panasonicFixture("panasonicue4.txt");
    QTest::newRow("OSJ:06 00FA, 50 Hz list") << page << 12 << 3.0;
    // This page does not state the frequency, so the driver still uses the 60 Hz list. There 00F0
    // holds the same index 3 that 00FA has in the 50 Hz list.
    QTest::newRow("OSJ:06 00F0, 60 Hz list") << QByteArray("OSJ:06:00F0") << 12 << 3.0;
    // An expected -1 means the value must stay unknown.
    QTest::newRow("OSJ:06 unknown code") << QByteArray("OSJ:06:0101") << 12 << -1.0;
    QTest::newRow("OSD:48 30") << page << 9 << 2.0;
    // A code below the range is clamped to 0 and counts as known, in contrast to the negative code
    // in the later row, which is ignored.
    QTest::newRow("OSD:48 below") << QByteArray("OSD:48:10") << 9 << 0.0;
    QTest::newRow("OSD:69") << page << 13 << 2.0;
    QTest::newRow("OSD:50") << page << 10 << 2.0;
    QTest::newRow("OSE:33") << page << 16 << 1.0;
    QTest::newRow("OSE:33 any other") << QByteArray("OSE:33:5") << 16 << 1.0;
    QTest::newRow("ODT") << page << 15 << 2.0;
    QTest::newRow("OCG 0A") << page << 8 << 120.0;
    QTest::newRow("OCG clamped") << QByteArray("OCG:0x1") << 8 << 50.0;
    QTest::newRow("OGU 14") << page << 11 << 4.0;
    QTest::newRow("OGU below truncates to zero") << QByteArray("OGU:6") << 11 << 0.0;
    QTest::newRow("OAW 5 reports 5600") << page << 5 << 5600.0;
    QTest::newRow("OAW 4 reports 3200") << QByteArray("OAW:4") << 5 << 3200.0;
    // Values no camera sends are ignored, not carried into signed arithmetic or clamped.
    QTest::newRow("OGU at the bottom of int") << QByteArray("OGU:-80000000") << 11 << -1.0;
    QTest::newRow("OSD:48 negative") << QByteArray("OSD:48:-7FFFFFFF") << 9 << -1.0;
    QTest::newRow("OCG beyond five digits") << QByteArray("OCG:7FFFFFFF") << 8 << -1.0;
}

void TestPanasonicDriver::status()
{
    QFETCH(QByteArray, page);
    QFETCH(int, ch);
    QFETCH(double, expected);
    // Never opened and without a camera: parseStatus works on the text alone.
    PanasonicDriver d(kr::CameraConfig::defaults(kr::Protocol::PanasonicUe4));
    d.parseStatus(page);
    if (expected < 0) {
        QVERIFY(!d.known[ch]);
    } else {
        QVERIFY(d.known[ch]);
        QCOMPARE(d.value[ch], expected);
    }
    // Picks out the rows that use the full fixture page, the only ones with this field, and checks
    // the settings that have no channel number.
    if (page.contains("OSF")) {
        QVERIFY(d.fiftyHz);
        QCOMPARE(d.exposureMode, 2);
        QCOMPARE(d.whiteBalanceMode, 3);
    }
}

void TestPanasonicDriver::statusSkipsWaitingCommands()
{
    Rig rig;
    QVERIFY(rig.openOnline());
    rig.camera.delayMs = 300;
    rig.driver->setLook(15, 1); // in flight
    rig.driver->setLook(9, 5);
    rig.driver->setExposureMode(4);
    // Both settings wait behind the request in flight. The event loop does not run before
    // parseStatus is called, so they are still queued then.
    QCOMPARE(rig.driver->camQueue().size(), 2);
    // The page is older than the waiting commands. Its 30 would put channel 9 back to 2 and its
    // OSF would change the exposure mode, so both are skipped; channel 10 has nothing waiting and
    // takes the new 1.
    rig.driver->parseStatus("OSD:48:30\nOSF:0\nOSD:50:01");
    QCOMPARE(rig.driver->value[9], 5.0);
    QCOMPARE(rig.driver->exposureMode, 4);
    QCOMPARE(rig.driver->value[10], 1.0);
}

void TestPanasonicDriver::factoryMakesBothDrivers()
{
    QObject parent;
    kr::CameraDriver *ue4 =
        kr::CameraDriver::create(kr::CameraConfig::defaults(kr::Protocol::PanasonicUe4), &parent);
    kr::CameraDriver *ptz =
        kr::CameraDriver::create(kr::CameraConfig::defaults(kr::Protocol::PanasonicPtz), &parent);
    // create() returns the base type, so the casts are what shows that each protocol gets its own
    // driver class. Both belong to the parent and are deleted with it.
    QVERIFY(qobject_cast<PanasonicDriver *>(ue4));
    QVERIFY(qobject_cast<kr::PanasonicPtzDriver *>(ptz));
    QCOMPARE(ue4->parent(), &parent);
    QVERIFY(!ue4->online && !ptz->online); // not opened
    QCOMPARE(ptz->irisMax, 100);
}

QTEST_GUILESS_MAIN(TestPanasonicDriver)
#include "tst_panasonicdriver.moc"
