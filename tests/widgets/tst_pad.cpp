/*
 * Sends made-up mouse events to a PadWidget and checks the pan and tilt vector it reports through
 * moved, from the press through the moves to the rest vector (0, 0) that ends a drag. The vector
 * is the pointer's offset from the centre divided by the radius, with up as positive and the
 * length limited to 1. Most tests use a pad of 200 by 120, with centre (100, 60) and radius 56.
 * Other tests cover drags that end without a release, and the painted colours.
 */
#include "widgets/padwidget.h"

#include "support/panelkit.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace kr;
using kr::test::panelMouse;

namespace {

// Turns each moved signal into a point, with argument 0 as x for pan and argument 1 as y for tilt,
// in the order sent.
QList<QPointF> vectors(const QSignalSpy &spy)
{
    QList<QPointF> out;
    for (const QList<QVariant> &args : spy)
        out.append(QPointF(args.at(0).toDouble(), args.at(1).toDouble()));
    return out;
}

// Results such as -20 / 50 have no exact binary form, so the parts are compared with a small
// absolute tolerance, which also works around zero.
bool near(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// Each colour part may differ by 8 of 255, enough for slight blending at the edges. The colours
// told apart below differ far more: the red part is 154 for grey, 43 for teal and 22 for the fill.
bool closeColour(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

} // namespace

// Each test has a pad of its own. Geometry needs only resize(), so most of them never show the
// widget.
class TestPad : public QObject
{
    Q_OBJECT

private slots:
    void sizes()
    {
        PadWidget pad;
        QCOMPARE(pad.sizeHint(), QSize(180, 180));
        QCOMPARE(pad.minimumSizeHint(), QSize(120, 120));
        QCOMPARE(pad.cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(pad.toolTip(),
                 bilingual("Drag to pan and tilt. The further from the centre, the faster",
                           "ドラッグでパンとチルト。中心から離れるほど速く動きます"));
    }

    // The centre is the exact middle of the rectangle, half pixels included.
    void geometry_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("radius");
        // The radius is half the shorter side less 4 pixels: 180 / 2 - 4 is 86, and 120 / 2 - 4 is
        // 56, whichever side is the short one.
        QTest::newRow("square") << QSize(180, 180) << QPointF(90, 90) << 86.0;
        QTest::newRow("wide, odd width") << QSize(301, 120) << QPointF(150.5, 60) << 56.0;
        QTest::newRow("tall, odd height") << QSize(120, 151) << QPointF(60, 75.5) << 56.0;
    }
    void geometry()
    {
        QFETCH(QSize, size);
        QFETCH(QPointF, centre);
        QFETCH(double, radius);
        PadWidget pad;
        pad.resize(size);
        QCOMPARE(pad.centre(), centre);
        QCOMPARE(pad.radius(), radius);
        // With no drag under way the knob sits exactly on the centre, so it has to follow a
        // resize.
        QCOMPARE(pad.knobCentre(), centre);
    }

    void vectorAt_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("vector");
        const QPointF c(100, 60);
        QTest::newRow("centre") << c << QPointF(0, 0);
        QTest::newRow("right edge") << c + QPointF(50, 0) << QPointF(1, 0);
        // Widget y grows downwards, so the sign is turned: 25 pixels above the centre with radius
        // 50 gives +0.5.
        QTest::newRow("up is positive") << c + QPointF(0, -25) << QPointF(0, 0.5);
        QTest::newRow("down-left inside") << c + QPointF(-20, 30) << QPointF(-0.4, -0.6);
        // The offset (120, -160) is 200 long, four times the radius. Scaling both parts by the
        // same factor keeps the direction and gives (0.6, 0.8); cutting each part to 1 by itself
        // would turn the direction.
        QTest::newRow("outside, scaled onto the circle") << c + QPointF(120, -160)
                                                         << QPointF(0.6, 0.8);
        QTest::newRow("far left") << c + QPointF(-500, 0) << QPointF(-1, 0);
    }
    void vectorAt()
    {
        QFETCH(QPointF, position);
        QFETCH(QPointF, vector);
        const QPointF v = PadWidget::vectorAt(position, QPointF(100, 60), 50);
        QVERIFY2(near(v, vector), qPrintable(QString("(%1, %2)").arg(v.x()).arg(v.y())));
        // The slack of 1e-12 is for rounding: a vector scaled onto the circle can come out a hair
        // longer than 1.
        QVERIFY(std::hypot(v.x(), v.y()) <= 1 + 1e-12);
    }

    void dragSequence()
    {
        PadWidget pad;
        pad.resize(200, 120); // centre (100, 60), radius 56
        QSignalSpy moved(&pad, &PadWidget::moved);

        // The press alone already drives: 56 pixels right of the centre is the full radius, so (1,
        // 0) goes out before any move.
        panelMouse(&pad, QEvent::MouseButtonPress, QPointF(156, 60), Qt::LeftButton,
                   Qt::LeftButton);
        QVERIFY(pad.isDragging());
        QCOMPARE(pad.cursor().shape(), Qt::ClosedHandCursor);
        panelMouse(&pad, QEvent::MouseMove, QPointF(100, 32), Qt::NoButton, Qt::LeftButton);
        // An unchanged vector is reported again; the live panel filters repeats.
        panelMouse(&pad, QEvent::MouseMove, QPointF(100, 32), Qt::NoButton, Qt::LeftButton);
        // Inside the circle the knob lies right under the pointer, here 28 of 56 pixels up, which
        // is the 0.5 in the list below.
        QCOMPARE(pad.knobCentre(), QPointF(100, 32));
        panelMouse(&pad, QEvent::MouseButtonRelease, QPointF(100, 32), Qt::LeftButton,
                   Qt::NoButton);
        QVERIFY(!pad.isDragging());
        QCOMPARE(pad.cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(pad.vector(), QPointF(0, 0));

        const QList<QPointF> got = vectors(moved);
        // Press, two moves and release. The closing (0, 0) is what brings the camera to a stop, so
        // it has to be sent and not just stored.
        const QList<QPointF> want = {{1, 0}, {0, 0.5}, {0, 0.5}, {0, 0}};
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < want.size(); ++i)
            QVERIFY2(near(got[i], want[i]), qPrintable(QString::number(i)));

        // A release without a drag, and moves without a drag, say nothing.
        panelMouse(&pad, QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::LeftButton);
        panelMouse(&pad, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::LeftButton,
                   Qt::NoButton);
        QCOMPARE(moved.count(), 4);
    }

    void otherButtonsStartNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }
    void otherButtonsStartNothing()
    {
        QFETCH(int, button);
        const auto b = Qt::MouseButton(button);
        PadWidget pad;
        pad.resize(200, 120);
        QSignalSpy moved(&pad, &PadWidget::moved);
        panelMouse(&pad, QEvent::MouseButtonPress, QPointF(150, 60), b, b);
        panelMouse(&pad, QEvent::MouseMove, QPointF(140, 60), Qt::NoButton, b);
        panelMouse(&pad, QEvent::MouseButtonRelease, QPointF(140, 60), b, Qt::NoButton);
        QVERIFY(!pad.isDragging());
        QCOMPARE(moved.count(), 0);

        // Nor does their release end a left-button drag.
        panelMouse(&pad, QEvent::MouseButtonPress, QPointF(150, 60), Qt::LeftButton,
                   Qt::LeftButton);
        // The left button stays in the set of held buttons. The second button must neither restart
        // the drag nor, on its release, end it, so the only signal is the one from the left press.
        panelMouse(&pad, QEvent::MouseButtonPress, QPointF(150, 60), b, Qt::LeftButton | b);
        panelMouse(&pad, QEvent::MouseButtonRelease, QPointF(150, 60), b, Qt::LeftButton);
        QVERIFY(pad.isDragging());
        QCOMPARE(moved.count(), 1);
    }

