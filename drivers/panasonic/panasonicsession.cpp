/*
 * Keeps the waiting commands of one driver and sorts the outcome of each request. Each tick is
 * passed on as a signal; send records a command in inFlight, and onDone takes it out again and
 * emits answered, refused or failed. send itself checks neither busy nor mayPace, so its caller
 * has to.
 */
#include "drivers/panasonic/panasonicsession.h"

#include "drivers/cameradriver.h"
#include "drivers/panasonic/panasonicstopsender.h"
#include "drivers/panasonic/panasonictiming.h"
#include "model/bilingual.h"

#include <algorithm>

namespace kr {

PanasonicSession::PanasonicSession(CameraDriver *d, int camKind, int pageKind)
    : QObject(d), driver(d), cameraKind(camKind), statusKind(pageKind), http(this)
{
    timer.setInterval(panasonic::TickMs);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &PanasonicSession::tick);
    connect(&http, &PanasonicHttp::done, this, &PanasonicSession::onDone);
}

// Forgets failures, messages given and waiting commands of the last session. With nextSend and
// nextStatus at 0, a command and the status page are due at once.
void PanasonicSession::open()
{
    opened = true;
    http.setHost(driver->config.host, quint16(driver->config.port));
    saidTopics.clear();
    queue.clear();
    inFlight = Command();
    failures = 0;
    nextSend = 0;
    nextStatus = 0;
    timer.start();
}

// Commands still queued are dropped; only the stops go out, and an empty list sends nothing.
void PanasonicSession::close(const QList<QByteArray> &stops)
{
    opened = false;
    timer.stop();
    http.cancel();
    inFlight = Command();
    queue.clear();
    QList<QByteArray> paths;
    for (const QByteArray &stop : stops)
        paths.append(panasonicPtzPath(stop));
    PanasonicStopSender::send(http.host, http.lastAddress, http.port, paths);
}

void PanasonicSession::enqueue(int kind, const QByteArray &text, bool urgent)
{
    auto ofKind = [kind](const Command &c) { return c.kind == kind; };
    if (urgent) {
        // An older command of the kind left in the queue would go out after the urgent one and
        // undo it, as a move after a stop would.
        queue.erase(std::remove_if(queue.begin(), queue.end(), ofKind), queue.end());
        queue.prepend({kind, text});
        return;
    }
    // Keeping the place lets a stream of updates of one kind go on without losing its turn or
    // delaying the other kinds.
    const auto it = std::find_if(queue.begin(), queue.end(), ofKind);
    if (it != queue.end())
        it->text = text; // the newest text of a kind wins, in the older one's place
    else
        queue.append({kind, text});
}

// "ORS:1" replaces a waiting "ORS:0", while "OSJ:03:1" leaves "OSJ:06" commands alone. Text
// without a colon is just appended.
void PanasonicSession::queueCamCommand(const QByteArray &text)
{
    const qsizetype colon = text.lastIndexOf(':');
    if (colon >= 0) {
        const QByteArray prefix = text.left(colon + 1);
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [this, &prefix](const Command &c) {
                                       return c.kind == cameraKind && c.text.startsWith(prefix);
                                   }),
                    queue.end());
    }
    queue.append({cameraKind, text});
}

// Looks at the queue only; a command in flight does not count.
bool PanasonicSession::cameraCommandWaits(const QByteArray &prefix) const
{
    return std::any_of(queue.begin(), queue.end(), [this, &prefix](const Command &c) {
        return c.kind == cameraKind && c.text.startsWith(prefix);
    });
}

bool PanasonicSession::kindWaits(int kind) const
{
    return std::any_of(queue.begin(), queue.end(),
                       [kind](const Command &c) { return c.kind == kind; });
}

QByteArray PanasonicSession::pathOf(const Command &command) const
{
    if (command.kind == statusKind)
        return panasonicStatusPath;
    if (command.kind == cameraKind)
        return panasonicCamPath(command.text);
    return panasonicPtzPath(command.text);
}

void PanasonicSession::send(const Command &command)
{
    const double t = now();
    inFlight = command;
    sendTime = t;
    // A status request adds no spacing, so a command may follow as soon as the page is in. For a
    // command this is a first estimate, which onDone moves later.
    nextSend = command.kind == statusKind ? t : t + spacing;
    http.get(pathOf(command));
}

bool PanasonicSession::sayOnce(int topic, const QString &text)
{
    if (saidTopics.contains(topic))
        return false;
    saidTopics.insert(topic);
    emit driver->message(text);
    return true;
}

bool PanasonicSession::isRefusal(int status)
{
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

void PanasonicSession::onDone(int status, const QByteArray &body)
{
    // Emptied before any signal, so a slot may send the next command without its record being
    // wiped afterwards.
    const Command command = std::exchange(inFlight, Command());
    const double t = now();
    // A refused command still proves that the camera is there and resets the failure count. A
    // refused status page counts as a failure.
    const bool answeredAtAll = status == 200 || (isRefusal(status) && command.kind != statusKind);
    if (answeredAtAll) {
        // The spacing counts from when the request reached the camera.
        if (command.kind != statusKind)
            nextSend = std::max(nextSend, http.sentAt + spacing);
        failures = 0;
        if (status == 200)
            emit answered(command, body);
        else
            emit refused(command, status);
        return;
    }
    ++failures;
    if (status == 401)
        sayOnce(AuthenticationTopic,
                bilingual("%1 asks for a user name and password. Switch the user authentication "
                          "of the camera off to use it here",
                          "%1 はユーザー名とパスワードを求めています。ここで使うには、カメラの"
                          "ユーザー認証をオフにしてください")
                    .arg(driver->config.name));
    // The count goes on rising until an answer comes, so every later failure is also reported as
    // lost. Clearing the queue keeps old moves from going out when the camera returns.
    const bool lost = failures >= panasonic::FailuresUntilOffline;
    if (lost)
        queue.clear();
    nextSend = t + spacing;
    nextStatus = t + (lost ? panasonic::RetryWhenGone : panasonic::RetryAfterFailure);
    emit failed(command, status, lost);
}

} // namespace kr
