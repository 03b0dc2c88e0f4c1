#pragma once

#include "model/project.h"
#include "widgets/timelinewidget.h"

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QScrollArea;
class QScrollBar;

namespace kr::testing {

// Plays the main window around a timeline: owns the project, shows the widget in a scroll
// area with the time scroll bar under it, records every signal as text ("edited",
// "playheadMoved(1.5)") and answers point requests by editing the project and refreshing.
class TimelineOwner : public QObject
{
    Q_OBJECT
public:
    // The window gets its size and is shown before the project is handed over. At the
    // default size the timeline is 1236 px wide, so a preset of up to 7 s fits at 120 px/s.
    explicit TimelineOwner(const Project &project, int preset = 0, QSize size = QSize(1236, 640));

    // The record since the last call, cleared.
    QStringList take();
    // Only the record's entries of these signal names, cleared.
    QStringList take(const QStringList &names);

    // Events go straight to the timeline: no double click is made up from timing, and
    // modifiers travel with moves.
    void press(QPointF pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void move(QPointF pos, Qt::MouseButtons held = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release(QPointF pos, Qt::MouseButton button = Qt::LeftButton);
    void doubleClick(QPointF pos, Qt::MouseButton button = Qt::LeftButton);
    // Whether the timeline accepted the wheel event.
    bool wheel(QPointF pos, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The same turn as the window system delivers it, passed on to the parents when ignored.
    void systemWheel(QPointF pos, QPoint angle);
    void key(int key);
    // The entries of the context menu at pos ("---" a separator, "[x] " or "[ ] " before a
    // checkable one), choosing the entry whose text is choose; empty when no menu opened.
    QStringList contextMenu(QPointF pos, const QString &choose = QString());

    // Where a key of a row sits, and the x of a time.
    QPointF keyPos(int row, int key) const;
    double x(double t) const;
    double rowMiddle(int row) const;

    Preset &preset();
    Track &track(int row);

    Project project;
    QStringList record;
    bool answerRequests = true;
    QWidget window;
    QScrollArea *area = nullptr;
    QScrollBar *bar = nullptr;
    TimelineWidget *timeline = nullptr;
};

} // namespace kr::testing
