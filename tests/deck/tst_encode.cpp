/*
 * Checks the bytes the encoders produce for key and screen pictures, and where the corners of a
 * picture land once those bytes are decoded again. BMP output is compared byte for byte, while
 * JPEG output is lossy and is therefore decoded and sampled at a few points with a tolerance.
 * Small numbered pictures pin down turning and mirroring pixel by pixel; pictures with coloured
 * corners follow the whole path of scaling, turning and encoding for a model. The flag jpegWarned
 * outlives a single test, so the test that depends on it clears it first.
 */
#include "deck/encode.h"
#include "support/hex.h"

#include <QImageWriter>
#include <QtTest>

using namespace kr::deck;
using namespace kr::deck::test;

namespace {

// A 3x3 picture whose pixel (x, y) holds the number y * 3 + x in its red channel.
QImage numbered()
{
    // The nine pixels hold 0 to 8, one digit each, so the text made by numbersOf() has one
    // character per pixel and reads as three rows of three.
    QImage image(3, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(y * 3 + x, 0, 0));
    return image;
}

// Joins the red values row by row without a separator, so numbered() itself gives 012345678.
// Values of 10 or more would make the text ambiguous.
QString numbersOf(const QImage &image)
{
    QString out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out += QString::number(qRed(image.pixel(x, y)));
    return out;
}

// Red, green and blue corner blocks, a quarter of each side, so they survive JPEG and scaling.
QImage markers(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    // Integer division: a side of 80 gives blocks of 20, a side of 58 blocks of 14. A side under 4
    // pixels would get no block.
    const int bw = size.width() / 4;
    const int bh = size.height() / 4;
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
            // The - 1 keeps the mirrored coordinate inside the picture: x = 0 is the last column.
            // The bottom right corner stays grey, as three distinct corners already tell every
            // turn and mirror apart.
            image.setPixel(size.width() - 1 - x, y, qRgb(0, 255, 0));
            image.setPixel(x, size.height() - 1 - y, qRgb(0, 0, 255));
        }
    }
    return image;
}

// Any name other than TL, TR and BL, a misspelt one included, means the bottom right.
QPoint corner(const QString &name, QSize size)
{
    // The centre of a corner block.
    const int x = size.width() / 8;
    // An eighth of the side is half a block. With 72 pixels a block covers 0 to 17 and the sample
    // sits at 9, away from edges that JPEG and scaling blur.
    const int y = size.height() / 8;
    const int right = size.width() - 1 - x;
    const int bottom = size.height() - 1 - y;
    if (name == "TL")
        return {x, y};
    if (name == "TR")
        return {right, y};
    if (name == "BL")
        return {x, bottom};
    return {right, bottom};
}

bool near(QRgb a, QRgb b)
{
    // Wide enough for JPEG loss, yet too narrow to confuse the markers: two pure colours differ by
    // 255 in two channels, and each differs from the grey by at least 127 in every channel.
    const int tolerance = 40;
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Where the red, green and blue blocks of markers() are expected after decoding.
void checkMarkers(const QImage &decoded, QSize size, const QStringList &where)
{
    // The size comes first because the sample points below are derived from it and could lie
    // outside a smaller picture. A failed check returns from this helper only, so callers make it
    // their last step.
    QCOMPARE(decoded.size(), size);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        // The list gives the places of red, green and blue in that order and must have three
        // entries.
        const QPoint at = corner(where.at(i), size);
        const QRgb got = decoded.pixel(at);
        QVERIFY2(near(got, colours[i]), qPrintable(QString("marker %1 at %2: got %3")
                                                       .arg(i)
                                                       .arg(where.at(i))
                                                       .arg(QColor(got).name())));
    }
    // No block reaches the middle, so another colour here means that the picture was moved or
    // enlarged too far.
    const QRgb grey = decoded.pixel(size.width() / 2, size.height() / 2);
    QVERIFY(near(grey, qRgb(128, 128, 128)));
}

} // namespace

class TestEncode : public QObject
{
    Q_OBJECT

private slots:
    void jpegPluginAvailable()
    {
        // Checked before anything is encoded, so that a missing plugin is reported by name and not
        // as an empty or undecodable picture.
        QVERIFY2(QImageWriter::supportedImageFormats().contains("jpg"),
                 "Qt's jpeg image plugin is missing");
        const QByteArray bytes = encodeJpeg(markers(QSize(72, 72)));
        QVERIFY(bytes.startsWith("\xff\xd8\xff"));
        // A JPEG stream ends with this marker, so a stream that was cut off fails here even if its
        // start is right.
        QVERIFY(bytes.endsWith("\xff\xd9"));
        QCOMPARE(QImage::fromData(bytes, "JPG").size(), QSize(72, 72));
    }

    void bmp_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("expected");

