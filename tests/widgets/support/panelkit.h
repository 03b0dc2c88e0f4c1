#pragma once

#include "support/framingkit.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QApplication>
#include <QWidget>

namespace kr::test {

// Sends one mouse event straight to the widget, as the window system would deliver it.
inline void panelMouse(QWidget *widget, QEvent::Type type, const QPointF &at, Qt::MouseButton button,
                       Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier,
                      QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(widget, &event);
}

// Counts, while it lives, every re-polish the application's style does and every style sheet
// or tool tip change of the widget and its children: a periodic refresh that changed nothing
// must cause none.
class PanelChangeCounter : public QObject
{
public:
    explicit PanelChangeCounter(QWidget *root) : style(new CountingStyle)
    {
        QApplication::setStyle(style);
        style->count = 0;
        root->installEventFilter(this);
        for (QWidget *w : root->findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    ~PanelChangeCounter() override { QApplication::setStyle(QStringLiteral("Fusion")); }
    PanelChangeCounter(const PanelChangeCounter &) = delete;
    PanelChangeCounter &operator=(const PanelChangeCounter &) = delete;

    int polishes() const { return style->count; }
    int events() const { return changes; }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::ToolTipChange)
            ++changes;
        return false;
    }

private:
    class CountingStyle : public QProxyStyle
    {
    public:
        CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
        using QProxyStyle::polish;
        void polish(QWidget *widget) override
        {
            ++count;
            QProxyStyle::polish(widget);
        }
        int count = 0;
    };

    CountingStyle *style;
    int changes = 0;
};

} // namespace kr::test
