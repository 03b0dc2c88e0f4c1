/*
 * Checks the curve canvas inside a real editor: its layout arithmetic, its reaction to the mouse
 * and the pixels it paints. Each test that needs a widget builds its own Bench, usually adjusts
 * the model, and calls open() before it asks the canvas for positions. Mouse tests send synthetic
 * events and then look at the model, the edited signal and the canvas's drag state. Painting tests
 * grab the widget and compare single pixels with theme or channel colours, which relies on the
 * theme applied once at the start. Some also save pictures for viewing.
 */
#include "support/curvekit.h"

#include "model/bilingual.h"
#include "ui/theme.h"
#include "widgets/curvecanvas.h"
#include "widgets/curveeditor.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace kr;
using namespace kr::testing;

namespace {

// Its shape keeps it well away from the straight default curve in the middle, yet close to it near
// the start. pickAnotherCurve() needs both.
const Curve softStartQuickStop{0.6, 0.0, 0.85, 0.7};

// sendEvent() delivers at once, so the caller can check the result on the next line. The real
// pointer is not involved.
void send(QWidget *widget, QEvent::Type type, const QPointF &p)
{
    // Qt reports no causing button for a move, and a release no longer lists its button as held.
    // Moves sent here do carry the left button as held, even when a test only hovers.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, p, widget->mapToGlobal(p), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The tolerance applies to each colour channel separately, not to their sum; alpha is ignored.
bool near(QRgb pixel, const QColor &want, int tolerance)
{
    return std::abs(qRed(pixel) - want.red()) <= tolerance &&
           std::abs(qGreen(pixel) - want.green()) <= tolerance &&
           std::abs(qBlue(pixel) - want.blue()) <= tolerance;
}

// A line of 2 px may straddle two pixel rows: the best of the rows around y.
QRgb closestInColumn(const QImage &image, double x, double y, const QColor &want)
{
    QRgb best = image.pixel(int(x), int(y));
    // Larger than any possible error, which is at most 3 × 255 = 765, so the first row examined
    // always replaces it.
    int bestError = 1 << 30;
    for (int row = int(y) - 1; row <= int(y) + 1; ++row) {
        const QRgb p = image.pixel(int(x), row);
        const int error = std::abs(qRed(p) - want.red()) + std::abs(qGreen(p) - want.green()) +
                          std::abs(qBlue(p) - want.blue());
        if (error < bestError) {
            bestError = error;
            best = p;
        }
    }
    return best;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// The canvas colour where nothing is drawn. Several tests prove that something is absent by
// finding this colour.
const QColor background(18, 20, 23);

// An editor shown at a fixed size on a project the fixture owns.
struct Bench
{
    // Declared before the editor and so destroyed after it: the editor is given a pointer to this
    // project.
    Project project = curveProject();
    CurveEditor editor;

    Bench() { editor.resize(820, 560); }
    // The reference points into the current project. A test that assigns a whole new project has
    // to do so before it calls this.
    Track &track() { return project.presets[0].tracks[0]; }
    CurveCanvas *canvas() { return editor.canvas; }
    // Returns false if the window is not exposed in time. An index with no segment behind it, such
    // as 5, is allowed and gives the canvas without a curve.
    bool open(int segment = 0)
    {
        editor.setProject(&project);
        editor.setSegment(0, 0, segment);
        editor.show();
        return QTest::qWaitForWindowExposed(&editor);
    }
    // Renders the whole canvas on each call, so tests that read many pixels grab one image
    // themselves.
    QRgb pixel(const QPointF &p) { return canvas()->grab().toImage().pixel(p.toPoint()); }
};

} // namespace

class TestCurveCanvas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }
    // The language is global; resetting it here also covers a test that failed after switching.
    void cleanup() { setLanguage(English); }

    void geometry_data()
    {
        // Fixed margins explain the numbers. The width loses 56 px on the left and 16 on the
        // right: 320 - 72 = 248. The height loses 14 above the plot, 40 between plot and speed
        // graph and 22 at the bottom: 180 - 76 = 104, shared as 76 + 28.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("plot");
        QTest::addColumn<QRectF>("speed");
        // The height limit is taken of the plot's own height (the canvas less 28 px): of the
        // whole canvas 400 px would give a plot of 248 px.
        QTest::newRow("minimum") << QSizeF(320, 180) << QRectF(56, 14, 248, 76)
                                 << QRectF(56, 130, 248, 28);
        // The plot gets at most 62 % of the height less 28: 0.62 × 372 = 230.64. The speed graph
        // takes the rest of the 324 px to share, 93.36.
        QTest::newRow("share limits") << QSizeF(600, 400) << QRectF(56, 14, 528, 230.64)
                                      << QRectF(56, 284.64, 528, 93.36);
        QTest::newRow("wide") << QSizeF(1000, 300) << QRectF(56, 14, 928, 168.64)
                              << QRectF(56, 222.64, 928, 55.36);
        // Here 62 % of 192 would be 119.04 and leave only 24.96 px of the 144 to share. The speed
        // graph's minimum of 28 wins, so the plot shrinks to 116.
        QTest::newRow("room below limits") << QSizeF(400, 220) << QRectF(56, 14, 328, 116)
                                           << QRectF(56, 170, 328, 28);
    }

