#include "drivers/camerainfo.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>

// The MAC lookup runs Qt code (name lookups, sockets) on its worker thread, so a lookup still
// running when the program ends must not outlive the application object.
class TestCameraInfoExit : public QObject
{
    Q_OBJECT
private slots:
    void applicationEndsDuringLookup_data();
    void applicationEndsDuringLookup();
};

namespace {

QSemaphore lookupEntered;
std::atomic<bool> lookupEnded{false};
std::atomic<bool> applicationGone{false};
std::atomic<bool> endedAfterApplication{false};

// A slow lookup, as a name lookup or a neighbour search can be.
QString slowLookup(const QString &)
{
    lookupEntered.release();
    QThread::msleep(300);
    endedAfterApplication.store(applicationGone.load());
    lookupEnded.store(true);
    return QString();
}

} // namespace

void TestCameraInfoExit::applicationEndsDuringLookup_data()
{
    QTest::addColumn<bool>("ownerFirst");
    QTest::newRow("reader alive") << false;
    // A second application in the same process: the wait must hold for it too.
    QTest::newRow("owner deleted first") << true;
}

void TestCameraInfoExit::applicationEndsDuringLookup()
{
    QFETCH(bool, ownerFirst);
    lookupEnded.store(false);
    applicationGone.store(false);
    endedAfterApplication.store(false);
    kr::testing::setMacLookup(slowLookup);

    int argc = 1;
    char name[] = "tst_camerainfoexit";
    char *argv[] = {name, nullptr};
    auto *app = new QCoreApplication(argc, argv);
    auto *owner = new QObject;
    kr::CameraConfig config = kr::CameraConfig::defaults(kr::Protocol::Simulator);
    config.host = QStringLiteral("127.0.0.1");
    new kr::CameraInfoReader(config, true, owner);
    QVERIFY(lookupEntered.tryAcquire(1, 5000));

    if (ownerFirst)
        delete owner;
    delete app;
    applicationGone.store(true);
    if (!ownerFirst)
        delete owner;
    kr::testing::setMacLookup(nullptr);

    QVERIFY(lookupEnded.load());
    QVERIFY(!endedAfterApplication.load());
}

QTEST_APPLESS_MAIN(TestCameraInfoExit)
#include "tst_camerainfoexit.moc"
