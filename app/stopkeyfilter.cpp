#include "app/stopkeyfilter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

namespace kr {

StopKeyFilter::StopKeyFilter(QAction *stop, QObject *parent) : QObject(parent), m_stop(stop)
{
    qApp->installEventFilter(this);
}

bool StopKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Without a modal window or popup the Stop action's own shortcut has the key already.
    if (key->key() != Qt::Key_F12 || key->modifiers() != Qt::NoModifier ||
        (!QApplication::activeModalWidget() && !QApplication::activePopupWidget()))
        return QObject::eventFilter(watched, event);
    // Taken here, the press goes no further, so it stops once.
    if (!key->isAutoRepeat())
        m_stop->trigger();
    return true;
}

} // namespace kr
