// ctest-labels: sanitize
#include "drivers/clock.h"
#include "drivers/panasonic/panasonichttp.h"
#include "support/localhostname.h"
#include "support/panasonicfakecamera.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using kr::test::PanasonicFakeCamera;
using Answer = PanasonicFakeCamera::Answer;

namespace {

// An answer sent as it stands, then the close.
Answer raw(const QByteArray &text)
{
    Answer a;
    a.hasRaw = true;
    a.raw = text;
    return a;
}

} // namespace

class TestPanasonicHttp : public QObject
{
    Q_OBJECT
private slots:
    void requestText();
    void parseReply_data();
    void parseReply();
    void hex_data();
    void hex();
    void shutterCodes();

    void answers_data();
    void answers();
    void oversizedRepliesFail_data();
    void oversizedRepliesFail();
    void completesOnLengthWithoutClose();
    void timesOut();
    void refusedFailsAtOnce();
    void newRequestDropsOld();
    void cancelReportsNothing();
    void getNowDelivers();
    void remembersTheAddressReached();
};

void TestPanasonicHttp::requestText()
{
    QCOMPARE(kr::httpGetRequest("10.0.0.5", "/live/camdata.html"),
             QByteArray("GET /live/camdata.html HTTP/1.1\r\nHost: 10.0.0.5\r\n"
                        "Connection: close\r\n\r\n"));
    QCOMPARE(kr::panasonicPtzPath("PTS5050"), QByteArray("/cgi-bin/aw_ptz?cmd=%23PTS5050&res=1"));

    // The request reaches the camera exactly as built, without a port on the Host line.
    PanasonicFakeCamera camera;
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    http.get(kr::panasonicPtzPath("Z50"));
    QVERIFY(done.wait());
    QCOMPARE(camera.requests.size(), 1);
    QCOMPARE(camera.requests[0].raw, kr::httpGetRequest("127.0.0.1", kr::panasonicPtzPath("Z50")));
    QVERIFY(http.sentAt > 0 && http.sentAt <= camera.requests[0].at);
}

void TestPanasonicHttp::parseReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("ok") << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n\r\npTS5050") << 200
                        << QByteArray("pTS5050");
    QTest::newRow("401") << QByteArray("HTTP/1.0 401 Unauthorized\r\n\r\n") << 401 << QByteArray();
    QTest::newRow("no blank line") << QByteArray("HTTP/1.1 200 OK\r\n") << 200 << QByteArray();
    QTest::newRow("not http") << QByteArray("hello\r\n\r\nbody") << 0 << QByteArray("body");
    QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
    QTest::newRow("short status") << QByteArray("HTTP/1.1 2") << 2 << QByteArray();
    QTest::newRow("body keeps blank lines")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\na\r\n\r\nb") << 200 << QByteArray("a\r\n\r\nb");
}

void TestPanasonicHttp::parseReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    int got = -1;
    QCOMPARE(kr::parseHttpReply(reply, &got), body);
    QCOMPARE(got, status);
    QCOMPARE(kr::parseHttpReply(reply), body);
}

void TestPanasonicHttp::hex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("ff") << 255 << 2 << QByteArray("FF");
    QTest::newRow("padded") << 10 << 4 << QByteArray("000A");
    QTest::newRow("not cut") << 0x12345 << 3 << QByteArray("12345");
    QTest::newRow("zero") << 0 << 1 << QByteArray("0");
}

void TestPanasonicHttp::hex()
{
    QFETCH(int, value);
    QFETCH(int, width);
    QFETCH(QByteArray, text);
    QCOMPARE(kr::panasonicHex(value, width), text);
}

void TestPanasonicHttp::shutterCodes()
{
    const QStringList &sixty = kr::panasonicShutterCodes(false);
    const QStringList &fifty = kr::panasonicShutterCodes(true);
    QCOMPARE(sixty.size(), 10);
    QCOMPARE(fifty.size(), 10);
    QCOMPARE(fifty[3], QString("00FA"));
    QCOMPARE(sixty[3], QString("00F0"));
    // Each code is the denominator: 1/30 .. 1/16000 and 1/25 .. 1/16000.
    const int sixtyDen[] = {30, 60, 120, 240, 480, 1000, 2000, 4000, 8000, 16000};
    const int fiftyDen[] = {25, 50, 100, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(sixty[i], QString::fromLatin1(kr::panasonicHex(sixtyDen[i], 4)));
        QCOMPARE(fifty[i], QString::fromLatin1(kr::panasonicHex(fiftyDen[i], 4)));
    }
}

