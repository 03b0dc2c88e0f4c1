/*
 * Stands in for the enumeration of real decks: report() emits one pass, createDevice() hands out
 * fake devices that share the backend's log, and device() finds them again by path.
 */
#include "support/fakebackend.h"

namespace kr::deck::test {

FakeBackend::FakeBackend(std::shared_ptr<QStringList> log) : log(std::move(log)) {}

void FakeBackend::start()
{
    ++starts;
}

void FakeBackend::stop()
{
    ++stops;
}

std::unique_ptr<Device> FakeBackend::createDevice(const DeviceInfo &info)
{
    auto device = std::make_unique<FakeDevice>(info, log);
    // The caller owns the device; this guarded entry turns null once it is destroyed.
    made << device.get();
    return device;
}

void FakeBackend::report(const QList<DeviceInfo> &devices, bool elgatoSoftwareRunning)
{
    emit devicesEnumerated(devices, elgatoSoftwareRunning);
}

FakeDevice *FakeBackend::device(const QString &path) const
{
    // Searches backwards because a path opened again has several entries.
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        if (*it && (*it)->info().path == path)
            return *it;
    return nullptr;
}

DeviceInfo deviceInfo(ModelKind model, const QString &path)
{
    for (const KnownProduct &p : knownProducts())
        if (p.model == model)
            return {path, elgatoVendorId, p.productId, model, p.name};
    return {};
}

} // namespace kr::deck::test
