#pragma once

#include "drivers/cameradriver.h"
#include "drivers/clocktimer.h"

#include <deque>
#include <functional>

namespace kr {

// A virtual camera without input or output that behaves like a network head: commands take
// effect after a fixed latency, the motion axes accelerate and brake with limited acceleration,
// position answers arrive a little after the request, and each speed step runs at its own
// slightly irregular speed so that a calibration has something to measure.
//
// Its physics come from the fixed simulated camera (simulatedCamera), never from the driver's
// own config: a calibration that rewrites config measures the simulator and leaves it as it is.
class SimDriver : public CameraDriver
{
    Q_OBJECT

public:
    // Delay between a command and its effect, in seconds.
    static constexpr double latency = 0.03;
    // Acceleration limit of pan, tilt, zoom and focus, in units per second squared.
    static constexpr double acceleration[4] = {1500, 1500, 30000, 30000};

    SimDriver(const CameraConfig &config, QObject *parent = nullptr);
    ~SimDriver() override;

    // The camera whose speed tables and motion ranges the simulator plays.
    static const CameraConfig &simulatedCamera();
    // Simulated speed in units per second of speed step magnitude `step` of motion channel
    // `row`: the table speed with a fixed deviation of up to 15 % per step and axis.
    static double speed(int row, int step);

    using CameraDriver::gotoZoom;

    void open() override;
    void close() override;
    void drivePanTilt(int panStep, int tiltStep) override;
    void driveZoom(int step) override;
    void driveFocus(int step) override;
    void stopAll() override;
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override;
    void home() override;
    void gotoZoom(double zoom) override;
    void gotoFocus(double focus) override;
    void setIris(int value) override;
    void setManualFocus(bool manual) override;
    void setExposureMode(int mode) override;
    void requestLook() override;
    void setWhiteBalanceMode(int mode) override;
    void setLook(int ch, double value) override;
    void probe(int ch) override;
    void requestPosition(int ch) override;

    // What the simulated head is doing right now, for tests and diagnostics.
    bool running() const { return tickTimer.isActive(); }
    double simulatedClock() const { return clock; }
    double simulatedPosition(int ch) const;
    double simulatedVelocity(int ch) const;
    bool gotoActive(int ch) const;

private:
    struct Action
    {
        double due;
        std::function<void()> run;
    };
    struct Answer
    {
        double sampleAt;
        double answerAt;
        int ch;
        bool sampled;
        double pan;
        double tilt;
        double value;
    };

    void tick();
    // Advances the simulated clock to `to` and runs one step of the simulation.
    void step(double to);
    void schedule(std::function<void()> action);
    void drive(int row, int step);
    void startGoto(int row, double target, double speed);

    ClockTimer tickTimer;
    double lastTick = 0;
    double clock = 0;
    double position[17];
    double velocity[4] = {};
    double commanded[4] = {};
    bool gotoOn[4] = {};
    double gotoTarget[4] = {};
    double gotoSpeed[4] = {};
    std::deque<Action> actions;
    std::deque<Answer> answers;
};

} // namespace kr
