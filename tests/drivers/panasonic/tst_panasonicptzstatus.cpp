// ctest-labels: sanitize
#include "drivers/cameradriver.h"
#include "drivers/panasonic/panasonicptzdriver.h"
#include "support/panasonicfakecamera.h"
#include "support/panasonictestutil.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using kr::PanasonicPtzDriver;
using kr::test::PanasonicFakeCamera;

namespace {

// The default port suits drivers that are fed a page directly and never opened; the tests that do
// open a connection pass the port of their own fake camera.
kr::CameraConfig ptzConfig(quint16 port = 80)
{
    return kr::test::panasonicConfig(kr::Protocol::PanasonicPtz, port);
}

// A driver that has read one page the way it does when the camera comes online.
std::unique_ptr<PanasonicPtzDriver> readPage(const QByteArray &page)
{
    // identify() has to run before parseStatus(), since the same line reads differently from model
    // to model: OAW:3 gives white balance mode 1 on an AW-HE40 and 4 on an AW-HE130.
    auto d = std::make_unique<PanasonicPtzDriver>(ptzConfig());
    d->identify(page);
    d->parseStatus(page);
    return d;
}

// Sentinel for the expected column, meaning that known[ch] must be false. It works because no row
// expects a real value below 0.
const double notReported = -1;

} // namespace

// Checks how status pages turn into driver state. The table-driven tests push a page through
// readPage() and look at the driver's fields without any network; the last tests open a driver
// against a fake camera or feed it several pages in a row, because they depend on timing, on the
// queue or on earlier state. Qt Test pairs each test with its rows by name, so a slot and its
// _data partner must be renamed together.
class TestPanasonicPtzStatus : public QObject
{
    Q_OBJECT
private slots:
    void identification_data();
    void identification();
    void values_data();
    void values();
    void outOfRangeValuesIgnored_data();
    void outOfRangeValuesIgnored();
    void modes_data();
    void modes();
    void ranges_data();
    void ranges();
    void linesAndKeys_data();
    void linesAndKeys();
    void onePushKeepsMode();
    void messagesOncePerOpen();
    void sampleTimeIsSendTime();
    void waitingCommandHidesItsLine();
};

void TestPanasonicPtzStatus::identification_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("family"); // 0 classic, 1 shutter codes, 2 full set
    QTest::addColumn<bool>("studio");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<bool>("ptv");
    QTest::addColumn<int>("gainMax");
    QTest::newRow("full set") << "panasonicfullset.txt"
                              << "AW-UE150" << 2 << false << 0.135 << false << 42;
    QTest::newRow("shutter codes") << "panasonicshuttercodes.txt"
                                   << "AW-UE70" << 1 << false << 0.045 << true << 42;
    QTest::newRow("classic") << "panasonicclassic.txt"
                             << "AW-HE40" << 0 << false << 0.135 << false << 18;
    QTest::newRow("studio") << "panasonicstudio.txt"
                            << "AW-HE130" << 0 << true << 0.135 << false << 36;
}

void TestPanasonicPtzStatus::identification()
{
    QFETCH(QString, fixture);
    QFETCH(QString, model);
    QFETCH(int, family);
    QFETCH(bool, studio);
    QFETCH(double, spacing);
    QFETCH(bool, ptv);
    QFETCH(int, gainMax);
    // QTest turns a string literal streamed into a row into a QString, so the rows carry only file
    // names and the page is loaded here.
    const QByteArray page = kr::test::panasonicFixture(fixture);
    // Stops at the fixture if it comes back empty, so that the failure doesn't show up as a wrong
    // model name.
    QVERIFY(!page.isEmpty());
    auto d = readPage(page);
    QCOMPARE(d->model, model);
    QCOMPARE(d->hasFullSet(), family == 2);
    QCOMPARE(d->hasShutterCodeSet(), family == 1);
    QCOMPARE(d->isStudioModel(), studio);
    // QCOMPARE on doubles is a fuzzy comparison, so 0.135 and 0.045 needn't match to the last bit.
    QCOMPARE(d->spacing, spacing);
    QCOMPARE(d->ptvWorks, ptv);
    QVERIFY(d->lpiWorks);
    QCOMPARE(d->gainMax, gainMax);
    // The page supplies the model name, yet OID must not count as a status key. An OSD line is
    // looked up by command and item together, as in OSD:48.
    QVERIFY(!d->hasStatusKey("OID"));
    QVERIFY(d->hasStatusKey("OSD:48"));
}

