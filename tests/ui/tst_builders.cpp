/*
 * Checks what the theme's builder functions return and when its property setter restyles a widget.
 * The theme is applied once to the application; each test then builds its widgets under a parent
 * on the stack, which deletes them on return. Labels, panels and section headers are checked
 * through parent, role property and layout. The setter is checked from two sides: a counting style
 * shows how many polish calls a series of values costs, and pixels grabbed from a shown window
 * prove that the colour really changed.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>

using namespace kr;

namespace {

// Counts how often widgets are polished, which is what a style-sheet re-evaluation costs.
class CountingStyle : public QProxyStyle
{
public:
    // The proxy takes ownership of the Fusion style it wraps, so each instance creates its own.
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    // Overriding this overload hides the palette and application ones by name; the using
    // declarations below bring them back.
    void polish(QWidget *widget) override
    {
        ++polishes;
        QProxyStyle::polish(widget);
    }
    void unpolish(QWidget *widget) override
    {
        ++unpolishes;
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    int polishes = 0;
    int unpolishes = 0;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestBuilders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }

    void label()
    {
        QWidget parent;
        QLabel *label = makeLabel(QString::fromUtf8("残り 12 秒"), "clockSmall", &parent);
        QCOMPARE(label->parent(), &parent);
        QCOMPARE(label->text(), QString::fromUtf8("残り 12 秒"));
        QCOMPARE(label->property("role").toString(), QStringLiteral("clockSmall"));
    }

    void panel_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("panel") << QStringLiteral("panel");
        QTest::newRow("inset") << QStringLiteral("inset");
    }

    void panel()
    {
        QFETCH(QString, role);
        QWidget parent;
        // The temporary byte array lives until the end of this statement, so the role pointer is
        // valid for the call only.
        QWidget *panel = makePanel(&parent, role.toLatin1().constData());
        QCOMPARE(panel->parent(), &parent);
        // Compares meta-object addresses, so a subclass with its own Q_OBJECT would fail here
        // although qobject_cast would accept it.
        QCOMPARE(panel->metaObject(), &QWidget::staticMetaObject);
        QVERIFY(panel->testAttribute(Qt::WA_StyledBackground));
        QCOMPARE(panel->property("role").toString(), role);
    }

    void sectionHeader_data()
    {
        QTest::addColumn<bool>("wantLabel");
        QTest::newRow("label wanted") << true;
        QTest::newRow("no place for the label") << false;
    }

    void sectionHeader()
    {
        QFETCH(bool, wantLabel);
        QWidget parent;
        // Used only as a recognisable address and not dereferenced. The first row must replace it
        // with the title label, the second must leave it.
        QLabel *sentinel = reinterpret_cast<QLabel *>(&parent); // must stay untouched
        QLabel *stored = sentinel;
        QWidget *header =
            makeSectionHeader(QStringLiteral("CAMERAS"), &parent, wantLabel ? &stored : nullptr);
        QCOMPARE(header->parent(), &parent);
        QCOMPARE(header->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(header->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

        auto *layout = qobject_cast<QHBoxLayout *>(header->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(0, 4, 0, 2));
        QCOMPARE(layout->spacing(), 8);
        QCOMPARE(layout->count(), 2);

        auto *title = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("CAMERAS"));
        QCOMPARE(title->property("role").toString(), QStringLiteral("section"));
        QCOMPARE(title->minimumHeight(), 15);
        QCOMPARE(title->maximumHeight(), 15);
        QCOMPARE(layout->stretch(0), 0);

        auto *rule = qobject_cast<QFrame *>(layout->itemAt(1)->widget());
        QVERIFY(rule);
        // QLabel derives from QFrame, so the cast above would accept a label too.
        QVERIFY(!qobject_cast<QLabel *>(rule));
        QCOMPARE(rule->property("role").toString(), QStringLiteral("rule"));
        QCOMPARE(rule->minimumHeight(), 1);
        QCOMPARE(rule->maximumHeight(), 1);
        QCOMPARE(layout->stretch(1), 1);

        // The rule takes the rest of the row.
        header->resize(300, header->sizeHint().height());
        // The header is not shown, so the layout is applied by hand before geometries are read.
        layout->activate();
        QCOMPARE(rule->geometry().right(), header->width() - 1);
        // right() is the last pixel inside: a title 60 wide at x = 0 ends at 59, so the rule
        // starts at 59 + 1 + 8 = 68.
        QCOMPARE(rule->x(), title->geometry().right() + 1 + 8);

        QCOMPARE(stored, wantLabel ? title : sentinel);
    }

    // Each row is a sequence of values written to one property; polishes counts the
    // re-evaluations that must follow.
    void setStylePropertyRepolishesOnChange_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("polishes");

        // The property starts unset, so the first true already counts as a change and only the
        // second is free.
        QTest::newRow("same value twice") << QVariantList{true, true} << 1;
        QTest::newRow("toggle") << QVariantList{true, false, true} << 3;
        QTest::newRow("repeated text") << QVariantList{"busy", "busy", "busy", "ready"} << 2;
        QTest::newRow("unset stays unset") << QVariantList{QVariant()} << 0;
    }

    void setStylePropertyRepolishesOnChange()
    {
        QFETCH(QVariantList, values);
        QFETCH(int, polishes);

        CountingStyle style;
        QPushButton button;
        // setStyle() does not take ownership. The style is declared before the button so that it
        // outlives it.
        button.setStyle(&style);
        // Forces the first polish now, so that the counters reset below see only what the setter
        // causes.
        button.ensurePolished();
        style.polishes = 0;
        style.unpolishes = 0;

        for (const QVariant &value : values)
            setStyleProperty(&button, "tone", value);
        QCOMPARE(style.polishes, polishes);
        QCOMPARE(style.unpolishes, polishes);
        QCOMPARE(button.property("tone"), values.last());
    }

    // The point of re-polishing: the new value shows at once on a widget already on screen.
    void setStylePropertyRestylesShownWidget()
    {
        QWidget host;
        host.resize(160, 60);
        QLabel *label = makeLabel(QString(), "state", &host);
        label->setGeometry(10, 10, 120, 30);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Grabs afresh on each call. The point is relative to the label, and with no text in it
        // the pixel is plain background.
        auto colourAt = [&] { return host.grab(label->geometry()).toImage().pixelColor(100, 15); };
        // tst_stylesheet.cpp expects the same three colours for state labels, so a change of theme
        // touches both.
        QCOMPARE(colourAt(), QColor(0x25, 0x29, 0x30));

        setStyleProperty(label, "tone", QStringLiteral("ready"));
        QCOMPARE(colourAt(), QColor(0x13, 0x73, 0x33));
        setStyleProperty(label, "tone", QStringLiteral("live"));
        QCOMPARE(colourAt(), QColor(0xC5, 0x22, 0x1F));
    }
};

QTEST_MAIN(TestBuilders)
#include "tst_builders.moc"
