// The window on a real X server (Xvfb, platform xcb): what the offscreen platform cannot show.
#include "app/mainwindow.h"
#include "support/appfixture.h"
#include "support/themespots.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace kr;
using namespace kr::test;

class TestXcbScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the xcb platform (run under xvfb-run)");
    }

    void screen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ja") << QStringLiteral("ja");
    }

    // The screen shows the theme where the window is: its colours, not its glyphs.
    void screen()
    {
        QFETCH(QString, language);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            window->move(0, 0);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QList<ThemeSpot> spots = themeSpots(window);
            const QPoint origin = window->mapToGlobal(QPoint(0, 0));
            QImage shot;
            QStringList wrong;
            // The server paints in its own time; give it a moment on a busy machine.
            QTRY_VERIFY_WITH_TIMEOUT((shot = window->screen()->grabWindow(0).toImage(),
                                      wrong = wrongSpots(spots, shot, origin), wrong.isEmpty()),
                                     10000);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
            QDir().mkpath(QStringLiteral(KR_TEST_OUTPUT));
            shot.save(QStringLiteral(KR_TEST_OUTPUT "/screen-%1.png").arg(language));
        });
        QVERIFY(app.answers.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestXcbScreen)
#include "xcbscreen.moc"
