/*
 * Keeps the time axis, scroll position and selection of the preset editor, and converts between
 * times, rows and pixels. m_viewStart and m_pixelsPerSecond define the axis: fitZoom and the Ctrl
 * wheel set the scale and both end in setViewStart, which clamps the start, brings the scroll bar
 * in line and repaints. m_manualView decides whether a refresh or resize fits the preset again or
 * leaves the user's view alone. Tracks are looked up afresh through currentPreset, since the
 * project is changed from outside, after which refresh has to be called.
 */
#include "widgets/timelinewidget.h"

#include "model/bilingual.h"
#include "model/channels.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// The view may start a little before the preset so that its first key is not on the edge.
constexpr double EarliestViewStart = -0.5;
// The ruler, the add row and a little room under them.
constexpr int LeastHeight = 60;
// A fitted view shows at least this much time.
constexpr double LeastFittedSpan = 8.0;
// The scroll bar counts milliseconds.
constexpr double BarUnitsPerSecond = 1000.0;
// One wheel notch is 120 units of angle delta and scrolls 60 px; Ctrl zooms by 1.2 a notch.
constexpr double WheelUnitsPerNotch = 120.0;
constexpr double WheelPixelsPerNotch = 60.0;
constexpr double WheelZoomPerNotch = 1.2;

} // namespace

TimelineWidget::TimelineWidget(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);
    m_autoScrollTimer = new QTimer(this);
    m_autoScrollTimer->setInterval(AutoScrollIntervalMs);
    connect(m_autoScrollTimer, &QTimer::timeout, this, &TimelineWidget::autoScrollTick);
    updateMinimumHeight();
}

// Null without a project or with an index out of range, so callers test it. The pointer leads into
// the project's own list and must not be kept across changes to that list.
Preset *TimelineWidget::currentPreset() const
{
    if (!m_project || m_presetIndex < 0 || m_presetIndex >= m_project->presets.size())
        return nullptr;
    return &m_project->presets[m_presetIndex];
}

const Track *TimelineWidget::trackAt(int row) const
{
    const Preset *preset = currentPreset();
    if (!preset || row < 0 || row >= preset->tracks.size())
        return nullptr;
    return &preset->tracks[row];
}

Track *TimelineWidget::trackAt(int row)
{
    Preset *preset = currentPreset();
    if (!preset || row < 0 || row >= preset->tracks.size())
        return nullptr;
    return &preset->tracks[row];
}

const CameraConfig *TimelineWidget::cameraOf(const Track &track) const
{
    return m_project ? m_project->findCamera(track.cameraId) : nullptr;
}

bool TimelineWidget::isAutoScrolling() const
{
    return m_autoScrollTimer->isActive();
}

// The project is kept as a bare pointer and must stay valid until it is replaced; null is allowed.
// A running drag is dropped without a signal, and the view is fitted anew, whatever the user had
// scrolled to.
void TimelineWidget::setProject(Project *project, int preset)
{
    m_project = project;
    m_presetIndex = preset;
    m_dragMode = DragMode::None;
    m_selectedTrack = m_selectedKey = m_selectedSegment = -1;
    if (const Track *track = trackAt(0)) {
        m_selectedTrack = 0;
        if (!track->segments.isEmpty())
            m_selectedSegment = 0;
    }
    m_manualView = false;
    fitZoom();
    updateMinimumHeight();
    emit selectionChanged();
}

// Unlike setProject this keeps a manual view and whatever part of the selection still exists, and
// emits no selectionChanged.
void TimelineWidget::setPreset(int preset)
{
    m_presetIndex = preset;
    m_dragMode = DragMode::None;
    refresh();
}

void TimelineWidget::refresh()
{
    clampSelection();
    updateMinimumHeight();
    keepOrFitView();
}

// A fitted view follows the new width or duration by changing its scale. A manual view keeps its
// scale, but its start goes through the clamp again because the limit may have moved.
void TimelineWidget::keepOrFitView()
{
    if (m_manualView)
        setViewStart(m_viewStart);
    else
        fitZoom();
}

