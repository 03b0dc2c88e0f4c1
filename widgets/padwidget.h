#pragma once

#include <QPointF>
#include <QWidget>

namespace kr {

// The round drag pad of the live panel: the vector from the centre to the pointer, inside the
// unit circle (x to the right, y upward), while the left button is held; (0, 0) at rest.
class PadWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int margin = 4;
    static constexpr double knobRadius = 12;

    explicit PadWidget(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QPointF vector() const { return m_vector; }
    bool isDragging() const { return m_dragging; }

    double radius() const;
    QPointF centre() const;
    QPointF knobCentre() const;
    // The pad vector of a pointer position, for a pad of that centre and radius.
    static QPointF vectorAt(const QPointF &position, const QPointF &centre, double radius);

    // Ends a drag that will get no release (control taken away); emits moved (0, 0) when it
    // changed anything, unless the caller blocks signals.
    void stopDrag();

signals:
    void moved(double x, double y);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setVector(const QPointF &position);
    void endDrag();

    QPointF m_vector;
    bool m_dragging = false;
};

} // namespace kr
