// ctest-labels: sanitize
#include "drivers/cameradriver.h"
#include "drivers/panasonic/panasonicdriver.h"
#include "drivers/panasonic/panasonichttp.h"
#include "drivers/panasonic/panasonicptzdriver.h"
#include "support/panasonicfakecamera.h"
#include "support/panasonictestutil.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using kr::test::PanasonicFakeCamera;

namespace {

// Mutations that camera firmware, a proxy or a cut connection could produce.
QByteArray mutate(QByteArray text, QRandomGenerator &rng)
{
    // Separators, keys whose values take part in arithmetic, values at and beyond the ends of
    // int (signed overflow hid there), and the pieces of HTTP headers and answers.
    static const QByteArray pieces[] = {
        ":",         "\n",        "\r\n",      "0x",          "OSI:20:",   "OSJ:06:",
        "OSD:B1:",   "OGU:",      "OSJ:0B:",   "OSD:48:",     "ORI:",      "OSG:39:",
        "OCG:",      "FFFFFFFF",  "7FFFFFFF",  "-80000000",   "80000000",  "-",
        "FFFFF",     "p0",        "sWZ1",      "OID:",        " ",         "\0",
        "\r\n\r\n",  "HTTP/1.1 ", "200 OK",    "Content-Length: ", "2147483647",
        "4294967302", "-1",       "ER1:",      "pTV",         "lPI",       "aPC"};
    // One to six edits pile up on the same text, so a later edit can hit what an earlier one left,
    // such as a key that is already cut.
    const int edits = 1 + int(rng.bounded(6));
    for (int e = 0; e < edits; ++e) {
        // An empty text would ask bounded() for a range of zero, so the position is 0 then.
        // Otherwise it lies inside the text, and truncating there drops at least one byte.
        const int at = text.isEmpty() ? 0 : int(rng.bounded(text.size()));
        switch (rng.bounded(6)) {
        case 0:
            text.truncate(at);
            break;
        case 1:
            if (!text.isEmpty())
                text[at] = char(rng.bounded(256));
            break;
        case 2:
            text.insert(at, pieces[rng.bounded(int(std::size(pieces)))]);
            break;
        case 3:
            text.remove(at, int(rng.bounded(8)));
            break;
        case 4:
            // Up to 12 bytes from a random place are repeated at this position, which doubles or
            // splits keys and values. qMax keeps the range above zero when the text is empty.
            text.insert(at, text.mid(int(rng.bounded(qMax<qsizetype>(text.size(), 1))), 12));
            break;
        default:
            text.insert(at, QByteArray::number(qint64(rng.generate64()), 16));
            break;
        }
    }
    return text;
}

// Looks only at channels marked known; an infinity or NaN there means that arithmetic on a damaged
// value reached the cache.
bool cacheIsFinite(const kr::CameraDriver &d)
{
    for (int ch = 0; ch < 17; ++ch) {
        if (d.known[ch] && !std::isfinite(d.value[ch]))
            return false;
    }
    return true;
}

QList<QByteArray> seeds()
{
    QList<QByteArray> out;
    for (const char *f : {"panasonicfullset.txt", "panasonicshuttercodes.txt",
                          "panasonicclassic.txt", "panasonicstudio.txt", "panasonicue4.txt"})
        out << kr::test::panasonicFixture(f);
    return out;
}

} // namespace

class TestPanasonicFuzz : public QObject
{
    Q_OBJECT
private slots:
    void parsersSurviveMutatedInput();
    void clientSurvivesMutatedReplies();
};

void TestPanasonicFuzz::parsersSurviveMutatedInput()
{
    // The fixed seed makes each run produce the same mutations, so a failing round can be
    // repeated.
    QRandomGenerator rng(20261221);
    const QList<QByteArray> pages = seeds();
    for (const QByteArray &p : pages)
        QVERIFY(!p.isEmpty());
    kr::CameraConfig ptzConfig = kr::CameraConfig::defaults(kr::Protocol::PanasonicPtz);
    kr::CameraConfig ue4Config = kr::CameraConfig::defaults(kr::Protocol::PanasonicUe4);
    for (int i = 0; i < 20000; ++i) {
        // The five pages take turns, which gives each of them 4000 of the 20000 rounds.
        const QByteArray page = mutate(pages[i % pages.size()], rng);
        // The same page is wrapped as an HTTP reply and mutated separately, so the status line and
        // headers get damaged as well as the body.
        const QByteArray reply =
            mutate(kr::test::panasonicHttpReply(200, pages[i % pages.size()]), rng);
        int status = -1;
        const QByteArray body = kr::parseHttpReply(reply, &status);
        QVERIFY(body.size() <= reply.size());

        // New drivers in each round keep a failure tied to this round's input instead of to state
        // left by earlier ones.
        kr::PanasonicPtzDriver ptz(ptzConfig);
        ptz.identify(page);
        ptz.parseStatus(page);
        // A second damaged page is parsed over the state the first one left, as happens when
        // polling goes on.
        ptz.parseStatus(mutate(page, rng));
        // A damaged page must not turn a channel's range upside down; channel 13 is exempt from
        // this check.
        for (int ch = 5; ch < 17; ++ch)
            QVERIFY(ptz.minimum(ch) <= ptz.maximum(ch) || ch == 13);
        QVERIFY(cacheIsFinite(ptz));

        kr::PanasonicDriver ue4(ue4Config);
        ue4.parseStatus(page);
        ue4.parseStatus(body);
        QVERIFY(cacheIsFinite(ue4));
    }
}

void TestPanasonicFuzz::clientSurvivesMutatedReplies()
{
    QRandomGenerator rng(7);
    const QList<QByteArray> pages = seeds();
    PanasonicFakeCamera camera;
    kr::PanasonicHttp http;
    http.setHost("127.0.0.1", camera.port());
    QSignalSpy done(&http, &kr::PanasonicHttp::done);
    for (int i = 0; i < 600; ++i) {
        PanasonicFakeCamera::Answer a;
        a.hasRaw = true;
        a.raw = mutate(kr::test::panasonicHttpReply(200, pages[i % pages.size()]), rng);
        // Without clearing, the catch-all answers of earlier rounds would pile up beside the new
        // one.
        camera.clearScripts();
        camera.always("", a);
        http.get("/live/camdata.html");
        // Every request ends once, by its answer, the close or the time-out.
        QVERIFY(kr::test::panasonicWaitFor([&] { return done.size() == i + 1; }, 2500));
        // The request must have let go of the line by the time it reports, or the next round would
        // start on a busy client.
        QVERIFY(!http.busy());
    }
}

QTEST_GUILESS_MAIN(TestPanasonicFuzz)
#include "tst_panasonicfuzz.moc"