void TimelineWidget::clampSelection()
{
    const Preset *preset = currentPreset();
    const int count = preset ? int(preset->tracks.size()) : 0;
    // A track index past the end falls back to the last track: with 2 selected and two tracks left
    // it becomes 1. A key or segment index past the end is dropped instead.
    if (m_selectedTrack >= count)
        m_selectedTrack = count - 1;
    // Also catches a missing preset, whose count of 0 leaves the index at -1, so preset can be
    // dereferenced below.
    if (m_selectedTrack < 0) {
        m_selectedKey = m_selectedSegment = -1;
        return;
    }
    const Track &track = preset->tracks[m_selectedTrack];
    if (m_selectedKey >= track.keys.size())
        m_selectedKey = -1;
    if (m_selectedSegment >= track.segments.size())
        m_selectedSegment = -1;
}

void TimelineWidget::updateMinimumHeight()
{
    const Preset *preset = currentPreset();
    const int n = preset ? int(preset->tracks.size()) : 0;
    setMinimumHeight(RowHeight * n + LeastHeight);
}

QSize TimelineWidget::sizeHint() const
{
    return QSize(800, 260);
}

// ---- geometry ----

QRectF TimelineWidget::chipRect(int row, int channel)
{
    int column = channel;
    int line = 0;
    if (channel >= ColorTemp && channel <= Contrast) {
        column = channel - ColorTemp;
        line = 1;
    } else if (channel >= Gain) {
        column = channel - Gain;
        line = 2;
    }
    return QRectF(10 + 30 * column, rowTop(row) + 29 + 22 * line, 26, 19);
}

QRectF TimelineWidget::removeBoxRect(int row)
{
    return QRectF(170, rowTop(row) + 8, 18, 18);
}

// Returns the track count for the add row and -1 for the ruler and the space below. With two
// tracks, y = 130 gives row 1 and 222 up to 252 gives 2. trackAt turns both special results into
// null.
int TimelineWidget::rowAt(double y) const
{
    const Preset *preset = currentPreset();
    if (!preset || y < RulerHeight)
        return -1;
    const int n = int(preset->tracks.size());
    const int r = int((y - RulerHeight) / RowHeight);
    if (r < n)
        return r;
    if (y < RowHeight * n + RulerHeight + AddRowHeight)
        return n;
    return -1;
}

QRectF TimelineWidget::addRowRect() const
{
    const Preset *preset = currentPreset();
    const int n = preset ? int(preset->tracks.size()) : 0;
    return QRectF(0, rowTop(n), headerWidth(), AddRowHeight);
}

QString TimelineWidget::alignButtonText() const
{
    QString name = QStringLiteral("—");
    if (const Track *track = trackAt(m_selectedTrack)) {
        if (const CameraConfig *camera = cameraOf(*track))
            name = camera->name;
    }
    return bilingual("⇄ Align all cameras with %1", "⇄ すべてのカメラを %1 に合わせる").arg(name);
}

// Empty unless there are two tracks, a selected one and editing is on. The width follows the text,
// so it changes with the selected camera's name; the button stands in the add row, right of the
// header.
QRectF TimelineWidget::alignButtonRect() const
{
    const Preset *preset = currentPreset();
    if (!preset || preset->tracks.size() < 2 || !trackAt(m_selectedTrack) || !m_editable)
        return QRectF();
    const double width = QFontMetricsF(font()).horizontalAdvance(alignButtonText());
    return QRectF(204, RowHeight * preset->tracks.size() + 29, width + 20, 25);
}

