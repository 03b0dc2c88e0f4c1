/*
 * Turns a left-button drag on a round pad into a direction and a share of full travel. Press and
 * move events go through setVector(), which stores the vector, repaints and emits it; release,
 * disabling and stopDrag() all finish in endDrag(), which returns the knob to the centre and
 * reports (0, 0), so the receiver gets its stop.
 */
#include "widgets/padwidget.h"

#include "model/bilingual.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

const QColor lineColour(62, 67, 76);
const QColor fillColour(22, 25, 29);
const QColor accentColour(43, 209, 190);
const QColor restColour(154, 160, 166);

} // namespace

PadWidget::PadWidget(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    setToolTip(bilingual("Drag to pan and tilt. The further from the centre, the faster",
                         "ドラッグでパンとチルト。中心から離れるほど速く動きます"));
}

QSize PadWidget::sizeHint() const
{
    return {180, 180};
}

QSize PadWidget::minimumSizeHint() const
{
    return {120, 120};
}

// Half the shorter side less the margin: 180 by 180 gives 86. A very small widget can give zero or
// less, which vectorAt() handles.
double PadWidget::radius() const
{
    return std::min(width(), height()) / 2.0 - margin;
}

QPointF PadWidget::centre() const
{
    // QRect::center() works in whole pixels and gives 89 for a width of 180; the floating-point
    // version gives 90, the true middle.
    return QRectF(rect()).center();
}

QPointF PadWidget::knobCentre() const
{
    const QPointF c = centre();
    const double r = radius();
    // Widget y grows downward and the vector's y upward, hence the minus.
    return {c.x() + r * m_vector.x(), c.y() - r * m_vector.y()};
}

// Scales the offset by the radius and pulls points outside the circle back to its edge, keeping
// their direction. With centre (90, 90) and radius 86, the pointer at (133, 47) gives (0.5, 0.5),
// and at (262, 90) it gives (2, 0), shortened to (1, 0).
QPointF PadWidget::vectorAt(const QPointF &position, const QPointF &centre, double radius)
{
    if (!(radius > 0))
        return {};
    double x = (position.x() - centre.x()) / radius;
    double y = -(position.y() - centre.y()) / radius;
    const double length = std::hypot(x, y);
    if (length > 1) {
        x /= length;
        y /= length;
    }
    return {x, y};
}

void PadWidget::setVector(const QPointF &position)
{
    m_vector = vectorAt(position, centre(), radius());
    update();
    // Every move is reported, changed or not: the receiver filters repeats.
    emit moved(m_vector.x(), m_vector.y());
}

void PadWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    setVector(event->position());
}

void PadWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Moves also arrive while another button is held; those must not drive anything.
    if (m_dragging)
        setVector(event->position());
}

void PadWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        event->ignore();
        return;
    }
    endDrag();
}

// The state is cleared before the signal, so a receiver that asks the pad during moved(0, 0) finds
// it at rest.
void PadWidget::endDrag()
{
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    m_vector = QPointF();
    update();
    emit moved(0, 0);
}

void PadWidget::stopDrag()
{
    if (m_dragging || !m_vector.isNull())
        endDrag();
}

// The widget already counts as disabled when this event arrives, also when it was a parent that
// got disabled.
void PadWidget::changeEvent(QEvent *event)
{
    // A disabled pad gets no release.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        stopDrag();
    QWidget::changeEvent(event);
}

void PadWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre();
    const double r = radius();

    painter.setPen(QPen(lineColour, 1));
    painter.setBrush(fillColour);
    painter.drawEllipse(c, r, r);
    // The inner ring marks half of full travel.
    painter.drawEllipse(c, r / 2, r / 2);
    painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));

    const QPointF knob = knobCentre();
    if (m_dragging) {
        painter.setPen(QPen(accentColour, 2));
        painter.drawLine(c, knob);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dragging ? accentColour : restColour);
    painter.drawEllipse(knob, knobRadius, knobRadius);
}

} // namespace kr
