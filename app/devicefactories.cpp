/*
 * Each create function looks first at a stored std::function and uses the program's own factory
 * when that is empty. A setter therefore affects only the objects created after it.
 */
#include "app/devicefactories.h"

#include "drivers/cameradriver.h"

namespace kr {

namespace {

testing::DriverFactory &driverFactory()
{
    // Built on first use, so a setter called while other static objects are still being
    // initialised finds it ready.
    static testing::DriverFactory factory;
    return factory;
}

testing::DeckBackendFactory &deckBackendFactory()
{
    static testing::DeckBackendFactory factory;
    return factory;
}

} // namespace

CameraDriver *createCameraDriver(const CameraConfig &camera, QObject *parent)
{
    if (driverFactory())
        return driverFactory()(camera, parent);
    return CameraDriver::create(camera, parent);
}

std::unique_ptr<deck::Backend> createDeckBackend()
{
    if (deckBackendFactory())
        return deckBackendFactory()();
    return deck::createBackend();
}

namespace testing {

void setDriverFactory(DriverFactory factory)
{
    driverFactory() = std::move(factory);
}

void setDeckBackendFactory(DeckBackendFactory factory)
{
    deckBackendFactory() = std::move(factory);
}

} // namespace testing

} // namespace kr
