/*
 * Drives the Stream Deck settings dialog against a controller whose backend and devices are fakes
 * supplied by ControllerRig. A test first saves any settings it needs, then builds the rig, then
 * the dialog on the rig's controller. It acts through the dialog's named widgets or through events
 * from the fakes. Results are read from up to three places: the widgets, the JSON kept under one
 * QSettings key, and what the fake device received. The settings store and the language are shared
 * by all tests, so both are reset around each one.
 */
#include "deck/actions.h"
#include "deck/controller.h"
#include "deck/deckdialog.h"
#include "deck/encode.h"
#include "model/bilingual.h"
#include "support/controllerrig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <functional>

using namespace kr;
using namespace kr::deck;
using namespace kr::deck::test;

namespace {

// Opens QSettings afresh on each call, so a test sees what was really saved and not what the
// dialog holds in memory. A missing or unparsable value gives an empty object, from which toBool()
// reads false and toInt() reads 0.
QJsonObject stored()
{
    return QJsonDocument::fromJson(QSettings().value("streamDeck").toByteArray()).object();
}

// The model is named by its stored id, such as "mini" or "plus". If any level is missing the
// result is an empty array, so a model without a saved layout has 0 pages here.
QJsonArray storedPages(const QString &model)
{
    return stored()["layouts"].toObject()[model].toObject()["pages"].toArray();
}

// An entry that is not a string becomes an empty one instead of being dropped, so positions still
// match the key numbers.
QStringList toStrings(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &v : array)
        out << v.toString();
    return out;
}

// A page of n keys that do nothing; the callers pass 6, the number of keys on a Mini.
QStringList nones(int n)
{
    return QStringList(n, noAction());
}

// Fields other than the switch keep the values a new Settings starts with. Call it before building
// the rig and the dialog.
void store(bool enabled)
{
    Settings s;
    s.enabled = enabled;
    s.save();
}

// Looks through all descendants, not just direct children. When nothing matches, the warning puts
// the missing name in the log before null goes back to the caller.
template <typename T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// QImage equality also compares the pixel format, so the icon is brought to RGB32 before it is
// held against what renderKey() returns.
QImage iconImage(QPushButton *button)
{
    return button->icon()
        .pixmap(DeckDialog::iconSize, DeckDialog::iconSize)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Runs inside the key's popup menu once it is shown; then closes the menu.
void onPopup(std::function<void(QMenu *)> act)
{
    // A zero timer fires once an event loop runs, here the one that keeps the menu open. So
    // onPopup() must be called before the call that opens the menu, because that call comes back
    // only after the menu has closed. The lambda holds its own copy of act, which outlives this
    // function.
    QTimer::singleShot(0, [act] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // A failure here is recorded but leaves just the lambda, not the test function that queued
        // it.
        QVERIFY(menu);
        act(menu);
        // Triggering an action from code does not hide the menu, and some rows choose nothing, so
        // the menu has to be closed here for the waiting call to return.
        menu->close();
    });
}

