/*
 * Turns mouse, keyboard, context menu and tool tip events on the timeline into selection, playhead
 * and key changes, or into signals that ask the owner to act. A press picks the drag mode in
 * m_dragMode, moves act on it, and a release, a hide or a move that finds the button up returns it
 * to None. Key drags run through dragKeyTo, which the autoscroll step calls again with the last
 * mouse position. Moving a key, its smooth flag, channel chips and clearing automation change the
 * track here and end in edited(); adding and deleting points or tracks is only requested.
 */
#include "widgets/timelinewidget.h"

#include "model/bilingual.h"
#include "model/channels.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// New and dragged key times snap to this grid (Shift drags freely).
constexpr double SnapPerSecond = 20.0;
// Times within this of each other count as the same when jumping between keys.
constexpr double JumpTolerance = 0.001;
// Autoscroll: a mouse this many px outside the band doubles the speed; at most twice that.
constexpr double AutoScrollPixelsPerStep = 8.0;
constexpr double AutoScrollMaxSteps = 2.0;

// Rounds to the nearest 1/20 s, so 1.23 becomes 24.6 steps, then 25, then 1.25 s.
double snapped(double t)
{
    return std::round(t * SnapPerSecond) / SnapPerSecond;
}

} // namespace

// ---- keys ----

void TimelineWidget::dragKeyTo(double x, bool free)
{
    Track *track = trackAt(m_selectedTrack);
    // The selection is just a pair of indexes, so it is checked against the track as it is now
    // before a key is touched.
    if (!track || m_selectedKey < 0 || m_selectedKey >= track->keys.size())
        return;
    const int k = m_selectedKey;
    // Keeps the mouse inside the track area, so a pointer over the header or outside the widget
    // gives a time at the edge of the view. Going further is left to the autoscroll, which shifts
    // the view under the same x.
    x = std::clamp(x, double(headerWidth()), double(width()));
    // The offset is the distance in time between mouse and key at the press. Without it the key
    // would jump to the pointer: grabbed at 2.08 s, a key at 2.00 s has offset 0.08, and a mouse
    // at 3.08 s puts it at 3.00 s.
    double t = timeAt(x) - m_grabOffset;
    if (!free)
        t = snapped(t);
    // A key can't pass its neighbours and stays KeySpacing away from them, which keeps the list
    // sorted by time. The first key is bounded by 0 and the last one by MaxTime instead.
    const double lo = k > 0 ? track->keys[k - 1].t + KeySpacing : 0.0;
    const double hi = k + 1 < track->keys.size() ? track->keys[k + 1].t - KeySpacing : MaxTime;
    // Neighbours already closer than the spacing: moving at all would pass one of them.
    if (hi < lo)
        return;
    // The limits come after the snapping and win over it, so a key pushed against a neighbour may
    // rest off the grid.
    t = std::clamp(t, lo, hi);
    // Mouse moves that end on the same snapped time stop here, so they neither repaint nor report
    // an edit.
    if (t == track->keys[k].t)
        return;
    track->keys[k].t = t;
    // The handles are brought up to date after the new time is stored and before edited(), so
    // listeners see the finished track.
    track->updateSmoothHandles();
    update();
    emit edited();
}

