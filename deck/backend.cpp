/*
 * Runs the decks' blocking HID work on worker threads and brings the results back to the owner's
 * thread as queued calls. The backend's single thread lists the connected devices, waits and lists
 * them again. Each device has a reader, which opens the port and then waits for input reports, and
 * a writer, which the reader starts once the report lengths are known. The owner's calls only
 * leave the newest values in pending slots under a mutex and wake the writer, so they do not wait
 * for a transfer; close() is the exception, as it joins both threads.
 */
#include "deck/hidport.h"
#include "deck/reports.h"
#include "model/bilingual.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kr::deck {

// Shared by the writer threads of all devices; exchange() hands the old false to a single caller,
// so the warning is not repeated for each report.
std::atomic<bool> reportSizeWarned{false};

Device::Device(const DeviceInfo &info, QObject *parent) : QObject(parent), m_info(info) {}

namespace {

class HidBackend : public Backend
{
public:
    explicit HidBackend(std::unique_ptr<HidPlatform> platform) : platform(std::move(platform)) {}
    // run() uses the members below, and destroying a std::thread that is still joinable would end
    // the program.
    ~HidBackend() override { stop(); }

    void start() override
    {
        if (thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Clears the request of an earlier stop(); otherwise a restarted thread would report
            // once and end.
            stopRequested = false;
        }
        thread = std::thread([this] { run(); });
    }

    void stop() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopRequested = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            // Waits for a pass that is under way. Its result still gets queued, since run()
            // reports before it looks at stopRequested.
            thread.join();
            thread = std::thread();
        }
    }

    std::unique_ptr<Device> createDevice(const DeviceInfo &info) override
    {
        return makeHidDevice(info, platform->createPort(info));
    }

private:
    void run()
    {
        for (;;) {
            const QList<DeviceInfo> devices = platform->enumerate();
            const bool softwareRunning = platform->makerSoftwareRunning();
            // The results are captured by value, because this pass's variables may be gone when
            // the owner's thread gets to the call. Qt drops the call if the backend is destroyed
            // first.
            QMetaObject::invokeMethod(
                this,
                [this, devices, softwareRunning] {
                    emit devicesEnumerated(devices, softwareRunning);
                },
                Qt::QueuedConnection);

            std::unique_lock<std::mutex> lock(mutex);
            if (stopRequested)
                return;
            // Counted from the end of the pass, so a pass of 0.5 s makes a period of 2.5 s. The
            // steady clock ignores changes of the system time.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            wake.wait_until(lock, until, [this] { return stopRequested; });
            if (stopRequested)
                return;
        }
    }

    std::unique_ptr<HidPlatform> platform;
    std::thread thread; // the enumeration thread; not joinable while stopped
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
};

class HidDevice : public Device
{
public:
    HidDevice(const DeviceInfo &info, std::unique_ptr<HidPort> port)
        : Device(info), port(std::move(port))
    {}
    ~HidDevice() override { close(false); }

    void open() override
    {
        if (started || closed)
            return;
        started = true;
        readerThread = std::thread([this] { openAndRead(); });
    }

    void setBrightness(int percent) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            pendingBrightness = percent;
        }
        wake.notify_one();
    }

    void setKeyImage(int key, QByteArray image) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A later image replaces one that still waits: three images for key 5 before the
            // writer wakes cost one transfer.
            pendingKeyImages[key] = std::move(image);
        }
        wake.notify_one();
    }

    void setScreenImage(QByteArray image, QRect rect) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            pendingScreenImage = std::move(image);
            pendingScreenRect = rect;
        }
        wake.notify_one();
    }

    // The order matters: the flags are set before the writer is woken and the port stopped, the
    // threads are joined next, and the handle is closed last, when neither thread can still use
    // it.
    void close(bool reset) override
    {
        if (closed)
            return;
        closed = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            resetDevice = reset;
            closing = true;
            pendingKeyImages.clear();
            pendingScreenImage.reset();
        }
        wake.notify_all();
        port->stop();
        // The reader starts the writer, so the writer is known once the reader is joined.
        if (readerThread.joinable())
            readerThread.join();
        if (writerThread.joinable())
            writerThread.join();
        port->closeHandle();
    }

