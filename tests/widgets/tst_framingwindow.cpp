/*
 * Drives a framing window through three callbacks that a test controls: the list of camera ids, a
 * function that fills one view, and a function that returns one camera's values. Most window tests
 * change the provider data, call refresh() or show(), and then read back the views, strips,
 * signals or stored settings. The grid and strip arithmetic is checked separately, by static
 * functions or a lone strip, with table rows holding exact pixel numbers. Tests about light-up and
 * repainting replace real time with a settable clock. QSettings is shared by the whole run, so it
 * is cleared before each test function and each data row.
 */
#include "widgets/framingwindow.h"

#include "model/channels.h"
#include "ui/theme.h"
#include "widgets/framingview.h"
#include "widgets/valuestrip.h"

#include "support/framingkit.h"

#include <QPointer>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kr;

namespace {

const QColor windowBackground(18, 20, 23);

// The three providers, over a list of ids and values the test changes.
struct Providers
{
    QList<QString> ids;
    QHash<QString, CameraValues> values;
    // Records each fill call in order. The pointers are only compared as addresses, because a
    // later refresh may delete the view they name.
    QList<QPair<FramingView *, QString>> filled;
    // Counts how often the window asks for the ids. This shows that construction asks for nothing,
    // and later that the timer keeps on asking.
    int idCalls = 0;

    FramingWindow::CameraIds cameraIds()
    {
        return [this] {
            ++idCalls;
            return ids;
        };
    }
    FramingWindow::FillView fillView()
    {
        return [this](FramingView *view, const QString &id) {
            filled.append({view, id});
            view->setTitle(id, true, false);
        };
    }
    FramingWindow::ValuesOf valuesOf()
    {
        // An id without an entry gives a default CameraValues through QHash::value, so a test can
        // add a camera and leave its values out.
        return [this](const QString &id) { return values.value(id); };
    }
};

// The key picks the settings entry: "all" is stored under framingWindow/all, so windows with
// different keys keep separate geometry. With withValues false the window gets an empty function,
// which is how it learns to show no strips. If a parent is given, the returned pointer must be
// released before that parent is deleted, or the window would be deleted twice.
std::unique_ptr<FramingWindow> makeWindow(Providers &p, bool withValues = true,
                                          const QString &key = QStringLiteral("all"),
                                          QWidget *parent = nullptr)
{
    return std::make_unique<FramingWindow>(
        key, QStringLiteral("Framing: all cameras"), p.cameraIds(), p.fillView(),
        withValues ? p.valuesOf() : FramingWindow::ValuesOf(), parent);
}

// Installed on the window to count the presses that arrive there, including those a child widget
// ignored and Qt passed up to its parent.
class PressWatcher : public QObject
{
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        // Returning false lets the event go on to the window, so that watching does not alter what
        // is tested.
        return false;
    }
};

} // namespace

class TestFramingWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(). The order matters: the settings are isolated in the
    // temporary directory before init() ever calls clear().
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        kr::test::framingIsolateSettings(settingsDir.path());
        applyTheme(qApp);
    }
    // Without this, geometry stored by one test would be restored by the next window with the same
    // key, and checks for the default 760 x 430 would depend on the test order.
    void init() { QSettings().clear(); }

    void construction()
    {
        Providers p;
        auto window = makeWindow(p);
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Framing: all cameras"));
        QCOMPARE(window->minimumSize(), QSize(240, 150));
        QCOMPARE(window->size(), QSize(760, 430));
        QVERIFY(window->isHidden());
        // The ids are not read until the first refresh or show, so a window can be built before
        // its providers have anything to give.
        QCOMPARE(p.idCalls, 0);
        QVERIFY(window->framingViews().isEmpty());
    }

    void noCamera()
    {
        for (int language : {0, 1}) {
            // Lives to the end of the loop body, so the window is built, refreshed and drawn in
            // one language.
            kr::test::FramingLanguage scope(language);
            Providers p;
            auto window = makeWindow(p);
            window->refresh();
            QCOMPARE(FramingWindow::noCameraText(), language
                                                        ? QString::fromUtf8("カメラがありません")
                                                        : QStringLiteral("No camera"));
            const QImage image = window->grab().toImage();
            QCOMPARE(image.pixelColor(5, 5), windowBackground);
            // The text sits in the middle.
            int lit = 0;
            // Counts pixels that differ from the background in a 160 x 20 box around the centre
            // (380, 215) of the 760 x 430 window. A low threshold instead of an exact picture
            // keeps the check independent of the font and its smoothing.
            for (int x = 300; x < 460; ++x) {
                for (int y = 205; y < 225; ++y)
                    lit += image.pixelColor(x, y) != windowBackground;
            }
            QVERIFY(lit > 20);
            kr::test::framingSave(window.get(), language
                                                    ? QStringLiteral("framingwindow_empty_ja")
                                                    : QStringLiteral("framingwindow_empty_en"));
        }
    }

    void columns_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("strips");
        QTest::addColumn<int>("columns");
        QTest::newRow("one camera") << QSize(760, 430) << 1 << true << 1;
        QTest::newRow("four in a row with strips") << QSize(760, 430) << 4 << true << 4;
        QTest::newRow("four as 2 x 2 without strips") << QSize(760, 430) << 4 << false << 2;
        // Inside the 8 pixel margins and gaps, two columns give cells 788 x 238 and three give
        // about 522 x 238. A 16:9 picture is limited by the height in both and comes out about 423
        // wide, so the smaller number of columns wins. Four columns would allow only 390.
        QTest::newRow("four wide and low") << QSize(1600, 500) << 4 << false << 2;
        // One column gives cells 705 x 196, where a 16:9 picture is about 348.4 wide; two columns
        // give a width of 348.5. The gain of less than half a pixel is not enough to add a column.
        // At a width of 722 the two-column picture is 349 wide, about 0.56 more, and two columns
        // win.
        QTest::newRow("tie within half a pixel keeps one") << QSize(721, 416) << 2 << false << 1;
        QTest::newRow("just past the tie takes two") << QSize(722, 416) << 2 << false << 2;
        // Even with no cameras the result is 1, never 0, so it stays usable as a divisor.
        QTest::newRow("none") << QSize(760, 430) << 0 << true << 1;
    }

    void columns()
    {
        QFETCH(QSize, size);
        QFETCH(int, count);
        QFETCH(bool, strips);
        QFETCH(int, columns);
        QCOMPARE(FramingWindow::columnCount(size, count, strips), columns);
    }

    void cells_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("strips");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("view");
        QTest::addColumn<bool>("stripVisible");
        QTest::addColumn<QRect>("strip");
        // The margin is 8 on each side, and 2 pixels separate view and strip. In height that gives
        // 8 + 330 + 2 + 82 + 8 = 430. The strip is 82 high when wide and 116 when narrow.
        QTest::newRow("one, wide strip") << QSize(760, 430) << 1 << true << 0
                                         << QRect(8, 8, 744, 330) << true << QRect(8, 340, 744, 82);
        QTest::newRow("four, second of a row, narrow strip")
            << QSize(760, 430) << 4 << true << 1 << QRect(196, 8, 180, 296) << true
            << QRect(196, 306, 180, 116);
        // Two gaps of 8 leave 728 of the 744 pixels for three cells. Edges are cut by integer
        // division at 0, 242, 485 and 728, so the widths are 242, 243 and 243 and no pixel is
        // lost. The second cell starts at 8 + 242 + 8 = 258.
        QTest::newRow("three share the width by integers")
            << QSize(760, 430) << 3 << true << 1 << QRect(258, 8, 243, 296) << true
            << QRect(258, 306, 243, 116);
        QTest::newRow("2 x 2, wide cells take the wide strip")
            << QSize(1600, 900) << 4 << true << 3 << QRect(804, 454, 788, 354) << true
            << QRect(804, 810, 788, 82);
        QTest::newRow("2 x 1 without strips")
            << QSize(721, 416) << 2 << false << 1 << QRect(8, 212, 705, 196) << false << QRect();
        // The cell is 168 high, and 168 - 116 - 2 leaves the view exactly 50, the least height at
        // which a strip is kept. One pixel less would leave 49, so the next row expects the strip
        // hidden and the view 167 high.
        QTest::newRow("just high enough keeps the strip")
            << QSize(500, 184) << 1 << true << 0 << QRect(8, 8, 484, 50) << true
            << QRect(8, 60, 484, 116);
        QTest::newRow("too low hides the strip, the view takes the cell")
            << QSize(500, 183) << 1 << true << 0 << QRect(8, 8, 484, 167) << false
            << QRect(8, 59, 484, 116);
        // Five columns share 224 - 4 * 8 = 192 pixels, and the last one runs from 153 to 192,
        // hence 39 wide. A hidden strip still gets a rectangle, lined up with the bottom of the
        // cell: 8 + 134 - 116 = 26.
        QTest::newRow("tiny cells, strips hidden")
            << QSize(240, 150) << 5 << true << 4 << QRect(193, 8, 39, 134) << false
            << QRect(193, 26, 39, 116);
    }

    void cells()
    {
        QFETCH(QSize, size);
        QFETCH(int, count);
        QFETCH(bool, strips);
        QFETCH(int, index);
        QFETCH(QRect, view);
        QFETCH(bool, stripVisible);
        QFETCH(QRect, strip);
        const QList<FramingWindow::Cell> grid = FramingWindow::cells(size, count, strips);
        QCOMPARE(grid.size(), count);
        QCOMPARE(grid[index].view, view);
        QCOMPARE(grid[index].stripVisible, stripVisible);
        QCOMPARE(grid[index].strip, strip);
    }

    // refresh makes and removes views and strips as cameras come and go, keeping the ones
    // that stay, and lays them out as the grid says.
    void refreshGrowsAndShrinks()
    {
        Providers p;
        auto window = makeWindow(p);
        p.ids = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        window->refresh();
        QCOMPARE(window->framingViews().size(), 3);
        QCOMPARE(window->valueStrips().size(), 3);
        QCOMPARE(window->cameraIds(), p.ids);
        // A QPointer turns null when its object is deleted. The checks right after refresh()
        // therefore prove that surplus widgets are deleted at once and not left for the event
        // loop.
        QPointer<FramingView> first = window->framingViews()[0];
        QPointer<FramingView> last = window->framingViews()[2];
        QPointer<ValueStrip> lastStrip = window->valueStrips()[2];
        QCOMPARE(first->parent(), window.get());
        // Qt enlarges a widget that is given a geometry below its minimum size, so a minimum
        // height here would break the layout in low cells.
        QCOMPARE(first->minimumHeight(), 0);
        QCOMPARE(p.filled.size(), 3);
        QCOMPARE(p.filled[2], qMakePair(last.data(), QStringLiteral("c")));

        const QList<FramingWindow::Cell> grid = FramingWindow::cells(window->size(), 3, true);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(window->framingViews()[i]->geometry(), grid[i].view);
            QCOMPARE(window->valueStrips()[i]->geometry(), grid[i].strip);
        }

        p.ids = {QStringLiteral("b")};
        // Emptied so that the comparison below sees only the calls of the next refresh: exactly
        // one, for the one camera left.
        p.filled.clear();
        window->refresh();
        QCOMPARE(window->framingViews().size(), 1);
        QCOMPARE(window->valueStrips().size(), 1);
        QVERIFY(last.isNull());
        QVERIFY(lastStrip.isNull());
        QCOMPARE(window->framingViews()[0], first.data());
        // A view keeps its place and is refilled for whatever id has it now.
        QCOMPARE(p.filled,
                 (QList<QPair<FramingView *, QString>>{{first.data(), QStringLiteral("b")}}));
        QCOMPARE(window->framingViews()[0]->geometry(),
                 FramingWindow::cells(window->size(), 1, true)[0].view);

        p.ids.clear();
        window->refresh();
        QVERIFY(window->framingViews().isEmpty());
        QVERIFY(window->valueStrips().isEmpty());
        QVERIFY(first.isNull());

        // Resizing lays the views out again (a hidden window is told its size when shown).
        p.ids = {QStringLiteral("a"), QStringLiteral("b")};
        // No refresh() is called here: show() itself has to create the two views for the new ids.
        window->show();
        // At this height a cell is at most 167 high, one pixel short of what a narrow strip needs,
        // so the strips must hide. Growing the window again has to bring them back.
        window->resize(400, 183);
        QCOMPARE(window->framingViews()[1]->geometry(),
                 FramingWindow::cells(QSize(400, 183), 2, true)[1].view);
        QVERIFY(window->valueStrips()[1]->isHidden());
        window->resize(760, 430);
        QVERIFY(!window->valueStrips()[1]->isHidden());
    }

    void noStripsWithoutValues()
    {
        Providers p;
        p.ids = {QStringLiteral("a"), QStringLiteral("b")};
        auto window = makeWindow(p, false, QStringLiteral("selected"));
        window->refresh();
        QCOMPARE(window->framingViews().size(), 2);
        QVERIFY(window->valueStrips().isEmpty());
        QCOMPARE(window->framingViews()[0]->geometry(),
                 FramingWindow::cells(window->size(), 2, false)[0].view);
    }

    // A value lights up only when it was received before and now and its rounded value moved,
    // and for 0.6 s.
    void lightUp()
    {
        kr::test::FramingClock clock(100.0);
        Providers p;
        p.ids = {QStringLiteral("a")};
        CameraValues v;
        v.value[Tilt] = 5;
        v.received[Pan] = true; // pan 0
        p.values[QStringLiteral("a")] = v;
        auto window = makeWindow(p);
        window->refresh();
        // The pointer stays valid through the test because the camera list does not change, so
        // each refresh updates this same strip.
        ValueStrip *strip = window->valueStrips()[0];
        QCOMPARE(strip->changedAt(Pan), 0.0);

        // A value seen for the first time does not light up.
        v.value[Tilt] = 40;
        v.received[Tilt] = true;
        p.values[QStringLiteral("a")] = v;
        window->refresh();
        QCOMPARE(strip->changedAt(Tilt), 0.0);
        QVERIFY(!strip->lit(Tilt));

        // Less than half a unit does not change the rounded value.
        v.value[Pan] = 0.4;
        p.values[QStringLiteral("a")] = v;
        window->refresh();
        QCOMPARE(strip->changedAt(Pan), 0.0);

        clock.advance(1.0);
        // From 0.4 to 0.6 the rounded value moves from 0 to 1, although the step is only 0.2. The
        // change is stamped with the clock's 101.0, so the value is lit at 101.59 and dark at
        // 101.61.
        v.value[Pan] = 0.6;
        p.values[QStringLiteral("a")] = v;
        window->refresh();
        QCOMPARE(strip->changedAt(Pan), 101.0);
        QVERIFY(strip->lit(Pan));
        QCOMPARE(strip->values().value[Pan], 0.6);
        clock.advance(0.59);
        QVERIFY(strip->lit(Pan));
        clock.advance(0.02);
        QVERIFY(!strip->lit(Pan));

        // Not received now: nothing is marked, and nothing is shown.
        v.received[Tilt] = false;
        // The rounded value moves here as well, from 40 to 80. The time stays 0.0 because the
        // value is no longer received.
        v.value[Tilt] = 80;
        p.values[QStringLiteral("a")] = v;
        window->refresh();
        QCOMPARE(strip->changedAt(Tilt), 0.0);
        QVERIFY(!strip->valueShown(Tilt));
        QVERIFY(strip->dim(Tilt));
    }

    // The 50 ms refresh mostly finds nothing new: it repaints only what changed, and a lit
    // value until it has dimmed again.
    void refreshRepaintsOnlyChanges()
    {
        kr::test::FramingClock clock(100.0);
        Providers p;
        p.ids = {QStringLiteral("a"), QStringLiteral("b")};
        CameraValues v;
        v.received[Pan] = true;
        v.value[Pan] = 10;
        p.values[QStringLiteral("a")] = v;
        p.values[QStringLiteral("b")] = v;
        auto window = makeWindow(p);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // From here on only the test's own refresh() calls may cause repaints; the 50 ms timer
        // would add some of its own and make the exact counts unreliable.
        window->findChild<QTimer *>()->stop();
        kr::test::FramingPaintCounter paints(window.get());
        ValueStrip *a = window->valueStrips()[0];
        ValueStrip *b = window->valueStrips()[1];
        // Delivers the paints still pending from showing the window before the counter is reset.
        QCoreApplication::processEvents();

        paints.reset();
        window->refresh();
        QCoreApplication::processEvents();
        QCOMPARE(paints.total(), 0);

        v.value[Pan] = 20;
        p.values[QStringLiteral("a")] = v;
        window->refresh();
        // A positive count is waited for, since update() only schedules a paint. The counts run on
        // from the reset, so an extra paint would show up as a wrong total in a later check.
        QTRY_COMPARE(paints.of(a), 1);
        QVERIFY(a->lit(Pan));
        // Lit, it goes on repainting; the other strip and the views do not.
        window->refresh();
        QTRY_COMPARE(paints.of(a), 2);
        // 0.7 s is past the 0.6 s of light, so the next refresh must paint once more to draw the
        // value dim. The refresh after that has nothing left to do, and the count stays at 3.
        clock.advance(0.7);
        window->refresh();
        QTRY_COMPARE(paints.of(a), 3);
        window->refresh();
        QCoreApplication::processEvents();
        QCOMPARE(paints.of(a), 3);
        QCOMPARE(paints.of(b), 0);
        for (FramingView *view : window->framingViews())
            QCOMPARE(paints.of(view), 0);
    }

    // Covers the four cases of one value: received is shown bright, locked by a mode is shown dim,
    // unsupported is hidden even though it was received, and never received is hidden. The hidden
    // ones count as dim too.
    void stripStates()
    {
        ValueStrip strip;
        strip.resize(500, 116);
        CameraValues v;
        v.received[Pan] = true;
        v.received[Gain] = true;
        v.modeLocked[Gain] = true;
        v.received[Hue] = true;
        v.unsupported[Hue] = true;
        strip.setValues(v);
        QVERIFY(strip.valueShown(Pan) && !strip.dim(Pan));
        QVERIFY(strip.valueShown(Gain) && strip.dim(Gain));
        QVERIFY(!strip.valueShown(Hue) && strip.dim(Hue));
        QVERIFY(!strip.valueShown(Zoom) && strip.dim(Zoom));
    }

    void stripCells_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QRectF>("cell");
        // The strip keeps 4 pixels at each side and 3 at the top. Of its 508 pixels 500 remain,
        // shared by five cells of 100 in a first row 42 high.
        QTest::newRow("pan") << 508 << int(Pan) << QRectF(4, 3, 100, 42);
        QTest::newRow("iris") << 508 << int(Iris) << QRectF(404, 3, 100, 42);
        QTest::newRow("narrow, first picture channel")
            << 508 << int(ColorTemp) << QRectF(4, 45, 500 / 6.0, 34);
        // Six of the twelve picture channels fit in a narrow row, so the seventh starts again at
        // the left, at 45 + 34 = 79. The two rows make the 116 height: 3 + 42 + 34 + 34 + 3. With
        // one row it is 82.
        QTest::newRow("narrow, seventh wraps") << 508 << int(Gain) << QRectF(4, 79, 500 / 6.0, 34);
        // At 608 the twelve channels share 600 pixels in one row, 50 each, and the last starts at
        // 4 + 11 * 50 = 554.
        QTest::newRow("wide, one row") << 608 << int(Wdr) << QRectF(4 + 11 * 50, 45, 50, 34);
    }

    void stripCells()
    {
        QFETCH(int, width);
        QFETCH(int, channel);
        QFETCH(QRectF, cell);
        ValueStrip strip;
        strip.resize(width, 116);
        QCOMPARE(strip.cellRect(channel), cell);
    }

    void stripTip_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        // The abbreviations are listed in the order of the cells in the strip, so a channel that
        // is moved or added changes this text in both languages.
        QTest::newRow("en") << 0
                            << QStringLiteral(
                                   "What the camera tells now. A value that changes lights up in "
                                   "its color; a dim one is not used in the camera's exposure or "
                                   "white balance mode\n"
                                   "K = Color temp、R = R gain、B = B gain、S = Saturation、"
                                   "Br = Brightness、C = Contrast、G = Gain、Sh = Shutter、"
                                   "GL = Gain limit、H = Hue、Sp = Sharpness、W = WDR");
        QTest::newRow("ja") << 1
                            << QStringLiteral(
                                   "カメラが今伝えている値です。変わった値はその色で光ります。"
                                   "暗い値は、カメラの露出やホワイトバランスのモードでは使われて"
                                   "いません\n"
                                   "K = 色温度、R = R ゲイン、B = B ゲイン、S = 彩度、Br = 明るさ、"
                                   "C = コントラスト、G = ゲイン、Sh = シャッター、"
                                   "GL = ゲインリミット、H = 色相、Sp = シャープネス、W = WDR");
    }

    void stripTip()
    {
        QFETCH(int, language);
        QFETCH(QString, expected);
        kr::test::FramingLanguage scope(language);
        Providers p;
        p.ids = {QStringLiteral("a")};
        auto window = makeWindow(p);
        window->refresh();
        QCOMPARE(window->valueStrips()[0]->toolTip(), expected);
    }

    // A left press on a view or its strip names the camera and still reaches the view, which
    // passes it up to the window as any plain widget does.
    void cameraClicked()
    {
        Providers p;
        p.ids = {QStringLiteral("a"), QStringLiteral("b")};
        auto window = makeWindow(p);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy clicked(window.get(), &FramingWindow::cameraClicked);
        PressWatcher watcher;
        window->installEventFilter(&watcher);

        FramingView *second = window->framingViews()[1];
        QTest::mousePress(second, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toString(), QStringLiteral("b"));
        // The click is noticed by a filter on the view, and the press still arrives at the window.
        // If the filter or the view consumed it, the signal would be right but this count would be
        // 0.
        QCOMPARE(watcher.presses, 1);
        QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(20, 20));

        QTest::mousePress(window->valueStrips()[0], Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked[1][0].toString(), QStringLiteral("a"));
        QTest::mouseRelease(window->valueStrips()[0], Qt::LeftButton, {}, QPoint(10, 10));

        // Only the left button names a camera, so the count stays at 2.
        QTest::mousePress(second, Qt::RightButton, {}, QPoint(20, 20));
        QCOMPARE(clicked.size(), 2);
        QTest::mouseRelease(second, Qt::RightButton, {}, QPoint(20, 20));

        // The filter never swallows the press.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The filter is called through QObject, where eventFilter is public, to read its return
        // value directly. The call also emits the signal, which makes this the third click.
        QObject *filter = window.get();
        QVERIFY(!filter->eventFilter(second, &press));
        QCOMPARE(clicked.size(), 3);
    }

    // Shown: refreshed at once and every 50 ms, visibleChanged true. Hidden: the timer stops,
    // the geometry is stored and visibleChanged false, except when minimised.
    void showAndHide()
    {
        Providers p;
        p.ids = {QStringLiteral("a")};
        auto window = makeWindow(p);
        auto *timer = window->findChild<QTimer *>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 50);
        QSignalSpy visible(window.get(), &FramingWindow::visibleChanged);

        window->show();
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible[0][0].toBool(), true);
        // Checked before any event loop runs, so the view comes from show() itself and not from
        // the first timer tick.
        QCOMPARE(window->framingViews().size(), 1);
        QVERIFY(timer->isActive());
        const int calls = p.idCalls;
        // Waits for at least two more calls, which proves that the timer repeats and does not fire
        // just once.
        QTRY_VERIFY(p.idCalls > calls + 1);

        window->resize(520, 300);
        window->hide();
        QCOMPARE(visible.size(), 2);
        QCOMPARE(visible[1][0].toBool(), false);
        QVERIFY(!timer->isActive());
        QVERIFY(QSettings().contains(QStringLiteral("framingWindow/all")));

        // A new window with the same key restores the stored size in its constructor. The one with
        // the key "selected" finds no entry and keeps the default size.
        auto again = makeWindow(p);
        QCOMPARE(again->size(), QSize(520, 300));
        auto other = makeWindow(p, false, QStringLiteral("selected"));
        QCOMPARE(other->size(), QSize(760, 430));

        // Minimised and then hidden: no visibleChanged (false); the geometry is still kept.
        QSettings().clear();
        window->showMinimized();
        visible.clear();
        window->hide();
        QVERIFY(window->isMinimized());
        QCOMPARE(visible.size(), 0);
        QVERIFY(QSettings().contains(QStringLiteral("framingWindow/all")));
    }

    // A window still shown when its parent goes keeps its geometry.
    void storedWhenDestroyedWithItsParent()
    {
        Providers p;
        auto *parent = new QWidget;
        auto window = makeWindow(p, true, QStringLiteral("selected"), parent);
        // Parent and unique_ptr would otherwise both delete the window.
        FramingWindow *raw = window.release(); // owned by the parent from here
        raw->show();
        raw->resize(610, 340);
        QVERIFY(raw->isVisible());
        // Moving and resizing a shown window stores nothing yet. No hide() follows, so the entry
        // found after the delete must have been written while the window was being destroyed.
        QVERIFY(!QSettings().contains(QStringLiteral("framingWindow/selected")));
        delete parent;
        QVERIFY(QSettings().contains(QStringLiteral("framingWindow/selected")));
        auto again = makeWindow(p, true, QStringLiteral("selected"));
        QCOMPARE(again->size(), QSize(610, 340));
    }

    void fullScreen()
    {
        Providers p;
        auto window = makeWindow(p);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // With no cameras there are no views to receive the double click, so it lands on the
        // window itself.
        QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(window->isFullScreen());
        window->toggleFullScreen();
        QVERIFY(!window->isFullScreen());
        auto *shortcut = window->findChild<QShortcut *>();
        QVERIFY(shortcut);
        QCOMPARE(shortcut->key(), QKeySequence(Qt::Key_F11));
        QCOMPARE(shortcut->context(), Qt::WindowShortcut);
        // Emitting the signal tests the connection without a real key press, which would need the
        // window to be active.
        emit shortcut->activated();
        QVERIFY(window->isFullScreen());
    }

    // Saves pictures in both languages and at two sizes, and compares nothing itself.
    void pictures()
    {
        for (int language : {0, 1}) {
            kr::test::FramingLanguage scope(language);
            Providers p;
            p.ids = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
            CameraValues v;
            for (int ch = 0; ch < ChannelCount; ++ch) {
                v.minimum[ch] = channelMin(ch);
                v.maximum[ch] = channelMax(ch);
                // Starts from the middle of the range; adding the index makes channels with equal
                // ranges show different numbers. Hue is left as not received, so the picture
                // includes a missing value. The entries for pan, tilt and zoom are replaced below.
                v.value[ch] = (channelMin(ch) + channelMax(ch)) / 2 + ch;
                v.received[ch] = ch != Hue;
            }
            v.minimum[Pan] = -2448;
            v.maximum[Pan] = 2448;
            v.value[Pan] = 700;
            v.minimum[Tilt] = -432;
            v.maximum[Tilt] = 1296;
            v.value[Tilt] = 100;
            v.minimum[Zoom] = 0;
            v.maximum[Zoom] = 16384;
            v.value[Zoom] = 6000;
            v.modeLocked[Shutter] = true;
            v.modeLocked[Gain] = true;
            // Camera c gets no entry, so its strip is drawn from default values.
            p.values[QStringLiteral("a")] = v;
            p.values[QStringLiteral("b")] = v;
            auto window = std::make_unique<FramingWindow>(
                QStringLiteral("all"), QStringLiteral("Framing: all cameras"), p.cameraIds(),
                [&](FramingView *view, const QString &id) {
                    view->setCamera(kr::test::framingCamera());
                    view->setCurrentValues(
                        kr::test::framingValues(id == QLatin1String("b") ? -900 : 700, 100, 6000),
                        kr::test::framingFlags(1, 1, 1));
                    view->setTitle(QStringLiteral("Camera ") + id.toUpper(),
                                   id != QLatin1String("c"), id == QLatin1String("a"));
                },
                p.valuesOf());
            window->refresh();
            kr::test::framingSave(window.get(), language ? QStringLiteral("framingwindow_ja")
                                                         : QStringLiteral("framingwindow_en"));
            window->resize(1300, 520);
            kr::test::framingSave(window.get(), language ? QStringLiteral("framingwindow_wide_ja")
                                                         : QStringLiteral("framingwindow_wide_en"));
        }
    }

private:
    // Removes the directory when the test object is destroyed. As a member it lasts for the whole
    // run, which the isolated settings need.
    QTemporaryDir settingsDir;
};

// With Qt Widgets this creates the QApplication that the windows and qApp in initTestCase() rely
// on. The moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file
// must be known before its generated code.
QTEST_MAIN(TestFramingWindow)
#include "tst_framingwindow.moc"