// One autoscroll step: shifts the view, then drags the key again, so the key travels on while the
// mouse stands still beyond an edge.
void TimelineWidget::autoScrollTick()
{
    // dx is how far the mouse is past the edge zone: positive on the right, negative on the left,
    // and 0 in between, where no scrolling is wanted.
    const double right = width() - AutoScrollRightBand;
    double dx = 0.0;
    if (m_lastDragX > right)
        dx = m_lastDragX - right;
    else if (m_lastDragX < AutoScrollLeftEdge)
        dx = m_lastDragX - AutoScrollLeftEdge;
    // A dialog or popup that opened meanwhile has the mouse: the release will not come here,
    // and the point must not travel on while it is open.
    const bool mouseTaken = QApplication::activeModalWidget() || QApplication::activePopupWidget();
    // This is where the timer stops. finishDrag leaves it running, and the first tick after the
    // drag ends here.
    if (m_dragMode != DragMode::Key || dx == 0.0 || mouseTaken) {
        m_autoScrollTimer->stop();
        return;
    }
    m_manualView = true;
    // The speed grows with the distance. One AutoScrollRightBand past the zone is 1 step or 8 px a
    // tick, and two or more are 2 steps or 16 px; dividing by the zoom turns pixels into seconds.
    // The left side uses the same divisor.
    const double steps = std::clamp(dx / AutoScrollRightBand, -AutoScrollMaxSteps,
                                    AutoScrollMaxSteps);
    setViewStart(m_viewStart + steps * AutoScrollPixelsPerStep / m_pixelsPerSecond);
    // This has to follow the scroll: the mouse x is unchanged but now stands for another time.
    dragKeyTo(m_lastDragX, m_freeDrag);
}

// Searches the keys of all tracks for the nearest one after the playhead (direction 1) or before
// it (-1) and goes there. With no such key nothing changes; there is no wrap to the other end.
void TimelineWidget::jumpToKey(int direction)
{
    const Preset *preset = currentPreset();
    if (!preset || m_dragMode != DragMode::None || (m_touchMode && !m_touchAllowed))
        return;
    // Multiplying time differences by the direction lets one set of comparisons serve both ways:
    // with the playhead at 2.0 and direction -1, a key at 1.5 gives +0.5 and counts as ahead.
    const double d = direction;
    int bestTrack = -1;
    int bestKey = -1;
    double b = 0.0;
    for (int r = 0; r < preset->tracks.size(); ++r) {
        const QList<Key> &keys = preset->tracks[r].keys;
        for (int k = 0; k < keys.size(); ++k) {
            const double f = keys[k].t;
            // Skips keys behind the playhead and those it already stands on; without the
            // tolerance, rounding could make a jump stick at the current key.
            if ((f - m_playhead) * d < JumpTolerance)
                continue;
            const bool nearer = (b - f) * d > JumpTolerance;
            // Among keys at practically the same time the selected track wins, so jumping does not
            // leave its row without need. Otherwise the topmost track stays chosen.
            const bool tieOnSelected = (b - f) * d > -JumpTolerance && r == m_selectedTrack;
            if (bestTrack < 0 || nearer || tieOnSelected) {
                bestTrack = r;
                bestKey = k;
                b = f;
            }
        }
    }
    if (bestTrack < 0)
        return;
    setSelection(bestTrack, bestKey, -1);
    setPlayhead(b);
    // The view moves only if the key is out of sight, and then the key is put in the middle.
    if (b < m_viewStart || b > m_viewStart + visibleSpan())
        setViewStart(b - visibleSpan() / 2);
    emit playheadMoved(m_playhead);
    // The cameras go to the point and the follow ends once they have arrived.
    if (m_touchMode) {
        emit touchStarted(m_playhead);
        emit touchEnded();
    }
}

// ---- mouse ----

double TimelineWidget::touchTime(double x) const
{
    const Preset *preset = currentPreset();
    // Touching is limited to the length of the preset. The inner max keeps the upper bound from
    // dropping below 0, since std::clamp is undefined when its bounds are reversed; without a
    // preset the result is 0.
    return std::clamp(timeAt(x), 0.0, preset ? std::max(preset->duration(), 0.0) : 0.0);
}

// Begins a touch drag; mousePressEvent has already checked the button, the preset and the
// permission. Where no track lies under the mouse, the selection stays as it was.
void TimelineWidget::touchPress(const QPointF &pos)
{
    double t = touchTime(pos.x());
    const int row = rowAt(pos.y());
    if (const Track *track = trackAt(row)) {
        const int key = keyAt(row, pos.x());
        if (key >= 0) {
            // Hitting a key means its exact time, not the time of the pixel that was pressed.
            t = track->keys[key].t;
            setSelection(row, key, -1);
        } else {
            setSelection(row, -1, track->segmentAt(t));
        }
    }
    // Set before the signals go out: finishDrag and hideEvent emit touchEnded only in this mode,
    // which pairs it with the touchStarted below.
    m_dragMode = DragMode::Touch;
    setPlayhead(t);
    emit playheadMoved(m_playhead);
    emit touchStarted(m_playhead);
}

