/*
 * Drives a QuickPanel in its two forms, the small panel and the window, and checks what it shows
 * and which signals it emits. A test builds a CameraConfig and a FakeDriver, hands both to
 * refresh() with the camera index and the storing permission, then reads labels, button properties
 * and signal spies. Button indexes start at 0 while the numbers shown and sent in signals start at
 * 1, so button(2) stands for number 3. The stored speed lives in QSettings, which is moved to a
 * temporary directory once and emptied before each test row.
 */
#include "widgets/quickpanel.h"

#include "support/fakedriver.h"
#include "support/panelkit.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kr;
using kr::test::FakeDriver;
using kr::test::FramingLanguage;

namespace {

// Starts from the protocol's defaults so that a test sets just what the panel shows. The default
// name matters: texts() expects "Stage left" word for word in both languages.
CameraConfig cameraWith(const QList<QuickPosition> &positions, const QString &name = "Stage left")
{
    CameraConfig c = CameraConfig::defaults(Protocol::ViscaUdp);
    c.name = name;
    c.quick = positions;
    return c;
}

// The number is the 1-based one the user sees. Pan, tilt and zoom default to 0, so a driver that
// reports 0 for all three is at a position made without coordinates.
QuickPosition position(int number, const QString &name, double pan = 0, double tilt = 0,
                       double zoom = 0)
{
    QuickPosition p;
    p.number = number;
    p.name = name;
    p.pan = pan;
    p.tilt = tilt;
    p.zoom = zoom;
    return p;
}

// The caller owns the driver and passes the raw pointer to refresh(). The online state is set
// here, before the first refresh, because the badge, canStore() and the "there" mark depend on it.
std::unique_ptr<FakeDriver> driverFor(const CameraConfig &c, bool online)
{
    auto d = std::make_unique<FakeDriver>(c);
    d->goOnline(online);
    return d;
}

// Builds the exact style sheet the badge must carry; it is compared as text, so even a changed
// space fails. The two-string arg() fills %1 and %2 in one pass, and the size then goes into %3.
QString badge(const QString &background, const QString &text, int size)
{
    return QString("background: %1; color: %2; border-radius: 4px; padding: 0 8px; "
                   "font-weight: 700; font-size: %3px;")
        .arg(background, text)
        .arg(size);
}

// Looks the entry up in the menu that is open at this moment, so it must be called before the menu
// closes. The text has to match exactly, including the ellipsis in "Name…". The result is null
// when no menu is open or no entry fits.
QAction *menuAction(const QString &text)
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// Each private slot is a test, and a slot with the same name plus _data supplies its rows. The
// temporary directory is a member so that it outlasts every test that writes settings; it is
// deleted with this object.
class TestQuickPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    // Runs once before the first init(). The redirect has to come first, because init() clears
    // whatever store QSettings() points to.
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        kr::test::framingIsolateSettings(settingsDir.path());
        applyTheme(qApp);
    }
    // Runs before every row, so a speed written by one row cannot reach the next. The tests that
    // expect index 1 with nothing stored depend on this.
    void init() { QSettings().clear(); }

    void layout_data()
    {
        QTest::addColumn<bool>("inWindow");
        QTest::newRow("panel") << false;
        QTest::newRow("window") << true;
    }
    // The two forms differ in button count, sizes and the "quickMore" button, which opens the
    // window and therefore exists in the panel alone.
    void layout()
    {
        QFETCH(bool, inWindow);
        QuickPanel panel(inWindow ? 40 : 10, inWindow ? 8 : 5, inWindow);
        QCOMPARE(panel.count(), inWindow ? 40 : 10);
        QCOMPARE(panel.targetLabel()->objectName(), QString("quickTarget"));
        QCOMPARE(panel.targetLabel()->minimumHeight(), inWindow ? 36 : 26);
        QCOMPARE(panel.storeButton()->property("kind").toString(), QString("store"));
        QCOMPARE(panel.storeButton()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(panel.findChild<QPushButton *>("quickMore") != nullptr, !inWindow);
        QCOMPARE(panel.speedBox()->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(panel.speedBox()->count(), 3);
        // Index 9 is the tenth button, the last one in the panel form, and it must read "10".
        QPushButton *b = panel.button(9);
        QCOMPARE(b->text(), QString("10"));
        QCOMPARE(b->property("kind").toString(), QString("quick"));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QCOMPARE(b->minimumSize(), inWindow ? QSize(72, 44) : QSize(30, 28));
        QCOMPARE(b->sizePolicy().verticalPolicy(),
                 inWindow ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        QCOMPARE(b->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(!panel.isArmed());
    }

    void texts_data()
    {
        // The expected texts are found by position: 0 is the store button, 1 to 3 the speeds, 4
        // the "quickMore" text, 5 to 7 the badge and its tip, and 8 the tip of "quickMore". A new
        // text belongs at the end, or the indexes in texts() must move too.
        QTest::addColumn<int>("lang");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("English") << int(English)
                                 << QStringList{"Store", "Slow", "Mid", "Fast", "More",
                                                "No camera chosen", "Stage left (not connected)",
                                                "The buttons below move this camera: Stage left",
                                                "Opens a window with more positions (F2)"};
        QTest::newRow("Japanese") << int(Japanese)
                                  << QStringList{"記憶", "ゆっくり", "ふつう", "速く", "一覧",
                                                 "カメラが選ばれていません", "Stage left（未接続）",
                                                 "下のボタンはこのカメラを動かします：Stage left",
                                                 "さらに多くの位置を並べたウィンドウを開きます（F2）"};
    }
    void texts()
    {
        QFETCH(int, lang);
        QFETCH(QStringList, expected);
        // Made before the panel and kept to the end of the row, so that the panel is built and
        // refreshed in the language under test.
        FramingLanguage language(lang);
        QuickPanel panel(10, 5, false);
        // The badge shortens its text to the label's width, so the panel is made wide and shown
        // first; otherwise the full "Stage left (not connected)" could come back cut.
        panel.resize(600, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // These texts are read before any refresh(), so they must be in place without a camera.
        QCOMPARE(panel.storeButton()->text(), expected[0]);
        QCOMPARE(panel.speedBox()->itemText(0), expected[1]);
        QCOMPARE(panel.speedBox()->itemText(1), expected[2]);
        QCOMPARE(panel.speedBox()->itemText(2), expected[3]);
        QCOMPARE(panel.findChild<QPushButton *>("quickMore")->text(), expected[4]);
        QCOMPARE(panel.findChild<QPushButton *>("quickMore")->toolTip(), expected[8]);

        // No camera is a null config, index -1 and a null driver. Storing is allowed here, yet
        // that alone must not make the panel treat a camera as chosen.
        panel.refresh(nullptr, -1, nullptr, true);
        QCOMPARE(panel.targetLabel()->text(), expected[5]);
        const CameraConfig c = cameraWith({});
        auto offline = driverFor(c, false);
        panel.refresh(&c, 0, offline.get(), true);
        QCOMPARE(panel.targetLabel()->text(), expected[6]);
        auto online = driverFor(c, true);
        panel.refresh(&c, 0, online.get(), true);
        // A connected camera shows its bare name, which is the same in both languages; the
        // sentence around it goes to the tip.
        QCOMPARE(panel.targetLabel()->text(), QString("Stage left"));
        QCOMPARE(panel.targetLabel()->toolTip(), expected[7]);
    }

    void badgeStyle_data()
    {
        QTest::addColumn<bool>("inWindow");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("first camera") << false << 0 << true << true
                                      << badge("#1F6FB2", "#FFFFFF", 14);
        // The colours repeat by index: with six of them, 7 % 6 = 1, which is the second.
        QTest::newRow("index 7 takes the second colour")
            << false << 7 << true << true << badge("#B2541F", "#FFFFFF", 14);
        // In C++ -1 % 6 is -1, not 5, so a negative index needs its own handling before it can
        // pick a colour. It gets the first.
        QTest::newRow("index -1 takes the first") << false << -1 << true << true
                                                  << badge("#1F6FB2", "#FFFFFF", 14);
        // The window uses an 18 px font where the panel uses 14 px.
        QTest::newRow("sixth camera") << true << 5 << true << true
                                      << badge("#7A6A1C", "#FFFFFF", 18);
        // Offline replaces the camera's colour with grey, whatever the index. A missing camera
        // gives the same grey, as the next row shows.
        QTest::newRow("offline") << false << 2 << true << false << badge("#3A3F46", "#B8BEC6", 14);
        QTest::newRow("no camera in the window")
            << true << 2 << false << false << badge("#3A3F46", "#B8BEC6", 18);
    }
    void badgeStyle()
    {
        QFETCH(bool, inWindow);
        QFETCH(int, index);
        QFETCH(bool, camera);
        QFETCH(bool, online);
        QFETCH(QString, sheet);
        QuickPanel panel(10, 5, inWindow);
        const CameraConfig c = cameraWith({});
        auto d = driverFor(c, online);
        // The driver is passed even in the row without a camera, so the null config alone has to
        // lead to the grey badge.
        panel.refresh(camera ? &c : nullptr, index, d.get(), true);
        QCOMPARE(panel.targetLabel()->styleSheet(), sheet);
    }

    void badgeElides()
    {
        QuickPanel panel(10, 5, false);
        panel.resize(200, 120);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Sixty wide letters cannot fit a 200 px panel, so the text must be cut in whatever font
        // is in use.
        const QString longName(60, QChar('W'));
        const CameraConfig c = cameraWith({}, longName);
        auto d = driverFor(c, true);
        panel.refresh(&c, 0, d.get(), true);
        const QLabel *label = panel.targetLabel();
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        // Measured with the label's own font after the style sheet is set. The sheet's padding
        // takes 8 + 8 = 16 px of the width, and the limit of 18 leaves 2 px more.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width() - 18);
        // The tip keeps the whole name, since the badge no longer shows it.
        QVERIFY(label->toolTip().endsWith(longName));
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("inWindow");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("online");
        QTest::newRow("panel, storing allowed") << false << true << true;
        QTest::newRow("panel, storing not allowed") << false << false << true;
        QTest::newRow("window, offline") << true << true << false;
    }
    void buttons()
    {
        QFETCH(bool, inWindow);
        QFETCH(bool, enabled);
        QFETCH(bool, online);
        QuickPanel panel(10, 5, inWindow);
        panel.resize(800, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Number 2 has a name with an ampersand and number 5 has no name; the other eight numbers
        // are empty.
        const CameraConfig c = cameraWith({position(2, "Pulpit & choir"), position(5, "")});
        auto d = driverFor(c, online);
        panel.refresh(&c, 0, d.get(), enabled);
        // Storing needs both the permission and a connected camera. In the offline window row the
        // permission is there, but the result is still false.
        const bool canStore = enabled && online;
        QCOMPARE(panel.canStore(), canStore);
        QCOMPARE(panel.storeButton()->isEnabled(), canStore);

        // Used numbers stay clickable; empty ones only when storing is possible.
        for (int i = 0; i < 10; ++i) {
            // Numbers 2 and 5 sit at indexes 1 and 4. In the offline row these two remain enabled
            // and the other eight are disabled.
            const bool used = i == 1 || i == 4;
            QCOMPARE(panel.isUsed(i), used);
            QCOMPARE(panel.button(i)->isEnabled(), canStore || used);
            QCOMPARE(panel.button(i)->property("used").toBool(), used);
        }
        // The ampersand is doubled so it shows and makes no mnemonic; only the window shows names.
        QCOMPARE(panel.button(1)->text(),
                 inWindow ? QString("2\nPulpit && choir") : QString("2"));
        // Without a name the number stands alone in both forms, with no empty second line in the
        // window.
        QCOMPARE(panel.button(4)->text(), QString("5"));
        // The tip shows a single ampersand, because the doubling is needed for button text alone.
        QCOMPARE(panel.button(1)->toolTip(),
                 QString("2 Pulpit & choir\nClick to go there. Right-click to store, name or clear"));
        QCOMPARE(panel.button(0)->toolTip(),
                 QString("1: empty. \"Store\", then this button, remembers the current position"));
    }

    void japaneseButtonTips()
    {
        FramingLanguage language(Japanese);
        QuickPanel panel(3, 3, false);
        // The name holds "%2" on purpose. With chained arg() calls, a name put in first would have
        // its own "%2" replaced by the next argument.
        const CameraConfig c = cameraWith({position(1, "%2 wide")});
        auto d = driverFor(c, true);
        panel.refresh(&c, 0, d.get(), true);
        // A name with a placeholder of its own stays as it is.
        QCOMPARE(panel.button(0)->toolTip(),
                 QString("1 %2 wide\nクリックでそこへ動きます。右クリックで記憶・名前・消去"));
        QCOMPARE(panel.button(1)->toolTip(),
                 QString("2：空き。「記憶」を押してからこのボタンを押すと、今の位置を記憶します"));
    }

    void clicks()
    {
        QuickPanel panel(10, 5, false);
        const CameraConfig c = cameraWith({position(3, "Wide")});
        auto d = driverFor(c, true);
        panel.refresh(&c, 0, d.get(), true);
        QSignalSpy go(&panel, &QuickPanel::goRequested);
        QSignalSpy store(&panel, &QuickPanel::storeRequested);
        QSignalSpy window(&panel, &QuickPanel::windowRequested);

        // The signal carries the number, not the index: button(2) sends 3.
        panel.button(2)->click();
        QCOMPARE(go.count(), 1);
        QCOMPARE(go.at(0).at(0).toInt(), 3);
        // Number 1 is empty, but its button is enabled because storing is possible. Outside store
        // mode the click must therefore be ignored by the panel itself: neither signal comes.
        panel.button(0)->click();
        QCOMPARE(go.count(), 1);
        QCOMPARE(store.count(), 0);

        panel.findChild<QPushButton *>("quickMore")->click();
        QCOMPARE(window.count(), 1);
    }

    void storeMode()
    {
        QuickPanel panel(10, 5, false);
        const CameraConfig c = cameraWith({position(3, "Wide")});
        auto d = driverFor(c, true);
        QSignalSpy go(&panel, &QuickPanel::goRequested);
        QSignalSpy store(&panel, &QuickPanel::storeRequested);
        // The timer is found by its object name, so that name is part of what this test relies on.
        auto *timer = panel.findChild<QTimer *>("armTimer");
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 8000);

        // Refused while storing is impossible.
        panel.setArmed(true);
        // No refresh() has run yet, so there is no camera to store for and arming has no effect.
        QVERIFY(!panel.isArmed());
        panel.refresh(&c, 0, d.get(), true);

        panel.storeButton()->click();
        QVERIFY(panel.isArmed());
        QVERIFY(timer->isActive());
        // The "live" and "armed" properties carry the state to the look of the buttons, so they
        // are checked together with isArmed() at each change.
        QVERIFY(panel.storeButton()->property("live").toBool());
        for (int i = 0; i < 10; ++i)
            QVERIFY(panel.button(i)->property("armed").toBool());

        // A used number is stored again, not gone to; store mode ends.
        panel.button(2)->click();
        QCOMPARE(store.count(), 1);
        QCOMPARE(store.at(0).at(0).toInt(), 3);
        QCOMPARE(go.count(), 0);
        QVERIFY(!panel.isArmed());
        // The timer must stop with the mode, not run on until its 8 s are over.
        QVERIFY(!timer->isActive());
        QVERIFY(!panel.storeButton()->property("live").toBool());
        QVERIFY(!panel.button(0)->property("armed").toBool());

        // A second click on "Store" cancels.
        panel.storeButton()->click();
        panel.storeButton()->click();
        QVERIFY(!panel.isArmed());

        // After 8 s it ends by itself.
        panel.setArmed(true);
        QVERIFY(panel.isArmed());
        // Restarting the timer with 0 ms replaces its 8000 ms interval, so the timeout comes on
        // the next turn of the event loop instead of after a real wait.
        timer->start(0);
        QTRY_VERIFY(!panel.isArmed());
        QVERIFY(!panel.storeButton()->property("live").toBool());
        // Still the one signal from the earlier click: neither cancelling nor the timeout stores
        // anything.
        QCOMPARE(store.count(), 1);
    }

    void storeModeEnds_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another camera") << "camera";
        QTest::newRow("camera offline") << "offline";
        QTest::newRow("storing not allowed") << "disabled";
        QTest::newRow("no camera") << "none";
        QTest::newRow("same camera, nothing changed") << "same";
    }
    // Arms the panel, makes one change and refreshes. Store mode may survive just the refresh that
    // changes nothing; otherwise the next click could overwrite a position the user did not mean.
    void storeModeEnds()
    {
        QFETCH(QString, change);
        QuickPanel panel(10, 5, false);
        const CameraConfig c = cameraWith({});
        const CameraConfig other = cameraWith({}, "Other");
        auto d = driverFor(c, true);
        panel.refresh(&c, 0, d.get(), true);
        panel.setArmed(true);
        QVERIFY(panel.isArmed());
        if (change == "camera") {
            auto od = driverFor(other, true);
            // Both the config and the index differ from the armed ones, as when the user picks
            // another camera.
            panel.refresh(&other, 1, od.get(), true);
        } else if (change == "offline") {
            d->goOnline(false);
            panel.refresh(&c, 0, d.get(), true);
        } else if (change == "disabled") {
            panel.refresh(&c, 0, d.get(), false);
        } else if (change == "none") {
            panel.refresh(nullptr, -1, nullptr, true);
        } else {
            // A repeated refresh with the same state must not disarm, or store mode would end
            // before the user could choose a number.
            panel.refresh(&c, 0, d.get(), true);
        }
        QCOMPARE(panel.isArmed(), change == "same");
        QCOMPARE(panel.storeButton()->property("live").toBool(), change == "same");
    }

    void contextMenu_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("storeOn");
        QTest::addColumn<bool>("usedOn");
        // The entries follow two separate rules: storing depends on the permission and the
        // connection, while naming and clearing depend on the number being used. The "clear" row
        // has storing off and clearing on.
        QTest::newRow("store over a used number") << 0 << true << "Store the current position here"
                                                  << true << true;
        QTest::newRow("name a used number") << 0 << true << "Name…" << true << true;
        QTest::newRow("clear a used number") << 0 << false << "Clear" << false << true;
        QTest::newRow("store an empty number") << 1 << true << "Store the current position here"
                                               << true << false;
    }
    void contextMenu()
    {
        QFETCH(int, index);
        QFETCH(bool, enabled);
        QFETCH(QString, action);
        QFETCH(bool, storeOn);
        QFETCH(bool, usedOn);
        QuickPanel panel(10, 5, false);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const CameraConfig c = cameraWith({position(1, "A")});
        auto d = driverFor(c, true);
        panel.refresh(&c, 0, d.get(), enabled);
        QSignalSpy store(&panel, &QuickPanel::storeRequested);
        QSignalSpy rename(&panel, &QuickPanel::renameRequested);
        QSignalSpy clear(&panel, &QuickPanel::clearRequested);

        // The request signal is emitted directly, without a mouse event. The call has to return
        // with the menu still open, so the panel cannot wait inside it for a choice.
        emit panel.button(index)->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        // The names with an underscore are menu entries; store and clear without one are the
        // signal spies.
        QAction *store_ = menuAction("Store the current position here");
        QAction *name = menuAction("Name…");
        QAction *clear_ = menuAction("Clear");
        QVERIFY(store_ && name && clear_);
        QCOMPARE(store_->isEnabled(), storeOn);
        QCOMPARE(name->isEnabled(), usedOn);
        QCOMPARE(clear_->isEnabled(), usedOn);

        menuAction(action)->trigger();
        // Triggering an entry from code does not close the menu, and an open one would be found by
        // the next row.
        QApplication::activePopupWidget()->close();
        QSignalSpy &spy = action == "Clear" ? clear : action == "Name…" ? rename : store;
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), index + 1);
        // The sum over the three spies shows that no second signal went out beside the expected
        // one.
        QCOMPARE(store.count() + rename.count() + clear.count(), 1);
    }

    void quickSpeed_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("speed");
        // Values outside 0 to 2 go to the nearer end, so 7 gives 2 and -1 gives 0. An absent value
        // gives the middle speed, 1, but a text that is no number converts to 0 and so gives slow.
        QTest::newRow("absent") << QVariant() << 1;
        QTest::newRow("slow") << QVariant(0) << 0;
        QTest::newRow("fast") << QVariant(2) << 2;
        QTest::newRow("above") << QVariant(7) << 2;
        QTest::newRow("below") << QVariant(-1) << 0;
        QTest::newRow("not a number") << QVariant("quick") << 0;
    }
    void quickSpeed()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, speed);
        // The invalid value is not written, so that the key is really absent in the first row.
        if (stored.isValid())
            QSettings().setValue("quickSpeed", stored);
        QCOMPARE(QuickPanel::quickSpeed(), speed);
        // Built after the value is stored, so the box has to pick it up during construction.
        QuickPanel panel(10, 5, false);
        QCOMPARE(panel.speedBox()->currentIndex(), speed);
    }

    void bothInstancesFollowTheSpeed()
    {
        QuickPanel live(10, 5, false);
        QuickPanel window(40, 8, true);
        QCOMPARE(live.speedBox()->currentIndex(), 1);
        // QComboBox emits activated() for a user's choice and not for setCurrentIndex(), so the
        // test emits it by hand.
        emit window.speedBox()->activated(2);
        QCOMPARE(QSettings().value("quickSpeed").toInt(), 2);
        // The two instances share nothing but the setting. The other box keeps its old index until
        // its own refresh() reads the setting again, even one without a camera.
        QCOMPARE(live.speedBox()->currentIndex(), 1);
        live.refresh(nullptr, -1, nullptr, false);
        QCOMPARE(live.speedBox()->currentIndex(), 2);
        emit live.speedBox()->activated(0);
        window.refresh(nullptr, -1, nullptr, false);
        QCOMPARE(window.speedBox()->currentIndex(), 0);
        QCOMPARE(QuickPanel::quickSpeed(), 0);
    }

    void atQuickPosition_data()
    {
        QTest::addColumn<double>("pan");
        QTest::addColumn<double>("tilt");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("there");
        // The saved position is pan 100, tilt -50, zoom 2000. Pan and tilt may be off by 4 and
        // zoom by 40, limits included, in either direction: zoom 1960 is 40 below and counts, 2041
        // is 41 above and does not.
        QTest::newRow("exact") << 100.0 << -50.0 << 2000.0 << true << true;
        QTest::newRow("pan 4 off") << 104.0 << -50.0 << 2000.0 << true << true;
        QTest::newRow("pan 4.5 off") << 95.5 << -50.0 << 2000.0 << true << false;
        QTest::newRow("tilt 4 off") << 100.0 << -54.0 << 2000.0 << true << true;
        QTest::newRow("tilt 5 off") << 100.0 << -45.0 << 2000.0 << true << false;
        QTest::newRow("zoom 40 off") << 100.0 << -50.0 << 1960.0 << true << true;
        QTest::newRow("zoom 41 off") << 100.0 << -50.0 << 2041.0 << true << false;
        QTest::newRow("zoom not reported") << 100.0 << -50.0 << 2000.0 << false << false;
    }
    void atQuickPosition()
    {
        QFETCH(double, pan);
        QFETCH(double, tilt);
        QFETCH(double, zoom);
        QFETCH(bool, known);
        QFETCH(bool, there);
        const QuickPosition p = position(4, "Altar", 100, -50, 2000);
        CameraConfig c = cameraWith({p});
        auto d = driverFor(c, true);
        d->report(Pan, pan);
        d->report(Tilt, tilt);
        // With the report left out, the zoom is unknown and the camera must not count as there,
        // although pan and tilt fit exactly.
        if (known)
            d->report(Zoom, zoom);
        QCOMPARE(isAtQuickPosition(p, d.get()), there);
        QVERIFY(!isAtQuickPosition(p, nullptr));

        QuickPanel panel(10, 5, false);
        panel.refresh(&c, 0, d.get(), true);
        // Number 4 is at index 3, and its "there" mark must agree with isAtQuickPosition().
        QCOMPARE(panel.button(3)->property("there").toBool(), there);
        // An offline camera is nowhere.
        d->goOnline(false);
        panel.refresh(&c, 0, d.get(), true);
        QVERIFY(!panel.button(3)->property("there").toBool());
    }

    void unchangedRefreshSetsNothing_data()
    {
        QTest::addColumn<bool>("inWindow");
        QTest::newRow("panel") << false;
        QTest::newRow("window") << true;
    }
    void unchangedRefreshSetsNothing()
    {
        QFETCH(bool, inWindow);
        QuickPanel panel(inWindow ? 40 : 10, inWindow ? 8 : 5, inWindow);
        panel.resize(700, 300);
        const CameraConfig c = cameraWith({position(1, "A & B", 0, 0, 0), position(2, "C")});
        auto d = driverFor(c, true);
        // The reports bring the camera to number 1, so its "there" mark is set and the repeated
        // refresh has some real state to leave alone.
        d->report(Pan, 0);
        d->report(Tilt, 0);
        d->report(Zoom, 0);
        panel.refresh(&c, 3, d.get(), true);
        panel.setArmed(true);
        QVERIFY(panel.button(0)->property("there").toBool());
        // Created after the first refresh and the arming, so that their changes are not counted.
        kr::test::PanelChangeCounter counter(&panel);
        const QString badgeText = panel.targetLabel()->text();
        panel.refresh(&c, 3, d.get(), true);
        QCOMPARE(counter.polishes(), 0);
        QCOMPARE(counter.events(), 0);
        QCOMPARE(panel.targetLabel()->text(), badgeText);
        QVERIFY(panel.isArmed());
        // The counter does see a real change.
        d->report(Pan, 100);
        panel.refresh(&c, 3, d.get(), true);
        QVERIFY(counter.polishes() > 0);
    }

    void picture()
    {
        // Stored before the panels are built, so that both pictures show the fast speed.
        QSettings().setValue("quickSpeed", 2);
        for (int lang : {int(English), int(Japanese)}) {
            FramingLanguage language(lang);
            const QString suffix = lang == English ? "-en" : "-ja";
            CameraConfig c = cameraWith({position(1, "Wide & high", 0, 0, 0), position(2, "Pulpit"),
                                         position(7, "Choir")});
            auto d = driverFor(c, true);
            d->report(Pan, 0);
            d->report(Tilt, 0);
            d->report(Zoom, 0);

            QuickPanel panel(10, 5, false);
            panel.resize(340, panel.sizeHint().height());
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            // Refreshed after the panel is on screen, so the badge is fitted to its final width.
            // Number 1 is at 0, 0, 0 like the camera and shows as reached.
            panel.refresh(&c, 1, d.get(), true);
            kr::test::framingSave(&panel, "quickpanel" + suffix);

            QuickPanel window(40, 8, true);
            window.resize(760, 360);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.refresh(&c, 1, d.get(), true);
            // Store mode is on in the window picture alone, so the two pictures cover both looks.
            window.setArmed(true);
            kr::test::framingSave(&window, "quickwindow" + suffix);
        }
    }
};

// Creates the QApplication that qApp and the widgets need. The moc include below it is required
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestQuickPanel)
#include "tst_quickpanel.moc"
