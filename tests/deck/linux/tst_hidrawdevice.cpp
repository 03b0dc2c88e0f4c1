/*
 * Tests the hidraw device layer without hardware: one end of a socket pair stands in for the
 * device node, and hooks replace opening, the descriptor and the feature reports. Each Rig holds
 * one such device, and the test plays the deck on the other end. Output reports arrive on the
 * socket and feature reports in a FeatureLog, so their order relative to each other shows only
 * indirectly. Holding a feature report stops the writer at a known point, which lets queueing and
 * closing be tested without races. Log messages are gathered for the whole process, so some counts
 * depend on the order of the tests.
 */
#include "deck/linux/hidraw.h"
#include "deck/reports.h"
#include "support/hex.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kr::deck;
using namespace kr::deck::test;

namespace {

// Every message of the Qt log, from any thread.
class MessageLog
{
public:
    // A Qt message handler is a plain function without a context pointer, so it needs a global way
    // to reach the log.
    static MessageLog &instance()
    {
        static MessageLog log;
        return log;
    }

    // Call this once only. A second call would get handle() itself back as the previous handler,
    // and each message would then forward to itself without end.
    void install() { previous = qInstallMessageHandler(&MessageLog::handle); }

    // Matches the start of a message only, and searches the messages of all tests so far, not just
    // those of the current one.
    QStringList matching(const QString &prefix)
    {
        QMutexLocker lock(&mutex);
        QStringList out;
        for (const QString &m : messages)
            if (m.startsWith(prefix))
                out << m;
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        MessageLog &log = instance();
        {
            // The lock ends before the message is passed on, so a previous handler that is slow or
            // logs something itself cannot block on this mutex.
            QMutexLocker lock(&log.mutex);
            log.messages << text;
        }
        if (log.previous)
            log.previous(type, context, text);
    }

    QMutex mutex;
    QStringList messages;
    QtMessageHandler previous = nullptr;
};

// Feature reports as the device would see them; the first one can be held back so
// that work queues up behind it.
class FeatureLog
{
public:
    // Called by the layer in place of the real feature request. The report is recorded before any
    // waiting, so a held report already shows in taken(), and the mutex is free while it waits.
    // The exchange makes the hold work once: the caller announces itself through "entered" and
    // stays until "gate" is released. The result is 0 for success or an errno value.
    int send(const QByteArray &report)
    {
        {
            QMutexLocker lock(&mutex);
            reports << report;
        }
        if (holdNext.exchange(false)) {
            entered.release();
            gate.acquire();
        }
        return failWith.load();
    }

    QList<QByteArray> taken()
    {
        QMutexLocker lock(&mutex);
        return reports;
    }

    // Set this before asking for the work that is to be held. Both this and failWith are atomic
    // because the test changes them while the layer's writer may be reading them.
    std::atomic<bool> holdNext{false};
    std::atomic<int> failWith{0};
    QSemaphore entered;
    QSemaphore gate;

private:
    QMutex mutex;
    QList<QByteArray> reports;
};

// A descriptor with input id 1, output id 2 and feature id 3 of the given lengths
// (0 leaves that type out).
QByteArray descriptorFor(int input, int output, int feature)
{
    QByteArray d = QByteArray::fromHex("0501090ba1017508150026ff00");
    const auto add = [&](int id, int length, const char *main) {
        if (length <= 0)
            return;
        // The given length includes the report id, which the descriptor does not count, hence one
        // less. The count is stored low byte first: a length of 512 gives 511, or 0x1FF, written
        // as FF 01.
        const int count = length - 1;
        d += char(0x85);
        d += char(id);
        d += char(0x96);
        d += char(count & 0xFF);
        d += char(count >> 8);
        d += QByteArray::fromHex(main);
    };
    add(1, input, "8102");
    add(2, output, "9102");
    add(3, feature, "b102");
    d += char(0xC0);
    return d;
}

// The path is only a label, since the Rig replaces the opening of nodes. A kind that is not among
// the known products gives an empty DeviceInfo.
DeviceInfo infoFor(ModelKind kind)
{
    for (const KnownProduct &p : knownProducts())
        if (p.model == kind)
            return {QStringLiteral("/dev/hidraw7"), elgatoVendorId, p.productId, kind, p.name};
    return {};
}

// The open eventfd descriptors of this process.
QSet<int> eventFds()
{
    // Such links point to names that are not real files, and Qt lists broken links only with
    // QDir::System.
    QSet<int> out;
    for (const QString &name :
         QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink does not terminate its result; the zeroed buffer and the one byte held back do.
        char target[64] = {};
        const QByteArray link = QFile::encodeName("/proc/self/fd/" + name);
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 &&
            qstrcmp(target, "anon_inode:[eventfd]") == 0)
            out.insert(name.toInt());
    }
    return out;
}