// Switches one channel of a track on or off. A channel the camera does not support is refused; a
// track whose camera is gone can still be switched.
void TimelineWidget::toggleChip(int row, int channel)
{
    Track *track = trackAt(row);
    if (!track)
        return;
    const CameraConfig *camera = cameraOf(*track);
    if (camera && camera->unsupported[channel])
        return;
    track->setChannelEnabled(channel, !track->enabled[channel]);
    // The flag is read back from the track, so the signal reports the state the track really has
    // after the call.
    if (track->enabled[channel])
        emit channelTurnedOn(row, channel);
    else
        emit channelTurnedOff(row, channel);
    update();
    emit edited();
}

// Tests the areas in a fixed order, and the first match takes the press: align button, touch area,
// ruler, add row, header, then keys and segments.
void TimelineWidget::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // A second button pressed during a touch must not change the selection or replace the drag
    // mode, or touchEnded would be lost.
    if (m_dragMode == DragMode::Touch)
        return;
    const QPointF pos = event->position();
    const bool left = event->button() == Qt::LeftButton;
    const bool inTrackArea = pos.x() >= headerWidth();

    if (alignButtonRect().contains(pos)) {
        if (left)
            emit alignRequested();
        return;
    }
    // In touch mode the ruler and the rows are one touch surface, even while touching is not
    // allowed. Only the header keeps its usual behaviour.
    if (m_touchMode && inTrackArea) {
        if (left && currentPreset() && m_touchAllowed)
            touchPress(pos);
        return;
    }
    // A press with any button grabs the playhead here, unlike the key and touch drags, which need
    // the left one.
    if (pos.y() < RulerHeight && inTrackArea) {
        m_dragMode = DragMode::Playhead;
        setPlayhead(timeAt(pos.x()));
        emit playheadMoved(m_playhead);
        return;
    }
    const Preset *preset = currentPreset();
    const int row = rowAt(pos.y());
    if (!preset || row < 0)
        return;
    // The row after the last track is the add row: with two tracks, rows 0 and 1 are tracks and 2
    // adds a camera.
    if (row == preset->tracks.size()) {
        if (!inTrackArea && m_editable && left)
            emit addTrackRequested();
        return;
    }
    const Track &track = preset->tracks[row];
    if (!inTrackArea) {
        if (m_editable && left) {
            int chipRow = -1;
            int channel = -1;
            if (chipAt(pos, &chipRow, &channel)) {
                toggleChip(chipRow, channel);
                return;
            }
            if (removeBoxRect(row).contains(pos)) {
                emit removeTrackRequested(row);
                return;
            }
        }
        setSelection(row, -1, -1);
        return;
    }
    const int key = keyAt(row, pos.x());
    if (key >= 0) {
        setSelection(row, key, -1);
        // Read-only timelines and other buttons still select the key, but only an editable one
        // starts a drag.
        if (m_editable && left) {
            m_dragMode = DragMode::Key;
            m_grabOffset = timeAt(pos.x()) - track.keys[key].t;
        }
        return;
    }
    setSelection(row, -1, track.segmentAt(timeAt(pos.x())));
}

// Tells whether the button that holds the current drag is up. Key and touch drags hang on the left
// button, while the playhead drag may have begun with any, so it lasts until none is held.
bool TimelineWidget::dragButtonGone(Qt::MouseButtons held) const
{
    switch (m_dragMode) {
    case DragMode::Key:
    case DragMode::Touch:
        return !(held & Qt::LeftButton);
    case DragMode::Playhead:
        return held == Qt::NoButton;
    case DragMode::None:
        break;
    }
    return false;
}

