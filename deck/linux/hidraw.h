#pragma once

#include "deck/backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kr::deck::hidraw {

// Where the hidraw layer looks for devices and how it reaches one. An empty function
// means the kernel's own call; tests put a folder and descriptors of their own here.
struct Options
{
    QString sysfsRoot = QStringLiteral("/sys/class/hidraw");
    QString devRoot = QStringLiteral("/dev");
    // Opens a node for reading and writing: a descriptor, or -1 with errno set.
    std::function<int(const QString &path)> openNode;
    // The device's HID report descriptor; false with errno set when unreadable.
    std::function<bool(int fd, QByteArray *descriptor)> readDescriptor;
    // Sends one feature report (report-id byte first): 0, or an errno value.
    std::function<int(int fd, const QByteArray &report)> sendFeature;
};

struct HidId
{
    quint16 vendorId = 0;
    quint16 productId = 0;
};

// The vendor and product of a HID device's uevent text (its HID_ID line).
std::optional<HidId> parseHidId(const QByteArray &uevent);

// The Stream Decks of the product table among the hidraw nodes below sysfsRoot, in
// node-number order; each path is the node under devRoot.
QList<DeviceInfo> enumerateDevices(const QString &sysfsRoot, const QString &devRoot);

// The system's text for an errno value in the form "%1 (error %2)".
QString systemErrorText(int code);

std::unique_ptr<Backend> createHidrawBackend(Options options);

} // namespace kr::deck::hidraw
