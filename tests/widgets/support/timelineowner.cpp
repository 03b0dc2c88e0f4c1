/*
 * Drives a timeline widget with hand-made events and keeps what it emits as lines of text. A test
 * sends input through press, move, wheel or contextMenu, then reads the signals with take(), which
 * also empties the record for the next step. Add and delete requests change the owned project and
 * refresh the widget unless answerRequests is off. Positions for the input come from keyPos, x and
 * rowMiddle, which ask the timeline itself, so tests hold no pixel values of their own.
 */
#include "timelineowner.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kr::testing {

namespace {

// Ten significant digits hide rounding noise, and 'g' drops trailing zeros: 0.1 + 0.2 is written
// as 0.3, and 2.0 as 2. Expected strings in tests must use this form.
QString number(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

TimelineOwner::TimelineOwner(const Project &p, int presetIndex, QSize size) : project(p)
{
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timeline = new TimelineWidget;
    area->setWidget(timeline);
    column->addWidget(area, 1);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    // The gap is as wide as the row headers, so the scroll bar starts where the time area does.
    barRow->addSpacing(TimelineWidget::headerWidth());
    bar = new QScrollBar(Qt::Horizontal, &window);
    barRow->addWidget(bar, 1);
    column->addLayout(barRow);
    timeline->setScrollBar(bar);

    TimelineWidget *t = timeline;
    connect(t, &TimelineWidget::selectionChanged, this, [this] { record << "selectionChanged"; });
    connect(t, &TimelineWidget::edited, this, [this] { record << "edited"; });
    connect(t, &TimelineWidget::playheadMoved, this,
            [this](double v) { record << "playheadMoved(" + number(v) + ")"; });
    connect(t, &TimelineWidget::touchStarted, this,
            [this](double v) { record << "touchStarted(" + number(v) + ")"; });
    connect(t, &TimelineWidget::touchMoved, this,
            [this](double v) { record << "touchMoved(" + number(v) + ")"; });
    connect(t, &TimelineWidget::touchEnded, this, [this] { record << "touchEnded"; });
    // The signal is recorded before it is answered, so turning answerRequests off leaves the
    // record the same and just keeps the project untouched.
    connect(t, &TimelineWidget::addKeyRequested, this, [this](int r, double v) {
        record << QStringLiteral("addKeyRequested(%1,%2)").arg(r).arg(number(v));
        if (!answerRequests)
            return;
        Track &tr = track(r);
        Key key;
        key.t = v;
        // The value is read from the track before the new key goes in, so the key takes what the
        // track gave at that time.
        key.value = tr.valueAt(v);
        tr.insertKey(key);
        timeline->refresh();
    });
    connect(t, &TimelineWidget::updateKeyRequested, this, [this](int r, int k) {
        record << QStringLiteral("updateKeyRequested(%1,%2)").arg(r).arg(k);
    });
    connect(t, &TimelineWidget::gotoKeyRequested, this, [this](int r, int k) {
        record << QStringLiteral("gotoKeyRequested(%1,%2)").arg(r).arg(k);
    });
    connect(t, &TimelineWidget::deleteKeyRequested, this, [this](int r, int k) {
        record << QStringLiteral("deleteKeyRequested(%1,%2)").arg(r).arg(k);
        if (!answerRequests)
            return;
        track(r).removeKey(k);
        timeline->refresh();
    });
    connect(t, &TimelineWidget::addTrackRequested, this, [this] { record << "addTrackRequested"; });
    connect(t, &TimelineWidget::removeTrackRequested, this,
            [this](int r) { record << QStringLiteral("removeTrackRequested(%1)").arg(r); });
    connect(t, &TimelineWidget::alignRequested, this, [this] { record << "alignRequested"; });
    connect(t, &TimelineWidget::channelTurnedOn, this, [this](int r, int c) {
        record << QStringLiteral("channelTurnedOn(%1,%2)").arg(r).arg(c);
    });
    connect(t, &TimelineWidget::channelTurnedOff, this, [this](int r, int c) {
        record << QStringLiteral("channelTurnedOff(%1,%2)").arg(r).arg(c);
    });

    window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("timeline owner: window not exposed");
    timeline->setProject(&project, presetIndex);
    // Drops whatever the set-up itself emitted, so the first take() holds just what the test
    // caused.
    record.clear();
}

QStringList TimelineOwner::take()
{
    QStringList r = record;
    record.clear();
    return r;
}

// Names are compared with the part before the bracket, so "playheadMoved" finds
// "playheadMoved(1.5)". Entries of other names are thrown away too: a later take() will not return
// them.
QStringList TimelineOwner::take(const QStringList &names)
{
    QStringList r;
    for (const QString &entry : std::as_const(record)) {
        if (names.contains(entry.section('(', 0, 0)))
            r << entry;
    }
    record.clear();
    return r;
}

void TimelineOwner::press(QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // The button is given twice: as the one that caused the event and as the one now held down.
    QMouseEvent e(QEvent::MouseButtonPress, pos, timeline->mapToGlobal(pos), button, button,
                  modifiers);
    QApplication::sendEvent(timeline, &e);
}

void TimelineOwner::move(QPointF pos, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    // No button causes a move; held alone tells a drag from hovering. Pass Qt::NoButton as held to
    // hover.
    QMouseEvent e(QEvent::MouseMove, pos, timeline->mapToGlobal(pos), Qt::NoButton, held,
                  modifiers);
    QApplication::sendEvent(timeline, &e);
}

void TimelineOwner::release(QPointF pos, Qt::MouseButton button)
{
    QMouseEvent e(QEvent::MouseButtonRelease, pos, timeline->mapToGlobal(pos), button,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(timeline, &e);
}

// Follows the order a real double click has in Qt: press, release, then the double click event in
// place of a second press, then the last release. The widget thus handles a full single click
// first.
void TimelineOwner::doubleClick(QPointF pos, Qt::MouseButton button)
{
    press(pos, button);
    release(pos, button);
    QMouseEvent e(QEvent::MouseButtonDblClick, pos, timeline->mapToGlobal(pos), button, button,
                  Qt::NoModifier);
    QApplication::sendEvent(timeline, &e);
    release(pos, button);
}

bool TimelineOwner::wheel(QPointF pos, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent e(pos, timeline->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    // A new event counts as accepted. Clearing the flag first makes the result true only if a
    // handler accepts the turn.
    e.setAccepted(false);
    QApplication::sendEvent(timeline, &e);
    return e.isAccepted();
}

void TimelineOwner::systemWheel(QPointF pos, QPoint angle)
{
    QWheelEvent e(pos, timeline->mapToGlobal(pos), QPoint(), angle, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent would clear the flag; notify keeps it, as for input from the window system.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(timeline, &e);
}

void TimelineOwner::key(int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(timeline, &e);
}

// A menu run with exec() holds up sendEvent until it closes, so it has to be read from inside its
// own event loop. A timer of zero interval does that: it fires there, lists the entries, closes
// the menu and lets sendEvent return.
QStringList TimelineOwner::contextMenu(QPointF pos, const QString &choose)
{
    QStringList entries;
    bool opened = false;
    QTimer watcher;
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the chosen action runs, since a slot that opens another event loop would
        // let the timer fire again.
        watcher.stop();
        opened = true;
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator()) {
                entries << QStringLiteral("---");
                continue;
            }
            const QString mark = a->isCheckable()
                                     ? (a->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "))
                                     : QString();
            entries << mark + a->text();
            // Compared with the bare text, without the "[x] " mark that goes into the list. If two
            // entries share a text, the later one is chosen.
            if (a->text() == choose)
                chosen = a;
        }
        // The menu is closed before the action is triggered, so the action's slots run without the
        // popup in their way.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    watcher.start();
    const QPoint local = pos.toPoint();
    QContextMenuEvent e(QContextMenuEvent::Mouse, local, timeline->mapToGlobal(local));
    QApplication::sendEvent(timeline, &e);
    // Without a menu no event loop has run and the timer has not fired. It must stop here, as its
    // slot refers to local variables.
    watcher.stop();
    if (!opened)
        return QStringList();
    return entries;
}

// The row and key must exist in the preset shown; neither index is checked.
QPointF TimelineOwner::keyPos(int row, int key) const
{
    const Preset &p = project.presets[timeline->presetIndex()];
    return QPointF(x(p.tracks[row].keys[key].t), rowMiddle(row));
}

double TimelineOwner::x(double t) const
{
    return timeline->xForTime(t);
}

double TimelineOwner::rowMiddle(int row) const
{
    return TimelineWidget::rowTop(row) + TimelineWidget::RowHeight / 2.0;
}

// A reference into the owned project, good until the list of presets changes. After editing
// through it, call timeline->refresh(), as the answered requests do.
Preset &TimelineOwner::preset()
{
    return project.presets[timeline->presetIndex()];
}

Track &TimelineOwner::track(int row)
{
    return preset().tracks[row];
}

} // namespace kr::testing
