/*
 * Tests how deck nodes are found through sysfs, from the HID_ID line of one uevent text, over a
 * whole class folder, up to the backend that repeats the listing on its own thread. SysfsTree
 * builds a fake class folder in a temporary directory, the code under test reads it, and
 * describe() turns the result into strings to compare. The device root only shows up in the
 * expected paths, so no real hardware is needed. The installed udev rules are checked as plain
 * text.
 */
#include "deck/linux/hidraw.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kr::deck;

namespace {

// hidId has the form bus:vendor:product in hex. MODALIAS stays the same whatever is passed, so a
// row with other ids also shows that the result comes from HID_ID.
QByteArray uevent(const char *hidId)
{
    return QByteArray("DRIVER=hid-generic\nHID_ID=") + hidId +
           "\nHID_NAME=Some device\nHID_PHYS=usb-0000:00:14.0-2/input0\n"
           "MODALIAS=hid:b0003g0001v00000FD9p00000080\n";
}

// A sysfs class folder of hidraw nodes, each with the uevent of its HID device.
class SysfsTree
{
public:
    // The folder exists only after the first add() or addPlainFolder(), and it is deleted together
    // with this object.
    QString root() const { return dir.filePath("class/hidraw"); }

    // As the kernel lays it out: the class entry and its "device" are symbolic links
    // into the device tree.
    void add(const QString &node, const QByteArray &text)
    {
        // The node name is part of the HID folder, for example hidraw0.0001, so that each node
        // gets a uevent of its own.
        const QString hid = QStringLiteral("devices/usb1/1-2/%1.0001").arg(node);
        const QString hidrawDir = hid + "/hidraw/" + node;
        QDir base(dir.path());
        // Creates the HID folder too, as a parent, which the uevent file below needs. A failing
        // check leaves only this helper; the calling test is marked as failed but runs on.
        QVERIFY(base.mkpath(hidrawDir));
        QVERIFY(base.mkpath("class/hidraw"));
        QFile file(base.filePath(hid + "/uevent"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when add() returns, so the text is on disk before an
        // enumeration reads it.
        file.write(text);
        // Points back up to the HID folder, so class/hidraw/hidraw0/device/uevent ends at the file
        // just written.
        QVERIFY(QFile::link(base.filePath(hid), base.filePath(hidrawDir + "/device")));
        QVERIFY(QFile::link(base.filePath(hidrawDir), base.filePath("class/hidraw/" + node)));
    }

    void addPlainFolder(const QString &node)
    {
        // Here "device" is a real but empty folder, so looking for its uevent finds nothing.
        QVERIFY(QDir(dir.path()).mkpath("class/hidraw/" + node + "/device"));
    }

    // The usual mix: decks, another maker's device, an unknown deck product, a node
    // without uevent and names that are no hidraw node.
    void addMix()
    {
        add("hidraw0", uevent("0003:00000FD9:00000080"));
        add("hidraw1", uevent("0003:0000046D:0000C52B"));
        add("hidraw2", uevent("0003:00000FD9:00000001"));
        // Added before hidraw4, and also before it in string order, so only sorting by number
        // yields 0, 4, 10.
        add("hidraw10", uevent("0003:00000FD9:0000006C"));
        addPlainFolder("hidraw3");
        // Bus 0005 instead of 0003: the bus must not decide whether a deck is listed.
        add("hidraw4", uevent("0005:00000FD9:00000084"));
        // This node and the next carry the ids of a known deck, so nothing but their names can
        // keep them out.
        add("hidrawx", uevent("0003:00000FD9:00000080"));
        add("event0", uevent("0003:00000FD9:00000080"));
    }

private:
    QTemporaryDir dir;
};

// Gives one line per device, with the ids padded to four hex digits: 0x80 becomes 0080, as in
// "/dev/hidraw0 0fd9:0080 mk2 ...". A mismatch then shows path, ids, model and name together.
QStringList describe(const QList<DeviceInfo> &devices)
{
    QStringList out;
    for (const DeviceInfo &d : devices)
        out << QStringLiteral("%1 %2:%3 %4 %5")
                   .arg(d.path)
                   .arg(d.vendorId, 4, 16, QLatin1Char('0'))
                   .arg(d.productId, 4, 16, QLatin1Char('0'))
                   .arg(modelInfo(d.model).id, d.name);
    return out;
}

} // namespace

class TestHidrawEnumeration : public QObject
{
    Q_OBJECT

private slots:
    void parseHidId_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");

        QTest::newRow("usb") << uevent("0003:00000FD9:00000080") << true << 0x0FD9 << 0x0080;
        QTest::newRow("lower case") << uevent("0003:00000fd9:0000006c") << true << 0x0FD9 << 0x006C;
        QTest::newRow("bluetooth bus")
            << uevent("0005:0000046D:0000B01A") << true << 0x046D << 0xB01A;
        QTest::newRow("no HID_ID line") << QByteArray("HID_NAME=x\nHID_UNIQ=\n") << false << 0 << 0;
        QTest::newRow("two fields") << uevent("00000FD9:00000080") << false << 0 << 0;
        QTest::newRow("not hex") << uevent("0003:0000XFD9:00000080") << false << 0 << 0;
        // Cut to 16 bits, 0x10FD9 would be 0x0FD9 and pass for a valid vendor; the value has to be
        // refused instead.
        QTest::newRow("vendor beyond 16 bits")
            << uevent("0003:00010FD9:00000080") << false << 0 << 0;
        // "XHID_ID=" contains "HID_ID=", so the key must match from the start of its line.
        QTest::newRow("only as a prefix of another key")
            << QByteArray("XHID_ID=0003:00000FD9:00000080\n") << false << 0 << 0;
    }