int TimelineWidget::keyAt(int row, double x) const
{
    const Track *track = trackAt(row);
    if (!track)
        return -1;
    int best = -1;
    double bestDistance = KeyHitDistance;
    for (int k = 0; k < track->keys.size(); ++k) {
        const double distance = std::fabs(xForTime(track->keys[k].t) - x);
        // The strict comparison lets the nearest key win and, at equal distance, the earlier one;
        // a key exactly KeyHitDistance away is missed.
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

// row and channel are written only on a hit and must not be null.
bool TimelineWidget::chipAt(const QPointF &pos, int *row, int *channel) const
{
    const int r = rowAt(pos.y());
    if (!trackAt(r) || pos.x() >= headerWidth())
        return false;
    for (int c = 0; c < ChannelCount; ++c) {
        if (chipRect(r, c).contains(pos)) {
            *row = r;
            *channel = c;
            return true;
        }
    }
    return false;
}

double TimelineWidget::xForTime(double t) const
{
    return (t - m_viewStart) * m_pixelsPerSecond + headerWidth();
}

double TimelineWidget::timeAt(double x) const
{
    return (x - headerWidth()) / m_pixelsPerSecond + m_viewStart;
}

double TimelineWidget::visibleSpan() const
{
    // At least one pixel counts as track area, so the span stays positive when the widget is
    // narrower than its header.
    return std::max(double(width() - headerWidth()), 1.0) / m_pixelsPerSecond;
}

// ---- scale and scrolling ----

void TimelineWidget::fitZoom()
{
    const Preset *preset = currentPreset();
    // The extra 0.5 s pays for the start at -0.5. A 12 s preset takes 13.5 s, which in a widget
    // 1000 px wide gives 784 / 13.5, about 58 px per second.
    const double span =
        preset ? std::max(preset->duration() + 1.0, LeastFittedSpan) + 0.5 : LeastFittedSpan + 0.5;
    m_pixelsPerSecond = std::max(double(width() - headerWidth() - 20), 200.0) / span;
    // Has to be cleared before setViewStart, because viewLimit reads it.
    m_manualView = false;
    setViewStart(EarliestViewStart);
}

// The latest start allowed: half a view of empty time may show past the content, but nothing past
// MaxTime. With 20 s of content and a 10 s view that is 25 - 10 = 15. A manual view counts its own
// right edge as content, so from 15 the limit moves on to 20 and the user can keep scrolling into
// empty time.
double TimelineWidget::viewLimit() const
{
    const double v = visibleSpan();
    const Preset *preset = currentPreset();
    double far = std::max(LeastFittedSpan, preset ? preset->duration() : 0.0);
    if (m_manualView)
        far = std::max(far, m_viewStart + v);
    return std::max(std::min(MaxTime, far + v / 2) - v, EarliestViewStart);
}

void TimelineWidget::setViewStart(double t)
{
    const double limit = viewLimit();
    m_viewStart = t > limit ? limit : std::max(t, EarliestViewStart);
    if (m_scrollBar && !m_scrollBar->isSliderDown()) {
        // Unblocked, these setters would emit valueChanged, which marks the view as manual and
        // calls back into this method.
        const QSignalBlocker blocker(m_scrollBar);
        const int page = int(visibleSpan() * BarUnitsPerSecond);
        // The limit is asked for again because in a manual view it depends on the start just set.
        // Rounding it up keeps the rounded value within the range.
        m_scrollBar->setRange(int(EarliestViewStart * BarUnitsPerSecond),
                              int(std::ceil(viewLimit() * BarUnitsPerSecond)));
        m_scrollBar->setPageStep(page);
        m_scrollBar->setSingleStep(std::max(page / 20, 1));
        m_scrollBar->setValue(int(std::lround(m_viewStart * BarUnitsPerSecond)));
    }
    update();
}

void TimelineWidget::setScrollBar(QScrollBar *bar)
{
    // Otherwise a replaced bar would go on moving the view.
    if (m_scrollBar)
        disconnect(m_scrollBar, nullptr, this, nullptr);
    m_scrollBar = bar;
    if (!bar)
        return;
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        m_manualView = true;
        setViewStart(value / BarUnitsPerSecond);
    });
    // While the slider is held its range stays put; catch up once it is let go.
    connect(bar, &QScrollBar::sliderReleased, this, [this] { setViewStart(m_viewStart); });
    setViewStart(m_viewStart);
}

void TimelineWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMinimumHeight();
    keepOrFitView();
}

void TimelineWidget::wheelEvent(QWheelEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const double x = event->position().x();
    // Over the header the surrounding scroll area scrolls the rows.
    if (x < headerWidth() && !ctrl) {
        event->ignore();
        return;
    }
    const QPoint angle = event->angleDelta();
    // A purely horizontal wheel scrolls too. Positive notches lead to earlier times: at 80 px per
    // second one notch moves the view by 0.75 s.
    const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / WheelUnitsPerNotch;
    m_manualView = true;
    if (!ctrl) {
        setViewStart(m_viewStart - notches * WheelPixelsPerNotch / m_pixelsPerSecond);
    } else {
        // The time under the pointer is read before the scale changes, then put back under it. At
        // x = 396, start 0 and 80 px per second it is 2.5 s; one notch makes 96 px per second and
        // a start of 2.5 - 200 / 96, about 0.42. The clamp may shift this at the ends.
        const double t0 = timeAt(x);
        m_pixelsPerSecond = std::clamp(m_pixelsPerSecond * std::pow(WheelZoomPerNotch, notches),
                                       MinPixelsPerSecond, MaxPixelsPerSecond);
        setViewStart(t0 - (x - headerWidth()) / m_pixelsPerSecond);
    }
    event->accept();
}

void TimelineWidget::setPlayhead(double t)
{
    const double v = visibleSpan();
    const double before = m_playhead;
    // Judged by the old position: a playhead the user has scrolled away from is not chased.
    const bool wasVisible = m_viewStart <= m_playhead && m_playhead <= m_viewStart + v;
    m_playhead = std::max(t, 0.0);
    if (m_dragMode == DragMode::None && wasVisible) {
        const bool stillVisible = m_viewStart <= m_playhead && m_playhead <= m_viewStart + v;
        // A playing preview or run is followed page by page.
        if (!stillVisible) {
            // The new page starts a twentieth of a view before the playhead: with a 10 s view and
            // the playhead at 12, at 11.5. setViewStart repaints everything, so the partial update
            // is skipped.
            setViewStart(m_playhead - 0.05 * v);
            return;
        }
    }
    // A run moves the playhead at every tick: repainting the rows and their value curves each
    // time would cost far more than the few pixels that change.
    update(playheadArea(before) + playheadArea(m_playhead));
}

QRegion TimelineWidget::playheadArea(double t) const
{
    // The line and its triangle, with room for antialiasing, and the stretch of the ruler where
    // the playhead's label stands and tick labels make way for it: the labels of ticks less
    // than 50 px before and 77 px after it, each up to 63 px from its tick.
    const double x = xForTime(t);
    return QRegion(QRectF(x - 8, 0, 17, height()).toAlignedRect()) +
           QRegion(QRectF(x - 52, 0, 196, RulerHeight).toAlignedRect());
}

// The indices are stored unchecked and the signal goes out even when nothing changed.
void TimelineWidget::setSelection(int track, int key, int segment)
{
    m_selectedTrack = track;
    m_selectedKey = key;
    m_selectedSegment = segment;
    update();
    emit selectionChanged();
}

void TimelineWidget::setTouchMode(bool on, bool allowed)
{
    // Only a touch drag depends on these flags; a key or playhead drag goes on.
    if (m_dragMode == DragMode::Touch && (!on || !allowed))
        m_dragMode = DragMode::None;
    m_touchMode = on;
    m_touchAllowed = allowed;
    update();
}

void TimelineWidget::setEditable(bool editable)
{
    m_editable = editable;
    // The align button comes and goes with this flag.
    update();
}

void TimelineWidget::endTouch()
{
    m_dragMode = DragMode::None;
}

} // namespace kr
