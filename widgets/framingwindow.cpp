/*
 * Keeps a set of child views, and strips when a value provider is given, in step with the ids that
 * a provider callback returns. A timer tick runs refresh(), which adds or drops widgets at the end
 * of the lists, lays the grid out again if the count changed, and then fills view i and strip i
 * for id i. The grid arithmetic sits in static functions that depend only on size, count and the
 * strip flag. Showing the window starts the timer, while hiding it stops the timer and saves the
 * geometry.
 */
#include "widgets/framingwindow.h"

#include "model/bilingual.h"
#include "widgets/framingview.h"
#include "widgets/valuestrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace kr {

namespace {

constexpr int refreshInterval = 50; // ms
constexpr int margin = 8;
constexpr int gap = 8;
// Below this cell width the picture values take two rows of the strip.
constexpr int wideCell = 560;
// Strip heights the column choice reckons with, and the ones a cell gives.
constexpr int narrowStripReserve = 116;
constexpr int wideStripReserve = 82;
constexpr int narrowStrip = 118;
constexpr int wideStrip = 84;
// A cell must keep this much view above its strip, or the strip goes.
constexpr int minViewHeight = 50;

const QColor background(18, 20, 23);
const QColor secondaryText(154, 160, 166);

// Windows built with different keys keep separate geometries.
QString settingsName(const QString &key)
{
    return QStringLiteral("framingWindow/") + key;
}

} // namespace

// The three callbacks may be empty, as each is tested before use. The timer is only prepared here;
// showEvent starts it, so a window that is never shown asks the providers for nothing.
FramingWindow::FramingWindow(const QString &key, const QString &title, CameraIds cameraIds,
                             FillView fillView, ValuesOf values, QWidget *parent)
    : QWidget(parent, Qt::Window), settingsKey(key), idsOf(std::move(cameraIds)),
      fill(std::move(fillView)), valuesOf(std::move(values))
{
    setWindowTitle(title);
    setMinimumSize(240, 150);
    // The default size must be set before the restore, which then overrides it. With nothing
    // stored yet, this size stays.
    resize(760, 430);
    const QByteArray stored = QSettings().value(settingsName(key)).toByteArray();
    if (!stored.isEmpty())
        restoreGeometry(stored);

    auto *fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    fullScreen->setContext(Qt::WindowShortcut);
    connect(fullScreen, &QShortcut::activated, this, &FramingWindow::toggleFullScreen);

    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(refreshInterval);
    connect(refreshTimer, &QTimer::timeout, this, &FramingWindow::refresh);
}

FramingWindow::~FramingWindow()
{
    // A window shown when its parent goes is hidden by QWidget's destructor, where our
    // hideEvent no longer runs: keep its place now.
    if (isVisible())
        storeGeometry();
}

// A view is bound to a position in the list, not to a camera. When the cameras merely change
// order, no widget is created or moved; the fill step below just gives each view its new id.
void FramingWindow::refresh()
{
    // Without a provider the list is empty, so all views go and the window shows its text.
    const QList<QString> newIds = idsOf ? idsOf() : QList<QString>();
    if (views.size() != newIds.size()) {
        // valuesOf is set only in the constructor, so strips is either empty or exactly as long as
        // views. Both lists must shrink together to keep index i meaning the same camera in each.
        while (views.size() > newIds.size()) {
            delete views.takeLast();
            if (!strips.isEmpty())
                delete strips.takeLast();
        }
        while (views.size() < newIds.size()) {
            auto *view = new FramingView(this);
            view->setMinimumHeight(0);
            // Mouse presses land on the child widgets, so the window watches them through
            // eventFilter to learn which camera was clicked.
            view->installEventFilter(this);
            // A child created after its parent is already visible stays hidden until it is shown
            // explicitly.
            view->show();
            views.append(view);
            if (valuesOf) {
                auto *strip = new ValueStrip(this);
                strip->installEventFilter(this);
                strip->show();
                strips.append(strip);
            }
        }
        relayout();
        // Only the "No camera" text is the window's own; the views and strips repaint
        // themselves when their content changes.
        update();
    }
    // Set once the views match the new count, so that views and ids have the same length in the
    // loop below.
    ids = newIds;
    for (int i = 0; i < views.size(); ++i) {
        if (fill)
            fill(views[i], ids[i]);
        if (i < strips.size())
            strips[i]->setValues(valuesOf(ids[i]));
    }
}

