#include "widgets/springslider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace kr {

SpringSlider::SpringSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(-leverMax, leverMax);
    setValue(0);
    // Keys would set the lever without a release to end it.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QSlider::sliderReleased, this, &SpringSlider::springBack);
}

void SpringSlider::springBack()
{
    // A release always ends in one 0, also when the lever already stood there.
    if (value() != 0)
        setValue(0);
    else
        emit valueChanged(0);
}

void SpringSlider::rest()
{
    if (isSliderDown())
        setSliderDown(false);
    if (value() != 0)
        setValue(0);
}

int SpringSlider::valueAt(int x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int length = handle.width();
    const int span = groove.right() - length + 1 - groove.x();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - length / 2 - groove.x(),
                                           span, option.upsideDown);
}

void SpringSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QPoint at = event->position().toPoint();
    QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (handle.contains(at)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // A groove press would page-step with no release to follow: move the handle under the
    // pointer and take hold of it there instead.
    setValue(valueAt(at.x()));
    initStyleOption(&option);
    handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPointF centre = QRectF(handle).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, mapToGlobal(centre), Qt::LeftButton,
                      event->buttons(), event->modifiers(), event->pointingDevice());
    QSlider::mousePressEvent(&press);
    event->setAccepted(press.isAccepted());
}

void SpringSlider::mouseMoveEvent(QMouseEvent *event)
{
    // After rest() the base class still believes it holds the handle.
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    QSlider::mouseMoveEvent(event);
}

void SpringSlider::mouseReleaseEvent(QMouseEvent *event)
{
    QSlider::mouseReleaseEvent(event);
    // The base class keeps the handle while any other button is still down.
    if (isSliderDown() && !(event->buttons() & Qt::LeftButton))
        setSliderDown(false);
    if (!isSliderDown() && value() != 0)
        setValue(0);
}

void SpringSlider::wheelEvent(QWheelEvent *event)
{
    // Left to the scroll area around the panel.
    event->ignore();
}

void SpringSlider::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void SpringSlider::changeEvent(QEvent *event)
{
    // A disabled slider gets no release.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        rest();
    QSlider::changeEvent(event);
}

QSlider *makeSpringSlider(QWidget *parent)
{
    return new SpringSlider(parent);
}

} // namespace kr