// The channel numbers used in all tables here: 4 iris, 5 colour temperature, 6 and 7 red and blue
// gain, 8 saturation, 9 brightness, 10 contrast, 11 gain, 12 shutter, 13 gain limit, 14 hue, 15
// sharpness, 16 wdr.
void TestPanasonicPtzStatus::values_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("expected");
    const QString full = "panasonicfullset.txt";
    const QString codes = "panasonicshuttercodes.txt";
    const QString classic = "panasonicclassic.txt";
    const QString studio = "panasonicstudio.txt";
    // Taking v as double lets the rows use plain integers; streamed directly, an int would not
    // match the double column and QTest would reject it.
    auto row = [](const char *name, const QString &f, int ch, double v) {
        QTest::newRow(name) << f << ch << v;
    };
    row("full: OCG 0A saturation", full, 8, 120);
    row("full: OSD:48 30 brightness", full, 9, 2);
    row("full: OSD:50 contrast", full, 10, 2);
    row("full: OGU 80 reports no gain", full, 11, notReported);
    row("full: OSJ:06 00F0 shutter", full, 12, 3);
    row("full: OSD:69 gain limit", full, 13, 5);
    row("full: OSJ:0B A0 hue clamped", full, 14, 62);
    row("full: ODT sharpness", full, 15, 2);
    row("full: OSE:33 wdr", full, 16, 1);
    row("full: OSI:20 cut colour temperature", full, 5, 5000);
    // Both gains are centred on 0x800: 0x80F is 15 above and gives 192, 0x7F1 is 15 below and
    // gives 64, each 64 away from the neutral 128.
    row("full: OSG:39 0x80F r gain", full, 6, 192);
    row("full: OSG:3A 7F1 b gain", full, 7, 64);

    row("codes: OSJ:06 00FA by denominators", codes, 12, 3);
    // Saturation here is 100 plus the distance from 0x80: 0x96 is 150, 22 above 128, hence 122.
    // The studio row follows the same rule, with 0x94 giving 120, while the classic model reaches
    // 120 from code 05.
    row("codes: OSD:B0 96 saturation", codes, 8, 122);
    row("codes: OSD:48 32 brightness", codes, 9, 50);
    row("codes: no contrast outside the full set", codes, 10, notReported);
    // Gain codes carry an offset of 8: 0x0C is 12 and reads as 4 dB. Code 80 is no number on this
    // scale and leaves the gain unknown.
    row("codes: OGU 0C gain", codes, 11, 4);
    row("codes: OSD:69 gain limit", codes, 13, 4);
    row("codes: ODT sharpness", codes, 15, 1);
    row("codes: OSE:33 wdr", codes, 16, 2);
    row("codes: ORI r gain", codes, 6, 170);
    row("codes: OBI b gain", codes, 7, 85);
    row("codes: manual white balance has no colour temperature", codes, 5, notReported);

    row("classic: OSD:B0 05 saturation", classic, 8, 120);
    row("classic: OSD:48 32 brightness", classic, 9, 50);
    row("classic: OSH 0 shutter", classic, 12, 0);
    row("classic: OSD:69 gain limit", classic, 13, 2);
    row("classic: OAW 4 colour temperature", classic, 5, 3200);
    // The classic gains fit a scale of 0 to 300 mapped onto 0 to 255 and rounded: 0x096 is 150,
    // giving 127.5 and so 128; 0x0FA is 250, giving 212.5 and so 213.
    row("classic: ORI 096 r gain neutral", classic, 6, 128);
    row("classic: OBI 0FA b gain", classic, 7, 213);

    row("studio: OSD:B1 55 from the table", studio, 5, 5000);
    row("studio: OSD:B0 94 saturation", studio, 8, 120);
    row("studio: OSH B reports no shutter", studio, 12, notReported);
    row("studio: OSJ:0B hue", studio, 14, 30);
    row("studio: OSD:48 brightness", studio, 9, 20);
}

void TestPanasonicPtzStatus::values()
{
    QFETCH(QString, fixture);
    QFETCH(int, ch);
    QFETCH(double, expected);
    auto d = readPage(kr::test::panasonicFixture(fixture));
    if (expected == notReported) {
        QVERIFY(!d->known[ch]);
    } else {
        QVERIFY(d->known[ch]);
        QCOMPARE(d->value[ch], expected);
    }
}