        QImage six(3, 2, QImage::Format_RGB32);
        six.setPixel(0, 0, qRgb(255, 0, 0));
        six.setPixel(1, 0, qRgb(0, 255, 0));
        six.setPixel(2, 0, qRgb(0, 0, 255));
        six.setPixel(0, 1, qRgb(1, 2, 3));
        six.setPixel(1, 1, qRgb(10, 20, 30));
        six.setPixel(2, 1, qRgb(255, 255, 255));
        // Three pixels take 9 bytes and are padded to 12, so two rows make 24 (18 hex) and the
        // file 54 + 24 = 78 (4e hex). The lower row comes first and each pixel is stored as blue,
        // green, red: 1, 2, 3 becomes 03 02 01.
        QTest::newRow("3x2, bottom row first, 3 bytes padding")
            << six
            << "42 4d 4e 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 03 00 00 00 02 00 00 00 "
               "01 00 18 00 00 00 00 00 18 00 00 00 13 0b 00 00 13 0b 00 00 00 00 00 00 00 00 "
               "00 00 "
               "03 02 01 1e 14 0a ff ff ff 00 00 00 "
               "00 00 ff 00 ff 00 ff 00 00 00 00 00";

        QImage four(4, 1, QImage::Format_ARGB32);
        // A fully transparent pixel must keep its colour and not turn black, so 33 22 11 is
        // expected for it.
        four.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0x00));
        four.setPixel(1, 0, qRgba(0x44, 0x55, 0x66, 0xff));
        four.setPixel(2, 0, qRgba(0x77, 0x88, 0x99, 0xff));
        four.setPixel(3, 0, qRgba(0xaa, 0xbb, 0xcc, 0xff));
        QTest::newRow("4x1 needs no padding, alpha dropped")
            << four
            << "42 4d 42 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 04 00 00 00 01 00 00 00 "
               "01 00 18 00 00 00 00 00 0c 00 00 00 13 0b 00 00 13 0b 00 00 00 00 00 00 00 00 "
               "00 00 "
               "33 22 11 66 55 44 99 88 77 cc bb aa";

        // A third pixel format, which must give the same layout. Here 6 bytes are padded to 8, and
        // the file has 54 + 8 = 62 (3e hex) bytes.
        QImage two(2, 1, QImage::Format_RGB888);
        two.setPixel(0, 0, qRgb(1, 2, 3));
        two.setPixel(1, 0, qRgb(4, 5, 6));
        QTest::newRow("2x1 padded by 2")
            << two
            << "42 4d 3e 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 02 00 00 00 01 00 00 00 "
               "01 00 18 00 00 00 00 00 08 00 00 00 13 0b 00 00 13 0b 00 00 00 00 00 00 00 00 "
               "00 00 "
               "03 02 01 06 05 04 00 00";
    }

    void bmp()
    {
        QFETCH(QImage, image);
        QFETCH(QString, expected);
        // Both sides are compared as hex text, so a failure shows readable bytes and the spacing
        // of the expected string does not matter.
        QCOMPARE(toHex(encodeBmp(image)), toHex(hexBytes(expected)));
    }

    void bmpKeySize()
    {
        const QByteArray bytes = encodeBmp(markers(QSize(80, 80)));
        // A row of 80 * 3 = 240 bytes needs no padding, so the size is 54 + 240 * 80 = 19254.
        QCOMPARE(bytes.size(), 19254);
        // BMP is lossless, so the pictures must match exactly. Comparing two QImages also compares
        // their formats, hence the conversion.
        QCOMPARE(QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32),
                 markers(QSize(80, 80)));
        QVERIFY(encodeBmp(QImage()).isEmpty());
    }

    void orient_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("mirrorHorizontal");
        QTest::addColumn<bool>("mirrorVertical");
        QTest::addColumn<QString>("expected"); // pixel numbers row by row
        QTest::newRow("nothing") << 0 << false << false << "012345678";
        QTest::newRow("full turn is nothing") << 360 << false << false << "012345678";
        // The right column 2, 5, 8 becomes the top row.
        QTest::newRow("quarter turn against the clock") << 90 << false << false << "258147036";
        // Fixes the order of the steps: the turn gives 258 147 036, and flipping that gives 036
        // 147 258. Flipping before turning would give 852 741 630.
        QTest::newRow("quarter turn and flip transpose") << 90 << false << true << "036147258";
        QTest::newRow("both mirrors are a half turn") << 0 << true << true << "876543210";
        QTest::newRow("left to right") << 0 << true << false << "210543876";
        QTest::newRow("top to bottom") << 0 << false << true << "678345012";
    }

    void orient()
    {
        QFETCH(int, rotation);
        QFETCH(bool, mirrorHorizontal);
        QFETCH(bool, mirrorVertical);
        QFETCH(QString, expected);
        QCOMPARE(numbersOf(orientImage(numbered(), rotation, mirrorHorizontal, mirrorVertical)),
                 expected);
    }

    void keyOrientation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("input");
        // Where the red (top left), green (top right) and blue (bottom left) blocks end up.
        QTest::addColumn<QStringList>("where");
        // Red stays in place while green and blue swap corners, which is a transpose and not a
        // turn.
        QTest::newRow("mini transposed") << 0 << QSize(80, 80) << QStringList{"TL", "BL", "TR"};
        QTest::newRow("neo half turn") << 1 << QSize(96, 96) << QStringList{"BR", "BL", "TR"};
        QTest::newRow("mk2 half turn") << 2 << QSize(72, 72) << QStringList{"BR", "BL", "TR"};
        QTest::newRow("xl half turn") << 3 << QSize(96, 96) << QStringList{"BR", "BL", "TR"};
        QTest::newRow("plus as drawn") << 4 << QSize(120, 120) << QStringList{"TL", "TR", "BL"};
        // The input is not square. Fitted with bars it would be 72x50 and start at row 11, so the
        // sample at row 9 would miss the blocks.
        QTest::newRow("mk2 scaled from a larger picture")
            << 2 << QSize(144, 100) << QStringList{"BR", "BL", "TR"};
        QTest::newRow("mini scaled from a smaller picture")
            << 0 << QSize(60, 70) << QStringList{"TL", "BL", "TR"};
    }

    void keyOrientation()
    {
        QFETCH(int, kind);
        QFETCH(QSize, input);
        QFETCH(QStringList, where);
        const ModelInfo &m = modelInfo(ModelKind(kind));
        const QByteArray bytes = encodeKeyImage(m, markers(input));
        QVERIFY(bytes.startsWith(m.jpeg ? QByteArray("\xff\xd8\xff") : QByteArray("BM")));
        // The BMP size is fixed whatever the input size, since the picture is scaled to 80x80
        // before it is encoded.
        if (!m.jpeg)
            QCOMPARE(bytes.size(), 19254);
        const QImage decoded = QImage::fromData(bytes, m.jpeg ? "JPG" : "BMP");
        checkMarkers(decoded, QSize(m.keyImageSize, m.keyImageSize), where);
    }

    void screenOrientation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("input");
        QTest::addColumn<QStringList>("where"); // empty: no bytes at all
        QTest::newRow("neo mirrored both ways")
            << 1 << QSize(248, 58) << QStringList{"BR", "BL", "TR"};
        QTest::newRow("plus as drawn") << 4 << QSize(800, 100) << QStringList{"TL", "TR", "BL"};
        QTest::newRow("plus scaled") << 4 << QSize(400, 60) << QStringList{"TL", "TR", "BL"};
        QTest::newRow("mk2 has no screen") << 2 << QSize(100, 100) << QStringList{};
        QTest::newRow("mini has no screen") << 0 << QSize(100, 100) << QStringList{};
    }

    void screenOrientation()
    {
        QFETCH(int, kind);
        QFETCH(QSize, input);
        QFETCH(QStringList, where);
        const ModelInfo &m = modelInfo(ModelKind(kind));
        const QByteArray bytes = encodeScreenImage(m, markers(input));
        // Must return before checkMarkers(), which would read three entries from an empty list.
        if (where.isEmpty()) {
            QVERIFY(bytes.isEmpty());
            return;
        }
        QVERIFY(bytes.startsWith("\xff\xd8\xff"));
        checkMarkers(QImage::fromData(bytes, "JPG"), m.screenSize, where);
    }

    void nullPicturesGiveNoBytes()
    {
        // Runs over models with and without a screen, and over both image formats.
        for (ModelKind kind : allModels()) {
            QVERIFY(encodeKeyImage(modelInfo(kind), QImage()).isEmpty());
            QVERIFY(encodeScreenImage(modelInfo(kind), QImage()).isEmpty());
        }
    }

    void jpegFailureWarnsOnce()
    {
        // While the flag is set no warning is given, and ignoreMessage() fails a test whose
        // expected message never arrives.
        jpegWarned = false;
        // The \S at the end demands some reason after the colon, not just the fixed text.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^STREAMDECK JPEG encoding failed: \\S"));
        QVERIFY(encodeJpeg(QImage()).isEmpty());
        QVERIFY(jpegWarned);
        // From here to the end of this test such a warning is a failure, so the second null
        // picture must fail silently.
        QTest::failOnWarning(QRegularExpression("STREAMDECK"));
        QVERIFY(encodeJpeg(QImage()).isEmpty());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below for the
// slots to be found.
QTEST_MAIN(TestEncode)
#include "tst_encode.moc"
