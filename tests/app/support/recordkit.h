#pragma once

#include "drivers/sim/simdriver.h"

#include <QList>
#include <QPair>
#include <QPointer>

namespace kr::test {

class AppFixture;

// The simulated camera, writing down every picture value it is sent, in order.
class LookSim : public SimDriver
{
    Q_OBJECT
public:
    using SimDriver::SimDriver;
    void setLook(int ch, double value) override;

    QList<QPair<int, double>> looks;
    // The values sent for one channel, in order.
    QList<double> looksOf(int ch) const;
};

// Gives the window LookSims for every camera, so a test under kr::testing::ManualTime records
// a run in simulated time. Install after the fixture, before the window is built.
class LookSimCameras
{
public:
    explicit LookSimCameras(AppFixture &app);
    // Every camera the windows made, in order of creation.
    QList<QPointer<LookSim>> made;
};

} // namespace kr::test
