// The measuring plan of one motion channel and the evaluation of what it measured.

#include "engine/calibrator.h"
#include "engine/calibratorevaluation.h"

#include "drivers/clock.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <algorithm>
#include <cmath>

namespace kr {

// The readings and interim results of one channel. All steps of the channel are queued in one go
// and share this object through their captures, so each reads what earlier steps have stored by
// the time it runs.
struct Calibrator::Ctx
{
    double lo = 0;
    double hi = 0;
    double mid = 0;
    // Only filled for focus, in position units per second; it stays 0 for the other channels.
    double positionSpeed = 0;
    // The two most recent readings of interest. A speed step uses the late pair twice, first for
    // its starting position and then for its closing reading.
    double latePos = 0;
    double lateTime = 0;
    double earlyPos = 0;
    double earlyTime = 0;
    // Speed step i is stored at index i - 1; an entry stays 0 when its step gave no usable time
    // difference.
    QList<double> stepSpeeds;
    int reversedCount = 0;
    int movedCount = 0;
    bool endsUsable = true;
    // The running speed step: its direction and how long it runs between its readings.
    int direction = 1;
    int dwellMs = 0;

    void storeLate(double v, double t)
    {
        latePos = v;
        lateTime = t;
    }
    void storeEarly(double v, double t)
    {
        earlyPos = v;
        earlyTime = t;
    }
    // At least 1, so that the distance check after a speed step never works with a zero or
    // negative threshold.
    double span() const { return std::max(hi - lo, 1.0); }
};

// Queues the whole plan of a channel: prepare, find the ends of zoom or focus, go to the middle,
// measure each speed step, return to the middle, time seven starts, evaluate. Nothing is sent to
// the camera before these steps run.
void Calibrator::addChannel(int ch)
{
    if (!isMotionChannel(ch) || !driver)
        return;
    const int n = driver->speedSteps(ch);
    if (n <= 0)
        return;

    auto ctx = std::make_shared<Ctx>();
    // The span starts from the previous range. For zoom and focus, addEnds() replaces it with what
    // the camera reports.
    const CalibrationSpan span = calibrationSpan(ch, previous.rangeMin[ch], previous.rangeMax[ch]);
    ctx->lo = span.lo;
    ctx->hi = span.hi;
    ctx->mid = span.mid;
    ctx->stepSpeeds = QList<double>(n, 0.0);
    auto delays = std::make_shared<QList<double>>();

    addStep([this, ch](Continuation done) {
        emit progress(bilingual("Preparing %1", "%1 の準備").arg(channelName(ch)), 0.0);
        // Automatic focus would move the lens by itself and spoil the readings.
        if (ch == Focus && driver)
            driver->setManualFocus(true);
        done();
    });
    if (ch == Zoom || ch == Focus)
        addEnds(ch, ctx);

    addGoto(ch, [ctx] { return ctx->mid; });
    for (int i = 1; i <= n; ++i)
        addSpeedStep(ch, i, ctx);
    addGoto(ch, [ctx] { return ctx->mid; });

    // About two thirds of the top step: 24 steps give 16, 7 give 4, and a single step gives 1
    // instead of 0.
    const int s = std::max(1, (2 * n) / 3);
    // The direction alternates, four runs one way and three the other, so the axis stays near the
    // middle instead of creeping toward an end.
    for (int k = 0; k < 7; ++k)
        addStartDelay(ch, k % 2 == 0 ? s : -s, delays);
    addResults(ch, ctx, delays);
}

// Sends the lens to both ends and takes the reported position as the end. Zoom is driven at full
// speed for 5 s and then stopped; focus gets an absolute target and is polled until it rests.
void Calibrator::addEnds(int ch, const std::shared_ptr<Ctx> &ctx)
{
    const int n = driver ? driver->speedSteps(ch) : 0;
    for (int dir : {-1, 1}) {
        addStep([this, ch, n, dir](Continuation done) {
            if (!driver) {
                fail(bilingual("No camera", "カメラがありません"));
                return;
            }
            emit progress(
                bilingual("Finding the ends of %1", "%1 の端を探しています").arg(channelName(ch)),
                fraction());
            if (ch == Zoom)
                drive(Zoom, n * dir); // the fastest step toward that end
            else
                driver->gotoFocus(dir < 0 ? 0 : 16384);
            done();
        });
        addWait(5000);
        if (ch == Focus) {
            addSettle(ch);
        } else {
            addStep([this](Continuation done) {
                drive(Zoom, 0);
                done();
            });
        }
        addWait(400);
        addRead(ch, [ctx](double v, double t) { ctx->storeLate(v, t); });
        addStep([ctx, dir](Continuation done) {
            if (dir < 0)
                ctx->lo = ctx->latePos;
            else
                ctx->hi = ctx->latePos;
            done();
        });
    }
    // From here on the later steps work with the span formed from both readings; the gotos to the
    // middle pick up the new value because they read it only when they run.
    addStep([ctx](Continuation done) {
        const CalibrationSpan ends = calibrationEnds(ctx->lo, ctx->hi);
        ctx->lo = ends.lo;
        ctx->hi = ends.hi;
        ctx->mid = ends.mid;
        ctx->endsUsable = ends.usable;
        done();
    });
    if (ch != Focus)
        return;

    // The speed of the camera's own absolute focus move, from two readings during it.
    addStep([this, ctx](Continuation done) {
        if (!driver) {
            fail(bilingual("No camera", "カメラがありません"));
            return;
        }
        // The loop above finished at the upper end, so this move crosses the whole span and leaves
        // room for two readings on the way.
        driver->gotoFocus(ctx->lo);
        done();
    });
    addWait(600);
    addRead(ch, [ctx](double v, double t) { ctx->storeEarly(v, t); });
    addWait(700);
    addRead(ch, [ctx](double v, double t) { ctx->storeLate(v, t); });
    addStep([ctx](Continuation done) {
        // From 12000 at 10.0 s to 6400 at 10.7 s gives 5600 / 0.7 = 8000 per second. Without a
        // time difference the speed stays 0.
        if (ctx->earlyTime < ctx->lateTime)
            ctx->positionSpeed =
                std::abs(ctx->latePos - ctx->earlyPos) / (ctx->lateTime - ctx->earlyTime);
        done();
    });
}

// Measures speed step i from two readings taken while the axis is already moving, so that its
// start does not distort the result.
void Calibrator::addSpeedStep(int ch, int i, const std::shared_ptr<Ctx> &ctx)
{
    const int n = int(ctx->stepSpeeds.size());
    addRead(ch, [ctx](double v, double t) { ctx->storeLate(v, t); });
    addStep([this, ch, i, n, ctx](Continuation done) {
        emit progress(bilingual("%1 speed %2 / %3", "%1 の速さ %2 / %3")
                          .arg(channelName(ch), QString::number(i), QString::number(n)),
                      fraction());
        // Toward the middle, for about the time needed to cross 30 % of the span.
        ctx->direction = ctx->mid > ctx->latePos ? 1 : -1;
        // The speed known from the previous calibration sets how long this step runs, since a slow
        // step needs far more time than a fast one to cover a useful distance.
        const double e = calibrationPreviousSpeed(previous.calibration[ch].speeds, i, n);
        ctx->dwellMs = int(calibrationDwell(ctx->hi - ctx->lo, e) * 1000);
        drive(ch, ctx->direction * i);
        done();
    });
    addWait(ch == Pan || ch == Tilt ? 450 : 300); // the axis reaches its speed
    addRead(ch, [ctx](double v, double t) { ctx->storeEarly(v, t); });
    // The dwell is worked out by an earlier step of the same chain. addWait() would fix its value
    // while queuing, before it is known.
    addStep([this, ctx](Continuation done) { later(ctx->dwellMs, done); });
    addRead(ch, [ctx](double v, double t) { ctx->storeLate(v, t); });
    addStep([this, ch, i, ctx](Continuation done) {
        drive(ch, 0);
        // The sampling times of the reports count, not the planned wait: 240 units between 2.0 s
        // and 3.2 s give 200 per second. Readings 0.05 s apart or less are too close to divide by.
        const double dt = ctx->lateTime - ctx->earlyTime;
        const double dp = ctx->latePos - ctx->earlyPos;
        if (dt > 0.05)
            ctx->stepSpeeds[i - 1] = std::abs(dp) / dt;
        // A change of 2 or less is no proof of movement and says nothing about direction. With
        // direction 1 and a change of -240 the product is negative, so the step counts as
        // reversed.
        if (std::abs(dp) > 2) {
            ++ctx->movedCount;
            if (ctx->direction * dp < 0)
                ++ctx->reversedCount;
        }
        done();
    });
    addWait(300);
    addStep([this, ch, ctx](Continuation done) {
        // With a span of 1000 and the middle at 500, a stop below 200 or above 800 sends the axis
        // back first. The move goes to the front of the queue, before the continuation is called,
        // so that it runs ahead of the next speed step.
        if (std::abs(ctx->latePos - ctx->mid) > 0.3 * ctx->span())
            steps.prepend(gotoStep(ch, [ctx] { return ctx->mid; }));
        done();
    });
}

void Calibrator::addStartDelay(int ch, int step, const std::shared_ptr<QList<double>> &delays)
{
    auto start = std::make_shared<double>(0.0);
    addRead(ch, [start](double v, double) { *start = v; });
    addStep([this, ch, step, start, delays](Continuation done) {
        if (!driver) {
            fail(bilingual("No camera", "カメラがありません"));
            return;
        }
        const double t0 = now();
        // Time of the last report that showed no movement; until there is one, the time of the
        // command stands in.
        auto last = std::make_shared<double>(t0);
        drive(ch, step);
        stopListening();
        connection = connect(driver.data(), &CameraDriver::positionReceived, this,
                             [this, ch, t0, last, start, delays, done](int c, double v, double s) {
                                 if (c != ch || s < t0)
                                     return;
                                 // Commanded at 5.00 s, last still at 5.08 s and first moved at
                                 // 5.12 s gives a delay of 0.10 s. An axis still at rest after 1 s
                                 // adds no delay, and the run goes on.
                                 const double moved = std::abs(v - *start);
                                 if (moved < 1 && s - t0 < 1) {
                                     *last = s;
                                     // The listener stays connected and the next request follows
                                     // almost at once, because the gap between reports limits how
                                     // exactly the start is found. The time-out is not restarted,
                                     // so it covers all requests of this start together.
                                     later(2, [this, ch] {
                                         if (driver)
                                             driver->requestPosition(ch);
                                     });
                                     return;
                                 }
                                 const auto keepDone = done;
                                 stopListening();
                                 timeout.stop();
                                 drive(ch, 0);
                                 // The movement began between the last still report and the first
                                 // moved one.
                                 if (moved >= 1)
                                     delays->append((s + *last) / 2 - t0);
                                 keepDone();
                             });
        armTimeout(2500, bilingual("The camera does not answer position requests",
                                   "カメラから位置の返事がありません"));
        driver->requestPosition(ch);
    });
    // Lets the axis come to rest before the next start reads its reference position.
    addWait(500);
}

void Calibrator::addResults(int ch, const std::shared_ptr<Ctx> &ctx,
                            const std::shared_ptr<QList<double>> &delays)
{
    addStep([this, ch, ctx, delays](Continuation done) {
        const QList<double> speeds = calibrationRunningMaximum(ctx->stepSpeeds);
        // Without a speed above 0 at the last step the channel gets a failure line and keeps its
        // previous calibration, while the other channels are still measured.
        if (!speeds.isEmpty() && speeds.last() > 0) {
            ChannelCalibration &cal = measured.calibration[ch];
            cal.speeds = speeds;
            cal.inverted = calibrationInverted(ctx->movedCount, ctx->reversedCount);
            cal.measured = true;
            cal.delay = calibrationDelay(*delays);
            cal.byPosition = calibrationByPosition(ch, speeds, ctx->positionSpeed);
            // Pan and tilt keep their previous range, as do zoom and focus when the ends found
            // were not usable.
            if ((ch == Zoom || ch == Focus) && ctx->endsUsable) {
                measured.rangeMin[ch] = ctx->lo;
                measured.rangeMax[ch] = ctx->hi;
            }
            summary << calibrationLine(ch, cal);
            ++motionMeasured;
        } else {
            summary << calibrationFailedLine(ch);
        }
        if (driver) {
            // Later channels are driven with the speeds just measured, still without inversion.
            CameraConfig trial = measured;
            for (ChannelCalibration &c : trial.calibration)
                c.inverted = false;
            driver->config = trial;
        }
        done();
    });
}

} // namespace kr
