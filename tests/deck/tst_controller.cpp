/*
 * Drives a Controller with a fake backend and fake devices and checks what reaches the program and
 * the deck. A test enables the controller, reports decks, feeds input reports or emits device
 * signals, then reads the shared log, the looks asked for and the recorded pictures. The take
 * calls return only what is new, so a test often calls them once before the step it measures.
 * Closing a deck after one of its own signals is deferred, and such tests run the event loop
 * before they look for the close.
 */
#include "deck/actions.h"
#include "deck/controller.h"
#include "deck/encode.h"
#include "model/bilingual.h"
#include "support/controllerrig.h"

#include <QDialog>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace kr::deck;
using namespace kr::deck::test;

namespace {

const QString xlPath = QStringLiteral("/dev/hidraw3");

// The empty action and the two page keys are drawn and handled by the controller itself; any other
// id is passed to the program. Tests use this to predict which looks a refresh asks for.
bool isProgramAction(const QString &id)
{
    return id != noAction() && id != QLatin1String("pagePrev") && id != QLatin1String("pageNext");
}

// The page whose program actions, in key order, are exactly those looked up; -1 if none.
int pageOf(const Layout &layout, const QStringList &lookedUp)
{
    // The first match wins, so two pages with the same program actions could not be told apart. A
    // page of "pagePrev", "go", "cue", "stop", "none", "pageNext" is matched by the looked-up list
    // "go", "cue", "stop".
    for (int p = 0; p < layout.pages.size(); ++p) {
        QStringList expected;
        for (const QString &id : layout.pages.at(p))
            if (isProgramAction(id))
                expected << id;
        if (expected == lookedUp)
            return p;
    }
    return -1;
}

// The page a deck shows, from the looks one refresh asks for.
int shownPage(ControllerRig &rig, const Layout &layout)
{
    // Drops the looks asked for earlier; left in the list, they would come before those of this
    // refresh and no page would match. The method works even when no picture changes, because a
    // refresh asks for the looks before it decides what to send.
    rig.takeLookedUp();
    rig.controller->renderAll();
    return pageOf(layout, rig.takeLookedUp());
}

// A picture as the device got it, turned back the way the user sees it.
QImage asSeen(const ModelInfo &model, const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    // Mirroring comes before the turn. With a quarter turn the other order would flip the picture
    // along the other axis.
    image = image.mirrored(model.mirrorHorizontal, model.mirrorVertical);
    if (model.rotation % 360 != 0)
        image = image.transformed(QTransform().rotate(model.rotation));
    return image;
}

QImage screenAsSeen(const ModelInfo &model, const QByteArray &bytes)
{
    const QImage image = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    // Mirroring along both axes equals a half turn.
    return model.screenMirrored ? image.mirrored(true, true) : image;
}

// Mean difference per colour channel; JPEG keeps it small.
double meanDifference(const QImage &a, const QImage &b)
{
    // 255 is the largest mean possible, so a wrong size fails any limit. A picture that could not
    // be decoded is a null image and ends here too, before its pixels are read.
    if (a.size() != b.size())
        return 255.0;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // Divides by three channels per pixel: if each pixel differs by 12 in red alone, the result is
    // 4.
    return sum / (3.0 * a.width() * a.height());
}

// Looks as a show might have them, made up for the pictures.
QHash<QString, KeyLook> showLooks()
{
    // The language is read once, at the call, so setLanguage() has to come before showLooks().
    const bool ja = kr::language() == kr::Japanese;
    const QColor teal(20, 133, 122), red(197, 34, 31), green(19, 115, 51);
    QHash<QString, KeyLook> looks;
    KeyLook go;
    go.title = ja ? "実行" : "Run";
    go.subtitle = "0:42";
    go.background = green;
    looks["go"] = go;
    KeyLook cue;
    cue.title = ja ? "スタートへ" : "To start";
    cue.accent = QColor(253, 214, 99);
    looks["cue"] = cue;
    KeyLook stop;
    stop.title = ja ? "停止" : "STOP";
    stop.accent = red;
    stop.textColor = QColor(255, 138, 128);
    looks["stop"] = stop;
    for (const QString &id : {QString("presetPrev"), QString("presetNext")}) {
        KeyLook look;
        look.title = ja ? "プリセット" : "Preset";
        look.subtitle = id == "presetPrev" ? "Wide" : QString::fromUtf8("\u2014");
        look.icon = id == "presetPrev" ? KeyIcon::up : KeyIcon::down;
        look.dimmed = id == "presetNext";
        looks[id] = look;
    }
    // Fills two families at once and varies them by number: quick 2 is teal with a subtitle,
    // quicks 6 to 10 are dimmed, camera 1 is teal and camera 3 has a red accent.
    for (int n = 1; n <= 10; ++n) {
        KeyLook quick;
        quick.caption = ja ? "クイック" : "QUICK";
        quick.title = QString::number(n);
        quick.subtitle = n == 2 ? (ja ? "ステージ全景" : "Stage wide") : QString();
        quick.background = n == 2 ? teal : QColor(37, 41, 48);
        quick.dimmed = n > 5;
        looks[QString("quick%1").arg(n)] = quick;
        KeyLook camera;
        camera.caption = ja ? "カメラ" : "CAMERA";
        camera.title = QString::number(n);
        camera.subtitle = n == 1 ? "FR7" : "BRC";
        camera.background = n == 1 ? teal : QColor(37, 41, 48);
        camera.accent = n == 3 ? red : QColor(Qt::transparent);
        looks[QString("camera%1").arg(n)] = camera;
    }
    const struct { const char *id; const char *en; const char *ja; KeyIcon icon; } moves[] = {
        {"panLeft", "Pan", "パン", KeyIcon::left},  {"panRight", "Pan", "パン", KeyIcon::right},
        {"tiltUp", "Tilt", "チルト", KeyIcon::up}, {"tiltDown", "Tilt", "チルト", KeyIcon::down}};
    for (const auto &m : moves) {
        KeyLook look;
        look.title = ja ? QString::fromUtf8(m.ja) : QString::fromUtf8(m.en);
        look.icon = m.icon;
        looks[m.id] = look;
    }
    KeyLook reverse;
    reverse.title = ja ? "リバース" : "Reverse";
    reverse.icon = KeyIcon::left;
    looks["reverse"] = reverse;
    return looks;
}

// Devices are destroyed at a later turn of the event loop, so the place of that entry in the log
// is not fixed. Tests that compare the log exactly leave it out and watch a guarded pointer
// instead.
QStringList withoutDestroy(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        if (!line.startsWith(QLatin1String("destroy")))
            out << line;
    return out;
}

} // namespace

