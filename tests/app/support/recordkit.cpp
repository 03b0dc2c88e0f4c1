/*
 * Records picture settings on their way into a simulated camera, which still acts on them, and
 * lets a test read back the sequence sent for one channel.
 */
#include "support/recordkit.h"

#include "app/devicefactories.h"

namespace kr::test {

void LookSim::setLook(int ch, double value)
{
    looks.append({ch, value});
    SimDriver::setLook(ch, value);
}

QList<double> LookSim::looksOf(int ch) const
{
    QList<double> values;
    for (const auto &[c, v] : looks) {
        if (c == ch)
            values.append(v);
    }
    return values;
}

LookSimCameras::LookSimCameras(AppFixture &)
{
    // Captures this, so the object must outlive the making of cameras.
    testing::setDriverFactory([this](const CameraConfig &camera, QObject *parent) {
        auto *driver = new LookSim(camera, parent);
        made.append(driver);
        return static_cast<CameraDriver *>(driver);
    });
}

} // namespace kr::test