    void geometry()
    {
        QFETCH(QSizeF, size);
        QFETCH(QRectF, plot);
        QFETCH(QRectF, speed);
        QCOMPARE(CurveCanvas::plotRect(size), plot);
        QCOMPARE(CurveCanvas::speedRect(size), speed);
    }

    void mapping()
    {
        Bench b;
        QVERIFY(b.open());
        CurveCanvas *c = b.canvas();
        const QRectF plot = c->plotRect();
        // The plot shows values from -0.15 to 1.15, leaving room for curves that overshoot. Widget
        // y grows downwards, so the lowest value lies at the bottom.
        QCOMPARE(c->toWidget(0, -0.15), plot.bottomLeft());
        QCOMPARE(c->toWidget(1, 1.15), plot.topRight());
        // Two of the points lie outside the plot: the conversions must not clamp, as limiting the
        // values is the job of the drag.
        for (const QPointF &p : {QPointF(0.25, 0.5), QPointF(-0.4, 2.3), QPointF(1.0, -1.0)}) {
            const QPointF w = c->toWidget(p.x(), p.y());
            QVERIFY(std::abs(c->toCurve(w).x() - p.x()) < 1e-12);
            QVERIFY(std::abs(c->toCurve(w).y() - p.y()) < 1e-12);
        }
    }

    // Every move of a grabbed handle writes the model, clamped however far the pointer goes.
    void dragHandle_data()
    {
        // -1 stands for "All", the editor's state when no channel button has been clicked.
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("handle");
        QTest::newRow("first handle, pan") << int(Pan) << 1;
        QTest::newRow("second handle, All") << -1 << 2;
    }

    void dragHandle()
    {
        QFETCH(int, channel);
        QFETCH(int, handle);
        Bench b;
        QVERIFY(b.open());
        if (channel >= 0)
            b.editor.channelButtons[channel]->click();
        // Puts the handles at opposite heights so that the press below can mean only one of them.
        // The spy is created afterwards and so does not count this edit.
        b.editor.applyCurve(Curve{0.5, 0.0, 0.5, 1.0});
        CurveCanvas *c = b.canvas();
        QSignalSpy edited(&b.editor, &CurveEditor::edited);

        const QPointF grip = handle == 1 ? c->toWidget(0.5, 0.0) : c->toWidget(0.5, 1.0);
        // Inside the 12 px radius but off the centre. The first move then places the handle at the
        // pointer itself, without keeping this offset, as the exact values of the later steps
        // show.
        send(c, QEvent::MouseButtonPress, grip + QPointF(8, -8)); // 11.3 px away
        QCOMPARE(c->dragHandle, handle);
        QCOMPARE(edited.count(), 0);

        struct Step
        {
            QPointF to;
            double x;
            double v;
        };
        // Time is limited to 0..1 and the value to -1..2, so a handle may leave the visible range
        // but not without end. Returning inside must give exact values again, with nothing left
        // over from the clamping.
        const Step steps[] = {
            {QPointF(-300, -900), 0.0, 2.0},                  // beyond the top left
            {QPointF(c->width() + 300, 2000), 1.0, -1.0},     // beyond the bottom right
            {c->toWidget(0.3, 0.6), 0.3, 0.6},                // back inside
            {c->toWidget(0.3, 0.6), 0.3, 0.6},                // a move that lands on the same spot
        };
        int moves = 0;
        for (const Step &step : steps) {
            send(c, QEvent::MouseMove, step.to);
            ++moves;
            // One signal for each move, including the last one, which changes no value.
            QCOMPARE(edited.count(), moves);
            // Pan and Gain are samples. In the Pan row one is written and the other must keep the
            // straight default curve; in the "All" row both must change.
            for (int ch : {int(Pan), int(Gain)}) {
                const Curve &curve = b.track().segments[0].curve[ch];
                const bool written = channel < 0 || ch == channel;
                const double x = handle == 1 ? curve.x1 : curve.x2;
                const double v = handle == 1 ? curve.y1 : curve.y2;
                if (written) {
                    QVERIFY2(std::abs(x - step.x) < 1e-9, qPrintable(QString::number(x)));
                    QVERIFY2(std::abs(v - step.v) < 1e-9, qPrintable(QString::number(v)));
                } else {
                    QCOMPARE(curve, (Curve{0.0, 0.0, 1.0, 1.0}));
                }
            }
        }
        send(c, QEvent::MouseButtonRelease, c->toWidget(0.3, 0.6));
        QCOMPARE(c->dragHandle, 0);
        // This move still reports the left button as held, so it is the cleared dragHandle, not
        // the button state, that must stop the edit.
        send(c, QEvent::MouseMove, c->toWidget(0.9, 0.1));
        QCOMPARE(edited.count(), moves);
    }