// Shared end of a drag, for a normal release and for one that never arrived. touchEnded goes out
// first, because the mode is what tells that a touch was running.
void TimelineWidget::finishDrag()
{
    if (m_dragMode == DragMode::Touch)
        emit touchEnded();
    m_dragMode = DragMode::None;
    // A dragged key may have moved the end of the preset.
    setViewStart(m_viewStart);
}

void TimelineWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // The release went to a dialog or popup that opened during the drag: end the drag as
    // that release would have, so that neither a point nor the cameras follow a mouse that
    // is no longer pressed.
    if (dragButtonGone(event->buttons())) {
        finishDrag();
        updateCursor(pos);
        return;
    }
    switch (m_dragMode) {
    case DragMode::Playhead:
        setPlayhead(timeAt(pos.x()));
        emit playheadMoved(m_playhead);
        return;
    case DragMode::Touch:
        if (currentPreset()) {
            const double t = touchTime(pos.x());
            // Past the end of the preset the clamped time stops changing, so no further signals
            // are sent for such moves.
            if (t != m_playhead) {
                setPlayhead(t);
                emit playheadMoved(m_playhead);
                emit touchMoved(m_playhead);
            }
        }
        return;
    case DragMode::Key: {
        const Track *track = trackAt(m_selectedTrack);
        // The key may have been removed while it was dragged; then the move only updates the
        // cursor.
        if (track && m_selectedKey >= 0 && m_selectedKey < track->keys.size()) {
            // Position and Shift state are kept for autoScrollTick, which has no mouse event to
            // read them from.
            m_lastDragX = pos.x();
            m_freeDrag = event->modifiers() & Qt::ShiftModifier;
            dragKeyTo(pos.x(), m_freeDrag);
            const bool nearEdge = pos.x() > width() - AutoScrollRightBand ||
                                  pos.x() < AutoScrollLeftEdge;
            // Starting a running QTimer restarts its interval, so steady mouse movement would keep
            // putting off the next tick. Hence the check.
            if (!m_autoScrollTimer->isActive() && nearEdge)
                m_autoScrollTimer->start();
            return;
        }
        break;
    }
    case DragMode::None:
        break;
    }
    updateCursor(pos);
}

void TimelineWidget::updateCursor(const QPointF &pos)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int row = rowAt(pos.y());
    if (alignButtonRect().contains(pos))
        shape = Qt::PointingHandCursor;
    else if (m_touchMode && pos.x() > headerWidth())
        shape = m_touchAllowed ? Qt::PointingHandCursor : Qt::ForbiddenCursor;
    else if (m_editable && pos.x() > headerWidth() && keyAt(row, pos.x()) >= 0)
        shape = Qt::SizeHorCursor;
    // Moves arrive constantly, so the cursor is set only when its shape differs.
    if (cursor().shape() != shape)
        setCursor(shape);
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // During a touch only the left button ends the drag; in the other modes any release does.
    if (m_dragMode == DragMode::Touch && event->button() != Qt::LeftButton)
        return;
    finishDrag();
}

void TimelineWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const bool inTrackArea = pos.x() >= headerWidth();
    if (alignButtonRect().contains(pos))
        return;
    if (m_touchMode && inTrackArea) {
        // Qt delivers the second press of a quick pair as a double click. Passing it on makes fast
        // repeated touches count as presses.
        mousePressEvent(event);
        return;
    }
    if (pos.y() < RulerHeight && inTrackArea) {
        fitZoom();
        return;
    }
    const int row = rowAt(pos.y());
    if (!m_editable || !trackAt(row) || !inTrackArea || keyAt(row, pos.x()) >= 0)
        return;
    // Snapping comes first, then the floor at 0, so no point is requested at a negative time.
    emit addKeyRequested(row, std::max(snapped(timeAt(pos.x())), 0.0));
}

// Once hidden, the widget can't count on a release, so a running touch is ended here and the drag
// mode cleared.
void TimelineWidget::hideEvent(QHideEvent *event)
{
    if (m_dragMode == DragMode::Touch)
        emit touchEnded();
    m_dragMode = DragMode::None;
    QWidget::hideEvent(event);
}

// ---- keyboard ----