// Values no camera sends are no values: they must neither reach the arithmetic (signed overflow)
// nor be clamped into a report.
void TestPanasonicPtzStatus::outOfRangeValuesIgnored_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("ch");
    // OAW:9 is there so that the white balance mode isn't what hides the value: with the same
    // mode, OSD:B1:1A does report 5000 in linesAndKeys.
    QTest::newRow("OSD:B1 at the top of int") << QByteArray("OAW:9\nOSD:B1:7FFFFFFF") << 5;
    // This is the lowest 32-bit int, so subtracting the gain offset of 8 from it would overflow.
    QTest::newRow("OGU at the bottom of int") << QByteArray("ORS:0\nOGU:-80000000") << 11;
    QTest::newRow("OSJ:0B negative") << QByteArray("OSJ:0B:-7FFFFFFF") << 14;
    QTest::newRow("OSD:48 with a sign") << QByteArray("OSD:48:-1") << 9;
    QTest::newRow("ORI beyond five digits") << QByteArray("ORI:7FFFFFFF") << 6;
    QTest::newRow("OSI:20 beyond five digits") << QByteArray("OAW:9\nOSI:20:FFFFFFFF") << 5;
}

void TestPanasonicPtzStatus::outOfRangeValuesIgnored()
{
    QFETCH(QByteArray, page);
    QFETCH(int, ch);
    auto d = readPage(page);
    // On failure the message shows the number that got through.
    QVERIFY2(!d->known[ch], qPrintable(QString::number(d->value[ch])));
}

void TestPanasonicPtzStatus::modes_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("whiteBalance");
    QTest::addColumn<int>("shutterState");
    QTest::newRow("full set fixture")
        << kr::test::panasonicFixture("panasonicfullset.txt") << 2 << 3 << 1;
    QTest::newRow("shutter codes fixture")
        << kr::test::panasonicFixture("panasonicshuttercodes.txt") << 4 << 4 << 1;
    QTest::newRow("classic fixture")
        << kr::test::panasonicFixture("panasonicclassic.txt") << 1 << 3 << 0;
    QTest::newRow("studio fixture")
        << kr::test::panasonicFixture("panasonicstudio.txt") << 2 << 3 << 2;
    // The short pages below hold only the lines that decide the mode. A 0 for exposure or white
    // balance means that the page didn't settle it, and -1 for the shutter state means that there
    // was no OSH line.
    QTest::newRow("auto iris, gain control off")
        << QByteArray("ORS:1\nOGU:0C\nOSH:0") << 5 << 0 << 0;
    // Differs from the row above in iris and gain: ORS:0 is a manual iris and OGU:80 an automatic
    // gain, which together give mode 3 instead of 5.
    QTest::newRow("iris priority") << QByteArray("ORS:0\nOGU:80\nOSH:0") << 3 << 0 << 0;
    QTest::newRow("without ORS no exposure") << QByteArray("OGU:80\nOSH:5") << 0 << 0 << 1;
    QTest::newRow("OAW 0 auto") << QByteArray("OAW:0") << 0 << 1 << -1;
    QTest::newRow("OAW 8 auto") << QByteArray("OAW:8") << 0 << 1 << -1;
    QTest::newRow("OAW 3 not auto elsewhere") << QByteArray("OID:AW-HE130\nOAW:3") << 0 << 4 << -1;
    QTest::newRow("OAW 3 auto on HE40") << QByteArray("OID:AW-HE40\nOAW:3") << 0 << 1 << -1;
    QTest::newRow("OAW 2 manual gains") << QByteArray("OAW:2") << 0 << 4 << -1;
    QTest::newRow("OSH 12 ELC state") << QByteArray("OSH:C") << 0 << 0 << 3;
}

void TestPanasonicPtzStatus::modes()
{
    QFETCH(QByteArray, page);
    QFETCH(int, exposure);
    QFETCH(int, whiteBalance);
    QFETCH(int, shutterState);
    auto d = readPage(page);
    QCOMPARE(d->exposureMode, exposure);
    QCOMPARE(d->whiteBalanceMode, whiteBalance);
    QCOMPARE(d->shutterState, shutterState);
}

