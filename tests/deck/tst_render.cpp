/*
 * Checks the images drawn for keys, the info screen and the dial strip pixel by pixel, with no
 * stored pictures to compare against. Qt Test runs each private slot as a test, once per row
 * filled in by the slot of the same name ending in _data, and a failed QVERIFY or QCOMPARE leaves
 * the slot at once. checkInk, built on isBlend, decides whether a region holds only a background
 * and one ink colour. firstFit works out text fitting again from font widths, so fitText can be
 * judged with whatever fonts are installed. Margins, sizes and colours are repeated here and must
 * change together with the drawing code.
 */
#include "deck/render.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace kr::deck;

namespace {

// The colour expected of text and icons on a dimmed key, whatever its textColor; icons() and
// textColours() compare against it.
const QColor dim(107, 112, 121);

// Whether p could be antialiased ink of colour b on a: each channel lies between the two
// (text is blended with gamma correction, so only roughly on the straight line).
bool isBlend(QRgb p, const QColor &a, const QColor &b)
{
    // The tolerance widens the allowed range at both ends. For ink (43, 209, 190) on (28, 31, 36),
    // red may run from 24 to 47, so a white pixel with red 255 is refused. When a and b are the
    // same colour, the range shrinks to that colour plus or minus 4, which infoScreenElidesHeading
    // uses.
    const int tolerance = 4;
    const int pa[3] = {a.red(), a.green(), a.blue()};
    const int pb[3] = {b.red(), b.green(), b.blue()};
    const int pv[3] = {qRed(p), qGreen(p), qBlue(p)};
    for (int i = 0; i < 3; ++i) {
        if (pv[i] < std::min(pa[i], pb[i]) - tolerance ||
            pv[i] > std::max(pa[i], pb[i]) + tolerance)
            return false;
    }
    return true;
}

// Every pixel of the region is background a or ink of colour b; counts the inked pixels.
int checkInk(const QImage &image, const QRect &region, const QColor &a, const QColor &b,
             QString *bad)
{
    // Callers need both results: a count above 0 shows that something was drawn, and an empty bad
    // shows that no foreign colour was. A foreign pixel is reported but not counted, so the count
    // alone proves nothing about colours.
    int inked = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (!isBlend(p, a, b)) {
                // Only the first foreign pixel in row order is kept, so bad has to be empty on
                // entry. Callers that use one string for several regions check it after each call,
                // which ties the message to the right region.
                if (bad->isEmpty())
                    *bad = QString("pixel %1,%2 is %3").arg(x).arg(y).arg(QColor(p).name());
                continue;
            }
            // Any difference from the exact background counts as ink, even one inside the
            // tolerance. Both values are opaque here, because pixel() on an RGB32 image and
            // QColor::rgb() both give alpha 255, so only the colour decides.
            if (p != a.rgb())
                ++inked;
        }
    }
    return inked;
}

bool fitsAt(const QString &line, int width, int size)
{
    // Measures in bold because fitText returns a bold font, and a normal weight would give other
    // widths. A line exactly as wide as the space still fits.
    return QFontMetrics(deckFont(size, true)).horizontalAdvance(line) <= width;
}

// The split (0: one line, i: first i words on line one) that fits at a size, or -1.
int firstFit(const QString &text, int width, int size)
{
    // The single line is measured as given, with any leading, trailing or doubled blanks, whereas
    // the split lines below are joined with single blanks.
    if (fitsAt(text, width, size))
        return 0;
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    // For "Go to start" this tries "Go" / "to start" and then "Go to" / "start", so the shortest
    // first line wins. A text of one word never enters the loop and gives -1 when it is too wide.
    for (int i = 1; i < words.size(); ++i) {
        if (fitsAt(words.mid(0, i).join(' '), width, size) &&
            fitsAt(words.mid(i).join(' '), width, size))
            return i;
    }
    return -1;
}

} // namespace

// Lets a KeyLook be stored in a test data column and fetched again in textColours(). The macro has
// to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(kr::deck::KeyLook)