private:
    // Runs f on the thread this object lives on; signals go out through here so that they are not
    // emitted on a worker thread.
    template <typename F> void post(F f)
    {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }

    // A failure to open or to get the lengths ends this thread before there is a writer, so
    // close() then has only the reader to join.
    void openAndRead()
    {
        QString error;
        if (!port->open(&error)) {
            post([this, error] { emit openFailed(error); });
            return;
        }
        ReportLengths lengths;
        if (!port->lengths(&lengths) || lengths.input == 0 || lengths.output == 0) {
            const QString text =
                bilingual("HID capabilities unavailable", "HID の能力情報を読み取れません");
            post([this, text] { emit openFailed(text); });
            return;
        }
        // Needs no lock: starting the writer below makes these values visible to it, and they do
        // not change afterwards.
        inputLength = lengths.input;
        outputLength = lengths.output;
        featureLength = lengths.feature;
        qInfo("STREAMDECK opened %s input=%d output=%d feature=%d", qUtf8Printable(info().name),
              int(inputLength), int(outputLength), int(featureLength));
        post([this] { emit opened(); });
        writerThread = std::thread([this] { writeLoop(); });
        readLoop();
    }

    void readLoop()
    {
        QByteArray buffer(inputLength, '\0');
        for (;;) {
            int received = 0;
            QString error;
            switch (port->read(buffer.data(), int(buffer.size()), &received, &error)) {
            case HidPort::ReadResult::stopped:
                return;
            case HidPort::ReadResult::failed:
                // Set before the signal is posted, so a close made in answer to it
                // already finds the device failed and sends no reset.
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    readerFailed = true;
                }
                wake.notify_all();
                post([this, error] { emit disconnected(error); });
                return;
            case HidPort::ReadResult::report:
                if (received > 0) {
                    // A deep copy, because the next read may overwrite the buffer before the
                    // owner's thread has seen this report.
                    const QByteArray report(buffer.constData(), received);
                    post([this, report] { emit inputReport(report); });
                }
                break;
            }
        }
    }

    // Asked between images, so that close() does not have to wait for the rest of a batch.
    bool stopping()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closing || readerFailed;
    }

    void writeLoop()
    {
        const ModelInfo &model = modelInfo(info().model);
        QString error;
        if (!sendFeature(resetReport(model), &error))
            qWarning("STREAMDECK reset failed: %s", qUtf8Printable(error));
        writeReport(blankOutputReport(model)); // its result does not matter

        for (;;) {
            std::optional<int> brightness;
            std::map<int, QByteArray> keyImages;
            std::optional<QByteArray> screenImage;
            QRect screenRect;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] {
                    return closing || readerFailed || pendingBrightness ||
                           !pendingKeyImages.empty() || pendingScreenImage;
                });
                // Checked before the pending values are taken, so a brightness left over at close
                // is dropped as well.
                if (closing || readerFailed)
                    break;
                // Swapping with the empty locals takes the work and clears the slots in one step.
                // The transfers below then run without the lock, and the owner can queue newer
                // images meanwhile.
                brightness.swap(pendingBrightness);
                keyImages.swap(pendingKeyImages);
                screenImage.swap(pendingScreenImage);
                screenRect = pendingScreenRect;
            }
            if (brightness && !sendFeature(brightnessReport(model, *brightness), &error))
                qWarning("STREAMDECK brightness failed: %s", qUtf8Printable(error));
            for (const auto &[key, image] : keyImages) {
                writeImage(keyImageReports(model, key, image), key);
                if (stopping())
                    break;
            }
            if (screenImage && !stopping())
                writeImage(screenImageReports(model, *screenImage, screenRect), -1);
        }

        bool reset = false;
        bool failed = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            reset = resetDevice;
            failed = readerFailed;
        }
        // The reset goes out only if it was asked for, the reader has not failed and no write has
        // timed out.
        if (reset && !failed && writesOk.load() && !sendFeature(resetReport(model), &error))
            qWarning("STREAMDECK reset at close failed: %s", qUtf8Printable(error));
    }

    bool sendFeature(const QByteArray &report, QString *error)
    {
        if (featureLength == 0) {
            *error = QStringLiteral("no feature report");
            return false;
        }
        // The report is brought to exactly featureLength: with 32, a report of 20 bytes gets 12
        // zeros and one of 40 loses its last 8.
        QByteArray sized = report.left(featureLength);
        if (sized.size() < featureLength)
            sized.append(QByteArray(featureLength - sized.size(), '\0'));
        return port->sendFeature(sized, error);
    }

    enum class Written { ok, oversized, failed, stopped };

    // The reports of one image up to the first that does not go out. An image lost to
    // a failed or late write is reported, so that it is sent again; an oversized one
    // would fail the same way every time, and a stopped one belongs to a closing device.
    void writeImage(const QList<QByteArray> &reports, int key)
    {
        for (const QByteArray &report : reports) {
            const Written result = writeReport(report);
            if (result == Written::ok)
                continue;
            if (result == Written::failed)
                post([this, key] { emit imageDropped(key); });
            return;
        }
    }

    Written writeReport(const QByteArray &report)
    {
        // Unlike a feature report, one that is too long is refused, not cut.
        if (report.size() > outputLength) {
            if (!reportSizeWarned.exchange(true))
                qWarning("STREAMDECK output report larger than the device report: %d > %d",
                         int(report.size()), int(outputLength));
            return Written::oversized;
        }
        QByteArray padded = report;
        if (padded.size() < outputLength)
            padded.append(QByteArray(outputLength - padded.size(), '\0'));
        switch (port->write(padded)) {
        case HidPort::WriteResult::written:
            return Written::ok;
        case HidPort::WriteResult::timedOut:
            // Stays false for the rest of the device's life, which rules out the reset at close; a
            // plain failure leaves it true.
            writesOk = false;
            qWarning("STREAMDECK write timed out");
            return Written::failed;
        case HidPort::WriteResult::failed:
            return Written::failed;
        case HidPort::WriteResult::stopped:
            break;
        }
        return Written::stopped;
    }

    std::unique_ptr<HidPort> port; // holds the handle and the stop event
    std::thread readerThread;      // opens, then reads
    std::thread writerThread;
    // Written by the reader before `opened` is posted and before the writer starts.
    quint16 inputLength = 0;
    quint16 outputLength = 0;
    quint16 featureLength = 0;
    bool started = false; // owner's thread only
    bool closed = false;  // owner's thread only
    std::atomic<bool> writesOk{true};

    // Guards the flags and pending values below, which the owner and the workers share.
    std::mutex mutex;
    std::condition_variable wake;
    bool closing = false;
    bool readerFailed = false;
    bool resetDevice = false;
    std::optional<int> pendingBrightness;
    std::map<int, QByteArray> pendingKeyImages;
    std::optional<QByteArray> pendingScreenImage;
    QRect pendingScreenRect;
};

} // namespace

std::unique_ptr<Backend> makeHidBackend(std::unique_ptr<HidPlatform> platform)
{
    return std::make_unique<HidBackend>(std::move(platform));
}

std::unique_ptr<Device> makeHidDevice(const DeviceInfo &info, std::unique_ptr<HidPort> port)
{
    return std::make_unique<HidDevice>(info, std::move(port));
}

} // namespace kr::deck
