#pragma once

#include <QObject>

class QAction;

namespace kr {

// F12 stops the cameras even while a modal window or a popup menu is open: Qt keeps
// application shortcuts from reaching the windows a modal one blocks, and a question box can
// be open while cameras move. Esc is left to the dialog, where it means Cancel.
class StopKeyFilter : public QObject
{
    Q_OBJECT

public:
    StopKeyFilter(QAction *stop, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *m_stop;
};

} // namespace kr