// Goes depth first in menu order and returns the first match, or null. An entry that opens a
// submenu is searched but its own data is not compared, so a group heading can't be taken for an
// action.
QAction *itemWithId(QMenu *menu, const QString &id)
{
    for (QAction *a : menu->actions()) {
        if (a->menu()) {
            if (QAction *found = itemWithId(a->menu(), id))
                return found;
        } else if (a->data().toString() == id) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

// In each test the dialog is declared after the rig, so it is destroyed first, while the
// controller it points to still exists.
class TestDeckDialog : public QObject
{
    Q_OBJECT

private slots:
    // Must run before the first default-constructed QSettings: the format, path and both names
    // decide which file that constructor opens. Together they keep the clear() in init() to an INI
    // file of this test's own in the output directory.
    void initTestCase()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QStringLiteral(KR_TEST_OUTPUT "/deck_dialog"));
        QCoreApplication::setOrganizationName("KorvestraTest");
        QCoreApplication::setApplicationName("deck_dialog");
    }

    // Qt Test calls this before every data row as well as every plain test, so a row can't see a
    // layout saved by the row before it.
    void init()
    {
        QSettings().clear();
        setLanguage(English);
    }

    // Runs after a failed test too, so a Japanese row that stops halfway does not leave its
    // language behind.
    void cleanup() { setLanguage(English); }

    void statusLines_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("plugged"); // an open XL and an MK.2 that fails
        QTest::addColumn<bool>("software");
        QTest::addColumn<QString>("text");

        // Everything is plugged in and the other software is running, yet one line is expected:
        // being off outranks all other states.
        QTest::newRow("off, whatever is plugged in")
            << 0 << false << true << true
            << "Off. Switch it on to use a Stream Deck connected by USB.";
        QTest::newRow("on, nothing found") << 0 << true << false << false
                                           << "No Stream Deck found. Connect it by USB.";
        // The software warning is a line added below the device status, not a replacement for it.
        QTest::newRow("on, nothing found, maker's software")
            << 0 << true << false << true
            << "No Stream Deck found. Connect it by USB.\nElgato's Stream Deck software is "
               "running. Quit it, or both will use the keys.";
        QTest::newRow("on, connected and failing")
            << 0 << true << true << false
            << "Connected: Stream Deck XL\nCannot open Stream Deck Original v2: Device or resource busy "
               "(error 16)";
        QTest::newRow("ja off") << 1 << false << false << false
                                << "オフです。USB でつないだ Stream Deck を使うには、オンにしてください。";
        QTest::newRow("ja on, nothing found, maker's software")
            << 1 << true << false << true
            << "Stream Deck が見つかりません。USB でつないでください。\nElgato の Stream Deck "
               "ソフトが動いています。両方がキーを使ってしまうので、終了してください。";
        QTest::newRow("ja on, connected and failing")
            << 1 << true << true << false
            << "つながっています：Stream Deck XL\n開けません：Stream Deck Original v2: Device or "
               "resource busy (error 16)";
    }

    void statusLines()
    {
        QFETCH(int, lang);
        QFETCH(bool, enabled);
        QFETCH(bool, plugged);
        QFETCH(bool, software);
        QFETCH(QString, text);
        setLanguage(lang);
        store(enabled);
        ControllerRig rig;
        rig.enable();
        if (plugged) {
            rig.plug({deviceInfo(xl, "/dev/hidraw1")});
            // Only the XL goes through plug(). The MK.2 appears in a plain report and is then made
            // to fail, so one deck is connected and the other is not. The XL is listed again so
            // that it stays among the decks found.
            rig.backend->report(
                {deviceInfo(xl, "/dev/hidraw1"), deviceInfo(mk2, "/dev/hidraw2")}, software);
            emit rig.device("/dev/hidraw2")->openFailed("Device or resource busy (error 16)");
        } else {
            rig.backend->report({}, software);
        }
        DeckDialog dialog(rig.controller.get());
        QCOMPARE(child<QLabel>(&dialog, "statusLabel")->text(), text);
        QCOMPARE(dialog.statusText(), text);
    }

    // The dialog is built before any deck is plugged in, so each new text has to arrive through
    // the controller's notifications and not through the constructor.
    void statusFollowsTheController()
    {
        store(true);
        ControllerRig rig;
        rig.enable();
        DeckDialog dialog(rig.controller.get());
        auto *status = child<QLabel>(&dialog, "statusLabel");
        QCOMPARE(status->text(), "No Stream Deck found. Connect it by USB.");
        rig.plug({deviceInfo(neo, "/dev/hidraw4")});
        QCOMPARE(status->text(), "Connected: Stream Deck Neo");
        emit rig.device("/dev/hidraw4")->disconnected("gone");
        // Unlike the plug-in above, which must show at once, the loss of a deck may take a turn of
        // the event loop to reach the label, so this check retries.
        QTRY_COMPARE(status->text(), "No Stream Deck found. Connect it by USB.");
    }

    // rig.enable() is left out on purpose: ticking the box has to start the backend by itself.
    void switchingOnAndBrightnessApplyAtOnce()
    {
        ControllerRig rig;
        DeckDialog dialog(rig.controller.get());
        auto *enable = child<QCheckBox>(&dialog, "enableBox");
        QCOMPARE(enable->text(), "Use a Stream Deck with Korvestra");
        QVERIFY(!enable->isChecked());
        // setChecked() emits toggled just as a click would, so the dialog's own handler runs.
        enable->setChecked(true);
        QCOMPARE(rig.backend->starts, 1);
        QCOMPARE(stored()["enabled"].toBool(), true);
        QCOMPARE(child<QLabel>(&dialog, "statusLabel")->text(),
                 "No Stream Deck found. Connect it by USB.");

        rig.plug({deviceInfo(mk2, "/dev/hidraw0")});
        auto *slider = child<QSlider>(&dialog, "brightnessSlider");
        QCOMPARE(slider->minimum(), 5);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->value(), 70);
        slider->setValue(40);
        QCOMPARE(stored()["brightness"].toInt(), 40);
        // The device keeps a list of the values it was sent; the last one has to be the slider's
        // new value.
        QCOMPARE(rig.device("/dev/hidraw0")->brightness.last(), 40);

        enable->setChecked(false);
        QCOMPARE(rig.backend->stops, 1);
        QCOMPARE(stored()["enabled"].toBool(), false);
        // Lets pending events run first, since the decks need not be closed by the time
        // setChecked() returns.
        QCoreApplication::processEvents();
        QVERIFY(rig.controller->openDevices().isEmpty());
    }

    void modelStartsAtTheFirstOpenDeck_data()
    {
        QTest::addColumn<int>("plugged"); // -1: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("keys");
        QTest::newRow("nothing plugged: the first model") << -1 << "Stream Deck Mini" << 6;
        QTest::newRow("a Neo") << int(neo) << "Stream Deck Neo" << 8;
        QTest::newRow("an XL") << int(xl) << "Stream Deck XL" << 32;
    }

    void modelStartsAtTheFirstOpenDeck()
    {
        QFETCH(int, plugged);
        QFETCH(QString, name);
        QFETCH(int, keys);
        store(true);
        ControllerRig rig;
        rig.enable();
        // The column is an int so that -1 can mean no deck; other values are cast back to
        // ModelKind.
        if (plugged >= 0)
            rig.plug({deviceInfo(ModelKind(plugged), "/dev/hidraw0")});
        DeckDialog dialog(rig.controller.get());
        auto *combo = child<QComboBox>(&dialog, "modelCombo");
        QCOMPARE(combo->count(), 5);
        QCOMPARE(combo->currentText(), name);
        // The anchored pattern matches key0, key1 and so on but no other button, so the count is
        // the number of keys drawn for the model.
        QCOMPARE(int(dialog.findChildren<QPushButton *>(QRegularExpression("^key\\d+$")).size()),
                 keys);
    }

    // With nothing stored or plugged in, the dialog shows the built-in Mini layout of 3 pages.
    // Previous on page 1 and next on page 3 must do nothing rather than wrap round.
    void pageRowStopsAtTheEnds()
    {
        ControllerRig rig;
        DeckDialog dialog(rig.controller.get());
        auto *label = child<QLabel>(&dialog, "pageLabel");
        auto *prev = child<QPushButton>(&dialog, "prevPageButton");
        auto *next = child<QPushButton>(&dialog, "nextPageButton");
        QCOMPARE(prev->toolTip(), "Previous page");
        QCOMPARE(next->toolTip(), "Next page");
        QCOMPARE(label->text(), "Page 1 of 3");
        prev->click();
        QCOMPARE(label->text(), "Page 1 of 3");
        next->click();
        next->click();
        QCOMPARE(label->text(), "Page 3 of 3");
        next->click();
        QCOMPARE(label->text(), "Page 3 of 3");
        // shownPage() counts from zero, so the label's page 3 is 2 here.
        QCOMPARE(dialog.shownPage(), 2);
        // The buttons show the page: Mini page 3 starts with the page key.
        QCOMPARE(child<QPushButton>(&dialog, "key1")->toolTip(), "Tilt up");
        // The expected look is asked for with the page counted from zero and the page count, 2 and
        // 3, because this is the last of three pages.
        QCOMPARE(iconImage(child<QPushButton>(&dialog, "key0")),
                 renderKey(rig.controller->keyLook("pageNext", 2, 3), DeckDialog::iconSize));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
        // click one of them. Buttons without an object name are left out of the check.
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            if (!button->objectName().isEmpty())
                QVERIFY2(!button->isDefault() && !button->autoDefault(),
                         qPrintable(button->objectName()));
    }

    void keyPicturesFollowTheProgram()
    {
        ControllerRig rig;
        DeckDialog dialog(rig.controller.get());
        auto *changing = child<QPushButton>(&dialog, "key0"); // "presetPrev"
        auto *steady = child<QPushButton>(&dialog, "key1");
        // An icon's cache key changes when the icon is replaced, so an equal key later proves the
        // picture was not drawn and set again, which comparing pixels could not show.
        const qint64 changingIcon = changing->icon().cacheKey();
        const qint64 steadyIcon = steady->icon().cacheKey();
        // Unchanged looks keep their pictures.
        dialog.refresh();
        QCOMPARE(changing->icon().cacheKey(), changingIcon);
        QCOMPARE(steady->icon().cacheKey(), steadyIcon);

        KeyLook look;
        look.title = "Wide";
        look.accent = QColor(253, 214, 99);
        // No refresh() follows this change: the dialog has to notice the new look on its own, so
        // the next check waits for it. The other key must still hold its first icon afterwards.
        rig.looks["presetPrev"] = look;
        QTRY_COMPARE(iconImage(changing), renderKey(look, DeckDialog::iconSize));
        QCOMPARE(steady->icon().cacheKey(), steadyIcon);
    }

    void pageButtonLimits_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("canDelete");
        QTest::newRow("1 page") << 1 << true << false;
        QTest::newRow("9 pages") << 9 << true << true;
        QTest::newRow("10 pages") << 10 << false << true;
    }

    // A layout has 1 to 10 pages: at 1 the delete button is off, at 10 the add button is off, and
    // at 9 both work. The layout is saved before the rig is built so that the dialog starts with
    // it.
    void pageButtonLimits()
    {
        QFETCH(int, pages);
        QFETCH(bool, canAdd);
        QFETCH(bool, canDelete);
        Settings s;
        Layout layout;
        for (int i = 0; i < pages; ++i)
            layout.pages << nones(6);
        s.layouts.insert(mini, layout);
        s.save();
        ControllerRig rig;
        DeckDialog dialog(rig.controller.get());
        auto *add = child<QPushButton>(&dialog, "addPageButton");
        auto *del = child<QPushButton>(&dialog, "deletePageButton");
        QCOMPARE(add->isEnabled(), canAdd);
        QCOMPARE(del->isEnabled(), canDelete);
        QCOMPARE(child<QLabel>(&dialog, "pageLabel")->text(), QString("Page 1 of %1").arg(pages));
    }

    void addAndDeletePages()
    {
        store(true);
        ControllerRig rig;
        rig.enable();
        const DeviceInfo info = deviceInfo(mini, "/dev/hidraw0");
        rig.plug({info});
        DeckDialog dialog(rig.controller.get());
        auto *label = child<QLabel>(&dialog, "pageLabel");
        // Call the built-in pages A, B, C. Adding while B is shown gives A, B, empty, C. Deleting
        // the empty page gives A, B, C with C shown, and deleting again gives A, B.
        const QList<QStringList> builtIn = defaultLayout(mini).pages;

        child<QPushButton>(&dialog, "nextPageButton")->click();
        child<QPushButton>(&dialog, "addPageButton")->click();
        QCOMPARE(label->text(), "Page 3 of 4");
        // Nothing was stored for the Mini before this edit; the first change writes out the whole
        // layout, untouched pages included.
        QCOMPARE(int(storedPages("mini").size()), 4);
        QCOMPARE(toStrings(storedPages("mini")[1].toArray()), builtIn[1]);
        QCOMPARE(toStrings(storedPages("mini")[2].toArray()), nones(6));
        QCOMPARE(toStrings(storedPages("mini")[3].toArray()), builtIn[2]);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(child<QPushButton>(&dialog, qPrintable(QString("key%1").arg(i)))->toolTip(),
                     "Nothing");

        // The deck follows: the second page key now leads to the empty page.
        const auto pageKey = [&] {
            // Presses and releases the Mini's last key. The first takeLookedUp() throws away
            // lookups made by the press itself, so the returned list holds just the actions drawn
            // by the render that follows.
            rig.press(info.path, {5});
            rig.press(info.path, {});
            rig.takeLookedUp();
            rig.controller->renderAll();
            return rig.takeLookedUp();
        };
        // The deck keeps its own page, apart from the one shown in the dialog. It was still on
        // page 1, so this press leads to page 2 and the next one to the new empty page, where no
        // action is looked up.
        QCOMPARE(pageKey(), QStringList({"quick1", "quick2", "quick3", "quick4", "quick5"}));
        QCOMPARE(pageKey(), QStringList());

        child<QPushButton>(&dialog, "deletePageButton")->click();
        // The page number stays at 3 because the page that followed has moved up into its place.
        QCOMPARE(label->text(), "Page 3 of 3");
        QCOMPARE(int(storedPages("mini").size()), 3);
        QCOMPARE(toStrings(storedPages("mini")[2].toArray()), builtIn[2]);
        // Still stored: the model counts as changed.
        QVERIFY(stored()["layouts"].toObject().contains("mini"));

        child<QPushButton>(&dialog, "deletePageButton")->click();
        // This time the last page was deleted, so no page follows and the dialog steps back to the
        // one before.
        QCOMPARE(label->text(), "Page 2 of 2");
        QCOMPARE(toStrings(storedPages("mini")[1].toArray()), builtIn[1]);
    }

    void chooseActionThroughItsMenu_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("id"); // empty: the menu is closed without a choice
        QTest::addColumn<QString>("tip");
        QTest::newRow("a camera") << 0 << "camera1" << "Choose camera 1";
        QTest::newRow("nothing") << 0 << "none" << "Nothing";
        // Choosing the current action again still saves the layout, but the deck is sent nothing
        // because the picture is the same.
        QTest::newRow("the same action again") << 0 << "presetPrev" << "Previous preset";
        QTest::newRow("closed without a choice") << 0 << "" << "Previous preset";
        QTest::newRow("ja a move key") << 1 << "panLeft" << "左へパン";
    }

    void chooseActionThroughItsMenu()
    {
        QFETCH(int, lang);
        QFETCH(QString, id);
        QFETCH(QString, tip);
        setLanguage(lang);
        store(true);
        ControllerRig rig;
        rig.enable();
        FakeDevice *device = rig.plugOne(mini);
        // Drops the pictures sent when the deck was plugged in, so later calls list just what the
        // choice caused.
        device->takeKeyImages();
        DeckDialog dialog(rig.controller.get());

        QStringList headings;
        QString checked;
        QString firstItem;
        // The lambda may capture locals by reference because it runs inside chooseAction(), before
        // that call returns.
        onPopup([&](QMenu *menu) {
            firstItem = menu->actions().at(0)->text();
            for (QAction *a : menu->actions())
                if (a->menu())
                    headings << a->text();
            // The ids of all checked items are joined, so the later comparison with "presetPrev"
            // also fails if a second one of these four is checked.
            for (const QString &action : {QString("none"), QString("presetPrev"),
                                          QString("go"), QString("pageNext")}) {
                QAction *item = itemWithId(menu, action);
                QVERIFY(item && item->isCheckable());
                if (item->isChecked())
                    checked += action;
            }
            if (!id.isEmpty())
                itemWithId(menu, id)->trigger();
        });
        dialog.chooseAction(0);

        QCOMPARE(firstItem, lang ? "なし" : "Nothing");
        QStringList groups;
        // Neighbouring actions of the same group give one heading, and the order is that of
        // keyActions(). The menu has to show the same headings in the same order.
        for (const Action &a : keyActions())
            if (groups.isEmpty() || groups.last() != a.group)
                groups << a.group;
        QCOMPARE(headings, groups);
        QCOMPARE(checked, "presetPrev");
        auto *key = child<QPushButton>(&dialog, "key0");
        QCOMPARE(key->toolTip(), tip);
        // Closing the menu must leave no trace: the tooltip stays, no layout is saved and the deck
        // gets no picture.
        if (id.isEmpty()) {
            QVERIFY(stored()["layouts"].toObject().isEmpty()); // nothing was saved
            QCOMPARE(device->takeKeyImages(), QList<int>());
            return;
        }
        QCOMPARE(storedPages("mini")[0].toArray()[0].toString(), id);
        const KeyLook look = rig.controller->keyLook(id, 0, 3);
        QCOMPARE(iconImage(key), renderKey(look, DeckDialog::iconSize));
        // The deck shows it at once, unless the picture is the one it already has.
        const QList<int> sent = device->takeKeyImages();
        QCOMPARE(sent, id == "presetPrev" ? QList<int>() : QList<int>{0});
        QByteArray shown;
        // There is no break, so the last picture recorded for key 0 wins. takeKeyImages() does not
        // empty this record, which is why the row that sends nothing still finds the earlier
        // picture.
        for (const auto &[k, bytes] : device->keyImages)
            if (k == 0)
                shown = bytes;
        // The deck's picture is drawn at the model's own key size and encoded for that model, so
        // it is compared apart from the dialog's icon.
        QCOMPARE(shown,
                 encodeKeyImage(modelInfo(mini), renderKey(look, modelInfo(mini).keyImageSize)));
        // The icon is 72 pixels wide, so (36, 36) is in its middle: a key without an action is
        // black there.
        if (id == "none")
            QCOMPARE(iconImage(key).pixel(36, 36), qRgb(0, 0, 0));
    }

    void plusDialChoices()
    {
        ControllerRig rig;
        DeckDialog dialog(rig.controller.get());
        auto *combo = child<QComboBox>(&dialog, "modelCombo");
        combo->setCurrentIndex(combo->findData(int(plus)));
        QCOMPARE(combo->currentText(), "Stream Deck +");

        const QList<QPushButton *> keys =
            dialog.findChildren<QPushButton *>(QRegularExpression("^key\\d+$"));
        QCOMPARE(int(keys.size()), 8);
        // Keys and dial choices share one grid, which lets the test compare their cells.
        auto *grid = qobject_cast<QGridLayout *>(keys.first()->parentWidget()->layout());
        QVERIFY(grid);
        QCOMPARE(grid->spacing(), 8);
        for (int i = 0; i < 8; ++i) {
            auto *button = child<QPushButton>(&dialog, qPrintable(QString("key%1").arg(i)));
            // getItemPosition() leaves these untouched for a widget that is not in the grid, so
            // the -1 values make the checks below fail in that case.
            int row = -1, column = -1, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(button), &row, &column, &rs, &cs);
            // Four columns, numbered row by row: key 5 is in row 1, column 1.
            QCOMPARE(row, i / 4);
            QCOMPARE(column, i % 4);
            // The button is 10 pixels larger than its icon, which leaves a 5 pixel border on each
            // side.
            QCOMPARE(button->size(), QSize(82, 82));
            QCOMPARE(button->iconSize(), QSize(72, 72));
            QVERIFY(button->text().isEmpty());
        }
        for (int i = 0; i < 4; ++i) {
            auto *dial = child<QComboBox>(&dialog, qPrintable(QString("dial%1").arg(i)));
            QCOMPARE(dial->currentData().toString(), QString("ch%1").arg(i));
            // Object names count dials from 0 but the tooltip counts from 1, so dial0 is described
            // as dial 1.
            QCOMPARE(dial->toolTip(), QString("What dial %1 does").arg(i + 1));
            QCOMPARE(dial->count(), 20);
            int row = -1, column = -1, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(dial), &row, &column, &rs, &cs);
            QCOMPARE(row, 2);
            QCOMPARE(column, i);
        }
        // Each key column stands centred over its dial's choice.
        dialog.layout()->activate();
        // The dialog is not shown, so its layouts must be activated by hand before any geometry
        // can be read. The outer one goes first because it gives the grid its space.
        grid->activate();
        for (int i = 0; i < 8; ++i) {
            const auto *key = child<QPushButton>(&dialog, qPrintable(QString("key%1").arg(i)));
            const auto *dial = child<QComboBox>(&dialog, qPrintable(QString("dial%1").arg(i % 4)));
            // If the two were equally wide, the centring check below would also pass for keys
            // aligned to the left.
            QVERIFY(dial->width() > key->width());
            // QRect::center() rounds to whole pixels, so an even and an odd width can differ by
            // one.
            QVERIFY2(qAbs(key->geometry().center().x() - dial->geometry().center().x()) <= 1,
                     qPrintable(key->objectName()));
        }

        auto *second = child<QComboBox>(&dialog, "dial1");
        const int saturation = second->findData("ch8");
        second->setCurrentIndex(saturation);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex(), so the
        // signal is sent by hand to reach the dialog's handler.
        emit second->activated(saturation);
        const QJsonArray dials = stored()["layouts"].toObject()["plus"].toObject()["dials"].toArray();
        // Changing one dial stores all four, the other three with their default channels.
        QCOMPARE(toStrings(dials), QStringList({"ch0", "ch8", "ch2", "ch3"}));

        // Built again from the stored layout, the choice stays.
        combo->setCurrentIndex(0);
        combo->setCurrentIndex(combo->findData(int(plus)));
        QCOMPARE(child<QComboBox>(&dialog, "dial1")->currentData().toString(), "ch8");
        // Exactly four also means that the boxes from the earlier build are gone and not left
        // behind as children.
        QVERIFY(dialog.findChildren<QComboBox *>(QRegularExpression("^dial\\d+$")).size() == 4);
    }

    void defaultKeysRemoveTheLayout()
    {
        Settings s;
        // Stored though it equals the default, so the test can show that a reset for the Mini
        // leaves another model's entry alone.
        s.layouts.insert(plus, defaultLayout(plus));
        s.save();
        ControllerRig rig;
        DeckDialog dialog(rig.controller.get());
        dialog.editLayout([](Layout &l) { l.pages[0][0] = "camera2"; });
        QCOMPARE(storedPages("mini")[0].toArray()[0].toString(), "camera2");
        // Moves to page 3 first, so that the return to page 1 after the reset can be seen.
        child<QPushButton>(&dialog, "nextPageButton")->click();
        child<QPushButton>(&dialog, "nextPageButton")->click();

        auto *defaults = child<QPushButton>(&dialog, "defaultKeysButton");
        QCOMPARE(defaults->text(), "Default keys");
        defaults->click();
        // The entry has to be removed, not overwritten with the default pages. Editing a layout
        // back to its default, as in addAndDeletePages(), keeps the entry.
        QVERIFY(!stored()["layouts"].toObject().contains("mini"));
        QVERIFY(stored()["layouts"].toObject().contains("plus")); // other models stay
        QCOMPARE(child<QLabel>(&dialog, "pageLabel")->text(), "Page 1 of 3");
        QCOMPARE(child<QPushButton>(&dialog, "key0")->toolTip(), "Previous preset");
    }

    void texts_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QStringList>("texts"); // add, delete, default, page label
        // The fifth text is the tooltip of the add button.
        QTest::newRow("en") << 0
                            << QStringList{"Add page", "Delete page", "Default keys",
                                           "Page 1 of 3", "An empty page after this one"};
        QTest::newRow("ja") << 1
                            << QStringList{"ページを追加", "ページを削除", "既定の割り当てに戻す",
                                           "ページ 1／3", "このページの後ろに空のページを足します"};
    }

    void texts()
    {
        QFETCH(int, lang);
        QFETCH(QStringList, texts);
        setLanguage(lang);
        ControllerRig rig;
        DeckDialog dialog(rig.controller.get());
        QCOMPARE(dialog.windowTitle(), "Stream Deck");
        QCOMPARE(child<QPushButton>(&dialog, "addPageButton")->text(), texts[0]);
        QCOMPARE(child<QPushButton>(&dialog, "deletePageButton")->text(), texts[1]);
        QCOMPARE(child<QPushButton>(&dialog, "defaultKeysButton")->text(), texts[2]);
        QCOMPARE(child<QLabel>(&dialog, "pageLabel")->text(), texts[3]);
        QCOMPARE(child<QPushButton>(&dialog, "addPageButton")->toolTip(), texts[4]);
        QCOMPARE(child<QLabel>(&dialog, "statusLabel")->property("role").toString(), "note");
        QVERIFY(child<QLabel>(&dialog, "statusLabel")->wordWrap());

        // Grows and shrinks with the model.
        dialog.adjustSize();
        // adjustSize() comes before each reading because a dialog that is not shown does not take
        // on its new size hint by itself.
        const QSize miniSize = dialog.size();
        auto *combo = child<QComboBox>(&dialog, "modelCombo");
        combo->setCurrentIndex(combo->findData(int(xl)));
        dialog.adjustSize();
        const QSize xlSize = dialog.size();
        QVERIFY(xlSize.width() > miniSize.width() && xlSize.height() > miniSize.height());

        // For the eye.
        for (ModelKind kind : {mini, plus}) {
            combo->setCurrentIndex(combo->findData(int(kind)));
            dialog.adjustSize();
            // Model id and language code are both in the name, so the two rows write four separate
            // pictures.
            const QString file = QString(KR_TEST_OUTPUT "/deckdialog_%1_%2.png")
                                     .arg(modelInfo(kind).id, languageCode(lang));
            // grab() paints the dialog without showing it. Just the saving is checked here; the
            // picture's content is not compared with anything.
            QVERIFY(dialog.grab().save(file));
        }
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDeckDialog)
#include "tst_deckdialog.moc"