class TestController : public QObject
{
    Q_OBJECT

private slots:
    void keyLookOfTheDeckItself_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("dimmed");
        QTest::addColumn<QColor>("background");

        const QColor key(37, 41, 48);
        // Pages count from 0 in the code and from 1 on the key, so page 1 of 3 reads "2/3".
        QTest::newRow("previous page") << "pagePrev" << 1 << 3 << "PAGE" << "2/3"
                                       << int(KeyIcon::left) << false << key;
        QTest::newRow("next page") << "pageNext" << 2 << 3 << "PAGE" << "3/3"
                                   << int(KeyIcon::right) << false << key;
        // The key of a single page leads nowhere, which is why it is expected dimmed.
        QTest::newRow("next page of a single page is dimmed")
            << "pageNext" << 0 << 1 << "PAGE" << "1/1" << int(KeyIcon::right) << true << key;
        QTest::newRow("nothing is a black key")
            << "none" << 0 << 3 << "" << "" << int(KeyIcon::none) << false << QColor(Qt::black);
        // No look was set for "go" in this test, so the expected title is just the id.
        QTest::newRow("any other action is the program's")
            << "go" << 0 << 3 << "go" << "" << int(KeyIcon::none) << false << key;
    }

    void keyLookOfTheDeckItself()
    {
        QFETCH(QString, action);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, icon);
        QFETCH(bool, dimmed);
        QFETCH(QColor, background);
        ControllerRig rig;
        // No deck is plugged in and support is not enabled: the result depends on the arguments
        // and the program's look alone.
        const KeyLook look = rig.controller->keyLook(action, page, pageCount);
        QCOMPARE(look.title, title);
        QCOMPARE(look.subtitle, subtitle);
        QCOMPARE(look.caption, QString());
        QCOMPARE(int(look.icon), icon);
        QCOMPARE(look.dimmed, dimmed);
        QCOMPARE(look.background, background);
        QCOMPARE(look.textColor, QColor(Qt::white));
        // Only the alpha is compared, because the colour channels of an invisible accent do not
        // matter.
        QCOMPARE(look.accent.alpha(), 0);
        // The program is asked exactly once for its own action, and not at all for page keys or
        // the empty key.
        QCOMPARE(rig.takeLookedUp(), isProgramAction(action) ? QStringList{action} : QStringList());
    }

    void paging_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QList<QStringList>>("pages"); // empty: the built-in layout
        // Each step: "key N" (press and release), "touch N" or "swipe X X2".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("shown"); // page after each step

        const QList<QStringList> builtIn;
        const QList<QStringList> singleMini{defaultLayout(mini).pages.first()};
        const QList<QStringList> singleNeo{defaultLayout(neo).pages.first()};
        const QList<QStringList> singlePlus{defaultLayout(plus).pages.first()};
        // Key 0 goes back and key 5 goes forward on all three pages, so a row can step in both
        // directions from wherever it is. Starting at page 0, "key 0" twice gives 2 and then 1,
        // and "key 5" gives 2 again.
        const QList<QStringList> miniWithPrev{
            {"pagePrev", "go", "cue", "stop", "none", "pageNext"},
            {"pagePrev", "quick1", "quick2", "quick3", "quick4", "pageNext"},
            {"pagePrev", "camera1", "camera2", "none", "none", "pageNext"}};

        QTest::newRow("mini: key 5 on page 1 shows page 2")
            << int(mini) << builtIn << QStringList{"key 5"} << QList<int>{1};
        // The third built-in page has its page key at 0 instead of 5, hence the different last
        // step.
        QTest::newRow("mini: page key 0 on page 3 wraps to page 1")
            << int(mini) << builtIn << QStringList{"key 5", "key 5", "key 0"}
            << QList<int>{1, 2, 0};
        QTest::newRow("mini: previous page wraps to the last")
            << int(mini) << miniWithPrev << QStringList{"key 0", "key 0", "key 5"}
            << QList<int>{2, 1, 2};
        QTest::newRow("mini: page keys of a single page do nothing")
            << int(mini) << singleMini << QStringList{"key 5"} << QList<int>{0};
        // Touch points are numbered after the keys, so 8 and 9 are the two points that follow the
        // neo's keys 0 to 7.
        QTest::newRow("neo: second touch point forward, first back, wrapping")
            << int(neo) << builtIn << QStringList{"touch 9", "touch 8", "touch 8"}
            << QList<int>{1, 0, 2};
        QTest::newRow("neo: touch points of a single page do nothing")
            << int(neo) << singleNeo << QStringList{"touch 8", "touch 9"} << QList<int>{0, 0};
        QTest::newRow("plus: a swipe of 50 px does nothing")
            << int(plus) << builtIn << QStringList{"swipe 700 650"} << QList<int>{0};
        // The limit itself counts: 700 to 640 is 60 px and turns the page, while the 50 and 59 px
        // rows stay. Moving left goes forward and moving right goes back.
        QTest::newRow("plus: a swipe of exactly 60 px to the left goes forward")
            << int(plus) << builtIn << QStringList{"swipe 700 640"} << QList<int>{1};
        QTest::newRow("plus: a swipe of 59 px to the right does nothing")
            << int(plus) << builtIn << QStringList{"swipe 100 159"} << QList<int>{0};
        QTest::newRow("plus: a swipe of 60 px to the right goes back, wrapping")
            << int(plus) << builtIn << QStringList{"swipe 100 160"} << QList<int>{2};
        QTest::newRow("plus: 700 to 600 forward, 100 to 400 back")
            << int(plus) << builtIn << QStringList{"swipe 700 600", "swipe 100 400"}
            << QList<int>{1, 0};
        QTest::newRow("plus: swipes on a single page do nothing")
            << int(plus) << singlePlus << QStringList{"swipe 700 600", "swipe 100 400"}
            << QList<int>{0, 0};
    }

    void paging()
    {
        QFETCH(int, model);
        QFETCH(QList<QStringList>, pages);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, shown);
        const ModelInfo &m = modelInfo(ModelKind(model));
        ControllerRig rig;
        Settings settings;
        // A stored layout replaces pages and dials together, so the default dials are put in
        // beside the custom pages.
        if (!pages.isEmpty())
            settings.layouts.insert(m.kind, Layout{pages, defaultLayout(m.kind).dials});
        const Layout layout = settings.layoutFor(m.kind);
        // Support has to be on before the deck is plugged in, since a disabled controller ignores
        // enumeration passes.
        rig.enable(settings);
        const DeviceInfo info = deviceInfo(m.kind, "/dev/hidraw0");
        rig.plug({info});
        QCOMPARE(shownPage(rig, layout), 0);

        for (int i = 0; i < steps.size(); ++i) {
            const QStringList step = steps.at(i).split(' ');
            if (step.at(0) == "key") {
                rig.press(info.path, {step.at(1).toInt()});
                // A report carries the full set of pressed keys, so an empty one releases
                // everything.
                rig.press(info.path, {});
            } else if (step.at(0) == "touch") {
                rig.press(info.path, {step.at(1).toInt()});
                rig.press(info.path, {});
            } else {
                rig.input(info.path, swipeReport(step.at(1).toInt(), step.at(2).toInt()));
            }
            // Compared after each step and not only at the end, so a wrong turn that a later step
            // undoes still fails.
            QCOMPARE(shownPage(rig, layout), shown.at(i));
        }
        // Page keys and touch points never reach the program, and nothing stays held.
        QCOMPARE(rig.takeLog().filter("key "), QStringList());
        QCOMPARE(rig.controller->heldActions(), QStringList());
    }

    void releaseGoesToThePressedActionAfterAPageChange()
    {
        ControllerRig rig;
        rig.enable();
        const DeviceInfo info = deviceInfo(mini, "/dev/hidraw0");
        rig.plug({info});
        // Two presses of key 5 lead to page 2, where key 3 is "panLeft"; on page 0 the same key is
        // "go".
        for (int i = 0; i < 2; ++i) {
            rig.press(info.path, {5});
            rig.press(info.path, {});
        }
        QCOMPARE(shownPage(rig, defaultLayout(mini)), 2);
        rig.takeLog();

        rig.press(info.path, {3}); // "panLeft"
        QCOMPARE(rig.controller->heldActions(), QStringList{"panLeft"});
        // Key 3 stays down in this report, so only key 0 is new. The page wraps from 2 to 0 while
        // the pan is still held.
        rig.press(info.path, {3, 0}); // "pageNext" while panning: page 1
        rig.press(info.path, {3});
        QCOMPARE(shownPage(rig, defaultLayout(mini)), 0);
        rig.press(info.path, {});
        // The release has to name the action that was pressed. Looked up on the page now shown,
        // key 3 would send "key go up" and the camera would never be told to stop panning.
        QCOMPARE(rig.takeLog(), QStringList({"key panLeft down", "key panLeft up"}));
        QCOMPARE(rig.controller->heldActions(), QStringList());
    }

    void keysAndDials()
    {
        ControllerRig rig;
        Settings settings;
        Layout layout = defaultLayout(plus);
        layout.dials = QStringList{"ch0", "ch1", "none", "ch12"};
        settings.layouts.insert(plus, layout);
        rig.enable(settings);
        const DeviceInfo info = deviceInfo(plus, "/dev/hidraw0");
        rig.plug({info});
        rig.takeLog();
        // Of the four dials two stay silent: the second turned by 0 ticks and the third has no
        // action. That leaves "ch0" with -1 and "ch12" with 2.
        rig.input(info.path, dialTurnReport({-1, 0, 3, 2}));
        rig.press(info.path, {0, 3}); // presetPrev, go
        // Key 0 is missing from this report, so "presetPrev" is released while "go" stays held.
        rig.press(info.path, {3});
        QCOMPARE(rig.controller->heldActions(), QStringList{"go"});
        rig.press(info.path, {});
        QCOMPARE(rig.takeLog(),
                 QStringList({"dial ch0 -1", "dial ch12 2", "key presetPrev down",
                              "key go down", "key presetPrev up", "key go up"}));

        // A key without an action does nothing, and its release neither.
        Layout withNone = layout;
        withNone.pages[0][1] = "none";
        settings.layouts.insert(plus, withNone);
        // New settings reach the deck that is already open; it is not plugged in again.
        rig.enable(settings);
        rig.press(info.path, {1});
        rig.press(info.path, {});
        QCOMPARE(rig.takeLog(), QStringList());
    }

    void heldKeysAreReleasedFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("log");
        const QString up = "key panLeft up";
        // In each row the release comes before the close. The deck is reset if it is still
        // attached (switched off, shutdown) and not reset if it is gone.
        QTest::newRow("support switched off")
            << "disable" << QStringList{up, "close " + xlPath + " reset"};
        // The deck stays open here, but the held key is still let go, since a new layout may give
        // that key another action.
        QTest::newRow("settings changed") << "settings" << QStringList{up};
        QTest::newRow("deck unplugged")
            << "disconnected" << QStringList{up, "close " + xlPath + " no reset"};
        QTest::newRow("deck no longer found")
            << "unreported" << QStringList{up, "close " + xlPath + " no reset"};
        QTest::newRow("shutdown") << "shutdown" << QStringList{up, "close " + xlPath + " reset"};
    }

    void heldKeysAreReleasedFirst()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, log);
        ControllerRig rig;
        rig.enable();
        const DeviceInfo info = deviceInfo(xl, xlPath);
        rig.plug({info});
        QPointer<FakeDevice> device = rig.device(xlPath);
        rig.takeLog();
        rig.press(xlPath, {20}); // "panLeft"
        QCOMPARE(rig.takeLog(), QStringList{"key panLeft down"});

        if (how == "disable") {
            // A default-constructed Settings has support switched off.
            Settings off;
            rig.controller->applySettings(off);
        } else if (how == "settings") {
            Settings brighter;
            brighter.brightness = 40;
            rig.enable(brighter);
            // 70 is the brightness sent when the deck opened; 40 is added to the same device, so
            // it was not reopened.
            QCOMPARE(device->brightness, QList<int>({70, 40}));
        } else if (how == "disconnected") {
            emit device->disconnected("gone");
            QVERIFY(device->closes.isEmpty()); // never inside the device's own signal
        } else if (how == "unreported") {
            rig.backend->report({});
        } else {
            rig.controller->shutdown();
        }
        // Runs the close that was put off until the device's signal had returned.
        QCoreApplication::processEvents();
        QCOMPARE(withoutDestroy(rig.takeLog()), log);
        rig.press(xlPath, {}); // the real release finds nothing held
        QCOMPARE(withoutDestroy(rig.takeLog()), QStringList());
        // After a mere change of settings the deck stays in use. In the other cases the event loop
        // has to turn until the device is destroyed.
        if (how != "settings")
            QTRY_VERIFY(device.isNull());
    }

    void renderOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("model");
        for (ModelKind kind : allModels())
            QTest::newRow(qPrintable(modelInfo(kind).id)) << int(kind);
    }

    void renderOnlyWhatChanged()
    {
        QFETCH(int, model);
        const ModelInfo &m = modelInfo(ModelKind(model));
        ControllerRig rig;
        rig.enable();
        FakeDevice *device = rig.plugOne(m.kind);
        QCOMPARE(device->brightness, QList<int>{70});

        // First refresh: every key, each the encoded picture of its look.
        const Layout layout = defaultLayout(m.kind);
        QList<int> all;
        for (int i = 0; i < m.keyCount; ++i)
            all << i;
        // Keys without an action are sent as well, as black pictures; otherwise the deck could go
        // on showing something older there.
        QCOMPARE(device->takeKeyImages(), all);
        for (int i = 0; i < m.keyCount; ++i) {
            // keyLook() asks the program too, so these calls land in the looked-up list, which is
            // emptied before the next refresh is counted.
            const KeyLook look = rig.controller->keyLook(layout.pages[0][i], 0,
                                                         int(layout.pages.size()));
            QVERIFY2(device->keyImages.at(i).second ==
                         encodeKeyImage(m, renderKey(look, m.keyImageSize)),
                     qPrintable(QString::number(i)));
        }

        // Nothing changed: the looks are asked for, nothing is sent.
        rig.takeLookedUp();
        rig.controller->renderAll();
        // One look for each program action on the shown page; page keys and empty keys do not
        // count.
        QCOMPARE(int(rig.takeLookedUp().size()), int(std::count_if(layout.pages[0].begin(),
                                                               layout.pages[0].end(),
                                                               isProgramAction)));
        QCOMPARE(device->takeKeyImages(), QList<int>());

        // One look changed: that key alone.
        const int goKey = int(layout.pages[0].indexOf("go"));
        // The position of "go" differs between models, and a page without it would make the next
        // steps meaningless.
        QVERIFY(goKey >= 0);
        rig.looks["go"].title = "go";
        rig.looks["go"].background = QColor(19, 115, 51);
        rig.controller->renderAll();
        QCOMPARE(device->takeKeyImages(), QList<int>{goKey});
        rig.controller->renderAll();
        QCOMPARE(device->takeKeyImages(), QList<int>());

        // A different look that draws the same picture sends nothing.
        rig.looks["go"].accent = QColor(255, 0, 0, 0);
        // The accent is red with alpha 0: another value, but the same pixels. Whether to send
        // therefore has to be decided on the picture, not on the look.
        rig.controller->renderAll();
        QCOMPARE(device->takeKeyImages(), QList<int>());
        // Nothing was taken before, so this counts the whole test: one screen picture from the
        // first refresh, or none on a model without a screen.
        QCOMPARE(device->takeScreenImages(), m.screenSize.isValid() ? 1 : 0);
    }

    void picturesAsTheDeckShowsThem_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("lang");
        for (int lang : {0, 1})
            for (ModelKind kind : allModels())
                QTest::newRow(qPrintable(modelInfo(kind).id + (lang ? " ja" : " en")))
                    << int(kind) << lang;
    }

    // What reaches the device, turned back, is the picture of the look; the composed
    // deck goes to a PNG for the eye.
    void picturesAsTheDeckShowsThem()
    {
        QFETCH(int, model);
        QFETCH(int, lang);
        kr::setLanguage(lang);
        const ModelInfo &m = modelInfo(ModelKind(model));
        ControllerRig rig;
        // Looks, screen and dials are set before the deck is plugged in, because the pictures
        // examined below are those of the first refresh.
        rig.looks = showLooks();
        rig.screen = ScreenLook{lang ? "実行中" : "Running", "0:42",
                                lang ? "プリセット 3 — 全景から寄り" : "Preset 3 — Wide to close",
                                true};
        rig.dialLooks["ch0"] = DialLook{lang ? "パン" : "Pan", "-1234", QColor(253, 214, 99)};
        rig.dialLooks["ch2"] = DialLook{lang ? "ズーム" : "Zoom", "8000", QColor(43, 209, 190)};
        rig.enable();
        FakeDevice *device = rig.plugOne(m.kind);
        const Layout layout = defaultLayout(m.kind);

        const int gap = m.keyImageSize / 5;
        // One gap goes before each key and one after the last: five columns of 72 px keys have a
        // gap of 14 and a width of 5 * 86 + 14 = 444.
        const QSize keys(m.columns * (m.keyImageSize + gap) + gap,
                         m.rows * (m.keyImageSize + gap) + gap);
        // An empty size lets the canvas and the drawing below treat a model without a screen like
        // the others.
        const QSize screen = m.screenSize.isValid() ? m.screenSize : QSize(0, 0);
        QImage deck(std::max(keys.width(), screen.width() + 2 * gap),
                    keys.height() + (screen.isEmpty() ? 0 : screen.height() + gap),
                    QImage::Format_RGB32);
        deck.fill(QColor(10, 10, 12));
        QPainter painter(&deck);
        QCOMPARE(int(device->keyImages.size()), m.keyCount);
        for (const auto &[key, bytes] : device->keyImages) {
            const QImage seen = asSeen(m, bytes);
            const QImage drawn =
                renderKey(rig.controller->keyLook(layout.pages[0][key], 0,
                                                  int(layout.pages.size())),
                          m.keyImageSize);
            // JPEG blurs the pictures about as much as a mirror moves them, so each must
            // also be no further from the look than from its mirror images.
            const double error = meanDifference(seen, drawn);
            // The mean is on a scale of 0 to 255. The limit leaves room for JPEG losses but not
            // for a different picture.
            QVERIFY2(error < 8.0, qPrintable(QString::number(key)));
            // Equality is allowed because a picture that is its own mirror image, such as a black
            // key, is equally far from both.
            QVERIFY2(error <= meanDifference(seen, drawn.mirrored(true, false)) &&
                         error <= meanDifference(seen, drawn.mirrored(false, true)),
                     qPrintable(QString::number(key)));
            // Keys are numbered row by row: with five columns, key 7 goes to column 2 of row 1.
            painter.drawImage(gap + (key % m.columns) * (m.keyImageSize + gap),
                              gap + (key / m.columns) * (m.keyImageSize + gap), seen);
        }
        if (!screen.isEmpty()) {
            QCOMPARE(int(device->screenImages.size()), 1);
            const QImage seen = screenAsSeen(m, device->screenImages.at(0).first);
            QCOMPARE(seen.size(), m.screenSize);
            // Centred below the keys; the height of the key area already includes its bottom gap.
            painter.drawImage((deck.width() - screen.width()) / 2, keys.height(), seen);
        }
        // Painting has to be finished before the image is saved.
        painter.end();
        // Model and language are both in the name, so the rows do not overwrite each other's
        // picture.
        QVERIFY(deck.save(QString(KR_TEST_OUTPUT "/deck_%1_%2.png")
                              .arg(m.id, kr::languageCode(lang))));
        // The language is global and this class has no cleanup(), so it is put back here for the
        // tests that follow.
        kr::setLanguage(kr::English);
    }

    void renderScreens_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("neo info screen") << int(neo);
        QTest::newRow("plus strip") << int(plus);
    }

    void renderScreens()
    {
        QFETCH(int, model);
        const ModelInfo &m = modelInfo(ModelKind(model));
        ControllerRig rig;
        Settings settings;
        Layout layout = defaultLayout(m.kind);
        // Covers the kinds of dial the strip can meet: one with a look set below, one without an
        // action, and two for which no look is set.
        if (m.kind == plus)
            layout.dials = QStringList{"ch0", "none", "preset", "ch12"};
        settings.layouts.insert(m.kind, layout);
        rig.screen = ScreenLook{"Running", "0:42", "Preset 3", true};
        rig.dialLooks["ch0"] = DialLook{"Pan", "120", QColor(253, 214, 99)};
        rig.enable(settings);
        FakeDevice *device = rig.plugOne(m.kind);

        // Captures by reference and draws at each call, so after a change to the rig the same
        // lambda gives the new expected picture.
        const auto expected = [&] {
            if (m.kind != plus)
                return renderInfoScreen(rig.screen, m.screenSize);
            // The dial without an action is drawn as an empty look; dials with no look set show
            // their id, "0" and white.
            const QList<DialLook> dials{rig.dialLooks["ch0"], DialLook(),
                                        DialLook{"preset", "0", Qt::white},
                                        DialLook{"ch12", "0", Qt::white}};
            return renderDialStrip(dials, rig.screen, m.screenSize);
        };
        QCOMPARE(int(device->screenImages.size()), 1);
        QCOMPARE(device->screenImages.at(0).first, encodeScreenImage(m, expected()));
        QCOMPARE(device->screenImages.at(0).second, QRect(QPoint(0, 0), m.screenSize));
        // Moves the mark past the first picture, so the counts below are for one refresh each.
        device->takeScreenImages();

        rig.controller->renderAll();
        QCOMPARE(device->takeScreenImages(), 0);
        // One changed text redraws the whole screen as a single picture.
        rig.screen.clock = "0:41";
        rig.controller->renderAll();
        QCOMPARE(device->takeScreenImages(), 1);
        QCOMPARE(device->screenImages.last().first, encodeScreenImage(m, expected()));
        if (m.kind == plus) {
            rig.dialLooks["ch0"].value = "121";
            rig.controller->renderAll();
            QCOMPARE(device->takeScreenImages(), 1);
            QCOMPARE(device->screenImages.last().first, encodeScreenImage(m, expected()));
        }
        // Keys were not taken before, so this total shows that changes to screen and dials did not
        // send any key again.
        QCOMPARE(int(device->takeKeyImages().size()), m.keyCount); // the first refresh only
    }

    void droppedPicturesAreSentAgain()
    {
        ControllerRig rig;
        rig.enable();
        FakeDevice *device = rig.plugOne(neo);
        device->takeKeyImages();
        device->takeScreenImages();

        // The device reports a picture that did not get through. The controller must then forget
        // that it sent it, or the next refresh would find nothing changed and the key would stay
        // wrong.
        emit device->imageDropped(3);
        rig.controller->renderAll();
        QCOMPARE(device->takeKeyImages(), QList<int>{3});
        QCOMPARE(device->takeScreenImages(), 0);
        // The first refresh sends the keys in order from 0, so entry 3 is the first picture of key
        // 3. The repeat has the same bytes.
        QCOMPARE(device->keyImages.last().second, device->keyImages.at(3).second);

        // -1 stands for the screen, and the keys are left alone.
        emit device->imageDropped(-1);
        rig.controller->renderAll();
        QCOMPARE(device->takeKeyImages(), QList<int>());
        QCOMPARE(device->takeScreenImages(), 1);

        rig.controller->renderAll();
        QCOMPARE(device->takeKeyImages(), QList<int>());
        QCOMPARE(device->takeScreenImages(), 0);
    }

    void refreshTimerDrawsChanges()
    {
        ControllerRig rig;
        rig.enable();
        FakeDevice *device = rig.plugOne(mk2);
        const int sent = int(device->keyImages.size());
        rig.looks["stop"].title = "STOP";
        // renderAll() is not called here: the macro runs the event loop until the controller's own
        // timer has sent the one changed key.
        QTRY_COMPARE(int(device->keyImages.size()), sent + 1);
        QCOMPARE(device->keyImages.last().first, 4);
    }

    void openFailureIsRetriedEachPass()
    {
        ControllerRig rig;
        rig.enable();
        QSignalSpy status(rig.controller.get(), &Controller::statusChanged);
        const DeviceInfo info = deviceInfo(xl, xlPath);
        const QString text = "Stream Deck XL: Permission denied (error 13)";
        for (int pass = 1; pass <= 3; ++pass) {
            rig.backend->report({info});
            // Each pass makes a new device for the same path, because the one that failed is given
            // up and not opened again.
            QCOMPARE(int(rig.backend->made.size()), pass);
            FakeDevice *device = rig.backend->made.last();
            QCOMPARE(device->opens, 1);
            emit device->openFailed("Permission denied (error 13)");
            QCOMPARE(rig.controller->openFailures(), (QHash<QString, QString>{{xlPath, text}}));
            // The close must not happen inside the device's own signal. It follows when the event
            // loop runs, along with the one status change counted below.
            QVERIFY(device->closes.isEmpty());
            status.clear();
            QCoreApplication::processEvents();
            QCOMPARE(status.count(), 1);
            QCOMPARE(withoutDestroy(rig.takeLog()),
                     QStringList({"open " + xlPath, "close " + xlPath + " no reset"}));
            QVERIFY(rig.controller->openDevices().isEmpty());
        }
        QTRY_VERIFY(rig.backend->made.at(0).isNull()); // destroyed once it was safe

        rig.backend->report({info});
        status.clear();
        // Success clears the failure text and signals the change directly, without a turn of the
        // event loop.
        emit rig.backend->made.last()->opened();
        QCOMPARE(status.count(), 1);
        QVERIFY(rig.controller->openFailures().isEmpty());
        QCOMPARE(int(rig.controller->openDevices().size()), 1);
        QCOMPARE(rig.controller->openDevices().at(0).name, QString("Stream Deck XL"));
    }

    void failuresOfDecksThatAreGoneArePruned()
    {
        ControllerRig rig;
        rig.enable();
        QSignalSpy status(rig.controller.get(), &Controller::statusChanged);
        const DeviceInfo failing = deviceInfo(xl, "/dev/hidraw1");
        const DeviceInfo once = deviceInfo(mk2, "/dev/hidraw2");
        const DeviceInfo healthy = deviceInfo(mini, "/dev/hidraw3");
        const auto failAll = [&] {
            // Skips devices that are destroyed, already closed or healthy, so just the attempts
            // still pending fail.
            for (const auto &device : rig.backend->made)
                if (device && device->closes.isEmpty() && device->info().path != healthy.path)
                    emit device->openFailed("busy");
            // Lets the deferred closes run, so that the next pass can try the path again.
            QCoreApplication::processEvents();
        };

        rig.plug({healthy});
        rig.backend->report({failing, once, healthy});
        failAll();
        QCOMPARE(int(rig.controller->openFailures().size()), 2);

        // The mk2 is unplugged while the xl keeps failing, so every pass is a change.
        status.clear();
        rig.backend->report({failing, healthy});
        // The xl has a new device that has not answered yet, but its old text stays meanwhile.
        // Only the text of the missing mk2 is dropped.
        QCOMPARE(rig.controller->openFailures().keys(), QStringList{failing.path});
        QCOMPARE(status.count(), 1);
        failAll();

        // The xl goes too: closing nothing, opening nothing, only the text goes.
        status.clear();
        rig.backend->report({healthy});
        QVERIFY(rig.controller->openFailures().isEmpty());
        QCOMPARE(status.count(), 1);

        status.clear();
        rig.backend->report({healthy});
        // A pass that changes nothing stays silent; the next one differs in the software flag
        // alone, and that is enough for a signal.
        QCOMPARE(status.count(), 0);
        rig.backend->report({healthy}, true);
        QCOMPARE(status.count(), 1);
        QVERIFY(rig.controller->isElgatoSoftwareRunning());
        QCOMPARE(int(rig.controller->openDevices().size()), 1);
    }

    void modalBoxInsideAKeyPress()
    {
        ControllerRig rig;
        rig.enable();
        const DeviceInfo info = deviceInfo(mini, "/dev/hidraw0");
        rig.plug({info});
        QPointer<FakeDevice> device = rig.device(info.path);
        // The handler stores its findings for checks after the press, because a failed check
        // inside it would only leave the lambda.
        bool aliveAfterBox = false;
        QList<bool> closesAfterBox;
        // "go" opens a box; meanwhile the deck is unplugged, and the box's event loop
        // runs the deferred close while the deck's input signal is still on the stack.
        rig.onKey = [&](const QString &action, bool pressed) {
            // The unplugging below also releases "go", which calls this handler again; without the
            // test for a press that would open a second box.
            if (action != "go" || !pressed)
                return;
            QDialog box;
            // The status change comes with the deferred close, so the box shuts after the close
            // has run inside its event loop.
            connect(rig.controller.get(), &Controller::statusChanged, &box, &QDialog::accept);
            emit device->disconnected("gone");
            box.exec();
            // The device is closed by now but must not be destroyed: its input signal is still on
            // the stack and returns into it.
            aliveAfterBox = !device.isNull();
            closesAfterBox = device ? device->closes : QList<bool>();
        };
        rig.takeLog();
        rig.takeLookedUp();
        rig.press(info.path, {3, 4}); // "go" and "stop" at once
        QVERIFY(aliveAfterBox);
        QCOMPARE(closesAfterBox, QList<bool>{false});
        // "stop" is never handled: the deck went away during "go"; nothing was drawn.
        QCOMPARE(rig.takeLog(), QStringList({"key go down", "key go up",
                                             "close /dev/hidraw0 no reset"}));
        QCOMPARE(rig.takeLookedUp(), QStringList());
        // With the signal handled to its end, the event loop may destroy the device.
        QTRY_VERIFY(device.isNull());
        QCOMPARE(rig.takeLog(), QStringList{"destroy /dev/hidraw0"});
    }

    void reportsDuringABoxOpenedByAKey_data()
    {
        QTest::addColumn<QList<int>>("pressed"); // keys of the report that opens the box
        QTest::addColumn<QList<QList<int>>>("whileOpen"); // reports while it is open
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("held");
        // Keys: 0 "go" (opens a box), 1 "panLeft", 2 "stop".
        QTest::newRow("stop works while the box is open")
            << QList<int>{0} << QList<QList<int>>{{0, 2}, {0}}
            << QStringList{"key go down", "key stop down", "key stop up", "box closed"}
            << QStringList{"go"};
        // Both keys go down in one report and "go" is handled first. The empty report releases
        // everything while the box is open, so "panLeft" must not be sent down afterwards; no
        // release would follow it.
        QTest::newRow("a key released meanwhile is not pressed afterwards")
            << QList<int>{0, 1} << QList<QList<int>>{{}}
            << QStringList{"key go down", "key go up", "box closed"} << QStringList();
        // The nested report still has key 1 down, but the press is sent only after the box closes,
        // when the outer report resumes with the keys it had not reached.
        QTest::newRow("a key still down when the box closes is pressed then")
            << QList<int>{0, 1} << QList<QList<int>>{{1}}
            << QStringList{"key go down", "key go up", "box closed", "key panLeft down"}
            << QStringList{"panLeft"};
        // The outer report knows only key 0. When it resumes it is older than the nested ones and
        // must not release "panLeft", which they left pressed.
        QTest::newRow("a key pressed again meanwhile stays held")
            << QList<int>{0} << QList<QList<int>>{{0, 1}, {0}, {0, 1}}
            << QStringList{"key go down", "key panLeft down", "key panLeft up",
                           "key panLeft down", "box closed"}
            << QStringList{"go", "panLeft"};
    }

    void reportsDuringABoxOpenedByAKey()
    {
        QFETCH(QList<int>, pressed);
        QFETCH(QList<QList<int>>, whileOpen);
        QFETCH(QStringList, log);
        QFETCH(QStringList, held);
        ControllerRig rig;
        Settings settings;
        settings.layouts.insert(
            mini, Layout{{{"go", "panLeft", "stop", "none", "none", "none"}}, {}});
        rig.enable(settings);
        FakeDevice *device = rig.plugOne(mini);
        rig.onKey = [&](const QString &action, bool down) {
            if (action != "go" || !down)
                return;
            QDialog box;
            // With a zero delay and the box as context, this runs inside the box's event loop, so
            // the reports arrive while the handler of the first one is still on the stack.
            QTimer::singleShot(0, &box, [&] {
                for (const QList<int> &keys : whileOpen)
                    emit device->inputReport(keyReport(modelInfo(mini), keys));
                box.accept();
            });
            box.exec();
            *rig.log << "box closed";
        };
        rig.takeLog();
        rig.press(device->info().path, pressed);
        QCOMPARE(rig.takeLog(), log);
        QCOMPARE(rig.controller->heldActions(), held);
        // Whatever is still held is released by the deck as usual.
        rig.press(device->info().path, {});
        // One log entry for each action still held: its release, and nothing for keys let go
        // earlier.
        QCOMPARE(int(rig.takeLog().size()), int(held.size()));
        QCOMPARE(rig.controller->heldActions(), QStringList());
    }

    void twoDecksOfOneModelPageApart()
    {
        ControllerRig rig;
        rig.enable();
        const DeviceInfo first = deviceInfo(mini, "/dev/hidraw2");
        const DeviceInfo second = deviceInfo(mini, "/dev/hidraw10");
        rig.plug({first, second});
        rig.takeLog();
        // Plain text order of the paths.
        QCOMPARE(rig.controller->openDevices().at(0).path, second.path);
        // As text, "1" sorts before "2", so hidraw10 comes ahead of hidraw2 although it was
        // reported second.
        QCOMPARE(rig.controller->openDevices().at(1).path, first.path);

        // Turns the page on the first deck only. Key 0 is then "quick1" there and still
        // "presetPrev" on the second deck.
        rig.press(first.path, {5});
        rig.press(first.path, {});
        rig.press(first.path, {0});
        rig.press(second.path, {0});
        QCOMPARE(rig.takeLog(), QStringList({"key quick1 down", "key presetPrev down"}));
        // Not in the order of pressing: "quick1" went down first but is listed second.
        QCOMPARE(rig.controller->heldActions(), QStringList({"presetPrev", "quick1"}));

        emit rig.device(second.path)->disconnected("gone");
        QCoreApplication::processEvents();
        QCOMPARE(withoutDestroy(rig.takeLog()),
                 QStringList({"key presetPrev up", "close /dev/hidraw10 no reset"}));
        // Unplugging one deck releases its own key and leaves the other deck's key held.
        QCOMPARE(rig.controller->heldActions(), QStringList{"quick1"});
        QCOMPARE(int(rig.controller->openDevices().size()), 1);
    }

    void settingsAndLifecycle()
    {
        ControllerRig rig;
        QSignalSpy status(rig.controller.get(), &Controller::statusChanged);
        QCOMPARE(rig.backend->starts, 0);
        rig.backend->report({deviceInfo(mini, "/dev/hidraw0")});
        QVERIFY(rig.backend->made.isEmpty()); // disabled: passes are ignored

        rig.enable();
        rig.enable();
        // Enabling twice starts the backend once, though each call signals a status change.
        QCOMPARE(rig.backend->starts, 1);
        QCOMPARE(status.count(), 2);
        FakeDevice *device = rig.plugOne(mini);
        const DeviceInfo info = device->info();
        for (int i = 0; i < 2; ++i) {
            rig.press(info.path, {5});
            rig.press(info.path, {});
        }
        QCOMPARE(shownPage(rig, defaultLayout(mini)), 2);

        // A new layout of two pages while page 3 is shown: the last page.
        Settings two;
        two.brightness = 30;
        Layout layout = defaultLayout(mini);
        layout.pages.removeLast();
        two.layouts.insert(mini, layout);
        rig.enable(two);
        // The shown page, index 2, no longer exists, so it moves to index 1 and not back to the
        // first page.
        QCOMPARE(shownPage(rig, layout), 1);
        QCOMPARE(device->brightness, QList<int>({70, 30}));

        rig.backend->report({info}, true);
        QVERIFY(rig.controller->isElgatoSoftwareRunning());
        // Also covers a failure reported by a deck that had already opened.
        emit device->openFailed("late"); // nothing reopens it before the next pass
        QCoreApplication::processEvents();
        QVERIFY(!rig.controller->openFailures().isEmpty());

        status.clear();
        // Switching off stops the backend and clears the failures and the software flag, all under
        // a single status change.
        rig.controller->applySettings(Settings());
        QCOMPARE(rig.backend->stops, 1);
        QVERIFY(rig.controller->openFailures().isEmpty());
        QVERIFY(!rig.controller->isElgatoSoftwareRunning());
        QCOMPARE(status.count(), 1);
        rig.backend->report({info});
        QCOMPARE(int(rig.backend->made.size()), 1);

        rig.enable();
        rig.plug({info});
        QCOMPARE(rig.backend->starts, 2);
        QPointer<FakeDevice> last = rig.backend->made.last();
        rig.controller->shutdown();
        rig.controller->shutdown();
        // One stop came from switching off and one from the first shutdown; the second shutdown
        // adds nothing, and the device is closed only once.
        QCOMPARE(rig.backend->stops, 2);
        QCOMPARE(last->closes, QList<bool>{true});
        // Shutdown is final: enabling again neither starts the backend nor makes a device for the
        // reported deck.
        rig.enable();
        rig.backend->report({info});
        rig.controller->renderAll();
        QCOMPARE(rig.backend->starts, 2);
        QCOMPARE(int(rig.backend->made.size()), 2);
        rig.controller.reset();
        // No event loop runs in between, so the device has to be gone by the time the controller's
        // destruction is finished.
        QVERIFY(last.isNull());
    }
};

// The test opens a dialog and draws text, so it needs the full application object.
QTEST_MAIN(TestController)
#include "tst_controller.moc"
