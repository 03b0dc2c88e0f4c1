/*
 * Drives a real PTZ driver against a fake camera on the local machine and checks which commands
 * arrive, in what order and how far apart. Most tests build a rig from a status-page fixture, open
 * it until the driver is online, note how many requests the camera has seen, act on the driver and
 * compare what arrived after that mark. The fixture decides which command set the driver speaks,
 * so the same call can give different texts. Scripted answers stand in for refusals, failures and
 * silence, and have to be in place before the request they are meant for. Driver and camera share
 * one event loop, so expectations are awaited with the rig's wait helpers or QTRY macros, not
 * checked straight after a call.
 */
#include "drivers/cameradriver.h"
#include "drivers/panasonic/panasonicptzdriver.h"
#include "support/panasonicfakecamera.h"
#include "support/panasonictestutil.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using kr::PanasonicPtzDriver;
using kr::test::PanasonicFakeCamera;
using Answer = PanasonicFakeCamera::Answer;
using Op = std::function<void(PanasonicPtzDriver &)>;
// QTest columns travel through QVariant, so the function type has to be registered before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Op)

namespace {

// A PTZ driver on a fake camera that shows one status-page fixture.
struct Rig : kr::test::PanasonicRig<PanasonicPtzDriver>
{
    // The fixture is the page the fake camera serves, and therefore settles which commands, ranges
    // and spacing the driver picks when it identifies the camera.
    explicit Rig(const QString &fixture)
        : PanasonicRig(kr::test::panasonicFixture(fixture), kr::Protocol::PanasonicPtz)
    {}
};

} // namespace

// Tests build their own rig, so scripted answers, refused commands and running drives do not leak
// from one into the next.
class TestPanasonicPtzDriver : public QObject
{
    Q_OBJECT
private slots:
    void speedCodes_data();
    void speedCodes();
    void requestPaths_data();
    void requestPaths();
    void exactPaths();
    void newestTextWinsAndStopsGoFirst();
    void spacing_data();
    void spacing();
    void statusWaitsWhileMoving();
    void positionAnswers();
    void cutPositionAnswers_data();
    void cutPositionAnswers();
    void fallbacks();
    void refusedSettingRereadsStatus();
    void authenticationOncePerOpen();
    void offlineAfterThreeFailuresAndBack();
    void refusalFailsOnlyThatCommand_data();
    void refusalFailsOnlyThatCommand();
    void refusedQueryStaysRefusedUntilOpen();
    void failedMotionIsRetried();
    void lostDrivesAreStoppedOnReturn();
    void lostDrivesAreStoppedAtClose();
    void closeStopsDrivenAxes();
    void stopsGivenJustBeforeCloseArrive_data();
    void stopsGivenJustBeforeCloseArrive();
    void closeDoesNotWaitForTheCamera();
    void destroyingAnOpenDriverStopsTheCamera();
    void probeNeedsAnAnswer_data();
    void probeNeedsAnAnswer();
};

// Codes are two decimal digits around 50, which means stop: 51 to 99 for positive steps and 49
// down to 01 for negative ones. The first step always lands next to 50 and the last on the end of
// the range, whatever the table's length.
void TestPanasonicPtzDriver::speedCodes_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("stop") << 0 << 24 << QByteArray("50");
    QTest::newRow("slowest right") << 1 << 24 << QByteArray("51");
    QTest::newRow("slowest left") << -1 << 24 << QByteArray("49");
    QTest::newRow("top right") << 24 << 24 << QByteArray("99");
    QTest::newRow("top left") << -24 << 24 << QByteArray("01");
    // A step above the table's length is held at the top speed, since 100 or more would not fit in
    // two digits.
    QTest::newRow("beyond top") << 40 << 24 << QByteArray("99");
    QTest::newRow("middle") << 12 << 24 << QByteArray("74"); // 51 + round(11 * 48 / 23)
    // With one step the divisor steps - 1 would be zero, so a moving axis gets full speed
    // directly. The empty table below follows the same rule, in the negative direction.
    QTest::newRow("one step table") << 3 << 1 << QByteArray("99");
    QTest::newRow("empty table") << -2 << 0 << QByteArray("01");
    // Step 23 gives 51 + round(22 * 48 / 23) = 97, and its mirror is 100 - 97 = 3. The leading
    // zero must stay because the code has a fixed width.
    QTest::newRow("two digits") << -23 << 24 << QByteArray("03");
}

void TestPanasonicPtzDriver::speedCodes()
{
    QFETCH(int, step);
    QFETCH(int, steps);
    QFETCH(QByteArray, code);
    QCOMPARE(kr::panasonicSpeedCode(step, steps), code);
}

