#pragma once

#include "drivers/cameradriver.h"
#include "drivers/clocktimer.h"
#include "model/cameraconfig.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kr {

// Measures one camera: which channels it takes, and for pan, tilt, zoom and focus the speed of
// every speed step, the start delay, the direction and the ends. The work is a chain of small
// asynchronous steps, each started from the event loop and handed the continuation to call
// when it is done. Made for one calibration and deleted afterwards.
class Calibrator : public QObject
{
    Q_OBJECT

public:
    using Continuation = std::function<void()>;
    using Step = std::function<void(Continuation)>;

    Calibrator(CameraDriver *driver, QObject *parent = nullptr);
    // Cancels a calibration that still runs.
    ~Calibrator() override;

    // Begins a calibration of the given channels; nothing without a driver or while one runs.
    void start(const QList<int> &channels);
    // Ends a running calibration as a failure, the camera back on its old configuration.
    void cancel();

    // The measured configuration, for the caller after a success.
    const CameraConfig &result() const { return measured; }
    bool isRunning() const { return running; }

signals:
    void progress(const QString &text, double fraction);
    void finished(bool ok, const QString &summary);

private:
    struct Ctx;
    struct Settle;

    void addStep(Step step);
    // Calls next unless the calibration it belongs to has ended.
    Continuation continuation();
    // Runs `done` after ms milliseconds while this calibration still runs.
    void later(int ms, Continuation done);
    void next();
    void fail(const QString &text);
    void end(bool ok, const QString &text);
    double fraction() const;
    // The summary lines; `applied` tells whether the camera takes the result or keeps its old
    // configuration, so that nothing is said to be turned off that was not.
    QString summaryText(bool applied) const;

    void addWait(int ms);
    // Stores the first report of ch sampled after the request.
    void addRead(int ch, std::function<void(double value, double time)> store);
    // Moves ch to the target read when the step runs, then waits until it has settled.
    Step gotoStep(int ch, std::function<double()> target);
    void addGoto(int ch, std::function<double()> target);
    void addSettle(int ch);
    void waitSettled(int ch, Continuation done);
    void settlePoll(int ch, std::shared_ptr<Settle> state, Continuation done);
    void addProbe(int ch);
    // Queues the measuring phase; false when the calibration has failed instead.
    bool afterProbes(const QList<int> &channels);
    void addChannel(int ch);
    void addEnds(int ch, const std::shared_ptr<Ctx> &ctx);
    void addSpeedStep(int ch, int step, const std::shared_ptr<Ctx> &ctx);
    void addStartDelay(int ch, int step, const std::shared_ptr<QList<double>> &delays);
    void addResults(int ch, const std::shared_ptr<Ctx> &ctx,
                    const std::shared_ptr<QList<double>> &delays);
    void drive(int ch, int step);

    void stopListening();
    // Points the shared time-out at a failure text and starts it.
    void armTimeout(int ms, const QString &text);

    QPointer<CameraDriver> driver;
    CameraConfig previous;
    CameraConfig measured;
    QList<Step> steps;
    int total = 0;
    bool running = false;
    ClockTimer timeout;
    QMetaObject::Connection timeoutConnection;
    QMetaObject::Connection connection;
    // Result lines of the measured channels, and the names of the channels the camera lacks.
    QStringList summary;
    QStringList unsupportedNames;
    // Motion channels asked for, and how many of them got a measured calibration.
    int motionRequested = 0;
    int motionMeasured = 0;
    // Tells continuations of an ended calibration from those of the current one.
    int generation = 0;
};

} // namespace kr
