#pragma once

#include <QtGlobal>

// How long the Panasonic drivers wait for what, in one place.
namespace kr::panasonic {

// A request the camera has not answered by then is lost.
constexpr int RequestTimeoutMs = 1500;
// The drivers look at their queue and their moves this often.
constexpr int TickMs = 5;
// After a failed request the status page is asked again this soon, in s, and after the camera
// has been given up this seldom.
constexpr double RetryAfterFailure = 0.2;
constexpr double RetryWhenGone = 2.0;
// Failed requests in a row that take the camera offline.
constexpr int FailuresUntilOffline = 3;
// An idle camera's status page is read this often, in s.
constexpr double StatusInterval = 1.0;

// A closing driver's stop: how long its connection may take, and how long it waits for the
// camera's answer before the next stop goes out.
constexpr int StopConnectMs = 300;
constexpr int StopAnswerMs = 300;
// A stop sent on its own after close gives up after this long.
constexpr int StopRequestTimeoutMs = 1000;

// AW-UE4: after a home the frame is whole only this long later, in s, and no move goes out
// before; while it moves, its status page waits at most this long, in s.
constexpr double HomeHold = 0.6;
constexpr double StatusHoldWhileMoving = 2.0;
// A one-push white balance is measured in about this long (AW-UE4, PTZ heads).
constexpr int Ue4OnePushMs = 3000;
constexpr int PtzOnePushMs = 4000;

// PTZ heads refuse commands that come closer together than this, in s; the shutter-code models
// take them faster.
constexpr double PtzSpacing = 0.135;
constexpr double PtzFastSpacing = 0.045;
// After a move the head counts as moving this long, in s: its status page waits meanwhile.
constexpr double PtzMoveSettle = 0.5;
// A look request brings the next status page this soon after the last one, in s.
constexpr double PtzLookSoon = 0.5;
// A probed lens or head channel is there when its value comes within this long.
constexpr int PtzProbeMs = 900;

// A camera's answers are a few kilobytes; a reply longer than this is none of them.
constexpr qint64 MaxReplyBytes = 1 << 20;

} // namespace kr::panasonic