// Each row pairs one driver call with the full list of commands it may cause, in order. Rows that
// repeat a call on another fixture show where the command sets differ.
void TestPanasonicPtzDriver::requestPaths_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QStringList>("expected");

    const QString full = "panasonicfullset.txt";
    const QString codes = "panasonicshuttercodes.txt";
    const QString classic = "panasonicclassic.txt";
    const QString studio = "panasonicstudio.txt";

    // Taking Op as a parameter converts each lambda to the registered type; streamed directly, a
    // lambda would not match the column's type.
    auto row = [](const char *name, const QString &fixture, Op op, QStringList expected) {
        QTest::newRow(name) << fixture << op << expected;
    };
    row("drive pan/tilt", full, [](PanasonicPtzDriver &d) { d.drivePanTilt(1, -24); }, {"PTS5101"});
    row("drive zoom", full, [](PanasonicPtzDriver &d) { d.driveZoom(-1); }, {"Z49"});
    // Focus takes 12 as its top speed, where the same step on the 24-step table would give 74.
    row("drive focus", full, [](PanasonicPtzDriver &d) { d.driveFocus(12); }, {"F99"});
    // The speed is the larger speed fraction times 29, as a ratio: 12 of 24 is 0x0F, not 0.
    row("goto pan/tilt", full, [](PanasonicPtzDriver &d) { d.gotoPanTilt(100, -50, 12, 6); },
        {"APS834A81A50F2"});
    // The centre of both axes is 8000. The pan speed of 24 of 24 outweighs the tilt speed of 1, so
    // the speed field is the full 29, or 1D in hex.
    row("goto centre", full, [](PanasonicPtzDriver &d) { d.gotoPanTilt(0, 0, 24, 1); },
        {"APS800080001D2"});
    // Targets far outside the range are held at the ends of travel instead of overflowing the four
    // hex digits. Speed 1 of 24 gives 29 / 24, which rounds to 01.
    row("goto clamped", full, [](PanasonicPtzDriver &d) { d.gotoPanTilt(1e6, -1e6, 1, 1); },
        {"APSD2F58E38012"});
    row("home", full, [](PanasonicPtzDriver &d) { d.home(); }, {"APC80008000"});
    row("goto zoom", full, [](PanasonicPtzDriver &d) { d.gotoZoom(6000); }, {"AXZ93D"});
    // The speed argument leaves no trace in the command, and the target is held at FFF.
    row("goto zoom with speed", full, [](PanasonicPtzDriver &d) { d.gotoZoom(1e6, 3); },
        {"AXZFFF"});
    // The focus scale starts at 555 in hex, so 100 becomes 1365 + 100 = 1465 = 5B9.
    row("goto focus", full, [](PanasonicPtzDriver &d) { d.gotoFocus(100); }, {"AXF5B9"});
    // Iris percent spreads over 555 to FFF: 1365 + 0.5 * 2730 = 2730 = AAA.
    row("iris", full, [](PanasonicPtzDriver &d) { d.setIris(50); }, {"AXIAAA"});
    row("iris clamped", full, [](PanasonicPtzDriver &d) { d.setIris(500); }, {"AXIFFF"});
    row("manual focus", full, [](PanasonicPtzDriver &d) { d.setManualFocus(true); }, {"D10"});
    row("auto focus", full, [](PanasonicPtzDriver &d) { d.setManualFocus(false); }, {"D11"});
    // On the full set the pan/tilt position and the lens have separate queries, so the channel
    // asked for decides which one is sent. The shutter-code set answers both with a single PTV.
    row("position, full set", full, [](PanasonicPtzDriver &d) { d.requestPosition(0); }, {"APC"});
    row("lens, full set", full, [](PanasonicPtzDriver &d) { d.requestPosition(3); }, {"LPI"});
    row("position, shutter codes", codes, [](PanasonicPtzDriver &d) { d.requestPosition(2); },
        {"PTV"});
    // Both stops go out although nothing is being driven, so stopAll also works when the driver's
    // idea of the motion is wrong.
    row("stop all", full, [](PanasonicPtzDriver &d) { d.stopAll(); }, {"Z50", "PTS5050"});

    row("saturation, full set", full, [](PanasonicPtzDriver &d) { d.setLook(8, 120); }, {"OCG:0A"});
    row("saturation, classic", classic, [](PanasonicPtzDriver &d) { d.setLook(8, 120); },
        {"OSD:B0:05"});
    // The studio set centres the value on 80 in hex: 120 is 20 above 100, and 128 + 20 = 148 = 94.
    row("saturation, studio", studio, [](PanasonicPtzDriver &d) { d.setLook(8, 120); },
        {"OSD:B0:94"});
    // The full set adds an offset of 2E, so 2 becomes 30. The classic set sends the value itself:
    // 50 is 32 in hex.
    row("brightness, full set", full, [](PanasonicPtzDriver &d) { d.setLook(9, 2); },
        {"OSD:48:30"});
    row("brightness, classic", classic, [](PanasonicPtzDriver &d) { d.setLook(9, 50); },
        {"OSD:48:32"});
    row("contrast", full, [](PanasonicPtzDriver &d) { d.setLook(10, 3); }, {"OSD:50:3"});
    row("gain, full set rounds to thirds", full, [](PanasonicPtzDriver &d) { d.setLook(11, 13); },
        {"OGU:14"});
    // Gain is sent with an offset of 8. Here 13 + 8 = 21 = 15 in hex, while the full set first
    // rounds 13 to 12 and sends 14.
    row("gain, shutter codes", codes, [](PanasonicPtzDriver &d) { d.setLook(11, 13); }, {"OGU:15"});
    // The value is an index into the shutter table, not a speed. Index 3 is 1/240 at 60 Hz (F0)
    // and 1/250 on the page of the next row (FA).
    row("shutter, full set 60 Hz", full, [](PanasonicPtzDriver &d) { d.setLook(12, 3); },
        {"OSJ:06:00F0"});
    row("shutter, shutter codes", codes, [](PanasonicPtzDriver &d) { d.setLook(12, 3); },
        {"OSJ:06:00FA"});
    row("shutter, classic", classic, [](PanasonicPtzDriver &d) { d.setLook(12, 7); }, {"OSH:A"});
    row("gain limit", full, [](PanasonicPtzDriver &d) { d.setLook(13, 6); }, {"OSD:69:06"});
    row("hue", full, [](PanasonicPtzDriver &d) { d.setLook(14, 31); }, {"OSJ:0B:80"});
    row("sharpness", full, [](PanasonicPtzDriver &d) { d.setLook(15, 2); }, {"ODT:2"});
    row("wdr", full, [](PanasonicPtzDriver &d) { d.setLook(16, 1); }, {"OSE:33:1"});
    // The gains are centred on 800 for this command, so the top input of 255 becomes 800 + 1E,
    // which is 30 steps above the centre.
    row("r gain, full set", full, [](PanasonicPtzDriver &d) { d.setLook(6, 255); }, {"OSG:39:81E"});
    row("b gain, classic", classic, [](PanasonicPtzDriver &d) { d.setLook(7, 0); }, {"OBI:000"});
    // The temperature goes out as it is, in five hex digits: 5000 is 1388.
    row("colour temperature, OSI:20", full, [](PanasonicPtzDriver &d) { d.setLook(5, 5000); },
        {"OSI:20:01388"});
    row("colour temperature, studio", studio, [](PanasonicPtzDriver &d) { d.setLook(5, 5000); },
        {"OSD:B1:055"});
    // This set needs two commands: the white balance mode is chosen first, then the temperature is
    // given. Sent the other way round, the value would arrive while another mode is active.
    row("colour temperature, OSD:B1", codes, [](PanasonicPtzDriver &d) { d.setLook(5, 5049); },
        {"OAW:9", "OSD:B1:01A"});
    // The classic set has no free temperature value here, so the request ends as a choice of white
    // balance mode.
    row("colour temperature, classic", classic, [](PanasonicPtzDriver &d) { d.setLook(5, 4400); },
        {"OAW:5"});
    row("white balance auto", full, [](PanasonicPtzDriver &d) { d.setWhiteBalanceMode(1); },
        {"OAW:0"});
    row("white balance one push", full, [](PanasonicPtzDriver &d) { d.setWhiteBalanceMode(2); },
        {"OAW:1", "OWS"});
    // Manual exposure must also take the gain off automatic (80), and 08 is the code of gain 0
    // with its offset of 8.
    row("exposure manual", full, [](PanasonicPtzDriver &d) { d.setExposureMode(4); },
        {"ORS:0", "OGU:08"});
    row("exposure shutter priority", full, [](PanasonicPtzDriver &d) { d.setExposureMode(2); },
        {"ORS:1", "OGU:80", "OSJ:06:00F0"}); // the shutter the page showed
    row("exposure auto, classic", classic, [](PanasonicPtzDriver &d) { d.setExposureMode(1); },
        {"ORS:1", "OGU:80"}); // the page showed the shutter off already
}

