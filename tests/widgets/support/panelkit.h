#pragma once

#include "drivers/clock.h"
#include "model/bilingual.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QApplication>
#include <QSettings>
#include <QString>
#include <QWidget>

namespace kr::test {

// Sets the process-wide language while it lives.
class PanelLanguage
{
public:
    explicit PanelLanguage(int language) : saved(kr::language()) { kr::setLanguage(language); }
    ~PanelLanguage() { kr::setLanguage(saved); }
    PanelLanguage(const PanelLanguage &) = delete;
    PanelLanguage &operator=(const PanelLanguage &) = delete;

private:
    int saved;
};

// Replaces the program clock while it lives; time moves only through advance.
class PanelClock
{
public:
    explicit PanelClock(double start = 1000.0)
    {
        current() = start;
        testing::setClockSource(&PanelClock::read);
    }
    ~PanelClock() { testing::setClockSource(nullptr); }
    PanelClock(const PanelClock &) = delete;
    PanelClock &operator=(const PanelClock &) = delete;

    void advance(double dt) { current() += dt; }
    double time() const { return current(); }

private:
    static double &current()
    {
        static double t = 0;
        return t;
    }
    static double read() { return current(); }
};

// Keeps the test's settings in an INI file under dir, away from the user's own.
inline void panelIsolateSettings(const QString &dir)
{
    QCoreApplication::setOrganizationName(QStringLiteral("KorvestraTest"));
    QCoreApplication::setApplicationName(QStringLiteral("panels"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    QSettings().clear();
}

// Saves a grab to look at, beside the other test output of the build tree.
inline void panelSave(QWidget *widget, const QString &name)
{
    const QString dir = QStringLiteral(KR_TEST_OUTPUT);
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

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
