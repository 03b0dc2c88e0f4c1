#pragma once

// How long the VISCA driver waits for what, in one place.
namespace kr::visca {

// The cameras answer an inquiry within some tens of milliseconds; later, the answer is lost.
constexpr int InquiryTimeoutMs = 300;
// A queued command neither completed nor refused by then counts as done.
constexpr int CommandTimeoutMs = 500;
// An acknowledged command may take this much longer to complete.
constexpr int AcknowledgedCommandMs = 250;
// The exposure commands keep the camera busy: the next queued command waits this long, in s.
constexpr double SlowCommandPause = 0.1;

// The status tick: online check, version question, pan/tilt poll.
constexpr int StatusIntervalMs = 1000;
// A camera silent for this long, in s, is offline.
constexpr double OfflineAfter = 3.0;
// Version questions asked by the status tick before giving up on an answer.
constexpr int VersionAsksMax = 5;
// From this many unanswered version questions on, the values are asked for anyway.
constexpr int VersionWaitAsks = 3;
// A picture-value inquiry that failed more often than this in a row is no longer asked.
constexpr int InquiryFailuresAllowed = 2;

// Error replies are reported at most this often, in s; the others are counted into the next.
constexpr double ErrorMessageInterval = 2.0;

// A probe starts this soon, or after the inquiry in flight has had its time-out.
constexpr int ProbeStartMs = 60;
constexpr int ProbeAfterInquiryMs = 350;
// Each probe send waits this long for a reply, and this long for the completion after an
// acknowledgement.
constexpr int ProbeReplyMs = 600;
constexpr int ProbeCompletionMs = 300;
// Sends of one probe before the channel counts as missing.
constexpr int ProbeSends = 4;

// A one-push white balance is measured this long after the camera completed the trigger.
constexpr int OnePushMeasureMs = 1000;

// A closing TCP line waits at most this long for its last messages to be written.
constexpr int ClosingLingerMs = 1000;

} // namespace kr::visca
