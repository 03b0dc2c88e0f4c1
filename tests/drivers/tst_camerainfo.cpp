/*
 * Feeds hand-written VISCA version replies to CameraInfoReader::parseVersionReply and checks the
 * CameraInfo it fills in, with no socket or reader object involved. Each _data slot builds a
 * table, and Qt Test runs the slot of the same name once for each of its rows with a fresh
 * CameraInfo. The rows cover listed models, well-formed replies from unlisted ones, and input that
 * must be refused.
 */
#include "drivers/camerainfo.h"

#include "support/camerainfofakes.h"

#include <QtTest>

using kr::CameraInfo;
using kr::CameraInfoReader;
using kr::test::cameraInfoHex;

class TestCameraInfo : public QObject
{
    Q_OBJECT
private slots:
    void knownModels_data();
    void knownModels();
    void unknownModels_data();
    void unknownModels();
    void rejected_data();
    void rejected();
};

void TestCameraInfo::knownModels_data()
{
    // Bytes 2-3 hold the vendor, 4-5 the model and 6-7 the firmware: 90 50 0001 0617 0102 gives
    // vendor 0001, model 0617, firmware "0102".
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("model");
    QTest::newRow("FMK20SDI") << cameraInfoHex("90 50 0220 0950 0102 02 FF") << "FMK20SDI";
    QTest::newRow("BRC-X400") << cameraInfoHex("90 50 0001 051C 0102 02 FF") << "BRC-X400";
    QTest::newRow("BRC-X401") << cameraInfoHex("90 50 0001 051D 0102 02 FF") << "BRC-X401";
    QTest::newRow("ILME-FR7") << cameraInfoHex("90 50 0001 051E 0102 02 FF") << "ILME-FR7";
    QTest::newRow("BRC-AM7") << cameraInfoHex("90 50 0001 051F 0102 02 FF") << "BRC-AM7";
    QTest::newRow("SRG-X400") << cameraInfoHex("90 50 0001 0617 0102 02 FF") << "SRG-X400";
    QTest::newRow("SRG-X120") << cameraInfoHex("90 50 0001 0618 0102 02 FF") << "SRG-X120";
    QTest::newRow("SRG-201M2") << cameraInfoHex("90 50 0001 061A 0102 02 FF") << "SRG-201M2";
    QTest::newRow("SRG-HD1M2") << cameraInfoHex("90 50 0001 061B 0102 02 FF") << "SRG-HD1M2";
    QTest::newRow("SRG-X402") << cameraInfoHex("90 50 0001 061C 0102 02 FF") << "SRG-X402";
    // Exactly eight bytes are enough; the address byte is not looked at.
    QTest::newRow("eight bytes") << cameraInfoHex("A0 50 0001 0617 0102") << "SRG-X400";
}

void TestCameraInfo::knownModels()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, model);
    CameraInfo info;
    // Set beforehand to show that parsing leaves the MAC alone, since that comes from a separate
    // lookup.
    info.mac = QStringLiteral("02:00:00:00:00:01");
    QVERIFY(CameraInfoReader::parseVersionReply(reply, info));
    QVERIFY(info.identified);
    QCOMPARE(info.model, model);
    QCOMPARE(info.firmware, QStringLiteral("0102"));
    QCOMPARE(info.mac, QStringLiteral("02:00:00:00:00:01"));
}

void TestCameraInfo::unknownModels_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("sony, model not listed")
        << cameraInfoHex("90 50 0001 0999 012A 02 FF") << "SONY 0001-0999"
        << "012A";
    // A listed model code under another vendor is not that model.
    QTest::newRow("other vendor, sony model code")
        << cameraInfoHex("90 50 0002 0617 0000 02 FF") << "0002-0617"
        << "0000";
    // The firmware starts with an FF byte, the value that also ends a message, so the fields have
    // to be read by position and not up to the first FF.
    QTest::newRow("fomako vendor, sony model code")
        << cameraInfoHex("90 50 0220 051C FFFE 02 FF") << "0220-051C"
        << "FFFE";
    QTest::newRow("hex digits upper case")
        << cameraInfoHex("90 50 ab0c 0def 0a0b 02 FF") << "AB0C-0DEF"
        << "0A0B";
}

void TestCameraInfo::unknownModels()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, model);
    QFETCH(QString, firmware);
    CameraInfo info;
    QVERIFY(CameraInfoReader::parseVersionReply(reply, info));
    // An unlisted camera still counts as identified; its model is then built from the hex codes.
    QVERIFY(info.identified);
    QCOMPARE(info.model, model);
    QCOMPARE(info.firmware, firmware);
}

void TestCameraInfo::rejected_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty") << QByteArray();
    // One byte short: the second firmware byte at index 7 is missing.
    QTest::newRow("seven bytes") << cameraInfoHex("90 50 0001 0617 01");
    QTest::newRow("acknowledge") << cameraInfoHex("90 41 FF");
    // Long enough and well filled, so only the second byte, 51 instead of 50, can cause the
    // refusal.
    QTest::newRow("completion with data") << cameraInfoHex("90 51 0001 0617 0102 02 FF");
    // Padded to eight bytes so that the length check alone cannot turn it away.
    QTest::newRow("error") << cameraInfoHex("90 60 02 FF 00 00 00 00");
}

void TestCameraInfo::rejected()
{
    QFETCH(QByteArray, reply);
    CameraInfo info;
    // A marker value: a refused reply must leave the caller's data as it was, not half
    // overwritten.
    info.model = QStringLiteral("before");
    QVERIFY(!CameraInfoReader::parseVersionReply(reply, info));
    QVERIFY(!info.identified);
    QCOMPARE(info.model, QStringLiteral("before"));
    QVERIFY(info.firmware.isEmpty());
}

QTEST_GUILESS_MAIN(TestCameraInfo)
#include "tst_camerainfo.moc"