void TestPanasonicPtzStatus::ranges_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<bool>("unsupported");
    QTest::newRow("full ct") << "panasonicfullset.txt" << 5 << 2000.0 << 15000.0 << false;
    QTest::newRow("codes ct") << "panasonicshuttercodes.txt" << 5 << 2400.0 << 9900.0 << false;
    QTest::newRow("classic ct") << "panasonicclassic.txt" << 5 << 3200.0 << 5600.0 << false;
    QTest::newRow("studio ct") << "panasonicstudio.txt" << 5 << 2000.0 << 15000.0 << false;
    QTest::newRow("full saturation") << "panasonicfullset.txt" << 8 << 50.0 << 150.0 << false;
    QTest::newRow("codes saturation") << "panasonicshuttercodes.txt" << 8 << 50.0 << 190.0 << false;
    QTest::newRow("classic saturation") << "panasonicclassic.txt" << 8 << 70.0 << 130.0 << false;
    QTest::newRow("studio saturation") << "panasonicstudio.txt" << 8 << 50.0 << 140.0 << false;
    QTest::newRow("full gain limit") << "panasonicfullset.txt" << 13 << 4.0 << 7.0 << false;
    QTest::newRow("classic shutter") << "panasonicclassic.txt" << 12 << 0.0 << 7.0 << false;
    // An unsupported channel still has a range, so minimum() and maximum() can't be used to tell
    // whether the camera offers it.
    QTest::newRow("codes contrast") << "panasonicshuttercodes.txt" << 10 << 0.0 << 4.0 << true;
    QTest::newRow("classic hue") << "panasonicclassic.txt" << 14 << 0.0 << 62.0 << true;
    QTest::newRow("classic wdr") << "panasonicclassic.txt" << 16 << 0.0 << 3.0 << false;
    QTest::newRow("full iris") << "panasonicfullset.txt" << 4 << 0.0 << 100.0 << false;
}

void TestPanasonicPtzStatus::ranges()
{
    QFETCH(QString, fixture);
    QFETCH(int, ch);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(bool, unsupported);
    PanasonicPtzDriver fresh(ptzConfig());
    QVERIFY(!fresh.unsupported(ch)); // nothing is unsupported before a page was read
    auto d = readPage(kr::test::panasonicFixture(fixture));
    QCOMPARE(d->minimum(ch), min);
    QCOMPARE(d->maximum(ch), max);
    QCOMPARE(d->unsupported(ch), unsupported);
}

void TestPanasonicPtzStatus::linesAndKeys_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("expected");
    QTest::newRow("OGU 14 gain 12") << QByteArray("OGU:14") << 11 << 12.0;
    // 0xFF is 255, or 247 after the offset of 8, and is clamped to 18. That is the classic
    // maximum, which also applies to this page without a model name.
    QTest::newRow("OGU above the maximum") << QByteArray("OGU:FF") << 11 << 18.0;
    QTest::newRow("0x prefix") << QByteArray("OSD:48:0x32") << 9 << 50.0;
    QTest::newRow("blanks trimmed") << QByteArray("  OSD:48:32 \r\n") << 9 << 50.0;
    QTest::newRow("unreadable value") << QByteArray("OSD:48:3G") << 9 << notReported;
    QTest::newRow("empty value") << QByteArray("OSD:48:") << 9 << notReported;
    // 0x1388 is 5000, so this line carries the colour temperature itself and needs no table.
    QTest::newRow("OSI:20 with OAW 9")
        << QByteArray("OCG:0A\nOSJ:06:00F0\nOAW:9\nOSI:20:1388") << 5 << 5000.0;
    QTest::newRow("OSD:B1 outside the studio") << QByteArray("OSD:B1:1A\nOAW:9") << 5 << 5000.0;
    QTest::newRow("classic OSH 2 counts as 3") << QByteArray("OSH:2") << 12 << 1.0;
    QTest::newRow("classic saturation clamped") << QByteArray("OSD:B0:0F") << 8 << 130.0;
    // When both shutter lines are present OSJ:06 wins, even though OSH comes later in the page.
    QTest::newRow("OSH ignored with OSJ:06") << QByteArray("OSJ:06:003C\nOSH:A") << 12 << 0.0;
}

void TestPanasonicPtzStatus::linesAndKeys()
{
    QFETCH(QByteArray, page);
    QFETCH(int, ch);
    QFETCH(double, expected);
    auto d = readPage(page);
    if (expected == notReported) {
        QVERIFY(!d->known[ch]);
    } else {
        QVERIFY(d->known[ch]);
        QCOMPARE(d->value[ch], expected);
    }
}