    void handleGrabRadius()
    {
        Bench b;
        QVERIFY(b.open());
        b.editor.applyCurve(Curve{0.5, 0.0, 0.5, 1.0});
        CurveCanvas *c = b.canvas();
        const QPointF first = c->toWidget(0.5, 0.0);
        // The radius is exclusive: 11.9 px still grabs the handle, 12.0 px does not.
        QCOMPARE(c->handleAt(first + QPointF(11.9, 0)), 1);
        QCOMPARE(c->handleAt(first + QPointF(0, 12.0)), 0);
        QCOMPARE(c->handleAt(c->toWidget(0.5, 1.0) + QPointF(0, -11)), 2);
        send(c, QEvent::MouseButtonPress, first + QPointF(12.5, 0));
        QCOMPARE(c->dragHandle, 0);
    }

    void pickAnotherCurve()
    {
        Bench b;
        b.track().segments[0].curve[Tilt] = softStartQuickStop;
        b.track().segments[0].curve[Focus] = Curve{0.0, 1.0, 0.0, 1.0}; // off: never picked
        QVERIFY(b.open());
        b.editor.channelButtons[Pan]->click();
        CurveCanvas *c = b.canvas();
        // A reference into the model, used to measure distances to the curve being edited.
        const Curve &pan = b.track().segments[0].curve[Pan];

        const QPointF onTilt = c->toWidget(0.5, softStartQuickStop.valueAt(0.5));
        QVERIFY(c->curveDistance(pan, onTilt) > 20); // precondition: far from pan
        // pickCurve() returns a channel only if a click would switch to it. It gives -1 both for
        // empty space and where the edited curve is close enough itself.
        QCOMPARE(c->pickCurve(onTilt), int(Tilt));
        QCOMPARE(c->pickCurve(onTilt + QPointF(0, 7)), int(Tilt));
        QCOMPARE(c->pickCurve(onTilt + QPointF(0, 30)), -1);
        // Near the start both curves meet: the edited one wins.
        const QPointF start = c->toWidget(0.02, softStartQuickStop.valueAt(0.02));
        QVERIFY(c->curveDistance(pan, start) < 8);
        QCOMPARE(c->pickCurve(start), -1);
        const QPointF onFocus = c->toWidget(0.3, Curve{0.0, 1.0, 0.0, 1.0}.valueAt(0.3));
        // Shows that the point lies on the Focus curve, so the -1 below comes from the channel
        // being off and not from the distance.
        QVERIFY(c->curveDistance(b.track().segments[0].curve[Focus], onFocus) < 1);
        QCOMPARE(c->pickCurve(onFocus), -1);
        // Left of the plot the time fraction is below 0.
        QCOMPARE(c->pickCurve(c->toWidget(-0.01, 0.0)), -1);

        send(c, QEvent::MouseMove, onTilt);
        QCOMPARE(c->cursor().shape(), Qt::PointingHandCursor);
        // Pan has the straight default curve, whose first handle sits at (0, 0); 3 px beside it is
        // within grabbing range.
        send(c, QEvent::MouseMove, c->toWidget(0.0, 0.0) + QPointF(3, 0));
        QCOMPARE(c->cursor().shape(), Qt::OpenHandCursor);
        send(c, QEvent::MouseMove, c->toWidget(0.5, 1.1));
        QCOMPARE(c->cursor().shape(), Qt::ArrowCursor);

        QSignalSpy edited(&b.editor, &CurveEditor::edited);
        send(c, QEvent::MouseButtonPress, onTilt);
        // A press on another curve only selects its channel. It neither starts a drag nor counts
        // as an edit, so picking cannot alter a curve by accident.
        QCOMPARE(b.editor.channel, int(Tilt));
        QVERIFY(b.editor.channelButtons[Tilt]->isChecked());
        QCOMPARE(c->dragHandle, 0);
        QCOMPARE(edited.count(), 0);
        // Picking works from "All" as well.
        b.editor.allButton->click();
        send(c, QEvent::MouseButtonPress, onTilt);
        QCOMPARE(b.editor.channel, int(Tilt));
    }

