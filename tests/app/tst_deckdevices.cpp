/*
 * Plugs fake Stream Decks into a running window and follows what happens in both directions. The
 * fake backend and its decks emit the signals of real hardware, such as enumeration, a failed open
 * and a disconnect, and the tests read the result in the window's log. Key presses are traced
 * through the layout to the commands a fake camera gets, and back to the key pictures sent to the
 * deck. The last test checks what the camera got before its driver went offline at closing.
 */
#include "app/mainwindow.h"
#include "deck/controller.h"
#include "deck/settings.h"
#include "support/appfixture.h"
#include "support/deckfakes.h"
#include "support/deckscene.h"

#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// The log lines since the mark, without their times; the mark moves to the end.
QStringList newLog(MainWindow *window, int *mark)
{
    // The mark is an index into the whole log, kept by the caller between calls. Starting it at
    // the current size skips the lines written while the window opened.
    const QStringList all = logLines(window);
    QStringList fresh;
    for (int i = *mark; i < all.size(); ++i)
        fresh << all.at(i).mid(10);
    *mark = int(all.size());
    return fresh;
}

} // namespace

class TestDeckDevices : public QObject
{
    Q_OBJECT

private slots:
    void statusLog()
    {
        AppFixture app;
        DeckPlug decks;
        app.runWindow([&](MainWindow *window) {
            QVERIFY(decks.backend);
            // By now the window has taken the plug's backend and started it, and exactly once.
            QCOMPARE(decks.backend->starts, 1);
            int mark = int(logLines(window).size());

            decks.plug(deck::xl, QStringLiteral("/dev/hidraw3"));
            QCOMPARE(newLog(window, &mark), QStringList{"Stream Deck connected: Stream Deck XL"});
            decks.plug(deck::mk2, QStringLiteral("/dev/hidraw1"));
            // The line names all the open decks, not just the new one, and not in the order of
            // plugging: the deck added second comes first.
            QCOMPARE(newLog(window, &mark),
                     QStringList{"Stream Deck connected: Stream Deck Original v2, Stream Deck XL"});

            // Changes that leave the open decks alone log nothing.
            deck::Settings settings = deck::Settings::load();
            settings.brightness = 40;
            window->deckController->applySettings(settings);
            // The third deck is new to the controller, which tries to open it. As the open fails
            // below, the set of open decks stays the same two.
            emit decks.backend->devicesEnumerated({deckInfo(deck::mk2, "/dev/hidraw1"),
                                                   deckInfo(deck::xl, "/dev/hidraw3"),
                                                   deckInfo(deck::neo, "/dev/hidraw5")},
                                                  false);
            FakeDeck *failing = decks.backend->deck(QStringLiteral("/dev/hidraw5"));
            QVERIFY(failing);
            emit failing->openFailed(QStringLiteral("Permission denied (error 13)"));
            // Lets queued work run first. Without it an unwanted line could arrive after the log
            // was found empty.
            QCoreApplication::processEvents();
            QCOMPARE(newLog(window, &mark), QStringList());

            emit decks.backend->deck(QStringLiteral("/dev/hidraw3"))
                ->disconnected(QStringLiteral("gone"));
            // The controller drops the deck through the event loop, so the log is read after the
            // device count has changed.
            QTRY_COMPARE(window->deckController->openDevices().size(), 1);
            QCOMPARE(newLog(window, &mark),
                     QStringList{"Stream Deck connected: Stream Deck Original v2"});
            emit decks.backend->deck(QStringLiteral("/dev/hidraw1"))
                ->disconnected(QStringLiteral("gone"));
            QTRY_COMPARE(window->deckController->openDevices().size(), 0);
            // An empty enumeration after the last deck has gone must not log the disconnection a
            // second time; the list below holds a single line.
            emit decks.backend->devicesEnumerated({}, false);
            QCoreApplication::processEvents();
            QCOMPARE(newLog(window, &mark), QStringList{"Stream Deck disconnected"});
        });
    }

    void statusLogInJapanese()
    {
        AppFixture app(QStringLiteral("ja"));
        DeckPlug decks;
        app.runWindow([&](MainWindow *window) {
            decks.plug(deck::xl);
            QCOMPARE(lastLogText(window),
                     QStringLiteral("Stream Deck をつなぎました：Stream Deck XL"));
            emit decks.backend->deck(QStringLiteral("/dev/hidraw0"))
                ->disconnected(QStringLiteral("gone"));
            QTRY_COMPARE(lastLogText(window), QStringLiteral("Stream Deck が外れました"));
        });
    }

    // From the deck's keys to the camera and back to the deck's pictures.
    void keysOfARealLayout()
    {
        AppFixture app;
        DeckPlug decks;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            FakeDeck *xl = decks.plug(deck::xl);
            QVERIFY(xl);
            // On connecting, each of the XL's 32 keys gets a picture. The counts taken here are
            // the base for the checks below.
            QCOMPARE(xl->keyImages.size(), 32);
            const int sent = int(xl->keyImages.size());
            const int before = int(centre->drives().size());

            // Key 20 of the XL's built-in page is "panLeft": it lights up while held.
            xl->press({20});
            QCOMPARE(centre->drives().mid(before), QStringList{"drivePanTilt -9 0"});
            QCOMPARE(xl->keyImages.size(), sent + 1);
            QCOMPARE(xl->keyImages.last().first, 20);
            xl->press({});
            // The release sends a stop for all three manual drives, though just the pan was
            // moving, and one more picture to put the key's light out.
            QCOMPARE(centre->drives().mid(before),
                     (QStringList{"drivePanTilt -9 0", "drivePanTilt 0 0", "driveZoom 0",
                                  "driveFocus 0"}));
            QCOMPARE(xl->keyImages.size(), sent + 2);

            // Key 9 is "camera2", the live camera already: nothing to redraw.
            xl->press({9});
            xl->press({});
            QCOMPARE(xl->keyImages.size(), sent + 2);
            // Key 8, "camera1", moves the teal from key 9 to key 8, and quick position 2 (key 17)
            // was the other camera's.
            xl->press({8});
            QCOMPARE(window->liveCameraIndex(), 0);
            QList<int> redrawn;
            // Collects the key numbers in the order they were sent, so the comparison also fails
            // on a needless redraw of another key.
            for (int i = sent + 2; i < xl->keyImages.size(); ++i)
                redrawn << xl->keyImages.at(i).first;
            QCOMPARE(redrawn, (QList<int>{8, 9, 17}));
        });
    }

    // Closing the window with a move key held stops the camera before the drivers close.
    void heldKeyAtClose()
    {
        AppFixture app;
        DeckPlug decks;
        QStringList atClose;
        onDeckProject(app, [&](MainWindow *, FakeDriver *centre) {
            FakeDeck *xl = decks.plug(deck::xl);
            // Going offline is the last moment at which the driver's commands can be compared. The
            // copy goes into a list outside the window's lifetime, because the check comes after
            // the window has closed.
            connect(centre, &CameraDriver::onlineChanged, centre, [&atClose, centre](bool on) {
                if (!on)
                    atClose = centre->drives();
            });
            // Never released: the stop has to come from the closing itself.
            xl->press({20});
        });
        // The last four drives must be the key's own move and its three stops. If the driver never
        // went offline the list is empty and the comparison fails.
        QCOMPARE(
            atClose.mid(atClose.size() - 4),
            (QStringList{"drivePanTilt -9 0", "drivePanTilt 0 0", "driveZoom 0", "driveFocus 0"}));
    }
};

QTEST_MAIN(TestDeckDevices)
#include "tst_deckdevices.moc"
