#include "app/mainwindow.h"
#include "support/appfixture.h"
#include "support/themespots.h"

#include <QDir>
#include <QtTest>

using namespace kr;
using namespace kr::test;

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void window_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ja") << QStringLiteral("ja");
    }

    // The first window as the user sees it, kept as a picture for the eye.
    void window()
    {
        QFETCH(QString, language);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QImage image = window->grab().toImage();
            QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1500, 900));
            QDir().mkpath(QStringLiteral(KR_TEST_OUTPUT));
            QVERIFY(image.save(QStringLiteral(KR_TEST_OUTPUT "/mainwindow-%1.png").arg(language)));
            const QStringList wrong = wrongSpots(themeSpots(window), image);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        });
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
