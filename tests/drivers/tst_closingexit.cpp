#include "drivers/closingtraffic.h"
#include "drivers/panasonic/panasonicdriver.h"
#include "drivers/panasonic/panasonicptzdriver.h"
#include "drivers/visca/viscadriver.h"
#include "support/waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A camera on a thread of its own, so that it answers while the program's end blocks the
// main thread. It uses blocking socket calls only: once the application object is gone, event
// loops of other threads cannot be relied on. In HTTP mode it answers every request (the
// status page for "/live/"), otherwise it only takes the bytes.
class ThreadCamera : public QThread
{
public:
    explicit ThreadCamera(bool http) : http(http)
    {
        start();
        listening.acquire();
    }
    ~ThreadCamera() override
    {
        stopping = true;
        wait();
    }

    QByteArray received() const
    {
        QMutexLocker lock(&mutex);
        return bytes;
    }
    // Waits, without the main thread's event loop, until the bytes have arrived.
    bool waitForBytes(const QByteArray &needle, int ms) const
    {
        QDeadlineTimer deadline(ms);
        QMutexLocker lock(&mutex);
        while (!bytes.contains(needle)) {
            if (!arrived.wait(&mutex, deadline))
                return bytes.contains(needle);
        }
        return true;
    }

    quint16 port = 0;

private:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        listening.release();
        QList<QTcpSocket *> sockets;
        while (!stopping) {
            // Short waits on the sockets themselves: this loop is the camera's own, not a test's.
            if (server.waitForNewConnection(2)) {
                while (QTcpSocket *s = server.nextPendingConnection())
                    sockets.append(s);
            }
            for (QTcpSocket *s : sockets) {
                if (!s->bytesAvailable() && !s->waitForReadyRead(1))
                    continue;
                const QByteArray data = s->readAll();
                {
                    QMutexLocker lock(&mutex);
                    bytes += data;
                    arrived.wakeAll();
                }
                if (!http || !data.contains("\r\n\r\n"))
                    continue;
                const QByteArray body = data.contains("/live/") ? "OID:AW-UE150\nOSD:48:30\n" : "ok";
                s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\n\r\n" + body);
                s->waitForBytesWritten(500);
                s->disconnectFromHost();
            }
            for (qsizetype i = sockets.size() - 1; i >= 0; --i) {
                if (sockets[i]->state() == QAbstractSocket::UnconnectedState)
                    delete sockets.takeAt(i);
            }
        }
        qDeleteAll(sockets);
    }

    bool http;
    std::atomic<bool> stopping{false};
    QSemaphore listening;
    mutable QMutex mutex;
    mutable QWaitCondition arrived;
    QByteArray bytes;
};

kr::CameraConfig config(int protocol, quint16 port)
{
    kr::CameraConfig c = kr::CameraConfig::defaults(protocol);
    c.name = "Cam";
    c.host = "127.0.0.1";
    c.port = port;
    return c;
}

} // namespace

// The program's end: the event loop has stopped, the main window deletes its drivers and then
// the application goes. The stops of moving cameras must still reach them, within a bounded
// wait, although closing no longer waits for them.
class TestClosingExit : public QObject
{
    Q_OBJECT
private slots:
    void stopsReachTheCamerasAtExit_data();
    void stopsReachTheCamerasAtExit();
};

void TestClosingExit::stopsReachTheCamerasAtExit_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("stop");
    QTest::newRow("Panasonic PTZ") << int(kr::Protocol::PanasonicPtz) << QByteArray("%23Z50&");
    QTest::newRow("AW-UE4") << int(kr::Protocol::PanasonicUe4) << QByteArray("%23Z50&");
    QTest::newRow("IP VISCA") << int(kr::Protocol::ViscaTcp)
                              << QByteArray::fromHex("8101060101010303FF");
}

void TestClosingExit::stopsReachTheCamerasAtExit()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, stop);
    const bool visca = protocol == kr::Protocol::ViscaTcp;
    int argc = 1;
    char name[] = "tst_closingexit";
    char *argv[] = {name, nullptr};
    auto *app = new QCoreApplication(argc, argv);
    ThreadCamera camera(!visca);
    kr::CameraDriver *driver = kr::CameraDriver::create(config(protocol, camera.port));
    driver->open();
    if (visca) {
        // The line is up once the version question has come.
        QVERIFY(kr::testing::waitFor([&] { return camera.received().contains("\x81\x09"); }, 3000));
    } else {
        QVERIFY(kr::testing::waitFor([&] { return driver->online; }, 3000));
        driver->driveZoom(1);
        QVERIFY(kr::testing::waitFor([&] { return camera.received().contains("%23Z"); }, 3000));
    }

    delete driver;
    QElapsedTimer clock;
    clock.start();
    delete app;
    // At most ExitWaitMs waiting for the cameras, and the rest of the application's end.
    QVERIFY2(clock.elapsed() < kr::ClosingTraffic::ExitWaitMs + 1000,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(kr::ClosingTraffic::pending(), 0);
    // What the system took is on its way even after the program; the camera reads it soon.
    QVERIFY2(camera.waitForBytes(stop, 3000), camera.received().right(80).toHex(' ').constData());
}

QTEST_APPLESS_MAIN(TestClosingExit)
#include "tst_closingexit.moc"
