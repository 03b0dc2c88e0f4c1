// ctest-labels: sanitize
#include "drivers/visca/viscadriver.h"
#include "model/channels.h"
#include "support/viscarig.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace kr;
using namespace kr::testing;

// Bad input on the receive path: random and mutated datagrams and TCP streams cut at random
// points, mixed with driver operations. The driver must neither crash nor hang, and must
// still read a good answer afterwards.
class TestViscaFuzz : public QObject
{
    Q_OBJECT

private:
    static QByteArray randomInput(QRandomGenerator &rng, bool udp)
    {
        // Every kind of reply the driver reads: acknowledgements, completions and errors on
        // both sockets, answers of each length (positions of 4 and 5 nibbles, values, modes),
        // the version answers of each model kind, and the bare pieces they are made of.
        static const QList<QByteArray> seeds = {
            hexBytes("90 41 FF"),
            hexBytes("90 42 FF"),
            hexBytes("90 51 FF"),
            hexBytes("90 52 FF"),
            hexBytes("90 60 02 FF"),
            hexBytes("90 60 03 FF"),
            hexBytes("90 60 41 FF"),
            hexBytes("90 61 41 FF"),
            hexBytes("90 62 05 FF"),
            hexBytes("90 50 0F 0F 0F 0F 00 00 01 00 FF"),
            hexBytes("90 50 0F 0F 0F 0C 0D 0F 0F 0F 0C 0D FF"),
            hexBytes("90 50 07 0F 0F 0F 0F 08 00 00 00 00 FF"),
            hexBytes("90 50 01 02 03 04 FF"),
            hexBytes("90 50 00 00 0F 0F FF"),
            hexBytes("90 50 00 06 00 0B FF"),
            hexBytes("90 50 0A FF"),
            hexBytes("90 50 27 FF"),
            hexBytes("90 50 02 FF"),
            hexBytes("90 50 00 01 05 1F 01 00 02 FF"),
            hexBytes("90 50 00 01 05 1E 01 00 02 FF"),
            hexBytes("90 50 00 01 06 17 01 00 02 FF"),
            hexBytes("90 50 02 20 09 50 01 00 02 FF"),
            hexBytes("90 50 00 20 00 01 01 00 02 FF"),
            hexBytes("90 50 FF"),
            hexBytes("90 FF"),
            hexBytes("FF"),
            hexBytes("01 11 00 03 00 00 00 05"),
            hexBytes("02 01 00 01 00 00 00 00 01"),
        };
        QByteArray d;
        const int pick = rng.bounded(3);
        if (pick == 0) {
            d.resize(rng.bounded(48));
            for (char &c : d)
                c = char(rng.bounded(256));
        } else {
            for (int n = 1 + rng.bounded(3); n > 0; --n)
                d += seeds[rng.bounded(int(seeds.size()))];
            for (int m = rng.bounded(7); m > 0; --m) {
                const int at = rng.bounded(int(d.size()));
                switch (rng.bounded(4)) {
                case 0:
                    d[at] = char(rng.bounded(256));
                    break;
                case 1:
                    d.insert(at, char(rng.bounded(256)));
                    break;
                case 2:
                    d.remove(at, 1 + rng.bounded(3));
                    break;
                default:
                    d[at] = char(0xFF); // a terminator where none belongs
                    break;
                }
                if (d.isEmpty())
                    break;
            }
            if (rng.bounded(4) == 0)
                d.truncate(rng.bounded(int(d.size()) + 1));
        }
        if (udp && pick == 2) {
            // Inside a header whose length and sequence may lie.
            QByteArray h(8, '\0');
            h[0] = char(rng.bounded(3));
            h[1] = 0x11;
            h[3] = char(rng.bounded(2) ? d.size() : rng.bounded(256));
            h[7] = char(rng.bounded(256));
            d = h + d;
        }
        return d;
    }

    static void randomOperation(QRandomGenerator &rng, ViscaDriver &d)
    {
        switch (rng.bounded(7)) {
        case 0:
            d.setLook(5 + rng.bounded(12), rng.bounded(-100, 20000));
            break;
        case 1:
            d.requestPosition(rng.bounded(-1, 19));
            break;
        case 2:
            d.driveZoom(rng.bounded(-30, 30));
            break;
        case 3:
            d.probe(rng.bounded(-1, 18));
            break;
        case 4:
            d.setWhiteBalanceMode(rng.bounded(-1, 6));
            break;
        case 5:
            d.setExposureMode(rng.bounded(-1, 6));
            break;
        default:
            d.requestLook();
            break;
        }
    }

private slots:
    void receivePathSurvivesBadInput_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<int>("inputs");
        // The sockets' own reading once; the many more inputs through the same cutting in
        // memory, where they cost no network.
        QTest::newRow("UDP datagrams") << int(ViscaFakeCamera::Udp) << 3000;
        QTest::newRow("TCP stream") << int(ViscaFakeCamera::Tcp) << 3000;
        QTest::newRow("datagrams in memory") << int(ViscaFakeCamera::Memory) << 40000;
        QTest::newRow("stream in memory") << int(ViscaFakeCamera::MemoryStream) << 40000;
    }
    void receivePathSurvivesBadInput()
    {
        QFETCH(int, transport);
        QFETCH(int, inputs);
        const bool udp = transport == ViscaFakeCamera::Udp || transport == ViscaFakeCamera::Memory;
        ViscaRig rig{ViscaFakeCamera::Transport(transport)};
        QVERIFY(rig.openAs(genericVersion()));
        QRandomGenerator rng(7001 + transport);
        QByteArray stream;
        for (int i = 0; i < inputs; ++i) {
            const QByteArray input = randomInput(rng, udp);
            if (udp) {
                rig.camera.sendRaw(input);
            } else {
                stream += input;
                // Cut the stream at random points.
                while (stream.size() > 0 && rng.bounded(3) == 0) {
                    const int cut = 1 + rng.bounded(int(stream.size()));
                    rig.camera.sendRaw(stream.left(cut));
                    stream.remove(0, cut);
                }
            }
            if (i % 25 == 0) {
                randomOperation(rng, *rig.driver);
                QCoreApplication::processEvents();
            }
        }
        // Ends whatever partial reply the stream left.
        rig.camera.sendRaw(stream + hexBytes("FF"));

        // The driver still reads a real answer, which comes after all of the above.
        rig.camera.answers[hexBytes("04 47")] = hexBytes("90 50 00 0A 0B 0C FF");
        QSignalSpy spy(rig.driver.get(), &CameraDriver::positionReceived);
        QTRY_VERIFY_WITH_TIMEOUT(
            (rig.driver->requestPosition(Zoom), reports(spy, Zoom).contains(double(0x0ABC))),
            15000);
    }
};

QTEST_GUILESS_MAIN(TestViscaFuzz)
#include "tst_viscafuzz.moc"