void TestPanasonicHttp::answers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    Answer ok;
    ok.body = "pTS5050";
    QTest::newRow("success") << ok << 200 << QByteArray("pTS5050");

    Answer auth;
    auth.status = 401;
    auth.body = "Unauthorized";
    QTest::newRow("401") << auth << 401 << QByteArray("Unauthorized");

    // A length that only shows in the body is no header: the close ends the answer.
    QTest::newRow("length in body") << raw("HTTP/1.1 200 OK\r\n\r\nContent-Length: 1\r\nabc") << 200 << QByteArray("Content-Length: 1\r\nabc");

    QTest::newRow("no length, closed") << raw("HTTP/1.1 200 OK\r\nServer: x\r\n\r\nOSD:48:30\n") << 200 << QByteArray("OSD:48:30\n");

    // Cut short: the close comes before the announced body is there.
    Answer cut;
    cut.body = "OSD:48:30\nOSD:50:02\n";
    cut.cut = true;
    QTest::newRow("body cut short") << cut << 0 << QByteArray("OSD:48:30\n");

    QTest::newRow("headers cut short") << raw("HTTP/1.1 200 OK\r\nContent-Le") << 0 << QByteArray();

    QTest::newRow("not http") << raw("hello there") << 0 << QByteArray();

    QTest::newRow("closed without answer") << raw(QByteArray()) << 0 << QByteArray();

    // A length that no camera answer has (computed in int it wrapped, and a truncated reply
    // counted as complete): the reply is malformed.
    QTest::newRow("length at the top of int") << raw("HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nabcdef") << 0 << QByteArray("abcdef");
    QTest::newRow("length beyond 32 bits") << raw("HTTP/1.1 200 OK\r\nContent-Length: 4294967302\r\n\r\nabcdef") << 0 << QByteArray("abcdef");
    // A length that does not read leaves the reply's end unknown, so the close proves nothing.
    QTest::newRow("length beyond 64 bits") << raw("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabcdef") << 0 << QByteArray("abcdef");
    QTest::newRow("negative length") << raw("HTTP/1.1 200 OK\r\nContent-Length: -6\r\n\r\nabcdef") << 0 << QByteArray("abcdef");
    QTest::newRow("length not a number") << raw("HTTP/1.1 200 OK\r\nContent-Length: six\r\n\r\nabcdef") << 0 << QByteArray("abcdef");
}

// More than any camera answer: the request fails, and what is kept stays bounded.
void TestPanasonicHttp::oversizedRepliesFail_data()
{
    QTest::addColumn<bool>("withLength");
    QTest::newRow("announced") << true;
    QTest::newRow("without a length, until the close") << false;
}

void TestPanasonicHttp::oversizedRepliesFail()
{
    QFETCH(bool, withLength);
    const QByteArray body(3 << 19, 'x'); // 1.5 MiB
    PanasonicFakeCamera camera;
    camera.always("", raw(withLength ? kr::test::panasonicHttpReply(200, body)
                                     : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body));
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    http.get("/live/camdata.html");
    QVERIFY(done.wait());
    QCOMPARE(done[0][0].toInt(), 0);
    QVERIFY(done[0][1].toByteArray().size() <= (1 << 20));
}

void TestPanasonicHttp::answers()
{
    QFETCH(Answer, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    PanasonicFakeCamera camera;
    camera.always("", answer);
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    http.get("/live/camdata.html");
    QVERIFY(done.wait());
    QVERIFY(!http.busy());
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].toInt(), status);
    QCOMPARE(done[0][1].toByteArray(), body);
    // A late disconnect of the first must not report a second time: by the end of a second
    // request, the first connection's last events have long been handled.
    camera.clearScripts();
    http.get("/second");
    QVERIFY(done.wait());
    QCOMPARE(done.size(), 2);
    QCOMPARE(done[1][1].toByteArray(), QByteArray("/second"));
}