class TestRender : public QObject
{
    Q_OBJECT

private slots:
    void deckFontFamilies()
    {
        // A size of 0 must come back as 1, since QFont accepts only pixel sizes above zero. The
        // order of families matters only for the first entry; the second face just has to be in
        // the list.
        const QFont font = deckFont(0, true);
        QCOMPARE(font.families().value(0), QString("Yu Gothic UI"));
        QVERIFY(font.families().contains("Noto Sans CJK JP"));
        QCOMPARE(font.pixelSize(), 1);
        QCOMPARE(font.weight(), QFont::Bold);
        QCOMPARE(deckFont(17, false).weight(), QFont::Normal);
        QCOMPARE(deckFont(17, false).pixelSize(), 17);
        QVERIFY(font.styleStrategy() & QFont::PreferAntialias);
    }

    // Japanese key texts come out in real glyphs of a Japanese face, not missing-glyph boxes.
    void japaneseKeyText()
    {
        // The layout yields glyph runs only after a line has been created between beginLayout()
        // and endLayout(), so these calls have to come in this order.
        QTextLayout layout(QString::fromUtf8("スタート位置へ 前のプリセット"), deckFont(20, true));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        bool japanese = false;
        // Qt may spread one text over several faces, giving one run for each. A single run in a
        // Japanese face is enough, but no run at all may hold glyph index 0, which fonts reserve
        // for the missing glyph. The test therefore needs one of the two named fonts on the
        // machine.
        for (const QGlyphRun &run : runs) {
            const QString family = run.rawFont().familyName();
            japanese = japanese || family == "Yu Gothic UI" || family == "Noto Sans CJK JP";
            QVERIFY2(!run.glyphIndexes().contains(0), qPrintable(family));
        }
        QVERIFY(japanese);
    }