void TimelineWidget::keyPressEvent(QKeyEvent *event)
{
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    const Track *track = trackAt(m_selectedTrack);
    if (deleteKey && m_editable && track && m_selectedKey >= 0 &&
        m_selectedKey < track->keys.size()) {
        emit deleteKeyRequested(m_selectedTrack, m_selectedKey);
        event->accept();
        return;
    }
    // Keys not handled above go to the base class, which ignores them so that a parent can use
    // them.
    QWidget::keyPressEvent(event);
}

// ---- menus ----

void TimelineWidget::fillHeaderMenu(QMenu *menu, int row, int channel)
{
    const QString text =
        bilingual("Delete the recorded automation of \"%1\"", "「%1」の記録したオートメーションを削除")
            .arg(channelName(channel));
    // Captures the row rather than a pointer, and looks the track up again when the entry is
    // chosen, because it may be gone by then.
    connect(menu->addAction(text), &QAction::triggered, this, [this, row, channel] {
        Track *track = trackAt(row);
        if (!track)
            return;
        track->automation[channel].clear();
        // The same signal as a chip turned on: the owner fills the values the points lack.
        emit channelTurnedOn(row, channel);
        update();
        emit edited();
    });
}

// Moving the camera is offered on read-only timelines too; the other entries need m_editable. Only
// the smooth flag is changed here, the rest goes out as requests.
void TimelineWidget::fillKeyMenu(QMenu *menu, int row, int key)
{
    const Track *track = trackAt(row);
    connect(menu->addAction(bilingual("Move the camera to this point", "カメラをこの点へ動かす")),
            &QAction::triggered, this, [this, row, key] { emit gotoKeyRequested(row, key); });
    if (!m_editable)
        return;
    connect(menu->addAction(bilingual("Set this point to the camera's current position",
                                      "この点をカメラの今の位置にする")),
            &QAction::triggered, this, [this, row, key] { emit updateKeyRequested(row, key); });
    // The first and last keys are where the move starts and ends, so smooth passing is offered for
    // inner keys only: of three keys, just key 1.
    if (key > 0 && key + 1 < track->keys.size()) {
        QAction *smooth = menu->addAction(
            bilingual("Pass through smoothly without stopping", "止まらずになめらかに通る"));
        smooth->setCheckable(true);
        // The check mark is set before the connection is made; the other way round, opening the
        // menu on a smooth key would fire toggled and count as an edit.
        smooth->setChecked(track->keys[key].smooth);
        connect(smooth, &QAction::toggled, this, [this, row, key](bool on) {
            Track *t = trackAt(row);
            if (!t || key >= t->keys.size())
                return;
            t->keys[key].smooth = on;
            t->updateSmoothHandles();
            update();
            emit edited();
        });
    }
    menu->addSeparator();
    connect(menu->addAction(bilingual("Delete this point", "この点を削除")), &QAction::triggered,
            this, [this, row, key] { emit deleteKeyRequested(row, key); });
}

void TimelineWidget::contextMenuEvent(QContextMenuEvent *event)
{
    const QPointF pos = event->pos();
    const int row = rowAt(pos.y());
    const Track *track = trackAt(row);
    if (m_dragMode == DragMode::Touch || !track)
        return;
    QMenu menu(this);
    if (pos.x() < headerWidth()) {
        int chipRow = -1;
        int channel = -1;
        // The header has one possible entry, deleting automation, so without a recording on that
        // chip no menu opens.
        if (!m_editable || !chipAt(pos, &chipRow, &channel) || track->automation[channel].isEmpty())
            return;
        fillHeaderMenu(&menu, row, channel);
    } else {
        const int key = keyAt(row, pos.x());
        if (key >= 0) {
            setSelection(row, key, -1);
            fillKeyMenu(&menu, row, key);
        } else {
            if (!m_editable)
                return;
            // The same snapping as for a double click. Grid times are multiples of 0.05 s, so the
            // two decimals in the menu text show the time exactly.
            const double t = std::max(snapped(timeAt(pos.x())), 0.0);
            const QString text = bilingual("Add a point here (%1 s) at the camera's current position",
                                           "ここ（%1 秒）にカメラの今の位置で点を追加")
                                     .arg(t, 0, 'f', 2);
            connect(menu.addAction(text), &QAction::triggered, this,
                    [this, row, t] { emit addKeyRequested(row, t); });
        }
    }
    if (menu.actions().isEmpty())
        return;
    // exec returns only after the menu has closed, so the local QMenu outlives its use.
    menu.exec(event->globalPos());
}

