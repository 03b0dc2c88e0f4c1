#include "deck/controller.h"
#include "deck/encode.h"
#include "support/controllerrig.h"

#include <QtTest>

using namespace kr::deck;
using namespace kr::deck::test;

// Without the JPEG writer every JPEG comes out empty. This runs in a program of its
// own: the writer must not have been loaded before the library paths are emptied.
class TestControllerJpeg : public QObject
{
    Q_OBJECT

private slots:
    void emptyPicturesAreNeitherSentNorKept()
    {
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({QStringLiteral("/nonexistent")});
        QImage probe(8, 8, QImage::Format_RGB32);
        probe.fill(Qt::red);
        if (!encodeJpeg(probe).isEmpty())
            QSKIP("the JPEG writer is built in");

        ControllerRig rig;
        rig.enable();
        const DeviceInfo xlDeck = deviceInfo(xl, "/dev/hidraw1");
        const DeviceInfo miniDeck = deviceInfo(mini, "/dev/hidraw2");
        rig.plug({xlDeck, miniDeck});
        FakeDevice *xlDevice = rig.device(xlDeck.path);
        FakeDevice *miniDevice = rig.device(miniDeck.path);
        rig.controller->renderAll();
        QCOMPARE(xlDevice->takeKeyImages(), QList<int>());
        QCOMPARE(int(miniDevice->takeKeyImages().size()), 6); // BMP needs no writer

        QCoreApplication::setLibraryPaths(paths);
        QVERIFY(!encodeJpeg(probe).isEmpty());
        rig.controller->renderAll();
        QCOMPARE(int(xlDevice->takeKeyImages().size()), 32);
        QCOMPARE(miniDevice->takeKeyImages(), QList<int>());
    }
};

QTEST_MAIN(TestControllerJpeg)
#include "tst_controllerjpeg.moc"