// One device over a SOCK_SEQPACKET pair: the layer gets one end as its node, the
// test plays the deck on the other. Report boundaries survive as with hidraw.
class Rig
{
public:
    // An empty descriptor means the usual one: 512 bytes of input and the model's own output and
    // feature lengths. The hooks read the fields of this object when the layer calls them, so a
    // test can still change openErrno or descriptorReadable between construction and open().
    explicit Rig(ModelKind kind, QByteArray descriptor = {}) : info(infoFor(kind))
    {
        const ModelInfo &m = modelInfo(kind);
        this->descriptor = descriptor.isEmpty()
                               ? descriptorFor(512, m.outputReportLength, m.featureReportLength)
                               : descriptor;
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            node = fds[0];
            peer = fds[1];
        }
        hidraw::Options options;
        options.sysfsRoot = QStringLiteral("/nonexistent");
        options.openNode = [this](const QString &path) {
            ++openCalls;
            openedPath = path;
            // The layer learns the reason for a failure from errno, so the hook sets it just as a
            // failing system call would.
            if (openErrno) {
                errno = openErrno;
                return -1;
            }
            const int fd = node;
            node = -1; // the layer owns it now
            return fd;
        };
        options.readDescriptor = [this](int, QByteArray *out) {
            if (!descriptorReadable) {
                errno = EIO;
                return false;
            }
            *out = this->descriptor;
            return true;
        };
        options.sendFeature = [this](int, const QByteArray &report) {
            return features.send(report);
        };
        backend = hidraw::createHidrawBackend(options);
        // The stop event is internal to the device, so it is found by comparing the eventfds
        // before and after creation. Unless exactly one was added, stopEvent stays -1, which a
        // test can check before relying on it.
        const QSet<int> before = eventFds();
        device = backend->createDevice(info);
        const QSet<int> added = eventFds() - before;
        stopEvent = added.size() == 1 ? *added.begin() : -1;
        // A direct connection runs the check in whichever thread emits the signal. A queued one
        // would move it to the device's own thread and hide an emission from a worker.
        const auto check = [this] { offThread += QThread::currentThread() != QCoreApplication::instance()->thread(); };
        QObject::connect(device.get(), &Device::opened, device.get(), check, Qt::DirectConnection);
        QObject::connect(device.get(), &Device::openFailed, device.get(), check,
                         Qt::DirectConnection);
        QObject::connect(device.get(), &Device::inputReport, device.get(), check,
                         Qt::DirectConnection);
        QObject::connect(device.get(), &Device::disconnected, device.get(), check,
                         Qt::DirectConnection);
    }

    ~Rig()
    {
        // The device goes first, while the descriptors, the feature log and the other fields used
        // by its hooks still exist. The node is closed here only if the layer never took it,
        // because taking it sets the field to -1.
        device.reset();
        for (int fd : {node, peer})
            if (fd >= 0)
                ::close(fd);
    }

    const ModelInfo &model() const { return modelInfo(info.model); }

    // Lets a held feature report go on once close has signalled the device's stop
    // event, that is once close has stored its flags and dropped the pending work.
    std::thread releaseOnStop()
    {
        return std::thread([this] {
            // Only waits for the event and does not read it, so the layer still sees it. After 10
            // s the report is released anyway, so a missing signal cannot hold the writer for
            // good. The caller must join the thread.
            pollfd p{stopEvent, POLLIN, 0};
            ::poll(&p, 1, 10000);
            features.gate.release();
        });
    }

    // The next report the layer wrote, or an empty array after 5 s without one.
    QByteArray nextPacket(int timeoutMs = 5000)
    {
        pollfd p{peer, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        QByteArray buffer(4096, '\0');
        // One recv takes exactly one report, because this socket type keeps message boundaries. A
        // closed connection gives 0 bytes and so looks the same as a time-out.
        const ssize_t n = ::recv(peer, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        return n > 0 ? buffer.left(int(n)) : QByteArray();
    }

    // Everything already written (call after close, when the writer has ended).
    QList<QByteArray> drain()
    {
        // Does not wait: the first moment without data ends it, which is why a writer that is
        // still running could be missed.
        QList<QByteArray> out;
        for (QByteArray p = nextPacket(0); !p.isEmpty(); p = nextPacket(0))
            out << p;
        return out;
    }

    void sendToHost(const QByteArray &report)
    {
        QCOMPARE(::send(peer, report.constData(), size_t(report.size()), MSG_NOSIGNAL),
                 ssize_t(report.size()));
    }

    // Opens and waits for the first I/O: the reset (a feature report), then the blank.
    void openAndSettle()
    {
        // The spy has to exist before open(), or the signal could be missed. Once the blank has
        // arrived, the reset must already be in the log, since the writer sends it first, so that
        // comparison needs no waiting. The opened signal does need the event loop, which the last
        // check runs.
        QSignalSpy opened(device.get(), &Device::opened);
        device->open();
        QCOMPARE(nextPacket(), blankOutputReport(model()));
        QCOMPARE(features.taken(), QList<QByteArray>{resetReport(model())});
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
    }

    DeviceInfo info;
    QByteArray descriptor;
    bool descriptorReadable = true;
    int openErrno = 0;
    // Atomic, so that the count stays right whichever thread the layer opens the node on.
    std::atomic<int> openCalls{0};
    QString openedPath;
    int node = -1;
    int peer = -1;
    int stopEvent = -1; // the device's own, found by its creation
    FeatureLog features;
    // Signals emitted outside the application's thread; the tests expect 0.
    int offThread = 0;
    // Declared before the device, so that it is destroyed after it.
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Device> device;
};

// Byte 1 marks a key image report and byte 2 holds the key; other reports give -1. Only used here
// on reports of the xl model.
int keyOf(const QByteArray &report)
{
    return byteAt(report, 1) == 0x07 ? byteAt(report, 2) : -1;
}

} // namespace

class TestHidrawDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A write to a closed peer must fail, not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        MessageLog::instance().install();
    }

    void firstIoIsResetThenBlank_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("mini") << int(mini);
        QTest::newRow("xl") << int(xl);
        QTest::newRow("plus") << int(plus);
    }

    void firstIoIsResetThenBlank()
    {
        QFETCH(int, kind);
        Rig rig{ModelKind(kind)};
        rig.openAndSettle();
        QCOMPARE(rig.openedPath, QStringLiteral("/dev/hidraw7"));
        // The reset must fill the model's whole feature report length, which is also the length
        // the log line names.
        QCOMPARE(rig.features.taken().at(0).size(), rig.model().featureReportLength);
        const QString line = QStringLiteral("STREAMDECK opened %1 input=512 output=1024 feature=%2")
                                 .arg(rig.info.name)
                                 .arg(rig.model().featureReportLength);
        // At least one, not exactly one: another test may have opened the same model and logged
        // the same line.
        QVERIFY(MessageLog::instance().matching(line).size() >= 1);
        rig.device->close(false);
        QVERIFY(rig.drain().isEmpty());
        // Still only the reset from opening: close(false) adds none.
        QCOMPARE(rig.features.taken().size(), 1);
        QCOMPARE(rig.offThread, 0);
    }

    void inputReportsArriveWhole()
    {
        Rig rig(xl);
        QSignalSpy reports(rig.device.get(), &Device::inputReport);
        rig.openAndSettle();
        const QByteArray first = hexBytes("01 00 00 00 01|512");
        const QByteArray second = hexBytes("01 00 00 00 00 00 01|36");
        rig.sendToHost(first);
        rig.sendToHost(QByteArray()); // an empty report is no report
        rig.sendToHost(second);
        // The reports arrive in the order sent, so once the second one is here the empty one has
        // already been passed over. A count of 2 therefore proves that it was ignored and did not
        // end the reading.
        QTRY_COMPARE_WITH_TIMEOUT(reports.count(), 2, 5000);
        QCOMPARE(reports.at(0).at(0).toByteArray(), first);
        QCOMPARE(reports.at(1).at(0).toByteArray(), second);
        rig.device->close(false);
        // Gives a late signal the chance to show up before counting again.
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 2);
        QCOMPARE(rig.offThread, 0);
    }

    // Work that waits is replaced by newer work for the same target. Key 3 is set to a and then b,
    // the brightness to 10 and then 60, the screen to s1 and then s2, and only the later ones go
    // out. The keys are written by number, 1, 3, 7, although they were set as 3, 7, 3, 1, and the
    // screen follows them.
    void queuedWorkKeepsNewestInOrder()
    {
        Rig rig(plus);
        const ModelInfo &m = rig.model();
        rig.features.holdNext = true; // the reset at start keeps the writer busy
        QSignalSpy opened(rig.device.get(), &Device::opened);
        rig.device->open();
        // The writer must be inside the reset before anything is queued. Otherwise it could send
        // an early item before its replacement arrives.
        QVERIFY(rig.features.entered.tryAcquire(1, 5000));

        // Different lengths and starting offsets make the images distinguishable, so a stale or
        // swapped one fails the comparison.
        const QByteArray a = patternBytes(1500);
        const QByteArray b = patternBytes(2100).mid(7);
        const QByteArray c = patternBytes(40);
        const QByteArray d = patternBytes(900).mid(3);
        const QByteArray s1 = patternBytes(3000);
        const QByteArray s2 = patternBytes(5000).mid(11);
        const QRect rect(200, 0, 200, 100);
        rig.device->setKeyImage(3, a);
        rig.device->setScreenImage(s1, QRect());
        rig.device->setBrightness(10);
        rig.device->setKeyImage(7, c);
        rig.device->setKeyImage(3, b);
        rig.device->setKeyImage(1, d);
        rig.device->setBrightness(60);
        rig.device->setScreenImage(s2, rect);
        rig.features.gate.release();

        QList<QByteArray> expected{blankOutputReport(m)};
        expected += keyImageReports(m, 1, d);
        expected += keyImageReports(m, 3, b);
        expected += keyImageReports(m, 7, c);
        expected += screenImageReports(m, s2, rect);
        QList<QByteArray> written;
        // Ends with the expected number of reports or after a wait that brings none, so a missing
        // report fails the size check instead of hanging the test.
        while (written.size() < expected.size()) {
            const QByteArray p = rig.nextPacket();
            if (p.isEmpty())
                break;
            written << p;
        }
        QCOMPARE(written.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(written.at(i) == expected.at(i), qPrintable(QString::number(i)));
        // Brightness travels as a feature report, so it shows up here and not among the written
        // packets; the value 10 must not appear.
        QCOMPARE(rig.features.taken(),
                 QList<QByteArray>({resetReport(m), brightnessReport(m, 60)}));
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);

        rig.device->close(false);
        QVERIFY(rig.drain().isEmpty());
        QCOMPARE(rig.offThread, 0);
    }

    void closeDropsPendingWork_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("writeWaiting");
        QTest::newRow("with reset") << true << false;
        QTest::newRow("without reset") << false << false;
        QTest::newRow("with reset, ending a waiting write") << true << true;
        QTest::newRow("without reset, ending a waiting write") << false << true;
    }

    // The writer is kept busy in one of two ways: waiting in a write to a full socket, or held
    // inside a feature report. Either way, close has to end it and throw away what was queued
    // behind it.
    void closeDropsPendingWork()
    {
        QFETCH(bool, reset);
        QFETCH(bool, writeWaiting);
        Rig rig(xl);
        const ModelInfo &m = rig.model();
        QVERIFY(rig.stopEvent >= 0);
        rig.openAndSettle();
        QList<QByteArray> expected{resetReport(m)};

        std::thread releaser;
        if (writeWaiting) {
            // Far more than the socket holds: the writer waits inside this image.
            rig.device->setKeyImage(0, patternBytes(400 * 1016));
            // Seeing the first report of this image proves that the writer has begun it.
            QCOMPARE(keyOf(rig.nextPacket()), 0);
        } else {
            rig.features.holdNext = true;
            rig.device->setBrightness(20);
            QVERIFY(rig.features.entered.tryAcquire(1, 5000));
            // The held report was recorded before the wait, so it counts as sent even though close
            // comes while it is held.
            expected << brightnessReport(m, 20);
            releaser = rig.releaseOnStop();
        }
        // Queued while the writer is busy: dropped by close.
        rig.device->setKeyImage(5, patternBytes(300));
        rig.device->setScreenImage(patternBytes(100), QRect());
        rig.device->close(reset);
        if (releaser.joinable())
            releaser.join();

        const QList<QByteArray> rest = rig.drain();
        QVERIFY(rest.size() < 400);
        // Only remains of the image under way may be left. A report for key 5 or for the screen
        // would be queued work that close failed to drop.
        for (const QByteArray &p : rest)
            QCOMPARE(keyOf(p), 0);
        if (reset)
            expected << resetReport(m); // the last report; a stopped write is no time-out
        QCOMPARE(rig.features.taken(), expected);
        QCOMPARE(rig.offThread, 0);
    }

    void closeAfterLossSendsNoReset()
    {
        Rig rig(xl);
        const ModelInfo &m = rig.model();
        QSignalSpy lost(rig.device.get(), &Device::disconnected);
        rig.openAndSettle();
        rig.features.holdNext = true;
        rig.device->setBrightness(70);
        QVERIFY(rig.features.entered.tryAcquire(1, 5000));
        ::close(rig.peer);
        // Keeps the destructor from closing the number again, which might belong to something else
        // by then.
        rig.peer = -1;
        // The loss must be known before close is called, because it is what cancels the reset
        // asked for there.
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
        // The writer is still busy when close asks for the reset.
        std::thread releaser = rig.releaseOnStop();
        rig.device->close(true);
        releaser.join();
        QCOMPARE(rig.features.taken(),
                 QList<QByteArray>({resetReport(m), brightnessReport(m, 70)}));
    }

    // A device has one life: a second open, a second close and an open after close do nothing. The
    // two resets expected are one from opening and one from the first close.
    void closeAndOpenOnlyOnce()
    {
        Rig rig(mk2);
        QSignalSpy opened(rig.device.get(), &Device::opened);
        rig.openAndSettle();
        rig.device->open();
        rig.device->close(true);
        rig.device->close(true);
        rig.device->open();
        QCoreApplication::processEvents();
        QCOMPARE(rig.openCalls.load(), 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(rig.features.taken(),
                 QList<QByteArray>({resetReport(rig.model()), resetReport(rig.model())}));

        // Closing before the first open uses the device up as well, so the later open never asks
        // for the node.
        Rig unopened(mk2);
        unopened.device->close(true);
        unopened.device->open();
        QCOMPARE(unopened.openCalls.load(), 0);
        QVERIFY(unopened.features.taken().isEmpty());
    }

    void lostDeviceDisconnectsOnce_data()
    {
        QTest::addColumn<bool>("peerCloses");
        QTest::newRow("peer closes") << true;
        QTest::newRow("wait on a node that is not open fails") << false;
    }

    void lostDeviceDisconnectsOnce()
    {
        QFETCH(bool, peerCloses);
        Rig rig(xl);
        QSignalSpy opened(rig.device.get(), &Device::opened);
        QSignalSpy lost(rig.device.get(), &Device::disconnected);
        if (peerCloses) {
            rig.openAndSettle();
            ::close(rig.peer);
            rig.peer = -1;
        } else {
            // A descriptor number that nothing holds: poll flags it at once.
            const int fd = ::fcntl(rig.node, F_DUPFD_CLOEXEC, 900);
            QVERIFY(fd >= 900);
            ::close(fd);
            ::close(rig.node);
            // The layer is handed a number that was valid a moment ago but is now closed. Starting
            // the search at 900 makes it unlikely that a descriptor opened meanwhile gets the same
            // number.
            rig.node = fd;
            rig.device->open();
        }
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
        // The reason is the system's text followed by its number, as in "No such file or directory
        // (error 2)".
        QVERIFY2(QRegularExpression(QStringLiteral("^.+ \\(error \\d+\\)$"))
                     .match(lost.at(0).at(0).toString())
                     .hasMatch(),
                 qPrintable(lost.at(0).at(0).toString()));
        if (!peerCloses)
            QCOMPARE(lost.at(0).at(0).toString(), hidraw::systemErrorText(EBADF));
        // Even a node that is unusable from the start reports opened once, and then the loss.
        QCOMPARE(opened.count(), 1);

        rig.device->setKeyImage(2, patternBytes(100)); // the writer has ended
        rig.device->close(true);
        QCoreApplication::processEvents();
        // Neither the later calls nor the close may announce the loss a second time.
        QCOMPARE(lost.count(), 1);
        // The reset at start only: a lost device gets no reset at close.
        QCOMPARE(rig.features.taken(), QList<QByteArray>{resetReport(rig.model())});
        QCOMPARE(rig.offThread, 0);
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<bool>("descriptorReadable");
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<QString>("detail");

        // An unreadable descriptor and one that lacks the input or output report give the same
        // text.
        const QString caps = QStringLiteral("HID capabilities unavailable");
        // An empty descriptor makes the Rig use its usual one, so these rows fail for the errno
        // alone.
        QTest::newRow("no such node")
            << ENOENT << true << QByteArray() << hidraw::systemErrorText(ENOENT);
        QTest::newRow("no access")
            << EACCES << true << QByteArray() << hidraw::systemErrorText(EACCES);
        QTest::newRow("descriptor unreadable") << 0 << false << QByteArray() << caps;
        QTest::newRow("no output report") << 0 << true << descriptorFor(512, 0, 32) << caps;
        QTest::newRow("no input report") << 0 << true << descriptorFor(0, 1024, 32) << caps;
    }

    void openFailures()
    {
        QFETCH(int, openErrno);
        QFETCH(bool, descriptorReadable);
        QFETCH(QByteArray, descriptor);
        QFETCH(QString, detail);
        Rig rig(mk2, descriptor);
        // The hooks look at these fields when the node is opened, so setting them after
        // construction is early enough.
        rig.openErrno = openErrno;
        rig.descriptorReadable = descriptorReadable;
        QSignalSpy failed(rig.device.get(), &Device::openFailed);
        QSignalSpy opened(rig.device.get(), &Device::opened);
        rig.device->open();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        QCOMPARE(failed.at(0).at(0).toString(), detail);
        // After a failed open, further calls must have no effect: nothing is sent, not even the
        // reset that close(true) asks for.
        rig.device->setBrightness(50);
        rig.device->close(true);
        QCoreApplication::processEvents();
        QCOMPARE(opened.count(), 0);
        QVERIFY(rig.features.taken().isEmpty()); // no writer was started
        QVERIFY(rig.drain().isEmpty());
        QCOMPARE(rig.offThread, 0);
    }

    void systemErrorTextPattern()
    {
        QCOMPARE(hidraw::systemErrorText(ENOENT),
                 QStringLiteral("No such file or directory (error 2)"));
    }

    void failedFeatureReportsOnlyWarn()
    {
        Rig rig(mk2);
        const ModelInfo &m = rig.model();
        // Set before opening, so that the very first reset fails too. The blank and the opened
        // signal must come all the same.
        rig.features.failWith = EIO;
        rig.openAndSettle();
        const QString io = hidraw::systemErrorText(EIO);
        QTRY_COMPARE_WITH_TIMEOUT(
            MessageLog::instance().matching("STREAMDECK reset failed: " + io).size(), 1, 5000);
        rig.device->setBrightness(30);
        rig.device->setKeyImage(4, patternBytes(500));
        const QList<QByteArray> image = keyImageReports(m, 4, patternBytes(500));
        // The writer handles the brightness before the images, so once this report has arrived the
        // brightness warning is already in the log and can be counted without waiting.
        QCOMPARE(rig.nextPacket(), image.at(0));
        QCOMPARE(MessageLog::instance().matching("STREAMDECK brightness failed: " + io).size(), 1);
        rig.device->close(true);
        QCOMPARE(MessageLog::instance().matching("STREAMDECK reset at close failed: " + io).size(),
                 1);
        // Reset, brightness and reset at close: one failure does not stop the next attempt.
        QCOMPARE(rig.features.taken().size(), 3);
    }

    void featureLengthZeroStillOpens()
    {
        Rig rig(mk2, descriptorFor(512, 1024, 0));
        QSignalSpy opened(rig.device.get(), &Device::opened);
        rig.device->open();
        QCOMPARE(rig.nextPacket(), blankOutputReport(rig.model()));
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
        // The descriptor declares no feature report, so the reset is refused before it reaches the
        // hook; opening goes on without it.
        QVERIFY(rig.features.taken().isEmpty()); // nothing reaches the device
        QVERIFY(!MessageLog::instance().matching("STREAMDECK reset failed: ").isEmpty());
        rig.device->close(true);
    }

    void writeTimeOutCancelsResetAtClose()
    {
        Rig rig(xl);
        QSignalSpy dropped(rig.device.get(), &Device::imageDropped);
        rig.openAndSettle();
        // Makes sure that the warning counted below comes from this test. It also shows that the
        // writes which close interrupted in earlier tests were not logged as time-outs.
        QVERIFY(MessageLog::instance().matching("STREAMDECK write timed out").isEmpty());
        rig.device->setKeyImage(1, patternBytes(400 * 1016)); // the peer never reads it
        QTRY_COMPARE_WITH_TIMEOUT(
            MessageLog::instance().matching("STREAMDECK write timed out").size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 5000);
        // The signal's argument is the key whose image was lost.
        QCOMPARE(dropped.at(0).at(0).toInt(), 1);
        rig.device->close(true);
        // Only the reset from opening: after a time-out, close skips the one it was asked for.
        QCOMPARE(rig.features.taken(), QList<QByteArray>{resetReport(rig.model())});
        QCOMPARE(rig.offThread, 0);
    }

    void failedWriteReportsTheDroppedImage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("key"); // -1: the screen
        QTest::newRow("xl key") << int(xl) << 5;
        QTest::newRow("neo screen") << int(neo) << -1;
        QTest::newRow("plus strip") << int(plus) << -1;
    }

    void failedWriteReportsTheDroppedImage()
    {
        QFETCH(int, kind);
        QFETCH(int, key);
        Rig rig{ModelKind(kind)};
        QSignalSpy dropped(rig.device.get(), &Device::imageDropped);
        QSignalSpy lost(rig.device.get(), &Device::disconnected);
        rig.openAndSettle();
        // Sends to the key or the screen according to the row, so that one sequence covers both
        // kinds of image.
        const auto send = [&](const QByteArray &image) {
            if (key < 0)
                rig.device->setScreenImage(image, QRect());
            else
                rig.device->setKeyImage(key, image);
        };
        const QByteArray image = patternBytes(2500);
        send(image);
        const QList<QByteArray> reports =
            key < 0 ? screenImageReports(rig.model(), image, QRect())
                    : keyImageReports(rig.model(), key, image);
        // Reading the first image completely shows that writing works and leaves the socket empty,
        // so the failure that follows comes from the shutdown alone.
        for (const QByteArray &report : reports)
            QCOMPARE(rig.nextPacket(), report);

        // The deck stops taking reports but can still be read: writes fail, reads go on.
        QCOMPARE(::shutdown(rig.peer, SHUT_RD), 0);
        send(patternBytes(900));
        QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 5000);
        QCOMPARE(dropped.at(0).at(0).toInt(), key);
        // A failed write costs only the image; the device does not count as lost while it can
        // still be read.
        QCOMPARE(lost.count(), 0);

        // What close throws away was never handed to the device: nothing to report.
        rig.features.holdNext = true;
        // The held brightness keeps the writer busy, so the next image is still waiting when close
        // comes.
        rig.device->setBrightness(50);
        QVERIFY(rig.features.entered.tryAcquire(1, 5000));
        send(patternBytes(700));
        std::thread releaser = rig.releaseOnStop();
        rig.device->close(false);
        releaser.join();
        QCoreApplication::processEvents();
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(rig.offThread, 0);
    }

    // Last: the warning is once per process, whichever device sees it first.
    void oversizedReportWarnsOncePerProcess()
    {
        const QString warning =
            QStringLiteral("STREAMDECK output report larger than the device report: 1024 > 512");
        // No earlier test may have caused this warning, or the count at the end would prove
        // nothing.
        QVERIFY(MessageLog::instance().matching(warning).isEmpty());
        // Both descriptors allow 512 bytes of output while the models' reports have 1024, so no
        // output report fits, not even the blank.
        Rig first(xl, descriptorFor(512, 512, 32));
        Rig second(mk2, descriptorFor(512, 512, 32));
        for (Rig *rig : {&first, &second}) {
            QSignalSpy opened(rig->device.get(), &Device::opened);
            QSignalSpy dropped(rig->device.get(), &Device::imageDropped);
            rig->device->open();
            QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
            rig->device->setKeyImage(0, patternBytes(3000));
            rig->device->setKeyImage(1, patternBytes(10));
            // Work is taken in rounds: once this brightness is out, the images were tried.
            QTRY_COMPARE_WITH_TIMEOUT(rig->features.taken().size(), 1, 5000);
            // Sent only after the reset has been seen, so the count of 2 below can only mean that
            // this brightness went out.
            rig->device->setBrightness(40);
            QTRY_COMPARE_WITH_TIMEOUT(rig->features.taken().size(), 2, 5000);
            // It would fail the same way every time: not offered for sending again.
            QCoreApplication::processEvents();
            QCOMPARE(dropped.count(), 0);
        }
        QCOMPARE(MessageLog::instance().matching(warning).size(), 1);
        // Leaves out the numbers, so that a second warning with other sizes would be noticed too.
        QVERIFY(MessageLog::instance()
                    .matching("STREAMDECK output report larger than the device report:")
                    .size() == 1);
        for (Rig *rig : {&first, &second}) {
            rig->device->close(true);
            QVERIFY(rig->drain().isEmpty()); // oversized reports are dropped, not cut
            // Reset, brightness and reset at close. Unlike a time-out, an oversized report does
            // not cancel the last one.
            QCOMPARE(rig->features.taken().size(), 3);
        }
    }
};

// Provides an event loop for the signals without needing a display.
QTEST_GUILESS_MAIN(TestHidrawDevice)
#include "tst_hidrawdevice.moc"
