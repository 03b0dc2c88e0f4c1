/*
 * Renders the main window, the language dialog and the about box and saves them as PNG files under
 * KR_TEST_OUTPUT. The main window, taken in both languages, is also checked for its size and for
 * spots that differ from the theme.
 */
#include "app/languagedialog.h"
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
            // grab() yields device pixels: at a ratio of 2 the image is 3000 by 1800, and dividing
            // gives the logical 1500 by 900.
            QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1500, 900));
            QDir().mkpath(QStringLiteral(KR_TEST_OUTPUT));
            // Saved before the spots are checked, so a failing run leaves its picture to look at.
            QVERIFY(image.save(QStringLiteral(KR_TEST_OUTPUT "/mainwindow-%1.png").arg(language)));
            const QStringList wrong = wrongSpots(themeSpots(window), image);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        });
    }

    void languageDialog()
    {
        LanguageDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QDir().mkpath(QStringLiteral(KR_TEST_OUTPUT));
        QVERIFY(dialog.grab().save(QStringLiteral(KR_TEST_OUTPUT "/languagedialog.png")));
    }

    // Borrows the language rows of window().
    void aboutBox_data() { window_data(); }

    void aboutBox()
    {
        QFETCH(QString, language);
        AppFixture app(language);
        const QString title = language == QLatin1String("ja")
                                  ? QString::fromUtf8("Korvestra について")
                                  : QStringLiteral("About Korvestra");
        // The picture must be taken before Ok is pressed, since that closes the box.
        app.answers.on(title, [&](QWidget *box) {
            QDir().mkpath(QStringLiteral(KR_TEST_OUTPUT));
            box->grab().save(QStringLiteral(KR_TEST_OUTPUT "/about-%1.png").arg(language));
            DialogAnswerer::press(QMessageBox::Ok)(box);
        });
        app.runWindow([&](MainWindow *window) { window->showAbout(); });
        QCOMPARE(app.answers.count(title), 1);
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
