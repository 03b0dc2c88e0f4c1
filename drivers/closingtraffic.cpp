/*
 * Keeps a list of jobs that outlive their drivers. A job that is destroyed takes itself off the
 * list; those left when the application object ends are finished by a post routine against one
 * shared deadline and then deleted.
 */
#include "drivers/closingtraffic.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>

#include <utility>

namespace kr {

namespace {

struct Job
{
    // Identifies the job in the destroyed handler, where the QPointer has already been cleared.
    QObject *raw;
    QPointer<QObject> object;
    std::function<void(QDeadlineTimer)> finish;
};

// Touched on the GUI thread only.
QList<Job> &jobs()
{
    static QList<Job> list;
    return list;
}

QCoreApplication *registeredApplication = nullptr;

void finishAtExit()
{
    registeredApplication = nullptr;
    ClosingTraffic::finishAll();
}

} // namespace

void ClosingTraffic::hold(QObject *job, std::function<void(QDeadlineTimer)> finish)
{
    jobs().append({job, job, std::move(finish)});
    QObject::connect(job, &QObject::destroyed, [job] {
        QList<Job> &list = jobs();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].raw == job) {
                list.removeAt(i);
                return;
            }
        }
    });
    // Post routines run once per application object; a new one needs its own.
    if (QCoreApplication *app = QCoreApplication::instance(); app && app != registeredApplication) {
        qAddPostRoutine(finishAtExit);
        registeredApplication = app;
    }
}

int ClosingTraffic::pending()
{
    int n = 0;
    for (const Job &j : jobs())
        n += j.object ? 1 : 0;
    return n;
}

void ClosingTraffic::finishAll(QDeadlineTimer deadline)
{
    // The list is emptied first, because each delete below runs the destroyed handler, which would
    // otherwise change the list during the loop.
    const QList<Job> list = std::exchange(jobs(), {});
    for (const Job &j : list) {
        if (!j.object)
            continue;
        j.finish(deadline);
        delete j.object.data();
    }
}

} // namespace kr
