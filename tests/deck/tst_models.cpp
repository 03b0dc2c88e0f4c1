/*
 * Pins down the fixed facts about the device models and the table that maps USB vendor and product
 * numbers to them. The kind number ties it together: it selects a model's data, gives its place in
 * allModels() and is what an id or a product resolves to. The expected values are written out here
 * and not taken from the tables under test, so a change to a model or product has to be made in
 * both places.
 */
#include "deck/model.h"

#include <QtTest>

using namespace kr::deck;

class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("keySize");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("dials");
        QTest::addColumn<int>("touchKeys");
        // A default QSize stands for no screen.
        QTest::newRow("mini") << 0 << "mini" << 6 << 3 << 80 << QSize() << 0 << 0;
        // The touch points are counted apart from the 8 keys.
        QTest::newRow("neo") << 1 << "neo" << 8 << 4 << 96 << QSize(248, 58) << 0 << 2;
        QTest::newRow("mk2") << 2 << "mk2" << 15 << 5 << 72 << QSize() << 0 << 0;
        QTest::newRow("xl") << 3 << "xl" << 32 << 8 << 96 << QSize() << 0 << 0;
        QTest::newRow("plus") << 4 << "plus" << 8 << 4 << 120 << QSize(800, 100) << 4 << 0;
    }

    void rows()
    {
        QFETCH(int, kind);
        QFETCH(QString, id);
        QFETCH(int, keys);
        QFETCH(int, columns);
        QFETCH(int, keySize);
        QFETCH(QSize, screen);
        QFETCH(int, dials);
        QFETCH(int, touchKeys);
        // The numbers in the rows are cast straight to the enum, so reordering its values breaks
        // this test.
        const ModelInfo &m = modelInfo(ModelKind(kind));
        QCOMPARE(int(m.kind), kind);
        QCOMPARE(m.id, id);
        QCOMPARE(m.keyCount, keys);
        QCOMPARE(m.columns, columns);
        // Ties the row count, which has no column of its own, to the others: 15 keys in 5 columns
        // means 3 rows. Touch points are not part of the grid.
        QCOMPARE(m.columns * m.rows, m.keyCount);
        QCOMPARE(m.keyImageSize, keySize);
        QCOMPARE(m.screenSize, screen);
        // A default QSize is -1 by -1, thus both invalid and empty, so isEmpty() on the model's
        // size is enough to tell that it has no screen.
        QCOMPARE(m.screenSize.isEmpty(), !screen.isValid());
        QCOMPARE(m.dialCount, dials);
        QCOMPARE(m.touchKeyCount, touchKeys);
        QCOMPARE(modelFromId(id), std::optional<ModelKind>(ModelKind(kind)));
        // The list must be in the order of the kind numbers, as the position is compared with the
        // kind.
        QCOMPARE(int(allModels().at(kind)), kind);
    }

    void protocolsDiffer()
    {
        // Only the Mini speaks the old protocol, with BMP images and its own lengths.
        for (ModelKind kind : allModels()) {
            const ModelInfo &m = modelInfo(kind);
            QCOMPARE(m.newProtocol, kind != mini);
            QCOMPARE(m.jpeg, kind != mini);
            QCOMPARE(m.featureReportLength, kind == mini ? 17 : 32);
            QCOMPARE(m.imageHeaderLength, kind == mini ? 16 : 8);
            // The first key byte of an input report, which is why the shortest full key report has
            // 1 + 6 = 7 bytes on the Mini.
            QCOMPARE(m.keyOffset, kind == mini ? 1 : 4);
            QCOMPARE(m.outputReportLength, 1024);
        }
        QCOMPARE(allModels().size(), 5);
    }

    void unknownKindFallsBackToMini()
    {
        // 5 is one past the last kind and -1 one before the first, so both ends of the lookup are
        // tried. The caller gets usable data either way and no error.
        QCOMPARE(modelInfo(ModelKind(5)).id, QString("mini"));
        QCOMPARE(modelInfo(ModelKind(-1)).id, QString("mini"));
    }

    void modelIdsAreExact_data()
    {
        QTest::addColumn<QString>("id");
        // An id is matched as it stands: letter case is not folded, blanks are not trimmed, and a
        // display name is not an id. Unlike an unknown kind, an unknown id gives no model at all
        // and does not fall back to mini.
        QTest::newRow("capital") << "Mini";
        QTest::newRow("upper") << "XL";
        QTest::newRow("blank") << " mk2";
        QTest::newRow("name") << "Stream Deck +";
        QTest::newRow("empty") << "";
    }

    void modelIdsAreExact()
    {
        QFETCH(QString, id);
        QVERIFY(!modelFromId(id).has_value());
    }

    void products_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("name");
        QTest::newRow("mini") << 0x0FD9 << 0x0063 << true << 0 << "Stream Deck Mini";
        QTest::newRow("mini module")
            << 0x0FD9 << 0x00B8 << true << 0 << "Stream Deck Mini MK.2 Module";
        QTest::newRow("neo") << 0x0FD9 << 0x009A << true << 1 << "Stream Deck Neo";
        QTest::newRow("original v2") << 0x0FD9 << 0x006D << true << 2 << "Stream Deck Original v2";
        QTest::newRow("mk2 module")
            << 0x0FD9 << 0x00B9 << true << 2 << "Stream Deck MK.2 v2 / Module";
        QTest::newRow("xl") << 0x0FD9 << 0x006C << true << 3 << "Stream Deck XL";
        QTest::newRow("xl v2 module")
            << 0x0FD9 << 0x00BA << true << 3 << "Stream Deck XL v2 Module";
        QTest::newRow("plus") << 0x0FD9 << 0x0084 << true << 4 << "Stream Deck +";
        // In the unknown rows the model and the name are only fillers, as the test stops before it
        // compares them.
        QTest::newRow("unknown product") << 0x0FD9 << 0x0060 << false << 0 << "";
        QTest::newRow("other vendor") << 0x0FDA << 0x0080 << false << 0 << "";
        // This product number belongs to the xl above, so the row shows that a match needs the
        // right vendor too.
        QTest::newRow("zero vendor") << 0 << 0x006C << false << 0 << "";
    }

    void products()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(bool, known);
        QFETCH(int, model);
        QFETCH(QString, name);
        const auto row = findProduct(quint16(vendor), quint16(product));
        QCOMPARE(row.has_value(), known);
        // Must come before the lines below, which read through the optional and need it to hold a
        // value.
        if (!known)
            return;
        QCOMPARE(int(row->productId), product);
        QCOMPARE(int(row->model), model);
        QCOMPARE(row->name, name);
    }

    void productTableIsComplete()
    {
        const QList<KnownProduct> &all = knownProducts();
        QCOMPARE(all.size(), 13);
        // A set drops duplicates, so a product number listed twice would leave fewer than 13
        // entries.
        QSet<int> ids;
        // One counter for each kind from mini to plus, indexed by the kind number; a sixth model
        // needs a larger array.
        int perModel[5] = {};
        for (const KnownProduct &p : all) {
            ids.insert(p.productId);
            ++perModel[p.model];
            // Looks up each listed product again by its number, so the table and the search cannot
            // drift apart.
            QVERIFY(findProduct(elgatoVendorId, p.productId).has_value());
        }
        QCOMPARE(ids.size(), 13);
        // The five counts add up to 13: 4 + 1 + 4 + 3 + 1. A new product therefore changes both
        // totals above and one of these lines.
        QCOMPARE(perModel[mini], 4);
        QCOMPARE(perModel[neo], 1);
        QCOMPARE(perModel[mk2], 4);
        QCOMPARE(perModel[xl], 3);
        QCOMPARE(perModel[plus], 1);
    }
};

// Plain table lookups need no display, so no GUI application is created.
QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
