#pragma once

#include "deck/backend.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace kr::deck {

// An output report that has not gone out after this long counts as timed out.
constexpr int writeTimeoutMs = 1000;

// Report lengths as the device declares them, each counting the report-id byte.
struct ReportLengths
{
    quint16 input = 0;
    quint16 output = 0;
    quint16 feature = 0;
};

// Raw HID access to one device, implemented once per platform. The shared device
// core keeps every queue and thread rule; a port only moves bytes. open, lengths and
// read run on the reader thread, write and sendFeature on the writer thread (at the
// same time as a read), stop and closeHandle on the owner's thread.
class HidPort
{
public:
    enum class ReadResult { report, stopped, failed };
    enum class WriteResult { written, failed, stopped, timedOut };

    virtual ~HidPort() = default;

    virtual bool open(QString *error) = 0;
    virtual bool lengths(ReportLengths *lengths) = 0;
    // Waits for one input report; *received may be 0. Ends at once after stop.
    virtual ReadResult read(char *buffer, int size, int *received, QString *error) = 0;
    // One whole output report, waiting at most writeTimeoutMs; ends at once after stop.
    virtual WriteResult write(const QByteArray &report) = 0;
    virtual bool sendFeature(const QByteArray &report, QString *error) = 0;
    // Wakes every waiting read and write for good.
    virtual void stop() = 0;
    virtual void closeHandle() = 0;
};

// Device discovery of one platform; enumerate and makerSoftwareRunning run on the
// enumeration thread, createPort on the owner's thread.
class HidPlatform
{
public:
    virtual ~HidPlatform() = default;

    // Present Stream Decks of the product table, in a stable order.
    virtual QList<DeviceInfo> enumerate() = 0;
    virtual bool makerSoftwareRunning() = 0;
    virtual std::unique_ptr<HidPort> createPort(const DeviceInfo &info) = 0;
};

// One warning per process for a report longer than the device's, for all devices.
extern std::atomic<bool> reportSizeWarned;

std::unique_ptr<Backend> makeHidBackend(std::unique_ptr<HidPlatform> platform);
std::unique_ptr<Device> makeHidDevice(const DeviceInfo &info, std::unique_ptr<HidPort> port);

} // namespace kr::deck