void TestPanasonicHttp::completesOnLengthWithoutClose()
{
    PanasonicFakeCamera camera;
    Answer a;
    a.body = "abcd";
    a.keepOpen = true;
    camera.always("", a);
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    const double start = kr::now();
    http.get("/x");
    QVERIFY(done.wait());
    QCOMPARE(done[0][0].toInt(), 200); // the time-out would give 0
    QVERIFY(kr::now() - start < 1.4);  // and come after 1.5 s (at most 5 % early)
    QCOMPARE(done[0][1].toByteArray(), QByteArray("abcd"));
}

void TestPanasonicHttp::timesOut()
{
    PanasonicFakeCamera camera;
    Answer silent;
    silent.silent = true;
    camera.always("", silent);
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    const double start = kr::now();
    http.get("/x");
    QVERIFY(done.wait(3000));
    QVERIFY(kr::now() - start >= 1.4); // a coarse timer may fire up to 5 % early
    QCOMPARE(done[0][0].toInt(), 0);
    QVERIFY(!http.busy());
}

void TestPanasonicHttp::refusedFailsAtOnce()
{
    quint16 freePort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        freePort = probe.serverPort();
    }
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", freePort);
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    const double start = kr::now();
    http.get("/x");
    QVERIFY(done.wait(3000));
    QVERIFY(kr::now() - start < 1.4); // before the time-out could have ended it
    QCOMPARE(done[0][0].toInt(), 0);
}

void TestPanasonicHttp::newRequestDropsOld()
{
    PanasonicFakeCamera camera;
    Answer slow;
    slow.body = "first";
    slow.delayMs = 200;
    camera.script("first", slow);
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    http.get("/first");
    QTRY_COMPARE(camera.requests.size(), 1);
    http.get("/second");
    QVERIFY(done.wait());
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][1].toByteArray(), QByteArray("/second"));
    // A third request answered later than the first would have been: the first's answer, sent
    // meanwhile, is not reported.
    Answer later;
    later.body = "third";
    later.delayMs = 300;
    camera.script("third", later);
    http.get("/third");
    QVERIFY(done.wait());
    QCOMPARE(done.size(), 2);
    QCOMPARE(done[1][1].toByteArray(), QByteArray("third"));
}

void TestPanasonicHttp::cancelReportsNothing()
{
    PanasonicFakeCamera camera;
    Answer slow;
    slow.delayMs = 100;
    camera.always("", slow);
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    http.get("/x");
    QTRY_COMPARE(camera.requests.size(), 1);
    http.cancel();
    QVERIFY(!http.busy());
    // The next request is answered after the cancelled one would have been; only it reports.
    camera.clearScripts();
    Answer later;
    later.body = "next";
    later.delayMs = 200;
    camera.always("", later);
    http.get("/next");
    QVERIFY(done.wait());
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][1].toByteArray(), QByteArray("next"));
}

void TestPanasonicHttp::getNowDelivers()
{
    PanasonicFakeCamera camera;
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    const double start = kr::now();
    http.getNow(kr::panasonicPtzPath("PTS5050"));
    QVERIFY(kr::now() - start < 1.2); // two bounded waits of 0.3 s, and some room
    // The camera reads the request once the event loop turns again.
    QTRY_COMPARE(camera.commands(), QStringList{"PTS5050"});
    QCOMPARE(done.size(), 0);
}

// The stops at a driver's close go to the address the last request reached, so a camera
// known by its name needs no lookup while the program ends; another host forgets it.
void TestPanasonicHttp::remembersTheAddressReached()
{
    KR_REQUIRE_LOCALHOST_NAME(QStringLiteral("localhost"));
    PanasonicFakeCamera camera;
    camera.always("", Answer());
    kr::PanasonicHttp http;
    http.setHost("localhost", camera.port());
    QVERIFY(http.lastAddress.isNull());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    http.get("/x");
    QVERIFY(done.wait());
    QVERIFY(http.lastAddress.isLoopback());
    http.setHost("localhost", camera.port());
    QVERIFY(http.lastAddress.isLoopback());
    http.setHost("192.0.2.1", camera.port());
    QVERIFY(http.lastAddress.isNull());
}

QTEST_GUILESS_MAIN(TestPanasonicHttp)
#include "tst_panasonichttp.moc"
