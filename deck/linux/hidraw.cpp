/*
 * Finds Stream Decks through sysfs and moves raw HID reports to and from their hidraw nodes.
 * Enumeration reads each node's uevent text, matches it against the product table and returns
 * paths under devRoot; such a path later becomes a port that opens the node. Reads and writes wait
 * in poll on the node and on an eventfd, which stop makes readable for good. open must succeed
 * before lengths, read or write are of use, because they work on the handle it stores. Device
 * calls go through the functions in Options, and the factory fills empty ones before a port can
 * call them.
 */
#include "deck/linux/hidraw.h"

#include "deck/hidport.h"
#include "deck/linux/reportdescriptor.h"
#include "model/bilingual.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kr::deck {

namespace {

// strerror_r comes in a GNU and an XSI flavour; both end up here.
[[maybe_unused]] const char *errorString(int result, const char *buffer)
{
    // The XSI flavour returns 0 and puts the text in the buffer; on another result the text stays
    // empty and the message carries just the number.
    return result == 0 ? buffer : "";
}
[[maybe_unused]] const char *errorString(const char *result, const char *)
{
    // The GNU flavour may return a static string and leave the buffer untouched, so the buffer is
    // ignored here.
    return result;
}

int kernelOpen(const QString &path)
{
    // O_CLOEXEC keeps the node from being inherited by programs this process starts.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
}

bool kernelDescriptor(int fd, QByteArray *descriptor)
{
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0)
        return false;
    hidraw_report_descriptor raw{};
    // The kernel reads the wanted size from this field, so it must be set before the second ioctl;
    // the clamp keeps it within the fixed array.
    raw.size = quint32(std::clamp(size, 0, int(HID_MAX_DESCRIPTOR_SIZE)));
    if (::ioctl(fd, HIDIOCGRDESC, &raw) < 0)
        return false;
    *descriptor = QByteArray(reinterpret_cast<const char *>(raw.value), int(raw.size));
    return true;
}

int kernelFeature(int fd, const QByteArray &report)
{
    // The ioctl takes a writable buffer, so it gets a copy and the caller's report keeps its
    // bytes.
    QByteArray data = report;
    // Zero means success to the caller, so a failure that left errno at 0 is reported as EIO.
    if (::ioctl(fd, HIDIOCSFEATURE(data.size()), data.data()) < 0)
        return errno ? errno : EIO;
    return 0;
}

