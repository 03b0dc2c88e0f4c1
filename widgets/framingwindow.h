#pragma once

#include "widgets/cameravalues.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace kr {

class FramingView;
class ValueStrip;

// A top-level grid of framing views, one per camera, each with an optional value strip below.
// It knows no project or driver: the providers say which cameras to show, fill a view and give
// a camera's values. Refreshes every 50 ms while shown and keeps its geometry in the settings
// under "framingWindow/" + key.
class FramingWindow : public QWidget
{
    Q_OBJECT

public:
    using CameraIds = std::function<QList<QString>()>;
    using FillView = std::function<void(FramingView *view, const QString &id)>;
    // May be empty: the window then shows no value strips.
    using ValuesOf = std::function<CameraValues(const QString &id)>;

    FramingWindow(const QString &key, const QString &title, CameraIds cameraIds, FillView fillView,
                  ValuesOf valuesOf, QWidget *parent = nullptr);
    ~FramingWindow() override;

    // Matches the views to the cameras, fills them and repaints.
    void refresh();
    // Places views and strips in the grid for the current size.
    void relayout();
    void toggleFullScreen();

    // Where view and strip j go among count cells of a window of that size.
    struct Cell
    {
        QRect view;
        QRect strip;
        bool stripVisible = false;
    };
    // The column count that gives the widest 16:9 frame, the smaller count within half a pixel.
    static int columnCount(const QSize &size, int count, bool withStrips);
    static QList<Cell> cells(const QSize &size, int count, bool withStrips);
    // What an empty window says.
    static QString noCameraText();

    QString key() const { return settingsKey; }
    const QList<QString> &cameraIds() const { return ids; }
    const QList<FramingView *> &framingViews() const { return views; }
    const QList<ValueStrip *> &valueStrips() const { return strips; }

signals:
    void cameraClicked(const QString &id);
    void visibleChanged(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void storeGeometry();

    QString settingsKey;
    CameraIds idsOf;
    FillView fill;
    ValuesOf valuesOf;
    QList<QString> ids;
    QList<FramingView *> views;
    QList<ValueStrip *> strips;
    QTimer *refreshTimer = nullptr;
};

} // namespace kr