// The camera's OAW:1 is ambiguous: it reads as manual gains (4) normally and as one push (2) while
// onePushPending is set.
void TestPanasonicPtzStatus::onePushKeepsMode()
{
    auto d = readPage(QByteArray("OAW:1"));
    QCOMPARE(d->whiteBalanceMode, 4);
    d->onePushPending = true;
    d->parseStatus("OAW:1");
    QCOMPARE(d->whiteBalanceMode, 2);
    d->parseStatus("OAW:0"); // any other mode ends the one push
    QCOMPARE(d->whiteBalanceMode, 1);
    QVERIFY(!d->onePushPending);
}

void TestPanasonicPtzStatus::messagesOncePerOpen()
{
    PanasonicFakeCamera camera;
    camera.statusPage = "OID:AW-UE4\np0\nsWZ1\nOSD:48:30\n";
    PanasonicPtzDriver d(ptzConfig(camera.port()));
    QSignalSpy messages(&d, &kr::CameraDriver::message);
    d.open();
    QTRY_VERIFY(d.online);
    // Waits for a second poll of the same page, so that a driver repeating its messages on each
    // poll would show more than three.
    QTRY_VERIFY_WITH_TIMEOUT(camera.countOf("status") >= 2, 3000);
    QCOMPARE(messages.size(), 3);
    QStringList texts;
    for (const auto &m : messages)
        texts << m[0].toString();
    QVERIFY(texts.contains("Cam is in standby. Switch it on to use it"));
    QVERIFY(texts.contains("Cam is an AW-UE4, which cuts out its picture. Choose \"Panasonic HTTP "
                           "(AW-UE4)\" in the camera settings"));
    QVERIFY(texts.filter("Speed With Zoom Pos.").size() == 1);
    d.close();
    d.open();
    // The spy keeps counting across the reopen: three messages from the first session plus the
    // same three again make six.
    QTRY_COMPARE(messages.size(), 6);
    d.close();
}

void TestPanasonicPtzStatus::sampleTimeIsSendTime()
{
    PanasonicFakeCamera camera;
    camera.statusPage = kr::test::panasonicFixture("panasonicfullset.txt");
    camera.delayMs = 80; // the answer comes well after the request
    PanasonicPtzDriver d(ptzConfig(camera.port()));
    QSignalSpy reports(&d, &kr::CameraDriver::positionReceived);
    const double before = kr::now();
    d.open();
    QTRY_VERIFY(d.online);
    // Without a report the loop below would pass without checking anything.
    QVERIFY(!reports.isEmpty());
    const double arrived = camera.requests[0].at;
    for (const auto &r : reports) {
        const double t = r[2].toDouble();
        QVERIFY(t >= before);
        // The camera notes the request's arrival and answers 80 ms later, so a time taken when the
        // answer came in would lie past this bound.
        QVERIFY(t <= arrived);
    }
    d.close();
}

void TestPanasonicPtzStatus::waitingCommandHidesItsLine()
{
    PanasonicFakeCamera camera;
    camera.statusPage = kr::test::panasonicFixture("panasonicclassic.txt");
    PanasonicPtzDriver d(ptzConfig(camera.port()));
    d.open();
    QTRY_VERIFY(d.online);
    // Set only once the driver is online, so that the slow answers hold up the focus command and
    // not the start.
    camera.delayMs = 300;
    // Keeps the connection busy, so the two settings after it stay in the queue, where
    // parseStatus() has to take them into account.
    d.gotoFocus(10); // in flight for a while
    d.setLook(9, 70);
    d.setLook(12, 3);
    QCOMPARE(d.queue().size(), 2);
    // A page older than the waiting settings must not undo them on screen.
    d.parseStatus("OSD:48:32\nOSH:0\nORS:0\nOGU:80\nOSD:69:03");
    QCOMPARE(d.value[9], 70.0);
    QCOMPARE(d.value[12], 3.0);
    QCOMPARE(d.value[13], 3.0);  // not waiting: read
    // With the shutter line read, ORS:0, OGU:80 and OSH:0 would give mode 3, as in the iris
    // priority row. The 1 is what the classic fixture set when the driver came online.
    QCOMPARE(d.exposureMode, 1); // the shutter command waits: exposure left alone
    d.close();
}

// Runs on a QCoreApplication: no display is needed, but there is an event loop for the fake camera
// tests.
QTEST_GUILESS_MAIN(TestPanasonicPtzStatus)
#include "tst_panasonicptzstatus.moc"
