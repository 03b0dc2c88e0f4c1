#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kr::deck {

// USB vendor id of every supported device.
constexpr quint16 elgatoVendorId = 0x0FD9;

// The values are the stored model order; the ids ("mini", ...) are the stored keys.
enum ModelKind : int { mini = 0, neo = 1, mk2 = 2, xl = 3, plus = 4 };

// Constant descriptor of one model kind.
struct ModelInfo
{
    ModelKind kind;
    QString id;
    QString name;
    bool newProtocol;
    int keyCount;
    int columns;
    int rows;
    int keyImageSize;
    bool jpeg;
    bool mirrorHorizontal;
    bool mirrorVertical;
    int rotation; // degrees; images are turned by minus this before mirroring
    int outputReportLength;
    int imageHeaderLength;
    int featureReportLength;
    int keyOffset;
    int touchKeyCount;
    int dialCount;
    QSize screenSize; // invalid when the model has no screen
    bool screenMirrored;
};

struct KnownProduct
{
    quint16 productId;
    ModelKind model;
    QString name;
};

// One found device. The path is its identity throughout the deck code.
struct DeviceInfo
{
    QString path;
    quint16 vendorId = 0;
    quint16 productId = 0;
    ModelKind model = mini;
    QString name;
};

// The row of a kind; an unknown kind gives the Mini's row.
const ModelInfo &modelInfo(ModelKind kind);
std::optional<ModelKind> modelFromId(const QString &id);
const QList<ModelKind> &allModels();
const QList<KnownProduct> &knownProducts();
std::optional<KnownProduct> findProduct(quint16 vendorId, quint16 productId);

} // namespace kr::deck
