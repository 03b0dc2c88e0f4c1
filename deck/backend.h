#pragma once

#include "deck/model.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

namespace kr::deck {

// One Stream Deck. Opening, reading and writing run on the device's own worker threads;
// every signal is emitted on the thread the object lives on (the GUI thread).
class Device : public QObject
{
    Q_OBJECT

public:
    explicit Device(const DeviceInfo &info, QObject *parent = nullptr);

    const DeviceInfo &info() const { return m_info; }

    // Once only; later calls, and calls after close, do nothing.
    virtual void open() = 0;
    // Only the newest unsent value counts.
    virtual void setBrightness(int percent) = 0;
    // Only the newest unsent image of a key counts; keys are written in ascending order.
    virtual void setKeyImage(int key, QByteArray image) = 0;
    // Only the newest unsent image counts; an invalid rect means the whole screen.
    virtual void setScreenImage(QByteArray image, QRect rect) = 0;
    // Drops unsent work and waits for the worker threads. With resetDevice a healthy
    // device gets the reset report last. Once only.
    virtual void close(bool resetDevice) = 0;

signals:
    void opened();
    void openFailed(QString detail);
    void inputReport(QByteArray report);
    void disconnected(QString detail);
    // A handed-over image did not reach the device (a write failed or timed out), so
    // whatever sent it must not count it as shown. The key, or -1 for the screen.
    void imageDropped(int key);

private:
    DeviceInfo m_info;
};

// Finds Stream Decks every 2 seconds on a worker thread.
class Backend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;
    // Returns at once when the worker is waiting; a running pass still reports.
    virtual void stop() = 0;
    virtual std::unique_ptr<Device> createDevice(const DeviceInfo &info) = 0;

signals:
    void devicesEnumerated(QList<kr::deck::DeviceInfo> devices, bool elgatoSoftwareRunning);
};

// The backend of this platform, with no parent.
std::unique_ptr<Backend> createBackend();

} // namespace kr::deck
