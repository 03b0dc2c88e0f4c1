#pragma once

#include "deck/backend.h"
#include "support/fakedevice.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace kr::deck::test {

// A backend whose enumeration passes the test makes; it keeps a guarded pointer to
// every device it made, in order.
class FakeBackend : public Backend
{
    Q_OBJECT

public:
    explicit FakeBackend(std::shared_ptr<QStringList> log = std::make_shared<QStringList>());

    void start() override;
    void stop() override;
    std::unique_ptr<Device> createDevice(const DeviceInfo &info) override;

    // One enumeration pass with these devices.
    void report(const QList<DeviceInfo> &devices, bool elgatoSoftwareRunning = false);
    // The newest device made for that path, or null.
    FakeDevice *device(const QString &path) const;

    std::shared_ptr<QStringList> log;
    int starts = 0;
    int stops = 0;
    QList<QPointer<FakeDevice>> made;
};

// The product named first in the product table for that model, at this path.
DeviceInfo deviceInfo(ModelKind model, const QString &path);

} // namespace kr::deck::test