void TestPanasonicPtzDriver::requestPaths()
{
    QFETCH(QString, fixture);
    QFETCH(Op, op);
    QFETCH(QStringList, expected);
    Rig rig(fixture);
    QVERIFY(rig.openOnline());
    // The mark is taken after opening, so requests made while coming online are not counted.
    const int from = rig.camera.requests.size();
    op(*rig.driver);
    QVERIFY(rig.waitCommands(from, expected.size()));
    // Waiting for the expected number alone would miss surplus commands. Once the line is idle,
    // anything sent too much is in the list and fails the comparison.
    QVERIFY(rig.idle());
    QCOMPARE(rig.commandsFrom(from), expected);
}

// The other tests compare bare command texts. This one pins the whole path: pan, tilt and lens
// commands go to aw_ptz with an encoded "#", picture settings to aw_cam without it.
void TestPanasonicPtzDriver::exactPaths()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    QCOMPARE(rig.camera.requests[0].path, QByteArray("/live/camdata.html"));
    const int from = rig.camera.requests.size();
    rig.driver->driveZoom(1);
    rig.driver->setLook(9, 3);
    QVERIFY(rig.waitCommands(from, 2));
    QCOMPARE(rig.camera.requests[from].path, QByteArray("/cgi-bin/aw_ptz?cmd=%23Z51&res=1"));
    QCOMPARE(rig.camera.requests[from + 1].path, QByteArray("/cgi-bin/aw_cam?cmd=OSD:48:31&res=1"));
}

