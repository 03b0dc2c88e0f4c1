/*
 * Tests the application's style sheet by its effect on real widgets instead of by its text. The
 * three data-driven tests, for colours, sizes and fonts, share one path: a row names a widget type
 * and its properties, makeWidget() builds it, and the properties are set before the widget is
 * polished, because that is when the sheet's rules are matched. Colours are then read from a
 * grabbed image, sizes and fonts from the widget itself. Hover rows also need a shown window and
 * pointer movement.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace kr;

namespace {

// Sample point meaning "the widget's background, away from text, borders and corners".
const QPoint background(-1, -1);
// Three full-block characters. Each fills its cell, so the inside of the text has the pure text
// colour without blended edges.
const QString blocks = QString::fromUtf8("\u2588\u2588\u2588");

// Turns a row's type name into a new widget owned by the host. A name that matches none of the
// tests, such as "panel", gives a panel.
QWidget *makeWidget(const QString &type, QWidget *host)
{
    if (type == QLatin1String("label"))
        return new QLabel(host);
    if (type == QLatin1String("button"))
        return new QPushButton(host);
    if (type == QLatin1String("frame"))
        return new QFrame(host);
    if (type == QLatin1String("progress"))
        return new QProgressBar(host);
    if (type == QLatin1String("check"))
        return new QCheckBox(host);
    return makePanel(host, "panel");
}

// Picks a background pixel in the widget's own coordinates. At 140 x 30 that is (128, 15) for a
// label, (6, 15) for a button and (70, 15) for the rest.
QPoint backgroundPoint(const QString &type, const QSize &size)
{
    // Labels put their text on the left, buttons in the middle.
    if (type == QLatin1String("label"))
        return QPoint(size.width() - 12, size.height() / 2);
    // Far enough in to miss the left border, and still left of the centred text.
    if (type == QLatin1String("button"))
        return QPoint(6, size.height() / 2);
    return QPoint(size.width() / 2, size.height() / 2);
}

// Text drawn in solid blocks hits its colour exactly; a scaled icon only comes close.
bool containsColour(const QImage &image, const QColor &colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y) {
        // The cast needs 32 bits per pixel and channels not multiplied by alpha, so callers must
        // convert to Format_ARGB32 first.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The tolerance holds for each channel by itself: 24 around white accepts values from
            // 231 up. Alpha has no tolerance.
            if (qAbs(qRed(p) - colour.red()) <= tolerance &&
                qAbs(qGreen(p) - colour.green()) <= tolerance &&
                qAbs(qBlue(p) - colour.blue()) <= tolerance && qAlpha(p) == 255)
                return true;
        }
    }
    return false;
}

} // namespace

class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    // Set on the application, so hosts created later in each test take the sheet over without
    // further steps.
    void initTestCase() { applyTheme(qApp); }

    // Each row builds one widget with style properties, grabs it offscreen and reads back one
    // pixel and, for rows with text, whether the text colour shows up.
    void colours_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("text");

        // A default QColor is invalid. In the colour or text column it means that this check is
        // skipped.
        const QColor none;
        const QColor red("#C5221F");
        const QColor white("#FFFFFF");
        // Streams the values in the order of the columns above; the two must change together.
        auto row = [](const char *name, const char *type, const QVariantMap &properties, bool hover,
                      QPoint at, const QColor &colour, const QColor &text) {
            QTest::newRow(name) << QString::fromLatin1(type) << properties << hover << at << colour
                                << text;
        };
        // The map is taken by value, so adding the role leaves shared maps such as "live"
        // unchanged.
        auto role = [](const char *r, QVariantMap more = {}) {
            more.insert(QStringLiteral("role"), QString::fromLatin1(r));
            return more;
        };
        auto kind = [](const char *k, QVariantMap more = {}) {
            more.insert(QStringLiteral("kind"), QString::fromLatin1(k));
            return more;
        };
        const QVariantMap live{{"live", true}};

        row("panel", "panel", {}, false, background, QColor("#1C1F24"), none);
        // The rounded corner leaves pixel (0, 0) unpainted, so the window's colour shows there.
        row("panel rounded corner", "panel", {}, false, QPoint(0, 0), QColor("#121417"), none);
        row("inset", "panel", role("inset"), false, background, QColor("#16191D"), none);
        row("rule", "frame", role("rule"), false, background, QColor("#2E3A40"), none);
        row("deck tag", "label", role("deckTag"), false, background, QColor("#2BD1BE"),
            QColor("#0E1A1C"));
        row("deck tag live", "label", role("deckTag", live), false, background, QColor("#D93025"),
            white);
        // The bar at the left edge and the text have the same colour. The fixed point proves the
        // bar, since the text search alone could be satisfied by either.
        row("section bar", "label", role("section"), false, QPoint(1, 10), QColor("#2BD1BE"),
            QColor("#2BD1BE"));
        row("count", "label", role("count"), false, background, QColor("#252930"),
            QColor("#2BD1BE"));
        // From here to "small clock ending", only the text colour is checked.
        row("heading", "label", role("heading"), false, background, none, white);
        row("muted", "label", role("muted"), false, background, none, QColor("#C4C6D0"));
        row("note", "label", role("note"), false, background, none, QColor("#8E9099"));
        row("value", "label", role("value"), false, background, none, white);
        row("value small", "label", role("valueSmall"), false, background, none, white);
        row("clock", "label", role("clock"), false, background, none, QColor("#2BD1BE"));
        row("clock live", "label", role("clock", live), false, background, none, QColor("#FF4A40"));
        row("small clock", "label", role("clockSmall"), false, background, none, white);
        row("small clock ending", "label", role("clockSmall", {{"endingSoon", true}}), false,
            background, none, QColor("#FF4A40"));
        row("state", "label", role("state"), false, background, QColor("#252930"),
            QColor("#C4C6D0"));
        row("state busy", "label", role("state", {{"tone", "busy"}}), false, background,
            QColor("#FDD663"), QColor("#16191D"));
        row("state ready", "label", role("state", {{"tone", "ready"}}), false, background,
            QColor("#137333"), white);
        row("state live", "label", role("state", {{"tone", "live"}}), false, background, red,
            white);
        // A value of 100 fills the bar, so its middle lies in the chunk and not in the groove.
        row("progress chunk", "progress", {{"value", 100}}, false, background, QColor("#14857A"),
            none);
        row("position chunk", "progress", role("position", {{"value", 100}}), false, background,
            QColor("#2BD1BE"), none);
        row("position live chunk", "progress", role("position", {{"value", 100}, {"live", true}}),
            false, background, QColor("#E53935"), none);

        // The tick is the embedded icon: the only white in the grab.
        row("check box checked", "check", {{"checked", true}}, false, QPoint(12, 19),
            QColor("#14857A"), white);
        // The same point as in the row above, now without the checked state, must show the empty
        // box.
        row("check box", "check", {}, false, QPoint(12, 19), QColor("#16191D"), none);

        row("button", "button", {}, false, background, QColor("#2C3038"), QColor("#E3E2E8"));
        row("button hover", "button", {}, true, background, QColor("#363A43"), white);
        row("button active", "button", {{"active", true}}, false, background, QColor("#137333"),
            white);
        // The map is applied in key order, so "checkable" is set before "checked", as the button
        // requires.
        row("button checked", "button", {{"checkable", true}, {"checked", true}}, false, background,
            QColor("#137333"), white);
        // x = 0 is the left border, and y = 15 is half of the usual height of 30, away from the
        // corners.
        row("button active border", "button", {{"active", true}}, false, QPoint(0, 15),
            QColor("#81C995"), none);
        row("button disabled", "button", {{"enabled", false}}, false, background, QColor("#202328"),
            QColor("#73757E"));
        row("store", "button", kind("store"), false, background, QColor("#2C3038"), none);
        row("store live", "button", kind("store", live), false, background, red, white);
        row("store live border", "button", kind("store", live), false, QPoint(0, 15),
            QColor("#FFDAD6"), none);
        row("quick", "button", kind("quick"), false, background, QColor("#1C1F24"),
            QColor("#6B7079"));
        row("quick used", "button", kind("quick", {{"used", true}}), false, background,
            QColor("#2C3038"), white);
        // Only the background is checked for this hover state, so the button stays without text.
        row("quick used hover", "button", kind("quick", {{"used", true}}), true, background,
            QColor("#3E434C"), none);
        row("quick there", "button", kind("quick", {{"used", true}, {"there", true}}), false,
            background, QColor("#14857A"), none);
        row("quick armed border", "button", kind("quick", {{"armed", true}}), false, QPoint(0, 15),
            QColor("#FF8A80"), none);
        // A mode button is at least 46 high, so the middle of its left border is at y = 23, not
        // 15.
        row("mode border", "button", kind("mode"), false, QPoint(0, 23), QColor("#3E434C"), none);
        row("transport", "button", kind("transport"), false, background, QColor("#2C3038"),
            QColor("#E3E2E8"));
        row("reverse live", "button", kind("reverse", live), false, background, red, white);
        row("stop", "button", kind("stop"), false, background, QColor("#2C3038"),
            QColor("#FF8A80"));
        row("stop disabled", "button", kind("stop", {{"enabled", false}}), false, background,
            QColor("#202328"), QColor("#73757E"));
        row("rec", "button", kind("rec"), false, background, QColor("#2C3038"), QColor("#FF8A80"));
        row("rec live", "button", kind("rec", live), false, background, red, white);
        // Being disabled must win over "live": the grey of a disabled button is expected, not red.
        row("rec live disabled", "button", kind("rec", {{"live", true}, {"enabled", false}}), false,
            background, QColor("#202328"), QColor("#73757E"));
        row("take live", "button", kind("take", live), false, background, red, white);
        row("take busy", "button", kind("take", {{"tone", "busy"}}), false, background,
            QColor("#FDD663"), QColor("#16191D"));
        row("take ready", "button", kind("take", {{"tone", "ready"}}), false, background,
            QColor("#137333"), white);
        row("compact live", "button", kind("compact", live), false, background, red, white);
        row("tab", "button", kind("tab"), false, background, QColor("#252930"), QColor("#C4C6D0"));
        row("tab hover", "button", kind("tab"), true, background, QColor("#2C3038"), white);
        row("tab checked", "button", kind("tab", {{"checkable", true}, {"checked", true}}), false,
            background, QColor("#14857A"), white);
        row("danger", "button", {{"danger", true}}, false, background, QColor("#2C3038"), none);
        row("danger hover", "button", {{"danger", true}}, true, background, QColor("#4A1111"),
            QColor("#FFDAD6"));
        // The pointer rests on a disabled button here, and the danger hover colours must not
        // appear.
        row("danger hover disabled", "button", {{"danger", true}, {"enabled", false}}, true,
            background, QColor("#202328"), none);
    }

    void colours()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        QFETCH(bool, hover);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        QFETCH(QColor, text);

        QWidget host;
        // Larger than the widget at (10, 10), which leaves a free corner to park the pointer in.
        host.resize(200, 100);
        QWidget *widget = makeWidget(type, &host);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            widget->setProperty(it.key().toLatin1().constData(), it.value());
        // Text is set only when its colour will be searched for. A check box gets none, because
        // its row looks for the tick instead.
        if (text.isValid()) {
            if (auto *label = qobject_cast<QLabel *>(widget))
                label->setText(blocks);
            else if (auto *button = qobject_cast<QPushButton *>(widget))
                button->setText(blocks);
        }
        widget->setFocusPolicy(Qt::NoFocus); // a focus frame would change the borders
        // Applies the sheet now, including its size limits, so that the geometry set next is
        // already held to them.
        widget->ensurePolished();
        const QSize wanted = type == QLatin1String("frame") ? QSize(60, 5) : QSize(140, 30);
        widget->setGeometry(QRect(QPoint(10, 10), wanted)); // clamped to the sheet's limits
        if (hover) {
            // Buttons take their hover look only from a real pointer movement.
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            // Parks the pointer outside the widget first, so the second move really enters it,
            // wherever the previous row left the pointer.
            QTest::mouseMove(&host, QPoint(190, 90));
            QTest::mouseMove(widget, widget->rect().center());
            // Enter events may arrive late, so this keeps processing events until the widget
            // reports the pointer or time runs out.
            QTRY_VERIFY(widget->underMouse());
        }

        // Grabbed through the host, so that what the widget leaves unpainted shows the window.
        const QSize size = widget->size();
        // The grab covers only the widget's rectangle, so image points are widget points. The
        // conversion gives the layout that containsColour() reads.
        const QImage image =
            host.grab(widget->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
        if (colour.isValid()) {
            // The marker (-1, -1) lies outside any image, so it cannot be mistaken for a real
            // sample point.
            const QPoint p = at == background ? backgroundPoint(type, size) : at;
            QCOMPARE(image.pixelColor(p), colour);
        }
        if (text.isValid()) {
            // Block text must match exactly; only the scaled tick of the check box gets some
            // leeway.
            const int tolerance = type == QLatin1String("check") ? 24 : 0;
            QVERIFY2(containsColour(image, text, tolerance), qPrintable(text.name()));
        }
    }

    // The sheet's sizes become the widgets' limits once polished.
    void sizes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<int>("minHeight");
        QTest::addColumn<int>("minWidth");
        QTest::addColumn<int>("maxHeight");

        // Qt's default maximum, which means that the sheet sets no limit.
        const int any = QWIDGETSIZE_MAX;
        // A minimum width of 0 is met by every widget, so such rows leave the width unchecked.
        QTest::newRow("button") << "button" << QVariantMap() << 22 << 0 << any;
        QTest::newRow("mode") << "button" << QVariantMap{{"kind", "mode"}} << 46 << 116 << any;
        for (const char *kind : {"transport", "reverse", "stop", "rec", "take"})
            QTest::addRow("%s", kind) << "button" << QVariantMap{{"kind", kind}} << 38 << 0 << any;
        QTest::newRow("show") << "button" << QVariantMap{{"show", true}} << 52 << 0 << any;
        // With both properties the "show" height of 52 must win over the 38 of a plain "take"
        // button.
        QTest::newRow("take show")
            << "button" << QVariantMap{{"kind", "take"}, {"show", true}} << 52 << 0 << any;
        QTest::newRow("progress") << "progress" << QVariantMap() << 16 << 0 << any;
        // Equal minimum and maximum: the position bar is fixed at 6 pixels.
        QTest::newRow("position") << "progress" << QVariantMap{{"role", "position"}} << 6 << 0 << 6;
    }

    void sizes()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        QFETCH(int, minHeight);
        QFETCH(int, minWidth);
        QFETCH(int, maxHeight);

        QWidget host;
        QWidget *widget = makeWidget(type, &host);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            widget->setProperty(it.key().toLatin1().constData(), it.value());
        // No window is shown. Polishing alone writes the sheet's sizes into the widget's limits.
        widget->ensurePolished();
        // A lower bound only, as padding and borders can add to the height given in the sheet.
        QVERIFY2(widget->minimumHeight() >= minHeight,
                 qPrintable(QString::number(widget->minimumHeight())));
        QVERIFY(widget->minimumWidth() >= minWidth);
        QCOMPARE(widget->maximumHeight(), maxHeight);
        // A row with a real maximum describes a fixed height, so the minimum must be equal to it.
        if (maxHeight != QWIDGETSIZE_MAX)
            QCOMPARE(widget->minimumHeight(), maxHeight);
    }

    // Text sizes and weights from the sheet; the monospaced families of the value and clock
    // labels must resolve to a fixed-pitch font on this system too.
    void fonts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("fixedPitch");

        auto role = [](const char *r) { return QVariantMap{{"role", r}}; };
        QTest::newRow("deck tag") << "label" << role("deckTag") << 12 << true << false;
        QTest::newRow("section") << "label" << role("section") << 11 << true << false;
        QTest::newRow("heading") << "label" << role("heading") << 14 << true << false;
        QTest::newRow("value") << "label" << role("value") << 14 << true << true;
        QTest::newRow("value small") << "label" << role("valueSmall") << 12 << true << true;
        QTest::newRow("clock") << "label" << role("clock") << 30 << true << true;
        QTest::newRow("small clock") << "label" << role("clockSmall") << 18 << true << true;
        QTest::newRow("mode") << "button" << QVariantMap{{"kind", "mode"}} << 13 << true << false;
        QTest::newRow("take") << "button" << QVariantMap{{"kind", "take"}} << 16 << true << false;
        QTest::newRow("show") << "button" << QVariantMap{{"show", true}} << 15 << true << false;
        // The combination has its own size: 20, neither the 16 of "take" nor the 15 of "show".
        QTest::newRow("take show")
            << "button" << QVariantMap{{"kind", "take"}, {"show", true}} << 20 << true << false;
        QTest::newRow("compact") << "button" << QVariantMap{{"kind", "compact"}} << 11 << true
                                 << false;
    }

    void fonts()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, fixedPitch);

        QWidget host;
        QWidget *widget = makeWidget(type, &host);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            widget->setProperty(it.key().toLatin1().constData(), it.value());
        // Until the widget is polished, font() does not yet carry the sheet's size and weight.
        widget->ensurePolished();
        const QFont font = widget->font();
        // pixelSize() is -1 for a font sized in points, so this also requires the sheet to give
        // pixels.
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
        // QFont holds what was asked for, QFontInfo the font actually found, so a missing family
        // shows up here. Rows with false make no demand either way.
        if (fixedPitch)
            QVERIFY2(QFontInfo(font).fixedPitch(), qPrintable(QFontInfo(font).family()));
    }
};

// Creates the QApplication that the widgets and qApp need before any test runs.
QTEST_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"
