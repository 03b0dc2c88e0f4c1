/*
 * Keeps the constant tables of device models and USB products and answers lookups in them. A USB
 * id pair leads to a product, the product names its model kind, and the kind selects the row with
 * sizes and protocol details. The tables are function-local statics, built on first use, so the
 * returned references stay valid while the program runs.
 */
#include "deck/model.h"

namespace kr::deck {

namespace {

const ModelInfo &row(int index)
{
    // The position in this array is the ModelKind value, so the rows must keep the order of the
    // enum: xl = 3 reads the fourth row.
    static const ModelInfo rows[] = {
        {mini,    "mini", "Stream Deck Mini",
         false,   6,      3,
         2,       80,     false,
         false,   true,   90,
         1024,    16,     17,
         1,       0,      0,
         QSize(), false},
        {neo, "neo", "Stream Deck Neo", true, 8, 4, 2, 96, true, true, true, 0, 1024, 8, 32, 4,
         2,   0,     QSize(248, 58),    true},
        {mk2,     "mk2", "Stream Deck MK.2",
         true,    15,    5,
         3,       72,    true,
         true,    true,  0,
         1024,    8,     32,
         4,       0,     0,
         QSize(), false},
        {xl, "xl", "Stream Deck XL", true, 32, 8, 4, 96, true, true, true, 0, 1024, 8, 32, 4,
         0,  0,    QSize(),          false},
        {plus, "plus", "Stream Deck +", true, 8, 4, 2, 120, true, false, false, 0, 1024, 8, 32, 4,
         0,    4,      QSize(800, 100), false},
    };
    return rows[index];
}

} // namespace

const ModelInfo &modelInfo(ModelKind kind)
{
    // plus is the upper bound as the last kind; a kind added after it would get the Mini's row
    // until this check changes.
    const int k = int(kind);
    return row(k >= 0 && k <= int(plus) ? k : 0);
}

std::optional<ModelKind> modelFromId(const QString &id)
{
    // The comparison is exact, including case.
    for (ModelKind kind : allModels()) {
        if (modelInfo(kind).id == id)
            return kind;
    }
    return std::nullopt;
}

const QList<ModelKind> &allModels()
{
    static const QList<ModelKind> kinds = {mini, neo, mk2, xl, plus};
    return kinds;
}

const QList<KnownProduct> &knownProducts()
{
    // Several products share one model. Product ids must stay unique, as the search returns the
    // first match.
    static const QList<KnownProduct> products = {
        {0x0063, mini, "Stream Deck Mini"},
        {0x0090, mini, "Stream Deck Mini MK.2"},
        {0x00B3, mini, "Stream Deck Mini (Discord)"},
        {0x00B8, mini, "Stream Deck Mini MK.2 Module"},
        {0x009A, neo, "Stream Deck Neo"},
        {0x006D, mk2, "Stream Deck Original v2"},
        {0x0080, mk2, "Stream Deck MK.2"},
        {0x00A5, mk2, "Stream Deck MK.2 (Scissor)"},
        {0x00B9, mk2, "Stream Deck MK.2 v2 / Module"},
        {0x006C, xl, "Stream Deck XL"},
        {0x008F, xl, "Stream Deck XL v2"},
        {0x00BA, xl, "Stream Deck XL v2 Module"},
        {0x0084, plus, "Stream Deck +"},
    };
    return products;
}

std::optional<KnownProduct> findProduct(quint16 vendorId, quint16 productId)
{
    // Product ids are assigned per vendor, so the same number from another vendor is a different
    // device.
    if (vendorId != elgatoVendorId)
        return std::nullopt;
    for (const KnownProduct &p : knownProducts()) {
        if (p.productId == productId)
            return p;
    }
    return std::nullopt;
}

} // namespace kr::deck