void TestPanasonicPtzDriver::newestTextWinsAndStopsGoFirst()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    rig.camera.delayMs = 150; // a slow camera lets the queue fill
    const int from = rig.camera.requests.size();
    // This request occupies the line, so the calls below have to wait in the queue, where
    // replacing and reordering can be observed.
    rig.driver->gotoFocus(10);
    QVERIFY(rig.waitCommands(from, 1));
    rig.driver->driveZoom(3);
    rig.driver->drivePanTilt(2, 0);
    rig.driver->driveZoom(5);
    rig.driver->setLook(9, 1);
    rig.driver->setLook(9, 4);
    // Five calls leave three entries, because a waiting command is replaced by a newer one of its
    // kind: zoom, pan/tilt and brightness remain.
    QCOMPARE(rig.driver->queue().size(), 3);
    QCOMPARE(rig.driver->queue()[0].text, QByteArray("Z59")); // the newer text, first place
    // A zoom stop goes to the front and replaces the waiting zoom command.
    rig.driver->driveZoom(0);
    QCOMPARE(rig.driver->queue()[0].text, QByteArray("Z50"));
    // A pan/tilt stop of a driven axis goes to the front too.
    rig.driver->drivePanTilt(0, 0);
    QVERIFY(rig.waitCommands(from, 4));
    QVERIFY(rig.idle());
    // The focus move was already under way and stays first. The pan/tilt stop was given last and
    // so stands before the zoom stop, while the setting waits behind both and carries its newest
    // value, 4 + 2E = 32.
    QCOMPARE(rig.commandsFrom(from), QStringList({"AXF55F", "PTS5050", "Z50", "OSD:48:32"}));
}

void TestPanasonicPtzDriver::spacing_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("spacing");
    QTest::newRow("full set") << "panasonicfullset.txt" << 0.135;
    QTest::newRow("shutter codes") << "panasonicshuttercodes.txt" << 0.045;
}

// Checks the pause between requests, which depends on the camera type the page identified. A pause
// that is too short would show as a gap below the limit in the camera's own arrival times.
void TestPanasonicPtzDriver::spacing()
{
    QFETCH(QString, fixture);
    QFETCH(double, spacing);
    Rig rig(fixture);
    QVERIFY(rig.openOnline());
    QCOMPARE(rig.driver->spacing, spacing);
    const int from = rig.camera.requests.size();
    for (int i = 1; i <= 4; ++i)
        rig.driver->setLook(15 + (i % 2), i % 2); // two kinds so nothing coalesces
    rig.driver->driveZoom(2);
    rig.driver->driveFocus(2);
    QVERIFY(rig.waitCommands(from, 4));
    // Measured from when each request reached the camera.
    for (int i = from + 1; i < rig.camera.requests.size(); ++i) {
        // Each pair of neighbours is checked, status pages included, since they use the same line.
        // The 10 ms allowance covers uneven delivery between sending and arrival.
        const double gap = rig.camera.requests[i].at - rig.camera.requests[i - 1].at;
        QVERIFY2(gap >= spacing - 0.01, qPrintable(QString::number(gap)));
    }
}

// A status page takes the line while a drive or its stop may need it, so polling has to pause as
// long as an axis moves.
void TestPanasonicPtzDriver::statusWaitsWhileMoving()
{
    Rig rig("panasonicshuttercodes.txt");
    QVERIFY(rig.openOnline());
    rig.driver->drivePanTilt(3, 0);
    const int from = rig.camera.requests.size();
    // Past the next status poll, and no status page: what is tested here is time passing.
    QVERIFY(!kr::test::panasonicWaitFor(
        [&] { return rig.camera.commands().mid(from).contains("status"); }, 1300));
    // The mark stays where it was: the wait above proved that no status page came after it, so one
    // found now must follow the stop.
    rig.driver->drivePanTilt(0, 0);
    // Once idle for half a second, polling resumes.
    QTRY_VERIFY_WITH_TIMEOUT(rig.camera.commands().mid(from).contains("status"), 3000);
}

void TestPanasonicPtzDriver::positionAnswers()
{
    Rig rig("panasonicshuttercodes.txt");
    Answer ptv;
    // The fields follow the prefix without separators: 834A pan, 81A5 tilt, 93D zoom, 5B9 focus
    // and AAA iris, that is two of four digits and three of three.
    ptv.body = "pTV834A81A593D5B9AAA";
    rig.camera.always("PTV", ptv);
    QVERIFY(rig.openOnline());
    QSignalSpy spy(rig.driver.get(), &kr::CameraDriver::positionReceived);
    const double before = kr::now();
    rig.driver->requestPosition(0);
    // One answer yields five separate reports, one for each channel, in the order of the fields.
    QTRY_COMPARE(spy.size(), 5);
    const QList<int> channels = {spy[0][0].toInt(), spy[1][0].toInt(), spy[2][0].toInt(),
                                 spy[3][0].toInt(), spy[4][0].toInt()};
    QCOMPARE(channels, QList<int>({0, 1, 2, 3, 4}));
    // 834A less the centre 8000 is 842, and 842 / 8.4175 is about 100.03. The reading differs
    // slightly from the 100 that would encode to the same code, because codes are whole numbers.
    QVERIFY(qAbs(rig.driver->value[0] - 0x34A / 8.417508417508417) < 1e-9);
    // Tilt runs the other way: a code above 8000 is a negative angle, so 81A5 reads as about
    // -50.01.
    QVERIFY(qAbs(rig.driver->value[1] - (-0x1A5 / 8.417508417508417)) < 1e-9);
    QCOMPARE(rig.driver->value[2], 6000.0);
    QCOMPARE(rig.driver->value[3], 100.0);
    QCOMPARE(rig.driver->value[4], 50.0);
    // Sample time: half-way between sending and the answer.
    const double t = spy[0][2].toDouble();
    QVERIFY(t > before && t < kr::now());
}