// One hidraw node. Reads and writes wait in poll together with the stop event, so
// that close ends them at once; the node is non-blocking for that reason.
class HidrawPort : public HidPort
{
public:
    HidrawPort(QString path, hidraw::Options options)
        : path(std::move(path)), options(std::move(options))
    {
        // A constructor has no way to return an error, so the errno is kept for open to report.
        stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopEvent < 0)
            stopEventError = errno;
    }

    ~HidrawPort() override
    {
        // No read or write may still be running here: both descriptors they poll get closed, and
        // their numbers could be reused by another open.
        closeHandle();
        if (stopEvent >= 0)
            ::close(stopEvent);
    }

    bool open(QString *error) override
    {
        // Without the event a waiting read could not be woken, so the port refuses to open at all.
        if (stopEvent < 0) {
            *error = hidraw::systemErrorText(stopEventError);
            return false;
        }
        const int fd = options.openNode(path);
        if (fd < 0) {
            *error = hidraw::systemErrorText(errno);
            return false;
        }
        // openNode may be a replacement that did not ask for non-blocking mode, so the flag is
        // added here whatever opened the node.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        handle = fd;
        return true;
    }

    bool lengths(ReportLengths *lengths) override
    {
        QByteArray descriptor;
        if (!options.readDescriptor(handle, &descriptor))
            return false;
        *lengths = hidraw::reportLengths(descriptor);
        return true;
    }

    ReadResult read(char *buffer, int size, int *received, QString *error) override
    {
        *received = 0;
        // The timeout of -1 waits without limit, so a report, an error or the stop event has to
        // end the wait. POLLERR, POLLHUP and POLLNVAL are delivered without being requested.
        pollfd fds[2] = {{handle, POLLIN, 0}, {stopEvent, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                // A wait that fails leaves the device unreadable: that is a failure too.
                *error = hidraw::systemErrorText(errno);
                return ReadResult::failed;
            }
            // Checked before the node, so a stop wins over a report that is already waiting.
            if (fds[1].revents)
                return ReadResult::stopped;
            const short events = fds[0].revents;
            if (events & POLLNVAL) {
                *error = hidraw::systemErrorText(EBADF);
                return ReadResult::failed;
            }
            if (!events)
                continue;
            // Tried even when poll signals a hang-up, so that reports still queued are delivered
            // before the device counts as gone.
            const ssize_t n = ::read(handle, buffer, size_t(size));
            if (n > 0) {
                *received = int(n);
                return ReadResult::report;
            }
            // EAGAIN and EINTR only mean that nothing was read this time; they fall through to the
            // hang-up check and then back to poll.
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                *error = hidraw::systemErrorText(errno);
                return ReadResult::failed;
            }
            // Hang-up with nothing left to read: the device is gone.
            if (events & (POLLHUP | POLLERR)) {
                *error = hidraw::systemErrorText(ENODEV);
                return ReadResult::failed;
            }
            // An empty read is passed on as a report with *received at 0, which callers must
            // accept.
            if (n == 0)
                return ReadResult::report;
        }
    }

    WriteResult write(const QByteArray &report) override
    {
        using Clock = std::chrono::steady_clock;
        // Fixed once, so retries after EINTR or EAGAIN share one budget: a signal after 300 ms
        // leaves 700 ms, not a fresh 1000.
        const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs);
        pollfd fds[2] = {{handle, POLLOUT, 0}, {stopEvent, POLLIN, 0}};
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The lower bound of 0 matters once the deadline has passed, because a negative
            // timeout would make poll wait forever.
            const int ready = ::poll(fds, 2, int(std::max<qint64>(0, left.count())));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return WriteResult::failed;
            }
            if (fds[1].revents)
                return WriteResult::stopped;
            if (ready == 0)
                return WriteResult::timedOut;
            if (fds[0].revents & POLLNVAL)
                return WriteResult::failed;
            const ssize_t n = ::write(handle, report.constData(), size_t(report.size()));
            // hidraw reports writable at all times and may hold the write in the
            // kernel; one that came back late counts as timed out all the same.
            if (Clock::now() > deadline)
                return WriteResult::timedOut;
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // One write call carries one report, so the rest of a short write cannot be sent
            // afterwards; it counts as failed.
            return n == report.size() ? WriteResult::written : WriteResult::failed;
        }
    }

    bool sendFeature(const QByteArray &report, QString *error) override
    {
        const int code = options.sendFeature(handle, report);
        if (code != 0) {
            *error = hidraw::systemErrorText(code);
            return false;
        }
        return true;
    }

    void stop() override
    {
        if (stopEvent < 0)
            return;
        // An eventfd takes an eight-byte integer, and the class never reads the counter back to
        // zero.
        const quint64 one = 1;
        // The event stays readable from here on: every later wait ends at once.
        [[maybe_unused]] const ssize_t n = ::write(stopEvent, &one, sizeof one);
    }

    void closeHandle() override
    {
        // Resetting to -1 lets the destructor call this again after the owner has, without closing
        // a number that may belong to another file by then.
        if (handle >= 0) {
            ::close(handle);
            handle = -1;
        }
    }

private:
    QString path;
    // A copy of its own, so the port does not depend on the platform object staying alive.
    hidraw::Options options;
    int handle = -1;    // the open node; -1 while not open
    int stopEvent = -1; // eventfd, readable once stop was called
    // Meaningful only while stopEvent is negative.
    int stopEventError = 0;
};

// Carries one set of options for discovery and for the ports it creates. The functions in it must
// be filled in beforehand, as ports call them without checking.
class HidrawPlatform : public HidPlatform
{
public:
    explicit HidrawPlatform(hidraw::Options options) : options(std::move(options)) {}

