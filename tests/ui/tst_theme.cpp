/*
 * Checks what applyTheme leaves on the running application: the base style, palette, fonts and
 * style sheet, plus the images held in the same resource. initTestCase applies the theme once and
 * the tests then read qApp's global state, so a test that changes it has to put it back. Functions
 * ending in _data supply the rows for the test of the same name. The last test takes the resource
 * away, applies the theme again and leaves the application without a sheet, so a test that reads
 * the sheet must come before it.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QStyle>
#include <QtTest>

// The sheet's resource is registered under this name by the ui library's build.
static void dropThemeResources()
{
    // The macro declares a global function and calls it, so it has to expand outside any
    // namespace; a plain function at file scope gives it that place.
    Q_CLEANUP_RESOURCE(korvestra_theme);
}
static void restoreThemeResources()
{
    Q_INIT_RESOURCE(korvestra_theme);
}

using namespace kr;

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }

    void fusionStyle()
    {
        // Under a style sheet the application style is the sheet's wrapper; without it, the base.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        const QString name = QApplication::style()->name();
        // The sheet goes back before the comparison, because a failing QCOMPARE returns from the
        // function at once and would leave the later tests without a sheet.
        qApp->setStyleSheet(sheet);
        QCOMPARE(name, QStringLiteral("fusion"));
    }

    void palette_data()
    {
        // Group and role travel as plain int and are cast back to the QPalette enums in palette().
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("colour");

        struct Row
        {
            const char *name;
            QPalette::ColorRole role;
            const char *colour;
        };
        const Row rows[] = {
            {"Window", QPalette::Window, "#121417"},
            {"WindowText", QPalette::WindowText, "#E3E2E8"},
            {"Base", QPalette::Base, "#1C1F24"},
            {"AlternateBase", QPalette::AlternateBase, "#252930"},
            {"Text", QPalette::Text, "#E3E2E8"},
            {"Button", QPalette::Button, "#2C3038"},
            {"ButtonText", QPalette::ButtonText, "#E3E2E8"},
            {"BrightText", QPalette::BrightText, "#FFFFFF"},
            {"Light", QPalette::Light, "#2C3038"},
            {"Midlight", QPalette::Midlight, "#2C3038"},
            {"Mid", QPalette::Mid, "#1C1F24"},
            {"Dark", QPalette::Dark, "#121417"},
            {"Shadow", QPalette::Shadow, "#121417"},
            {"Highlight", QPalette::Highlight, "#14857A"},
            {"HighlightedText", QPalette::HighlightedText, "#FFFFFF"},
            {"Link", QPalette::Link, "#2BD1BE"},
            {"ToolTipBase", QPalette::ToolTipBase, "#2C3038"},
            {"ToolTipText", QPalette::ToolTipText, "#E3E2E8"},
            {"PlaceholderText", QPalette::PlaceholderText, "#8E9099"},
        };
        // Only these three roles change colour in the Disabled group; every other row expects one
        // colour in all three groups.
        const QPalette::ColorRole disabledText[] = {QPalette::WindowText, QPalette::Text,
                                                    QPalette::ButtonText};
        for (const Row &r : rows) {
            const bool greyed = std::find(std::begin(disabledText), std::end(disabledText),
                                          r.role) != std::end(disabledText);
            for (QPalette::ColorGroup group :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                // WindowText, for example, expects #E3E2E8 when Active or Inactive and 115, 117,
                // 126 when Disabled, while Window stays #121417 throughout.
                const QColor colour = group == QPalette::Disabled && greyed
                                          ? QColor(115, 117, 126)
                                          : QColor(QString::fromLatin1(r.colour));
                // The group number keeps the tags distinct, since each role is added three times:
                // 19 roles give 57 rows.
                QTest::addRow("%s %d", r.name, int(group)) << int(group) << int(r.role) << colour;
            }
        }
    }

    void palette()
    {
        QFETCH(int, group);
        QFETCH(int, role);
        QFETCH(QColor, colour);
        const QPalette palette = QApplication::palette();
        const QBrush brush = palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
        // A brush carries a colour even when its style is NoBrush or a pattern, so the colour
        // alone would not prove a plain fill.
        QCOMPARE(brush.style(), Qt::SolidPattern);
        QCOMPARE(brush.color(), colour);
        QCOMPARE(brush.color().alpha(), 255);
    }

    void font_data()
    {
        QTest::addColumn<QString>("className");
        // An empty class name stands for the general application font. Qt can hold a separate font
        // per widget class, so the menu classes are asked for by name.
        QTest::newRow("application") << QString();
        QTest::newRow("menu bar") << QStringLiteral("QMenuBar");
        QTest::newRow("menu") << QStringLiteral("QMenu");
    }

    void font()
    {
        QFETCH(QString, className);
        const QFont font = className.isEmpty()
                               ? QApplication::font()
                               : QApplication::font(className.toLatin1().constData());
        const QStringList families = font.families();
        // A shorter list ends the test here, before at(1) could read past its end.
        QVERIFY(families.size() >= 2);
        QCOMPARE(families.at(0), QStringLiteral("Segoe UI"));
        QCOMPARE(families.at(1), QStringLiteral("Yu Gothic UI"));
        // pointSizeF keeps the half point that the integer pointSize would lose.
        QCOMPARE(font.pointSizeF(), 9.5);
    }

    // Where the Windows fonts are missing, the text still resolves to an installed family of
    // the list, and an installed Japanese family follows for the Japanese texts.
    void fontResolvesToInstalledFamily()
    {
        const QStringList families = QApplication::font().families();
        // QFontInfo tells which family was really matched, whereas QFont::families only repeats
        // what was asked for.
        const QString family = QFontInfo(QApplication::font()).family();
        QVERIFY2(families.contains(family), qPrintable(family));
        QVERIFY(families.contains(QStringLiteral("Noto Sans CJK JP")));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")));
    }

    void styleSheetFromResource()
    {
        QFile file(QStringLiteral(":/theme/korvestra.qss"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(file.readAll());
        // Looking for a known selector first keeps an empty file from passing, as it would equal
        // an empty application sheet.
        QVERIFY(sheet.contains(QLatin1String("QLabel[role=\"state\"]")));
        QCOMPARE(qApp->styleSheet(), sheet);
    }

    void iconsEmbedded_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("up") << QStringLiteral(":/theme/up.png") << QSize(10, 6);
        QTest::newRow("down") << QStringLiteral(":/theme/down.png") << QSize(10, 6);
        QTest::newRow("check") << QStringLiteral(":/theme/check.png") << QSize(16, 16);
    }

    void iconsEmbedded()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // An image that fails to load is null and has size 0 x 0, so the size comparison catches a
        // missing file too.
        const QImage image(path);
        QCOMPARE(image.size(), size);
        // A stroke on a clear ground.
        int inked = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Each comparison adds 0 or 1. Half-transparent edge pixels count in neither
                // total, so the two need not add up to the image's area.
                inked += qAlpha(image.pixel(x, y)) == 255;
                clear += qAlpha(image.pixel(x, y)) == 0;
            }
        }
        QVERIFY(inked > 0);
        QVERIFY(clear > 0);
    }

    // Runs last: it takes the resource away and puts it back.
    void missingStyleSheetWarns()
    {
        // Without this the sheet set by initTestCase could still be there and spoil the check for
        // an empty one.
        qApp->setStyleSheet(QString());
        dropThemeResources();
        QVERIFY(!QFile::exists(QStringLiteral(":/theme/korvestra.qss")));
        // The expected warning must be announced before the call that prints it; the test fails if
        // it never comes.
        QTest::ignoreMessage(QtWarningMsg, "theme style sheet is missing");
        applyTheme(qApp);
        QVERIFY(qApp->styleSheet().isEmpty());
        // Palette and font must hold even when the sheet cannot be read.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x12, 0x14, 0x17));
        QCOMPARE(QApplication::font().pointSizeF(), 9.5);
        restoreThemeResources();
        QVERIFY(QFile::exists(QStringLiteral(":/theme/korvestra.qss")));
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