// Tries each count from 1 up and takes the frame width that the cell's width or height allows,
// whichever is smaller. For 4 cameras in 760x430 without strips the inner area is 744x414: one
// column gives about 173 px, two give 361 (limited by height), three give 243 and four give 180,
// so the answer is 2.
int FramingWindow::columnCount(const QSize &size, int count, bool withStrips)
{
    const QRect r = QRect(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin);
    double best = 0;
    // Stays 1 when no layout yields a positive frame, for instance with a count of 0 or when the
    // strip reserve uses up the height.
    int columns = 1;
    for (int i = 1; i <= count; ++i) {
        // Rounded up, so a partly filled last row still counts.
        const int rows = (count + i - 1) / i;
        const double cellWidth = double(r.width() - gap * (i - 1)) / i;
        const int reserve =
            withStrips ? (int(cellWidth) < wideCell ? narrowStripReserve : wideStripReserve) : 0;
        const double frameWidth = std::min(
            (double(r.height() - gap * (rows - 1)) / rows - reserve) * 16.0 / 9.0, cellWidth);
        if (frameWidth > best + 0.5) {
            columns = i;
            best = frameWidth;
        }
    }
    return columns;
}

// Fills the grid row by row from the top left. The result has one cell per camera, in the order of
// the ids.
QList<FramingWindow::Cell> FramingWindow::cells(const QSize &size, int count, bool withStrips)
{
    QList<Cell> out;
    if (count <= 0)
        return out;
    const QRect r = QRect(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin);
    const int columns = columnCount(size, count, withStrips);
    const int rows = (count + columns - 1) / columns;
    out.reserve(count);
    for (int j = 0; j < count; ++j) {
        const int col = j % columns;
        const int row = j / columns;
        // One extra gap is added to the width before dividing and taken off each cell's end, so
        // the last column finishes exactly at the margin. Multiplying before dividing spreads the
        // rounding over the columns. With an inner width of 744 and two columns the cells run from
        // 8 to 376 and from 384 to 752.
        const int x0 = r.left() + (r.width() + gap) * col / columns;
        const int x1 = r.left() + (r.width() + gap) * (col + 1) / columns - gap;
        const int y0 = r.top() + (r.height() + gap) * row / rows;
        const int y1 = r.top() + (r.height() + gap) * (row + 1) / rows - gap;
        const int cellWidth = x1 - x0;
        const int cellHeight = y1 - y0;
        const int u = withStrips ? (cellWidth >= wideCell ? wideStrip : narrowStrip) : 0;
        Cell cell;
        // In a narrow cell the strip needs 118 + 50 = 168 px of height. At 168 the view gets 50 px
        // and the strip shows; at 167 the strip goes and the view takes all 167.
        cell.stripVisible = withStrips && cellHeight >= u + minViewHeight;
        const int viewHeight = cellHeight < u + minViewHeight ? cellHeight : cellHeight - u;
        cell.view = QRect(x0, y0, std::max(cellWidth, 1), std::max(viewHeight, 1));
        // Begins 2 px below the view and ends at the cell's lower edge. It is computed even when
        // the strip will be hidden.
        if (withStrips)
            cell.strip = QRect(x0, y1 - u + 2, std::max(cellWidth, 1), u - 2);
        out.append(cell);
    }
    return out;
}

void FramingWindow::relayout()
{
    const QList<Cell> grid = cells(size(), int(views.size()), !strips.isEmpty());
    for (int j = 0; j < grid.size(); ++j) {
        views[j]->setGeometry(grid[j].view);
        if (j < strips.size()) {
            strips[j]->setGeometry(grid[j].strip);
            // A strip that does not fit is hidden, not deleted, so it comes back when the window
            // grows and the lists stay parallel.
            strips[j]->setVisible(grid[j].stripVisible);
        }
    }
}

void FramingWindow::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void FramingWindow::storeGeometry()
{
    QSettings().setValue(settingsName(settingsKey), saveGeometry());
}

// The refresh comes before the timer starts, so the window has its views at once instead of after
// the first interval.
void FramingWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    refreshTimer->start();
    emit visibleChanged(true);
}

void FramingWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    refreshTimer->stop();
    storeGeometry();
    // A hide that comes from minimizing is not reported as switched off, although the timer has
    // stopped and the geometry is saved.
    if (!isMinimized())
        emit visibleChanged(false);
}

void FramingWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FramingWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);
    if (views.isEmpty()) {
        painter.setPen(secondaryText);
        painter.drawText(rect(), Qt::AlignCenter, noCameraText());
    }
}

QString FramingWindow::noCameraText()
{
    return bilingual("No camera", "カメラがありません");
}

void FramingWindow::mouseDoubleClickEvent(QMouseEvent *)
{
    toggleFullScreen();
}

// Only observes: the base class returns false, so the view or strip still receives the press. The
// second press of a double click arrives as a different event type, so a double click emits
// cameraClicked once.
bool FramingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Bounded by both lists, because refresh() changes views before it replaces ids.
        const int n = int(std::min(views.size(), ids.size()));
        for (int i = 0; i < n; ++i) {
            if (views[i] == watched || (i < strips.size() && strips[i] == watched))
                emit cameraClicked(ids[i]);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kr
