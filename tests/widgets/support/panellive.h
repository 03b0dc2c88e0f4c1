#pragma once

#include "support/fakedriver.h"
#include "support/panelkit.h"
#include "widgets/livepanel.h"
#include "widgets/padwidget.h"

#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace kr::test {

// A live panel on an online fake camera, its poll timer stopped so the test alone decides
// when it polls. The simulator's defaults: pan 24, tilt 20, zoom 8, focus 16 speed steps,
// nothing inverted.
struct LiveRig
{
    std::unique_ptr<FakeDriver> driver;
    LivePanel panel;

    explicit LiveRig(int protocol = Protocol::Simulator)
        : driver(std::make_unique<FakeDriver>(CameraConfig::defaults(protocol)))
    {
        panel.findChild<QTimer *>(QStringLiteral("pollTimer"))->stop();
        panel.resize(340, 900);
        panel.show();
        (void)QTest::qWaitForWindowExposed(&panel);
        driver->config.name = QStringLiteral("Stage left");
        driver->goOnline(true);
        panel.setDriver(driver.get());
        driver->calls.clear();
    }

    template <typename T = QPushButton>
    T *child(const char *name) const
    {
        return panel.findChild<T *>(QLatin1String(name));
    }

    // Drags the pad from its centre by the vector (x, y), without releasing.
    void holdPad(double x, double y)
    {
        PadWidget *pad = panel.pad();
        const QPointF c = pad->centre();
        const QPointF at(c.x() + x * pad->radius(), c.y() - y * pad->radius());
        if (!pad->isDragging())
            panelMouse(pad, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        else
            panelMouse(pad, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    void releasePad()
    {
        PadWidget *pad = panel.pad();
        panelMouse(pad, QEvent::MouseButtonRelease, pad->centre(), Qt::LeftButton, Qt::NoButton);
    }

    // Presses a spring slider on its groove near the right or left end, and holds it.
    static void holdSlider(QSlider *slider, bool right)
    {
        const QPoint at(right ? slider->width() - 3 : 3, slider->height() / 2);
        panelMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    static void releaseSlider(QSlider *slider)
    {
        const QPoint at(slider->width() / 2, slider->height() / 2);
        panelMouse(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
};

} // namespace kr::test