    void plainBackground_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("72") << 72;
        QTest::newRow("80") << 80;
        QTest::newRow("120") << 120;
    }

    void plainBackground()
    {
        QFETCH(int, size);
        KeyLook look;
        look.background = QColor(12, 200, 34);
        look.accent = Qt::red; // no outline on a key without content
        // Dimming acts on text and icons only, so the background has to keep its full colour here.
        look.dimmed = true;
        const QImage image = renderKey(look, size);
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // Comparing with a completely filled image covers each pixel, so a stray outline or dot
        // anywhere on the key fails the test.
        QImage expected(size, size, QImage::Format_RGB32);
        expected.fill(look.background);
        QCOMPARE(image, expected);
    }

    void outline_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("width");
        QTest::newRow("72: width 3") << 72 << 3;
        QTest::newRow("80: width 4") << 80 << 4;
        QTest::newRow("96: width 4") << 96 << 4;
        QTest::newRow("120: width 6") << 120 << 6;
    }

    void outline()
    {
        QFETCH(int, size);
        QFETCH(int, width);
        KeyLook look;
        look.background = QColor(10, 20, 30);
        look.accent = QColor(250, 60, 10);
        // The icon is there to give the key content, because a key without content gets no
        // outline. It starts below the rows sampled near the edge, so it does not disturb the
        // background checks.
        look.icon = KeyIcon::up;
        const QImage image = renderKey(look, size);
        const QRgb accent = look.accent.rgb();
        const QRgb bg = look.background.rgb();
        const int mid = size / 2;
        // The stroke is centred on a rectangle at w/2 (truncated) of edge size - w.
        const double near = width / 2, far = width / 2 + size - width;
        // The first and last pixels that the stroke covers completely are computed on each side;
        // half covered ones are left out. For size 72 and width 3, near is 1 and far is 70, so the
        // near stroke runs from -0.5 to 2.5 and fills pixels 0 and 1, and the far one runs from
        // 68.5 to 71.5 and fills 69 and 70.
        const int nearFirst = 0;
        const int nearLast = int(std::floor(near + width / 2.0)) - 1;
        const int farFirst = int(std::ceil(far - width / 2.0));
        // The stroke may reach past the image, so its end is capped at the image size. With size
        // 80 and width 4 it ends exactly at 80, and the last full pixel is 79.
        const int farLast = std::min(size, int(std::floor(far + width / 2.0))) - 1;
        for (int x : {nearFirst, nearLast, farFirst, farLast}) {
            QVERIFY2(image.pixel(x, mid) == accent, qPrintable(QString("x %1").arg(x)));
            QVERIFY2(image.pixel(mid, x) == accent, qPrintable(QString("y %1").arg(x)));
        }
        // Two pixels further in skips the one that may be half covered. For size 72 that means
        // pixels 3 and 67, while 2 and 68 may be a mixture.
        for (int x : {nearLast + 2, farFirst - 2}) {
            QVERIFY2(image.pixel(x, mid) == bg, qPrintable(QString("x %1").arg(x)));
            QVERIFY2(image.pixel(mid, x) == bg, qPrintable(QString("y %1").arg(x)));
        }

        // An accent with alpha 0 has to leave the edge in the background colour, although the icon
        // still gives the key content.
        look.accent = QColor(250, 60, 10, 0);
        QCOMPARE(renderKey(look, size).pixel(0, mid), bg);
    }

    void icons_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("dimmed");
        // A point inside and one beyond the tip, relative to the centre, in icon edges.
        QTest::addColumn<QPointF>("inside");
        QTest::addColumn<QPointF>("outside");
        QTest::newRow("up 72") << 72 << int(KeyIcon::up) << false << QPointF(0, 0.15)
                               << QPointF(0, -0.49);
        QTest::newRow("down 96") << 96 << int(KeyIcon::down) << false << QPointF(0, -0.15)
                                 << QPointF(0, 0.49);
        QTest::newRow("left 120") << 120 << int(KeyIcon::left) << false << QPointF(0.15, 0)
                                  << QPointF(-0.49, 0);
        QTest::newRow("right 80") << 80 << int(KeyIcon::right) << false << QPointF(-0.15, 0)
                                  << QPointF(0.49, 0);
        QTest::newRow("up dimmed")
            << 72 << int(KeyIcon::up) << true << QPointF(0, 0.15) << QPointF(0, -0.49);
    }

    void icons()
    {
        QFETCH(int, size);
        QFETCH(int, icon);
        QFETCH(bool, dimmed);
        QFETCH(QPointF, inside);
        QFETCH(QPointF, outside);
        KeyLook look;
        look.icon = KeyIcon(icon);
        look.textColor = QColor(255, 200, 0);
        look.dimmed = dimmed;
        const QImage image = renderKey(look, size);

        // Alone on the key, the icon is a square of a quarter key, centred across the free
        // area and lowered from its top.
        const int m = std::max(3, size / 18);
        // For size 72, m is 4, e is 18, left is 27 and top is 7, so the centre is (36, 16). The
        // "up" row then samples (36, 19) inside the arrow and (36, 7) beyond its tip, after
        // rounding.
        const int e = size / 4;
        const int left = m + (size - 2 * m) / 2 - e / 2;
        const int top = m + std::max(1, size / 24);
        const QPointF centre(left + e / 2.0, top + e / 2.0);
        const QPoint in = (centre + inside * e).toPoint();
        const QPoint out = (centre + outside * e).toPoint();
        QCOMPARE(QColor(image.pixel(in)), dimmed ? dim : look.textColor);
        QCOMPARE(QColor(image.pixel(out)), look.background);
        // Nothing else is drawn below the icon.
        QCOMPARE(QColor(image.pixel(size / 2, top + e + 3)), look.background);
    }

    void drawKeyIconKeepsPainterState()
    {
        // The rectangle is wider than high on purpose, to show that the icon keeps its proportions
        // and is centred. Its centre is (20, 10), so the tip ends at x 28: pixel 26 is inside and
        // 29 is outside.
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setPen(QPen(Qt::green, 3));
        p.setBrush(Qt::blue);
        drawKeyIcon(p, KeyIcon::right, QRectF(0, 0, 40, 20), Qt::red);
        QCOMPARE(p.pen().color(), QColor(Qt::green));
        QCOMPARE(p.brush().color(), QColor(Qt::blue));
        p.end();
        // The edge is the smaller side: 20, so the tip lies 8 right of the centre.
        QCOMPARE(QColor(image.pixel(26, 10)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(29, 10)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(20, 1)), QColor(Qt::black)); // no pen stroke

        // Drawing KeyIcon::none must change nothing, so the copy has to stay equal to the image it
        // was taken from.
        QImage untouched(image);
        QPainter q(&untouched);
        drawKeyIcon(q, KeyIcon::none, QRectF(0, 0, 40, 40), Qt::white);
        q.end();
        QCOMPARE(untouched, image);
    }

    void textColours_data()
    {
        QTest::addColumn<KeyLook>("look");
        QTest::addColumn<QColor>("ink");

        // Each row stores a copy of the look, so changing the same variable afterwards does not
        // alter rows already added. The rows for small therefore build on one another, and their
        // order matters.
        KeyLook all;
        all.caption = "PRESET";
        all.title = "Go to start";
        all.subtitle = "3/4";
        all.icon = KeyIcon::left;
        all.dimmed = true;
        QTest::newRow("dimmed white look") << all << dim;

        KeyLook small;
        small.caption = "CAMERA";
        small.subtitle = "Camera 2";
        QTest::newRow("small lines are not white") << small << QColor(200, 204, 210);
        small.textColor = Qt::black;
        small.background = QColor(253, 214, 99);
        QTest::newRow("small lines black on black text") << small << QColor(Qt::black);
        small.dimmed = true;
        QTest::newRow("dimmed wins over black") << small << dim;

        KeyLook title;
        title.title = "GO";
        title.icon = KeyIcon::down;
        title.textColor = QColor(255, 200, 0);
        QTest::newRow("title and icon in the text colour") << title << QColor(255, 200, 0);
    }

    void textColours()
    {
        QFETCH(KeyLook, look);
        QFETCH(QColor, ink);
        const int size = 96;
        const QImage image = renderKey(look, size);
        QString bad;
        // The whole key is checked against one ink, so caption, title, subtitle and icon must all
        // share it. An outline or a second text colour would show up in bad.
        const int inked = checkInk(image, image.rect(), look.background, ink, &bad);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        QVERIFY(inked > 20);
    }

    void textStaysInsideTheMargin_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("72: margin 4") << 72;
        QTest::newRow("120: margin 6") << 120;
    }

    void textStaysInsideTheMargin()
    {
        QFETCH(int, size);
        KeyLook look;
        look.caption = "WWWWWWWWWWWWWWWWWWWW";
        look.title = "WWWWWWWWWWWWWWWWWWWWWWWWW";
        look.subtitle = "MMMMMMMMMMMMMMMMMMMMMMMMMM";
        const QImage image = renderKey(look, size);
        const int m = std::max(3, size / 18);
        // One pixel of antialiasing may spill into the margin.
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // For size 72, m is 4 and text may touch pixels 3 to 68, which leaves 0 to 2 and
                // 69 to 71 as the strip that has to stay background.
                if (x >= m - 1 && x <= size - m && y >= m - 1 && y <= size - m)
                    continue;
                QVERIFY2(image.pixel(x, y) == look.background.rgb(),
                         qPrintable(QString("%1,%2").arg(x).arg(y)));
            }
        }
    }

    void fitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("largest");
        QTest::addColumn<int>("smallest");
        QTest::newRow("short word") << "GO" << 64 << 21 << 10;
        QTest::newRow("three words on a small key") << "Go to start" << 64 << 21 << 10;
        QTest::newRow("three words, narrow") << "Go to start" << 40 << 30 << 8;
        QTest::newRow("two words") << "Previous preset" << 84 << 28 << 14;
        QTest::newRow("extra blanks") << "  Go   to  start " << 50 << 24 << 10;
        QTest::newRow("long single word") << "Supercalifragilisticexpialidocious" << 64 << 21 << 10;
        QTest::newRow("japanese without blanks") << "スタート位置へ" << 64 << 21 << 10;
        QTest::newRow("largest below smallest") << "GO" << 64 << 5 << 10;
        QTest::newRow("nothing fits at all") << "A B" << 0 << 12 << 10;
    }

    void fitText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, largest);
        QFETCH(int, smallest);
        QStringList lines;
        // The namespace is spelled out because the slot of the same name hides the function inside
        // this class.
        const QFont font = kr::deck::fitText(text, width, largest, smallest, &lines);
        const int size = font.pixelSize();
        QCOMPARE(font.weight(), QFont::Bold);
        QVERIFY(lines.size() == 1 || lines.size() == 2);

        // No larger size would have fitted.
        for (int s = std::max(size + 1, smallest); s <= largest; ++s)
            QVERIFY2(firstFit(text, width, s) < 0, qPrintable(QString("size %1 fits").arg(s)));

        // The size range is tested as well as the split: with largest 5 and smallest 10, "GO"
        // would fit at 10, yet the row belongs to the fallback. Elision leaves such a short text
        // unchanged. A returned size below smallest also lands here and fails the first
        // comparison.
        const int split = firstFit(text, width, size);
        if (size < smallest || size > largest || split < 0) {
            // Nothing fitted: the smallest size, elided on one line.
            QCOMPARE(size, smallest);
            QCOMPARE(lines.size(), 1);
            QCOMPARE(
                lines.first(),
                QFontMetrics(deckFont(smallest, true)).elidedText(text, Qt::ElideRight, width));
            return;
        }
        // The chosen lines fit, hold all the words, and are the shortest first line that fits.
        for (const QString &line : lines)
            QVERIFY(fitsAt(line, width, size));
        const QStringList words = text.split(' ', Qt::SkipEmptyParts);
        // On one line the text must come back untouched, blanks included; on two lines the words
        // are joined with single blanks.
        if (split == 0) {
            QCOMPARE(lines, QStringList{text});
        } else {
            QCOMPARE(lines,
                     (QStringList{words.mid(0, split).join(' '), words.mid(split).join(' ')}));
        }
    }

    void infoScreen_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("stateColour");
        QTest::newRow("idle") << false << QColor(28, 31, 36) << QColor(43, 209, 190);
        QTest::newRow("running") << true << QColor(58, 13, 13) << QColor(255, 107, 107);
    }

    void infoScreen()
    {
        QFETCH(bool, running);
        QFETCH(QColor, background);
        QFETCH(QColor, stateColour);
        ScreenLook look{"Idle", "0:05", "Preset 1", running};
        const QSize size(248, 58);
        const QImage image = renderInfoScreen(look, size);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // Opposite corners are sampled to show that the background reaches the full size of the
        // screen.
        QCOMPARE(QColor(image.pixel(0, 0)), background);
        QCOMPARE(QColor(image.pixel(247, 57)), background);

        QString bad;
        // State top left, clock top right, heading bottom left, each in its own colour.
        QVERIFY(checkInk(image, QRect(0, 0, 100, 28), background, stateColour, &bad) > 0);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        // The gap between x 100 and 150 is not checked, so state and heading may differ in length
        // without breaking the test.
        QVERIFY(checkInk(image, QRect(150, 0, 98, 58), background, Qt::white, &bad) > 0);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        QVERIFY(checkInk(image, QRect(0, 32, 100, 26), background, Qt::white, &bad) > 0);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
    }

    void infoScreenElidesHeading()
    {
        ScreenLook look{"", "", QString(80, 'W'), false};
        const QImage image = renderInfoScreen(look, QSize(248, 58));
        QString bad;
        // With the background passed as ink too, a count of 0 together with an empty bad means
        // that the last 5 columns of the lower half are exactly background. Both are needed: a
        // slight tint would raise the count, and a strong one would only fill bad.
        QCOMPARE(
            checkInk(image, QRect(243, 29, 5, 29), QColor(28, 31, 36), QColor(28, 31, 36), &bad),
            0);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
    }

    void dialStrip_data()
    {
        QTest::addColumn<int>("dials");
        QTest::addColumn<bool>("running");
        QTest::newRow("no dials") << 0 << false;
        QTest::newRow("one dial takes the width") << 1 << true;
        QTest::newRow("three dials") << 3 << false;
        QTest::newRow("four dials") << 4 << true;
    }

    void dialStrip()
    {
        QFETCH(int, dials);
        QFETCH(bool, running);
        const QSize size(800, 100);
        const int band = 26;
        const QColor bandColour = running ? QColor(197, 34, 31) : QColor(28, 31, 36);
        const QColor panelColour(37, 41, 48);
        const QColor labelColour(43, 209, 190);
        QList<DialLook> looks;
        for (int i = 0; i < dials; ++i)
            looks.append(DialLook{"Pan", "42", labelColour});
        const ScreenLook screen{"Running", "1:23", "Preset 3", running};
        const QImage image = renderDialStrip(looks, screen, size);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB32);

        // Column 797 is near the right end of the band, away from the text checked in the left
        // half.
        QCOMPARE(QColor(image.pixel(797, 0)), bandColour);
        QCOMPARE(QColor(image.pixel(797, band - 1)), bandColour);
        QString bad;
        QVERIFY(checkInk(image, QRect(0, 0, 400, band), bandColour, Qt::white, &bad) > 0);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));

        // Without dials everything below the band is black. Returning here also keeps the division
        // by dials below from dividing by zero.
        if (dials == 0) {
            for (int y = band; y < 100; ++y)
                for (int x = 0; x < 800; ++x)
                    QCOMPARE(image.pixel(x, y), QColor(Qt::black).rgb());
            return;
        }
        // Integer division drops the remainder: three dials get 266 pixels each, ending at 798, so
        // columns 798 and 799 belong to no panel and are checked at the end.
        const int width = 800 / dials;
        const int mid = band + 37;
        const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
        // For the second of three dials, left is 266 and right is 531: the panel colour runs from
        // 268 to 529, with black at 267 and 530. Neighbouring panels are thus 4 pixels apart.
        for (int i = 0; i < dials; ++i) {
            const int left = i * width;
            const int right = left + width - 1;
            // The panel is inset by 2 at the sides and bottom and 3 at the top.
            QCOMPARE(at(left + 1, mid), QColor(Qt::black));
            QCOMPARE(at(left + 2, mid), panelColour);
            QCOMPARE(at(right - 2, mid), panelColour);
            QCOMPARE(at(right - 1, mid), QColor(Qt::black));
            QCOMPARE(at(left + 5, band + 2), QColor(Qt::black));
            QCOMPARE(at(left + 5, band + 3), panelColour);
            QCOMPARE(at(left + 5, 97), panelColour);
            QCOMPARE(at(left + 5, 98), QColor(Qt::black));
            // Label on the left in the dial's colour, value on the right in white.
            QVERIFY(checkInk(image, QRect(left + 3, band + 4, 80, 68), panelColour, labelColour,
                             &bad) > 0);
            QVERIFY2(bad.isEmpty(), qPrintable(bad));
            QVERIFY(checkInk(image, QRect(right - 82, band + 4, 80, 68), panelColour, Qt::white,
                             &bad) > 0);
            QVERIFY2(bad.isEmpty(), qPrintable(bad));
        }
        // Pixels past the last whole panel stay black.
        for (int x = dials * width; x < 800; ++x)
            QCOMPARE(at(x, mid), QColor(Qt::black));
    }
};

// Fonts and text drawing need a GUI application object, which this macro creates. The moc file is
// included because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestRender)
#include "tst_render.moc"