// The answers lose digits at the end. A field with missing digits must not be reported, since AA
// read in place of AAA would be a plausible but wrong position; the complete fields before it
// still count.
void TestPanasonicPtzDriver::cutPositionAnswers_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("ch");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("reported");
    // The full set asks the lens with "LPI"; the shutter-code set asks everything with "PTV".
    QTest::newRow("PTV iris cut") << "panasonicshuttercodes.txt" << 0 << QByteArray("PTV")
                                  << QByteArray("pTV834A81A593D5B9AA") << QList<int>{0, 1, 2, 3};
    QTest::newRow("PTV focus cut") << "panasonicshuttercodes.txt" << 0 << QByteArray("PTV")
                                   << QByteArray("pTV834A81A593D5") << QList<int>{0, 1, 2};
    QTest::newRow("PTV zoom cut") << "panasonicshuttercodes.txt" << 0 << QByteArray("PTV")
                                  << QByteArray("pTV834A81A59") << QList<int>{0, 1};
    QTest::newRow("LPI iris cut") << "panasonicfullset.txt" << 2 << QByteArray("LPI")
                                  << QByteArray("lPI93D5B9A") << QList<int>{2, 3};
}

void TestPanasonicPtzDriver::cutPositionAnswers()
{
    QFETCH(QString, fixture);
    QFETCH(int, ch);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, reported);
    Rig rig(fixture);
    Answer cut;
    cut.body = body;
    rig.camera.always(query, cut);
    QVERIFY(rig.openOnline());
    // The spy is attached after opening so that reports from the first status page are not
    // collected.
    QSignalSpy spy(rig.driver.get(), &kr::CameraDriver::positionReceived);
    rig.driver->requestPosition(ch);
    // One answer gives all its reports at once; picture values of a status page are not ours.
    QList<int> channels;
    // The list is rebuilt on each try because the lambda may run several times before the answer
    // arrives; otherwise channels could be counted twice.
    QTRY_VERIFY(([&] {
        channels.clear();
        for (const QList<QVariant> &report : spy) {
            if (report.at(0).toInt() <= kr::Iris)
                channels << report.at(0).toInt();
        }
        return !channels.isEmpty();
    }()));
    QCOMPARE(channels, reported);
}

// Walks down the chain of older commands. PTV is replaced by APC plus LPI, and APS by APC; each
// refusal is remembered in a flag, so later calls skip the refused command.
void TestPanasonicPtzDriver::fallbacks()
{
    Rig rig("panasonicshuttercodes.txt");
    Answer notSupported;
    notSupported.body = "ER1:PTV";
    rig.camera.always("PTV", notSupported);
    Answer lpiRefused;
    lpiRefused.body = "ER1:LPI";
    rig.camera.always("LPI", lpiRefused);
    Answer apsRefused;
    apsRefused.body = "ER1:APS";
    rig.camera.always("APS", apsRefused);
    QVERIFY(rig.openOnline());
    const int from = rig.camera.requests.size();
    rig.driver->requestPosition(0);
    QVERIFY(rig.waitCommands(from, 3));
    QCOMPARE(rig.commandsFrom(from), QStringList({"PTV", "APC", "LPI"}));
    // One message for three commands: giving up PTV is silent because APC and LPI take its place,
    // but nothing replaces LPI, so the user hears that the lens position is missing.
    QTRY_COMPARE(rig.messages->size(), 1);
    QVERIFY(!rig.driver->ptvWorks);
    QVERIFY(!rig.driver->lpiWorks);
    QCOMPARE(rig.messages->at(0).at(0).toString(),
             QString("Cam does not tell the position of its lens"));
    QVERIFY(rig.driver->unsupported(2) && rig.driver->unsupported(3));

    // From now on the older commands are used.
    int next = rig.camera.requests.size();
    rig.driver->requestPosition(1);
    QVERIFY(rig.waitCommands(next, 1));
    QCOMPARE(rig.commandsFrom(next), QStringList({"APC"}));

    next = rig.camera.requests.size();
    rig.driver->gotoPanTilt(0, 0, 24, 24);
    QVERIFY(rig.waitCommands(next, 2));
    // The refused move is not lost: the same target is sent again as APC, which has no speed
    // field.
    QCOMPARE(rig.commandsFrom(next), QStringList({"APS800080001D2", "APC80008000"}));
    QVERIFY(!rig.driver->apsWorks);
    next = rig.camera.requests.size();
    rig.driver->gotoPanTilt(100, 0, 24, 24);
    QVERIFY(rig.waitCommands(next, 1));
    // With apsWorks false the move starts directly with APC, without a wasted attempt.
    QCOMPARE(rig.commandsFrom(next), QStringList({"APC834A8000"}));
}

