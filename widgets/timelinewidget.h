#pragma once

#include "model/project.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QMenu;
class QPainter;
class QScrollBar;
class QTimer;

namespace kr {

// The preset editor: one row per camera's track, keys on a time axis, a header with the
// camera's channel chips. It edits key times, smooth flags, channel flags and recorded
// automation itself; everything else it asks the main window for by signals.
class TimelineWidget : public QWidget
{
    Q_OBJECT
public:
    enum class DragMode : int { None = 0, Key = 1, Playhead = 2, Touch = 3 };
    Q_ENUM(DragMode)

    // Layout in pixels.
    static constexpr int RulerHeight = 26;
    static constexpr int RowHeight = 98;
    static constexpr int AddRowHeight = 30;
    // Half the width of a key's diamond: a press within this distance hits the key.
    static constexpr double KeyHitDistance = 9.0;
    // Autoscroll starts this close to the right edge and this far into the track area.
    static constexpr int AutoScrollRightBand = 24;
    static constexpr int AutoScrollLeftEdge = 204;
    static constexpr int AutoScrollIntervalMs = 30;
    // No key lies beyond six hours; neighbours keep this far apart while dragged.
    static constexpr double MaxTime = 21600.0;
    static constexpr double KeySpacing = 0.1;
    static constexpr double MinPixelsPerSecond = 5.0;
    static constexpr double MaxPixelsPerSecond = 2000.0;

    // One duration limit of a row as drawn: the dashed line at x0, the hatch to x1.
    struct LimitMark
    {
        int segment = -1;
        double x0 = 0.0;
        double x1 = 0.0;
        bool tooLong = false;
        QRectF labelRect;
        QString label;
    };

    explicit TimelineWidget(QWidget *parent = nullptr);

    void setProject(Project *project, int preset);
    void setPreset(int preset);
    // After the owner changed the model: clamps the selection and keeps or fits the view.
    void refresh();
    void setScrollBar(QScrollBar *bar);
    void setPlayhead(double t);
    void setSelection(int track, int key, int segment);
    void jumpToKey(int direction);
    void setTouchMode(bool on, bool allowed);
    void setEditable(bool editable);
    // Ends a touch drag without a signal, when the cameras could not start following.
    void endTouch();

    int selectedTrack() const { return m_selectedTrack; }
    int selectedKey() const { return m_selectedKey; }
    int selectedSegment() const { return m_selectedSegment; }

    Project *project() const { return m_project; }
    int presetIndex() const { return m_presetIndex; }
    Preset *currentPreset() const;
    double playhead() const { return m_playhead; }
    double viewStart() const { return m_viewStart; }
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    bool manualView() const { return m_manualView; }
    bool isEditable() const { return m_editable; }
    bool touchMode() const { return m_touchMode; }
    bool touchAllowed() const { return m_touchAllowed; }
    DragMode dragMode() const { return m_dragMode; }
    bool isAutoScrolling() const;

    // Geometry, in widget coordinates.
    static int headerWidth() { return 196; }
    static double rowTop(int row) { return RulerHeight + RowHeight * row; }
    static QRectF chipRect(int row, int channel);
    static QRectF removeBoxRect(int row);
    int rowAt(double y) const;
    QRectF addRowRect() const;
    QRectF alignButtonRect() const;
    QString alignButtonText() const;
    int keyAt(int row, double x) const;
    // The chip under pos as (row, channel); false when there is none.
    bool chipAt(const QPointF &pos, int *row, int *channel) const;
    double xForTime(double t) const;
    double timeAt(double x) const;
    double visibleSpan() const;
    QList<LimitMark> limitMarks(int row) const;
    // The tool tip at pos and the area it belongs to; empty where none is shown.
    QString toolTipAt(const QPointF &pos, QRectF *area = nullptr) const;

    // Scale and scrolling.
    void fitZoom();
    double viewLimit() const;
    void setViewStart(double t);

    // Moves the selected key so that it lies under x (less the grab offset).
    void dragKeyTo(double x, bool free);
    // One step of the autoscroll timer.
    void autoScrollTick();

    QSize sizeHint() const override;

signals:
    void selectionChanged();
    void edited();
    void playheadMoved(double t);
    void touchStarted(double t);
    void touchMoved(double t);
    void touchEnded();
    void addKeyRequested(int track, double t);
    void updateKeyRequested(int track, int key);
    void gotoKeyRequested(int track, int key);
    void deleteKeyRequested(int track, int key);
    void addTrackRequested();
    void removeTrackRequested(int track);
    void alignRequested();
    void channelTurnedOn(int track, int ch);
    void channelTurnedOff(int track, int ch);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What a change of the playhead from or to t repaints.
    QRegion playheadArea(double t) const;
    const Track *trackAt(int row) const;
    Track *trackAt(int row);
    const CameraConfig *cameraOf(const Track &track) const;
    void clampSelection();
    void updateMinimumHeight();
    void keepOrFitView();
    // Time at x, clamped into the preset, for touch presses and moves.
    double touchTime(double x) const;
    void touchPress(const QPointF &pos);
    void updateCursor(const QPointF &pos);
    // Whether the button that holds the running drag is no longer down.
    bool dragButtonGone(Qt::MouseButtons held) const;
    // Ends the running drag as its release does.
    void finishDrag();
    void toggleChip(int row, int channel);
    void fillHeaderMenu(QMenu *menu, int row, int channel);
    void fillKeyMenu(QMenu *menu, int row, int key);

    QFont boldFont() const;
    void paintRuler(QPainter &p) const;
    // area: what the paint event repaints; curves are stroked only there.
    void paintRow(QPainter &p, int row, const QRectF &area) const;
    void paintChips(QPainter &p, int row, const Track &track, const CameraConfig *camera) const;
    void paintLimits(QPainter &p, int row) const;
    void paintCurves(QPainter &p, int row, const Track &track, const QRectF &area) const;
    void paintKeys(QPainter &p, int row, const Track &track) const;
    void paintPlayhead(QPainter &p) const;

    Project *m_project = nullptr;
    int m_presetIndex = -1;
    QPointer<QScrollBar> m_scrollBar;
    double m_pixelsPerSecond = 80.0;
    double m_viewStart = -0.5;
    double m_playhead = 0.0;
    int m_selectedTrack = -1;
    int m_selectedKey = -1;
    int m_selectedSegment = -1;
    bool m_editable = true;
    bool m_touchMode = false;
    bool m_touchAllowed = false;
    DragMode m_dragMode = DragMode::None;
    double m_grabOffset = 0.0;
    QTimer *m_autoScrollTimer = nullptr;
    double m_lastDragX = 0.0;
    bool m_freeDrag = false;
    bool m_manualView = false;
};

} // namespace kr