    void parseHidId()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, found);
        const std::optional<hidraw::HidId> id = hidraw::parseHidId(text);
        QCOMPARE(id.has_value(), found);
        // Past the comparison above, found also means that id holds a value, so it may be
        // dereferenced here.
        if (found) {
            QFETCH(int, vendor);
            QFETCH(int, product);
            QCOMPARE(int(id->vendorId), vendor);
            QCOMPARE(int(id->productId), product);
        }
    }

    void enumerateKeepsKnownDecksInNodeOrder()
    {
        SysfsTree tree;
        tree.addMix();
        QCOMPARE(describe(hidraw::enumerateDevices(tree.root(), "/dev")),
                 QStringList({"/dev/hidraw0 0fd9:0080 mk2 Stream Deck MK.2",
                              "/dev/hidraw4 0fd9:0084 plus Stream Deck +",
                              "/dev/hidraw10 0fd9:006c xl Stream Deck XL"}));
    }

    void udevRuleGrantsSeatAccessOnly()
    {
        // cleanPath resolves the ".." parts in the text of the path, without looking at the disk.
        QFile file(QDir::cleanPath(QStringLiteral(KR_TEST_DATA "/../../../resources/udev/"
                                                               "70-korvestra-streamdeck.rules")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList rules;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#'))
                rules << QString::fromUtf8(line);
        // Without this check a file of comments alone would pass, as the loop below would have
        // nothing to test.
        QVERIFY(!rules.isEmpty());
        for (const QString &rule : rules) {
            QVERIFY2(rule.contains(QLatin1String("ATTRS{idVendor}==\"0fd9\"")), qPrintable(rule));
            QVERIFY2(rule.contains(QLatin1String("TAG+=\"uaccess\"")), qPrintable(rule));
            // The uaccess tag gives access to the user at the active seat; a MODE would set
            // permissions regardless of who sits there.
            QVERIFY2(!rule.contains(QLatin1String("MODE")), qPrintable(rule));
        }
    }

    void enumerateMissingFolderIsEmpty()
    {
        QVERIFY(hidraw::enumerateDevices("/nonexistent/hidraw-class", "/dev").isEmpty());
    }

    void backendReportsEveryPassOnGuiThread()
    {
        SysfsTree tree;
        tree.addMix();
        hidraw::Options options;
        options.sysfsRoot = tree.root();
        // Differs from the usual /dev to show that the reported paths are built from this option.
        options.devRoot = "/devices";
        std::unique_ptr<Backend> backend = hidraw::createHidrawBackend(options);

        int offThread = 0;
        // A direct connection runs the lambda in whichever thread emits. The default type would
        // queue a foreign emission to this thread, and the count would stay 0 even then.
        connect(
            backend.get(), &Backend::devicesEnumerated, this,
            [&] { offThread += QThread::currentThread() != thread(); }, Qt::DirectConnection);
        QSignalSpy spy(backend.get(), &Backend::devicesEnumerated);
        backend->start();
        backend->start(); // running already: no second thread, no extra passes
        // Waiting here runs the event loop, which results handed over from another thread need to
        // arrive.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
        QCOMPARE(describe(spy.at(0).at(0).value<QList<DeviceInfo>>()),
                 QStringList({"/devices/hidraw0 0fd9:0080 mk2 Stream Deck MK.2",
                              "/devices/hidraw4 0fd9:0084 plus Stream Deck +",
                              "/devices/hidraw10 0fd9:006c xl Stream Deck XL"}));
        QCOMPARE(spy.at(0).at(1).toBool(), false);

        // The next pass, 2 s later, sees a deck plugged in meanwhile.
        tree.add("hidraw5", uevent("0003:00000FD9:0000009A"));
        // Six seconds leave ample room for the 2 s pause between passes.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 6000);
        QCOMPARE(spy.at(1).at(0).value<QList<DeviceInfo>>().size(), 4);
        // The order is now 0, 4, 5, 10, so the new deck is at index 2.
        QCOMPARE(spy.at(1).at(0).value<QList<DeviceInfo>>().at(2).name,
                 QStringLiteral("Stream Deck Neo"));

        // Stopped during its 2 s wait, the thread ends at once.
        QElapsedTimer timer;
        timer.start();
        backend->stop();
        // The limit is well below the 2 s wait, so a stop that sat out a freshly begun wait would
        // fail.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        backend->stop();
        // Delivers whatever might still be queued, so the count below proves that no pass is
        // reported after stop().
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 2);

        // A new start runs a new pass at once.
        backend->start();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 5000);
        // Destroyed while running, and before the last check, so offThread covers all three
        // passes.
        backend.reset(); // the destructor stops it as well
        QCOMPARE(offThread, 0);
    }
};

QTEST_GUILESS_MAIN(TestHidrawEnumeration)
#include "tst_hidrawenumeration.moc"