    void noSegmentNoMouse()
    {
        Bench b;
        // The project has no segment with this index. The window still opens and toWidget() still
        // maps, so the clicks land where a plot would be.
        QVERIFY(b.open(5));
        CurveCanvas *c = b.canvas();
        QSignalSpy edited(&b.editor, &CurveEditor::edited);
        send(c, QEvent::MouseButtonPress, c->toWidget(0.42, 0.0));
        QCOMPARE(c->dragHandle, 0);
        send(c, QEvent::MouseMove, c->toWidget(0.9, 0.9));
        QCOMPARE(edited.count(), 0);
        // Only the hint: no grid line where the plot would be.
        QVERIFY(near(b.pixel(c->toWidget(0.25, 0.5)), background, 2));
    }

    // The last time label sits on the plot's right edge, close to the canvas's: a long time
    // must still show whole, in either language.
    void lastTimeLabelWhole_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("English") << int(English) << QStringLiteral("12345.6 s");
        QTest::newRow("Japanese") << int(Japanese) << QStringLiteral("12345.6 秒");
    }

    void lastTimeLabelWhole()
    {
        QFETCH(int, lang);
        QFETCH(QString, label);
        setLanguage(lang);
        Bench b;
        // The time of the last key is the segment's length here, so it sets the text of the label
        // at the right edge.
        b.track().keys[1].t = 12345.6;
        QVERIFY(b.open());
        CurveCanvas *c = b.canvas();
        QFont small = c->font();
        // Has to follow the font size the canvas uses for its labels, or the width expected below
        // would not fit what is drawn.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        const double advance = QFontMetricsF(small).horizontalAdvance(label);
        const QImage image = c->grab().toImage();
        const QRectF plot = c->plotRect();
        // Only the label is drawn in this strip: right of the 75 % label, below the plot.
        int first = image.width();
        // With first at the image width and last at -1, the range starts out empty. If no pixel
        // stands out, last stays negative and the first check reports it.
        int last = -1;
        // 0.875 is halfway between the 75 % and the 100 % label, which keeps the former out of the
        // strip.
        for (int x = int(c->toWidget(0.875, 0).x()); x < image.width(); ++x) {
            for (int y = int(plot.bottom()) + 2; y < int(plot.bottom()) + 16; ++y) {
                if (!near(image.pixel(x, y), background, 30)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        QVERIFY2(last >= 0, "no label drawn");
        // Ink in the very last column would mean that the text may go on past the edge.
        QVERIFY2(last < image.width() - 1, qPrintable(QString::number(last)));
        // The advance includes the blank margins of the outer characters, so the visible ink may
        // be up to 4 px narrower.
        QVERIFY2(last - first + 1 >= advance - 4,
                 qPrintable(QStringLiteral("%1 of %2 px").arg(last - first + 1).arg(advance)));
    }

    // The red band marks speeds the camera cannot reach, so it appears only above 100 %.
    void tooFastBand_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("band");
        // The change in the test project needs 2 s at full speed, so 4 s takes 50 % and 1 s takes
        // 200 %. Up to 100 % the scale stays at 100; above, it leaves 5 % of room: 200 × 1.05 =
        // 210.
        QTest::newRow("50 %") << 4.0 << 100.0 << false;
        QTest::newRow("exactly 100 %") << 2.0 << 100.0 << false;
        QTest::newRow("200 %") << 1.0 << 210.0 << true;
        // A length of zero has no finite speed, so the scale must fall back to 100 instead of
        // growing without limit.
        QTest::newRow("change in no time") << 0.0 << 100.0 << false;
    }

    void tooFastBand()
    {
        QFETCH(double, duration);
        QFETCH(double, scale);
        QFETCH(bool, band);
        Bench b;
        b.track().keys[1].t = duration;
        QVERIFY(b.open());
        CurveCanvas *c = b.canvas();
        QCOMPARE(c->speedScale(), scale);
        const QRectF g = c->speedRect();
        const QImage image = c->grab().toImage();
        // 30 % below the top means 70 % of the scale: 147 % on a scale of 210, inside the band and
        // clear of the line at 200 %. On a scale of 100 it is 70 %, where no band may be.
        const QRgb inBand = image.pixel(QPointF(g.left() + 0.5 * g.width(), g.top() + 0.3 * g.height()).toPoint());
        // For red: 18 + (229 - 18) × 45 / 255 is about 55. The tint depends on the background and
        // changes with it.
        const QColor tinted(55, 27, 28); // (229, 57, 53) at alpha 45 over the background
        QVERIFY2(near(inBand, band ? tinted : background, 4), qPrintable(describe(inBand)));
    }

    void editedCurveInItsColour()
    {
        Bench b;
        b.track().segments[0].curve[Tilt] = softStartQuickStop;
        QVERIFY(b.open());
        b.editor.channelButtons[Tilt]->click();
        CurveCanvas *c = b.canvas();
        const QImage image = c->grab().toImage();
        const QRgb onTilt = image.pixel(c->toWidget(0.5, softStartQuickStop.valueAt(0.5)).toPoint());
        QVERIFY2(near(onTilt, channelColor(Tilt), 12), qPrintable(describe(onTilt)));
        // Pan is now one of the faint others: its colour at alpha 120.
        const QRgb onPan = image.pixel(c->toWidget(0.5, 0.5).toPoint());
        // A faint curve has to differ from both ends: from the full channel colour and from the
        // bare background.
        QVERIFY2(!near(onPan, channelColor(Pan), 12) && !near(onPan, background, 12),
                 qPrintable(describe(onPan)));
    }

    // A camera with fixed speeds runs one step until it arrives: a flat line, then nothing.
    void fixedSpeedStep()
    {
        Bench b;
        // Replaced before open() hands the project to the editor and before track() is used below.
        b.project = curveProject(Protocol::PanasonicUe4);
        b.project.cameras[0].calibration[Pan].speeds = {5, 10, 20};
        // Covering 40 in 6 s needs about 6.7 per s. Step 1 with 5 is too slow, so step 2 is taken
        // and arrives after 4 of 6 s, at 0.67 of the width.
        b.track().keys[1].t = 6.0; // step 2 (10 per s of at most 20) covers 40 in 4 s
        QVERIFY(b.open());
        CurveCanvas *c = b.canvas();
        QCOMPARE(c->speedScale(), 100.0);
        const QRectF g = c->speedRect();
        const QImage image = c->grab().toImage();
        QVERIFY(b.editor.grab().save(QStringLiteral(KR_TEST_OUTPUT "/curveeditor_fixedspeeds_en.png")));
        // Step 2 is half of the top speed, 10 of 20, so its line lies at 50 % of a scale of 100.
        const double y50 = g.bottom() - 0.5 * g.height();
        // All three lie before the arrival at 0.67; the sample at 0.85 further down lies after it.
        for (double u : {0.05, 0.3, 0.6}) {
            const QRgb p = closestInColumn(image, g.left() + u * g.width(), y50, channelColor(Pan));
            QVERIFY2(near(p, channelColor(Pan), 16), qPrintable(describe(p)));
        }
        // Looks above, on and below the height of the line, so that a line shifted by a pixel
        // would not go unnoticed.
        for (int dy : {-2, 0, 2}) {
            const QRgb after = image.pixel(QPointF(g.left() + 0.85 * g.width(), y50 + dy).toPoint());
            QVERIFY2(near(after, background, 4), qPrintable(describe(after)));
        }
    }

    // For the eye: the editor with a too-fast segment, in both languages, and without one.
    void pictures()
    {
        // Nothing is compared here; the test fails only if the window does not open or a picture
        // cannot be saved.
        for (int lang : {English, Japanese}) {
            setLanguage(lang);
            Bench b;
            Track &t = b.track();
            // Focus is switched on and given a change so that its curve appears in the picture
            // next to the others.
            t.enabled[Focus] = true;
            t.keys[0].value[Focus] = 0;
            t.keys[1].value[Focus] = 900;
            t.keys[1].t = 2.5;
            for (Curve &curve : t.segments[0].curve)
                curve = curveShapes()[0].curve;
            t.segments[0].curve[Tilt] = softStartQuickStop;
            t.keys[1].value[Tilt] = 12;
            QVERIFY(b.open());
            const QString suffix = lang == English ? QStringLiteral("en") : QStringLiteral("ja");
            QVERIFY(b.editor.grab().save(QStringLiteral(KR_TEST_OUTPUT "/curveeditor_%1.png").arg(suffix)));
            // -1 selects no segment. The editor stays open, so this also shows the change from a
            // drawn curve to the hint.
            b.editor.setSegment(0, 0, -1);
            // The shorter title lays its header out again only when the posted request is
            // handled, as the event loop would before the next paint.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QVERIFY(b.editor.grab().save(QStringLiteral(KR_TEST_OUTPUT "/curveeditor_empty_%1.png").arg(suffix)));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestCurveCanvas)
#include "tst_curvecanvas.moc"