    QList<DeviceInfo> enumerate() override
    {
        return hidraw::enumerateDevices(options.sysfsRoot, options.devRoot);
    }

    // The maker's control software does not run on this system.
    bool makerSoftwareRunning() override { return false; }

    std::unique_ptr<HidPort> createPort(const DeviceInfo &info) override
    {
        return std::make_unique<HidrawPort>(info.path, options);
    }

private:
    hidraw::Options options;
};

} // namespace

namespace hidraw {

// The line holds bus, vendor and product in hex: "HID_ID=0003:00000FD9:00000063" gives vendor
// 0x0FD9 and product 0x0063. The first HID_ID line decides; if it is malformed, later lines are
// not tried.
std::optional<HidId> parseHidId(const QByteArray &uevent)
{
    for (const QByteArray &line : uevent.split('\n')) {
        if (!line.startsWith("HID_ID="))
            continue;
        const QList<QByteArray> fields = line.mid(7).trimmed().split(':');
        if (fields.size() != 3)
            return std::nullopt;
        bool vendorOk = false;
        bool productOk = false;
        const uint vendor = fields[1].toUInt(&vendorOk, 16);
        const uint product = fields[2].toUInt(&productOk, 16);
        // The range is checked before narrowing to 16 bits, since 0x10FD9 would otherwise turn
        // into the valid-looking 0x0FD9.
        if (!vendorOk || !productOk || vendor > 0xFFFF || product > 0xFFFF)
            return std::nullopt;
        return HidId{quint16(vendor), quint16(product)};
    }
    return std::nullopt;
}

QList<DeviceInfo> enumerateDevices(const QString &sysfsRoot, const QString &devRoot)
{
    const QDir root(sysfsRoot);
    QList<std::pair<int, QString>> nodes;
    for (const QString &name :
         root.entryList({QStringLiteral("hidraw*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Names whose rest after "hidraw" is not a number are dropped.
        const int number = QStringView(name).mid(6).toInt(&ok);
        if (ok && number >= 0)
            nodes.append({number, name});
    }
    // Sorting by number puts hidraw2 before hidraw10, which sorting by name would reverse.
    std::sort(nodes.begin(), nodes.end());

    QList<DeviceInfo> devices;
    for (const auto &[number, name] : nodes) {
        QFile uevent(root.filePath(name + QStringLiteral("/device/uevent")));
        // A node that is unreadable or has just vanished is skipped, and the others are still
        // listed.
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        const std::optional<HidId> id = parseHidId(uevent.readAll());
        if (!id)
            continue;
        const std::optional<KnownProduct> product = findProduct(id->vendorId, id->productId);
        if (!product)
            continue;
        // The node itself is not opened here, so a device without access rights is still listed
        // and fails later in open.
        devices.append({devRoot + QLatin1Char('/') + name, id->vendorId, id->productId,
                        product->model, product->name});
    }
    return devices;
}

QString systemErrorText(int code)
{
    char buffer[256] = {};
    // The return type of strerror_r picks the errorString overload at compile time.
    const QString text =
        QString::fromLocal8Bit(errorString(strerror_r(code, buffer, sizeof buffer), buffer))
            .trimmed();
    return bilingual("%1 (error %2)", "%1（エラー %2）").arg(text).arg(code);
}

std::unique_ptr<Backend> createHidrawBackend(Options options)
{
    // Each function is defaulted separately, so a test can replace one and keep the kernel's
    // version of the others.
    if (!options.openNode)
        options.openNode = kernelOpen;
    if (!options.readDescriptor)
        options.readDescriptor = kernelDescriptor;
    if (!options.sendFeature)
        options.sendFeature = kernelFeature;
    return makeHidBackend(std::make_unique<HidrawPlatform>(std::move(options)));
}

} // namespace hidraw

std::unique_ptr<Backend> createBackend()
{
    return hidraw::createHidrawBackend({});
}

} // namespace kr::deck