    // A disabled widget gets no release: taking the pad away mid-drag ends the drag itself.
    void disabledMidDragComesToRest()
    {
        PadWidget pad;
        pad.resize(200, 120);
        QSignalSpy moved(&pad, &PadWidget::moved);
        panelMouse(&pad, QEvent::MouseButtonPress, QPointF(130, 60), Qt::LeftButton,
                   Qt::LeftButton);
        // Two signals come in all: the press at 30 / 56 to the right, then the (0, 0) sent by
        // disabling. Without the second the camera would keep moving with no button left to stop
        // it.
        pad.setEnabled(false);
        QVERIFY(!pad.isDragging());
        QCOMPARE(pad.vector(), QPointF(0, 0));
        QCOMPARE(pad.cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(moved.count(), 2);
        QCOMPARE(moved.last(), (QList<QVariant>{0.0, 0.0}));

        // The release that finally comes after re-enabling says nothing more.
        pad.setEnabled(true);
        panelMouse(&pad, QEvent::MouseButtonRelease, QPointF(130, 60), Qt::LeftButton,
                   Qt::NoButton);
        QCOMPARE(moved.count(), 2);
    }

    void stopDragWithSignalsBlocked()
    {
        PadWidget pad;
        pad.resize(200, 120);
        QSignalSpy moved(&pad, &PadWidget::moved);
        panelMouse(&pad, QEvent::MouseButtonPress, QPointF(60, 30), Qt::LeftButton,
                   Qt::LeftButton);
        {
            // The inner braces end the blocker right after stopDrag(). If it lived on, the later
            // counts would stay at 1 whatever the pad sent.
            const QSignalBlocker block(&pad);
            pad.stopDrag();
        }
        QVERIFY(!pad.isDragging());
        // The drag is over but its (0, 0) was swallowed, so a caller that blocks the signals has
        // to stop the camera itself.
        QCOMPARE(moved.count(), 1);
        // Moves of the still-held button no longer drive.
        panelMouse(&pad, QEvent::MouseMove, QPointF(50, 30), Qt::NoButton, Qt::LeftButton);
        panelMouse(&pad, QEvent::MouseButtonRelease, QPointF(50, 30), Qt::LeftButton,
                   Qt::NoButton);
        QCOMPARE(moved.count(), 1);
        // At rest, stopDrag has nothing to end.
        pad.stopDrag();
        QCOMPARE(moved.count(), 1);
    }

    void painting()
    {
        PadWidget pad;
        pad.resize(200, 120);
        const QColor grey(154, 160, 166);
        const QColor teal(43, 209, 190);
        const QColor fill(22, 25, 29);
        // Pixel positions in the grabbed picture match widget coordinates at a device pixel ratio
        // of 1.
        QImage rest = pad.grab().toImage();
        QVERIFY(closeColour(rest.pixelColor(100, 60), grey));
        // Inside the outer circle, away from the knob and the cross: the pad's fill.
        QVERIFY(closeColour(rest.pixelColor(130, 40), fill));

        panelMouse(&pad, QEvent::MouseButtonPress, QPointF(156, 60), Qt::LeftButton,
                   Qt::LeftButton);
        QImage held = pad.grab().toImage();
        // The knob's centre is at (156, 60), so this point, 6 pixels to the left, has to lie on
        // the knob, which turns from grey to teal while held.
        QVERIFY(closeColour(held.pixelColor(150, 60), teal));
        // The line from the centre to the knob.
        QVERIFY(closeColour(held.pixelColor(120, 60), teal));
        kr::test::framingSave(&pad, "pad-held");
    }
};

QTEST_MAIN(TestPad)
#include "tst_pad.moc"
