#pragma once

#include "drivers/clock.h"
#include "model/bilingual.h"
#include "model/cameraconfig.h"
#include "model/project.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kr::test {

// Sets the process-wide language while it lives.
class FramingLanguage
{
public:
    explicit FramingLanguage(int language) : saved(kr::language()) { kr::setLanguage(language); }
    ~FramingLanguage() { kr::setLanguage(saved); }
    FramingLanguage(const FramingLanguage &) = delete;
    FramingLanguage &operator=(const FramingLanguage &) = delete;

private:
    int saved;
};

// Replaces the program clock while it lives; time moves only through set and advance.
class FramingClock
{
public:
    explicit FramingClock(double start = 100.0)
    {
        current() = start;
        testing::setClockSource(&FramingClock::read);
    }
    ~FramingClock() { testing::setClockSource(nullptr); }
    FramingClock(const FramingClock &) = delete;
    FramingClock &operator=(const FramingClock &) = delete;

    void advance(double dt) { current() += dt; }

private:
    static double &current()
    {
        static double t = 0;
        return t;
    }
    static double read() { return current(); }
};

// Counts the paint events of a widget and of the children it has now, while it lives.
class FramingPaintCounter : public QObject
{
public:
    explicit FramingPaintCounter(QWidget *root)
    {
        root->installEventFilter(this);
        for (QWidget *w : root->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

    int of(const QObject *widget) const { return counts.value(widget); }
    int total() const
    {
        int sum = 0;
        for (int n : counts)
            sum += n;
        return sum;
    }
    void reset() { counts.clear(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }

private:
    QHash<const QObject *, int> counts;
};

// Keeps the test's settings in an INI file under dir, away from the user's own.
inline void framingIsolateSettings(const QString &dir)
{
    QCoreApplication::setOrganizationName(QStringLiteral("KorvestraTest"));
    QCoreApplication::setApplicationName(QStringLiteral("framing"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    QSettings().clear();
}

// A camera with plain ranges: pan ±170°, tilt -30° … +90°, zoom 0 … 16384; no axis inverted.
inline CameraConfig framingCamera(int protocol = Protocol::ViscaUdp)
{
    CameraConfig c = CameraConfig::defaults(protocol);
    c.calibration[Pan].inverted = false;
    c.calibration[Tilt].inverted = false;
    c.rangeMin[Pan] = -2448;
    c.rangeMax[Pan] = 2448;
    c.rangeMin[Tilt] = -432;
    c.rangeMax[Tilt] = 1296;
    c.rangeMin[Zoom] = 0;
    c.rangeMax[Zoom] = 16384;
    return c;
}

inline ChannelValues framingValues(double pan, double tilt, double zoom)
{
    ChannelValues v = unsetValues();
    v[Pan] = pan;
    v[Tilt] = tilt;
    v[Zoom] = zoom;
    return v;
}

inline ChannelFlags framingFlags(bool pan, bool tilt, bool zoom)
{
    ChannelFlags f{};
    f[Pan] = pan;
    f[Tilt] = tilt;
    f[Zoom] = zoom;
    return f;
}

// Saves a grab to look at, beside the other test output of the build tree.
inline void framingSave(QWidget *widget, const QString &name)
{
    const QString dir = QStringLiteral(KR_TEST_OUTPUT);
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline bool framingClose(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel within radius of p is within tolerance of colour: antialiased lines at
// fractional positions spread over neighbouring pixels.
inline bool framingNear(const QImage &image, QPoint p, const QColor &colour, int radius = 1,
                        int tolerance = 30)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q) && framingClose(image.pixelColor(q), colour, tolerance))
                return true;
        }
    }
    return false;
}

// colour at alpha over an opaque background.
inline QColor framingBlend(const QColor &background, const QColor &colour, int alpha)
{
    const double a = alpha / 255.0;
    const auto mix = [a](int b, int c) { return int(std::lround(b * (1 - a) + c * a)); };
    return QColor(mix(background.red(), colour.red()), mix(background.green(), colour.green()),
                  mix(background.blue(), colour.blue()));
}

} // namespace kr::test