// ---- tool tips ----

QString TimelineWidget::toolTipAt(const QPointF &pos, QRectF *area) const
{
    const QRectF align = alignButtonRect();
    if (align.contains(pos)) {
        if (area)
            *area = align;
        return bilingual("The other cameras get the times and curves of the selected camera, so "
                         "they start, move and stop together.\nIf a camera is not fast enough, "
                         "all of them get more time",
                         "ほかのカメラが選んだカメラの時刻とカーブを受け取り、いっしょに動き出し、"
                         "動き、止まります。\n速さが足りないカメラがあれば、全部の時間を長くします");
    }
    int row = -1;
    int c = -1;
    if (!chipAt(pos, &row, &c))
        return QString();
    // The rectangle tells the caller where the tip holds; QToolTip hides it once the mouse leaves
    // that area.
    if (area)
        *area = chipRect(row, c);
    const Track &track = *trackAt(row);
    const CameraConfig *camera = cameraOf(track);
    const QString name = channelName(c);
    if (camera && camera->unsupported[c])
        return bilingual("%1: this camera does not support it (found by the calibration)",
                         "%1：このカメラには使えません（キャリブレーションで判明）")
            .arg(name);
    QString tip = bilingual("%1: click to include it in the move or take it out",
                            "%1：クリックで動きに入れる・外す")
                      .arg(name);
    if (c == Gain || c == Shutter)
        tip += bilingual("\nThe exposure is switched to manual. Cannot be used together with the "
                         "gain limit",
                         "\n露出は手動に切り替わります。ゲインリミットとはいっしょに使えません");
    if (c == GainLimit)
        tip += bilingual("\nHow far the automatic exposure may raise the gain. Cannot be used "
                         "together with gain and shutter",
                         "\n自動露出がゲインをどこまで上げてよいかです。ゲイン・シャッターとは"
                         "いっしょに使えません");
    // A range test, so it depends on the order of the channel constants from ColorTemp to BGain.
    if (c >= ColorTemp && c <= BGain)
        tip += bilingual("\nColor temperature and R / B gain cannot be used together",
                         "\n色温度と R / B ゲインはいっしょに使えません");
    // The channel is on and there are points, yet it takes no part in the move. Either no value
    // was stored, or the stored exposure or white balance mode leaves the channel to the camera.
    if (track.enabled[c] && !track.keys.isEmpty() && !track.usesChannel(c)) {
        if (channelAdjustable(c, track.exposureMode, track.whiteBalanceMode))
            tip += bilingual("\nNo value yet: set it once on the right, then add or update a point",
                             "\nまだ値がありません。右側で一度設定してから、点を追加するか"
                             "更新してください");
        else
            tip += bilingual("\nLeft to the camera: the points were stored with exposure \"%1\" "
                             "and white balance \"%2\"",
                             "\nカメラまかせです。点は露出「%1」、ホワイトバランス「%2」で"
                             "記録されています")
                       .arg(exposureModeName(track.exposureMode),
                            whiteBalanceModeName(track.whiteBalanceMode));
    }
    if (!track.automation[c].isEmpty())
        tip += bilingual("\nFollows its recorded automation instead of the points. Right-click to "
                         "delete it",
                         "\n点ではなく、記録したオートメーションに従います。右クリックで"
                         "削除できます");
    return tip;
}

bool TimelineWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    QRectF area;
    const QString tip = toolTipAt(help->pos(), &area);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        // An ignored tool tip event is offered to the parent widget, which may have a tip of its
        // own.
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, this, area.toAlignedRect());
    }
    return true;
}

} // namespace kr