// A refused setting leaves the driver holding a value the camera never took, so the status page
// has to be read again to correct it.
void TestPanasonicPtzDriver::refusedSettingRereadsStatus()
{
    Rig rig("panasonicfullset.txt");
    Answer refused;
    refused.body = "ER3:OSD";
    rig.camera.script("OSD:48", refused);
    QVERIFY(rig.openOnline());
    const int from = rig.camera.requests.size();
    rig.driver->setLook(9, 5);
    QTRY_COMPARE(rig.messages->size(), 1);
    QCOMPARE(rig.messages->at(0).at(0).toString(),
             QString("Cam does not take this setting in its present mode (ER3:OSD)"));
    // The true values are read at once, not a second later.
    QTRY_VERIFY_WITH_TIMEOUT(rig.camera.commands().mid(from).contains("status"), 500);
    // The page shows 2, so the cached value ends there and not at the 5 that was asked for.
    QTRY_COMPARE(rig.driver->value[9], 2.0);
}

void TestPanasonicPtzDriver::authenticationOncePerOpen()
{
    Rig rig("panasonicfullset.txt");
    Answer auth;
    auth.status = 401;
    rig.camera.always("", auth);
    rig.driver->open();
    // Three requests prove that the driver kept trying, so the single message below is not just
    // the result of a single attempt.
    QTRY_VERIFY_WITH_TIMEOUT(rig.camera.requests.size() >= 3, 3000);
    QVERIFY(!rig.driver->online);
    QCOMPARE(rig.messages->size(), 1);
    QCOMPARE(rig.messages->at(0).at(0).toString(),
             QString("Cam asks for a user name and password. Switch the user authentication of "
                     "the camera off to use it here"));
    rig.driver->close();
    rig.driver->open();
    // Opening again clears the memory of having told the user, so the second open brings a second
    // message.
    QTRY_COMPARE(rig.messages->size(), 2);
}

// Three failures in a row make the camera count as gone, and polling then finds it again. The
// return is a new identification, since another camera may answer at the same address.
void TestPanasonicPtzDriver::offlineAfterThreeFailuresAndBack()
{
    Rig rig("panasonicfullset.txt");
    QSignalSpy online(rig.driver.get(), &kr::CameraDriver::onlineChanged);
    QSignalSpy identified(rig.driver.get(), &kr::CameraDriver::identified);
    QVERIFY(rig.openOnline());
    Answer silent;
    silent.silent = true; // time-outs
    Answer broken;
    broken.status = 500;
    // A time-out and two HTTP 500 answers add up to three, which shows that both kinds feed the
    // same count.
    rig.camera.script("", silent, 1);
    rig.camera.script("", broken, 2);
    rig.driver->setLook(15, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.driver->online, 5000);
    // Commands waiting when the camera is lost are dropped; sent after its return they would carry
    // out outdated wishes.
    QVERIFY(rig.driver->queue().isEmpty());
    // The camera answers again: back online with a fresh identification.
    QTRY_VERIFY_WITH_TIMEOUT(rig.driver->online, 5000);
    // Online at opening, offline after the failures and online again make three changes, two of
    // them with an identification.
    QCOMPARE(online.size(), 3);
    QCOMPARE(identified.size(), 2);
}

// A camera that answers is there: an HTTP refusal (a command the model or its present mode
// lacks) is that command's failure, handled as the matching "ER" answer and said once per kind
// of command; the camera stays online and keeps taking the others.
void TestPanasonicPtzDriver::refusalFailsOnlyThatCommand_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<int>("status");
    QTest::addColumn<Op>("op"); // run three times, each once the line is idle
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("message");
    const QString full = "panasonicfullset.txt";
    QTest::newRow("setting")
        << full << QByteArray("OSD:48") << 404
        << Op([n = 0](PanasonicPtzDriver &d) mutable { d.setLook(9, ++n); })
        << QStringList({"OSD:48:2F", "OSD:48:30", "OSD:48:31"})
        << "Cam does not take this setting in its present mode (HTTP 404)";
    // Only the first round tries APS, which gives two commands; the other two rounds send APC
    // alone, so four arrive in all.
    QTest::newRow("absolute move falls back to APC")
        << full << QByteArray("APS") << 404
        << Op([](PanasonicPtzDriver &d) { d.gotoPanTilt(0, 0, 24, 24); })
        << QStringList({"APS800080001D2", "APC80008000", "APC80008000", "APC80008000"})
        << "Cam refused the command APS800080001D2 (HTTP 404)";
    // The first round replaces PTV by both older queries. Later rounds ask for pan/tilt only,
    // because channel 0 needs just APC once the queries are separate.
    QTest::newRow("position query falls back")
        << "panasonicshuttercodes.txt" << QByteArray("PTV") << 400
        << Op([](PanasonicPtzDriver &d) { d.requestPosition(0); })
        << QStringList({"PTV", "APC", "LPI", "APC", "APC"})
        << "Cam refused the command PTV (HTTP 400)";
    // There is no older command to fall back to, so three rounds cause one request. The closing
    // "&" in the match keeps it to the bare query and leaves moves with a target alone.
    QTest::newRow("pan/tilt query is not asked again")
        << full << QByteArray("%23APC&") << 404
        << Op([](PanasonicPtzDriver &d) { d.requestPosition(0); }) << QStringList({"APC"})
        << "Cam refused the command APC (HTTP 404)";
    // A refused drive is sent again in each round, unlike a query, since the camera may take it in
    // another mode; the message is still given once.
    QTest::newRow("drive refused") << full << QByteArray("%23Z") << 403
                                   << Op([](PanasonicPtzDriver &d) { d.driveZoom(2); })
                                   << QStringList({"Z53", "Z53", "Z53"})
                                   << "Cam refused the command Z53 (HTTP 403)";
}

