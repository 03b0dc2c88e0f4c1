#include "support/fakedriver.h"

namespace kr::test {

FakeDriver::FakeDriver(const CameraConfig &config, QObject *parent) : CameraDriver(config, parent)
{}

void FakeDriver::open()
{
    ++opens;
    if (onlineOnOpen)
        setOnline(true);
}

void FakeDriver::close()
{
    ++closes;
    setOnline(false);
}

} // namespace kr::test