void TestPanasonicPtzDriver::refusalFailsOnlyThatCommand()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, match);
    QFETCH(int, status);
    QFETCH(Op, op);
    QFETCH(QStringList, commands);
    QFETCH(QString, message);
    Rig rig(fixture);
    QVERIFY(rig.openOnline());
    // Runs the operation three times on a line that is idle each time, while matching requests get
    // the HTTP refusal.
    const kr::test::RefusalRounds rounds = kr::test::refusalRounds(rig, match, status, op);
    QVERIFY(rounds.idleEachTime);
    QCOMPARE(rounds.commands, commands);
    // Three refusals equal the number of failures that would take the camera offline, so this
    // shows that they are not counted as such.
    QCOMPARE(rounds.onlineChanges, 0);
    QCOMPARE(rounds.messages, QStringList{message});
    // The camera still takes what it has.
    const int later = int(rig.camera.requests.size());
    rig.driver->driveFocus(1);
    QVERIFY(rig.waitCommands(later, 1));
    QCOMPARE(rig.commandsFrom(later), QStringList{"F51"});
}

// A query refused by HTTP status is not asked again until the next open, also when the camera
// has been away and is identified anew in between.
void TestPanasonicPtzDriver::refusedQueryStaysRefusedUntilOpen()
{
    Rig rig("panasonicshuttercodes.txt");
    Answer refused;
    refused.status = 404;
    rig.camera.always("PTV", refused);
    QVERIFY(rig.openOnline());
    rig.driver->requestPosition(0);
    QVERIFY(rig.idle());
    // The flag is checked before the outage so that the later APC can be traced to a remembered
    // refusal.
    QVERIFY(!rig.driver->ptvWorks);
    Answer broken;
    broken.status = 500;
    rig.camera.script("", broken, 3);
    rig.driver->setLook(15, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.driver->online, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.driver->online, 5000);
    int from = int(rig.camera.requests.size());
    rig.driver->requestPosition(0);
    QVERIFY(rig.waitCommands(from, 1));
    // Identification ran again on return, yet PTV is still skipped: its result must not reset what
    // the refusal taught.
    QCOMPARE(rig.commandsFrom(from), QStringList{"APC"});
    // A new open asks the camera again.
    rig.driver->close();
    QVERIFY(rig.openOnline());
    from = int(rig.camera.requests.size());
    rig.driver->requestPosition(0);
    QVERIFY(rig.waitCommands(from, 1));
    // Only the first command is compared, because the camera refuses PTV again and the older
    // queries follow it.
    QCOMPARE(rig.commandsFrom(from).first(), QString("PTV"));
}

// A drive that fails once is sent again, as a lost stop or speed change would leave the camera
// moving wrongly. One failure is below the limit of three, so the driver stays online.
void TestPanasonicPtzDriver::failedMotionIsRetried()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    Answer broken;
    broken.status = 500;
    rig.camera.script("Z", broken, 1);
    const int from = rig.camera.requests.size();
    rig.driver->driveZoom(2);
    QVERIFY(rig.waitCommands(from, 2));
    QCOMPARE(rig.commandsFrom(from), QStringList({"Z53", "Z53"}));
    QVERIFY(rig.driver->online);
}

void TestPanasonicPtzDriver::lostDrivesAreStoppedOnReturn()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    rig.driver->drivePanTilt(4, 0);
    rig.driver->driveZoom(1);
    QVERIFY(rig.waitCommands(0, 2));
    Answer broken;
    broken.status = 500;
    // The focus drive and its retries use up these three failures, so it is unclear to the driver
    // whether the focus runs.
    rig.camera.script("", broken, 3);
    rig.driver->driveFocus(1);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.driver->online, 5000);
    // A stop given while offline reaches nothing and must not count as sent.
    rig.driver->stopAll();
    const int from = rig.camera.requests.size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.driver->online, 5000);
    QVERIFY(rig.waitCommands(from, 3));
    QStringList stops = rig.commandsFrom(from);
    // The order of the stops is not part of the promise here, so both lists are compared sorted.
    std::sort(stops.begin(), stops.end());
    // Focus is stopped too, although its drive never got a good answer: the camera may have acted
    // on it all the same.
    QCOMPARE(stops, QStringList({"F50", "PTS5050", "Z50"}));
}

void TestPanasonicPtzDriver::lostDrivesAreStoppedAtClose()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    rig.driver->drivePanTilt(0, 4);
    QVERIFY(rig.waitCommands(0, 1));
    Answer silent;
    silent.silent = true;
    rig.camera.always("", silent);
    rig.driver->drivePanTilt(0, 5); // time-outs, retried until the camera counts as gone
    QTRY_VERIFY_WITH_TIMEOUT(!rig.driver->online, 8000);
    // After the loss the driver cannot tell whether the axis moves. This marker differs from zero,
    // so close still treats the axis as one to stop.
    QCOMPARE(rig.driver->drive[1], PanasonicPtzDriver::UnknownDrive);
    // The camera must be reachable again before the close, as the stop is what the test waits for.
    rig.camera.clearScripts();
    const int from = rig.camera.requests.size();
    rig.driver->close();
    QTRY_VERIFY(rig.commandsFrom(from).contains("PTS5050"));
}

void TestPanasonicPtzDriver::closeStopsDrivenAxes()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    rig.driver->driveZoom(1);
    rig.driver->driveFocus(-1);
    QVERIFY(rig.waitCommands(0, 2));
    const int from = rig.camera.requests.size();
    rig.driver->close();
    QVERIFY(!rig.driver->online);
    // Pan/tilt was not driven, so no PTS5050 is among the stops.
    QTRY_COMPARE(rig.commandsFrom(from), QStringList({"Z50", "F50"}));
}

// Quitting during a run stops every camera and closes the drivers in one go: the stops are still
// waiting for the line or in flight then, and the camera must get them all the same.
void TestPanasonicPtzDriver::stopsGivenJustBeforeCloseArrive_data()
{
    QTest::addColumn<bool>("driveAnswerPending");
    QTest::newRow("behind the drive's answer") << true;
    QTest::newRow("line free, stop in flight") << false;
}

// Covers both places where a stop can be when close comes: waiting behind an unanswered drive, or
// just sent. Close must neither drop the first nor cut off the second.
void TestPanasonicPtzDriver::stopsGivenJustBeforeCloseArrive()
{
    QFETCH(bool, driveAnswerPending);
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    Answer slow;
    slow.delayMs = 1000;
    if (driveAnswerPending)
        rig.camera.script("PTS", slow, 1);
    const int from = int(rig.camera.requests.size());
    rig.driver->drivePanTilt(4, 0);
    QVERIFY(rig.waitCommands(from, 1));
    if (!driveAnswerPending) {
        // Answered and the spacing over: the stop goes out at once.
        const double sent = rig.camera.requests.last().at;
        QVERIFY(kr::test::panasonicWaitFor(
            [&] { return rig.driver->lineIdle() && kr::now() > sent + 3 * rig.driver->spacing; },
            3000));
    }
    const int closing = int(rig.camera.requests.size());
    rig.driver->stopAll();
    rig.driver->close();
    // The exact list also rules out doubles: close must not add a second stop for the axis stopAll
    // has dealt with. Pan/tilt comes first here because it was being driven.
    QTRY_COMPARE(rig.commandsFrom(closing), QStringList({"PTS5050", "Z50"}));
}

// Closing lets go at once: the stops go out on their own, so a camera slow to answer holds up
// neither the GUI thread nor the other cameras (waiting for each stop's answer took 0.3 s).
void TestPanasonicPtzDriver::closeDoesNotWaitForTheCamera()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    rig.driver->driveZoom(1);
    rig.driver->driveFocus(-1);
    QVERIFY(rig.waitCommands(0, 2));
    // The helper sets this mark itself, since the close happens inside it.
    int from = 0;
    const qint64 ms = kr::test::closeOnSilentCamera(rig, &from);
    QVERIFY2(ms < 400, qPrintable(QString::number(ms)));
    // Each stop goes out once the one before has had its time.
    QTRY_COMPARE_WITH_TIMEOUT(rig.commandsFrom(from), QStringList({"Z50", "F50"}), 5000);
}

// A driver deleted while open stops what it drove, as a close does.
void TestPanasonicPtzDriver::destroyingAnOpenDriverStopsTheCamera()
{
    Rig rig("panasonicfullset.txt");
    QVERIFY(rig.openOnline());
    rig.driver->drivePanTilt(3, 0);
    rig.driver->driveZoom(-1);
    QVERIFY(rig.waitCommands(0, 2));
    const int from = int(rig.camera.requests.size());
    // The camera belongs to the rig and outlives the driver, so it can still receive what was sent
    // during destruction.
    rig.driver.reset();
    QTRY_COMPARE(rig.commandsFrom(from), QStringList({"PTS5050", "Z50"}));
}

void TestPanasonicPtzDriver::probeNeedsAnAnswer_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("answers") << true;
    QTest::newRow("silent") << false;
}

// A probe reports in both cases: true once the camera answers, false when the request runs out of
// time. Silence on APC does not keep the driver from coming online, since opening relies on the
// status page.
void TestPanasonicPtzDriver::probeNeedsAnAnswer()
{
    QFETCH(bool, answers);
    Rig rig("panasonicfullset.txt");
    Answer apc;
    apc.body = "aPC80008000";
    apc.silent = !answers;
    rig.camera.always("APC", apc);
    QVERIFY(rig.openOnline());
    QSignalSpy probed(rig.driver.get(), &kr::CameraDriver::probed);
    rig.driver->probe(0);
    // The limit lies above the 1.5 s time-out of a request, so the silent case has time to report
    // its failure.
    QVERIFY(probed.wait(2000));
    QCOMPARE(probed[0][0].toInt(), 0);
    QCOMPARE(probed[0][1].toBool(), answers);
}

QTEST_GUILESS_MAIN(TestPanasonicPtzDriver)
#include "tst_panasonicptzdriver.moc"
