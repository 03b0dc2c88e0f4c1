/*
 * Drives a spring-loaded slider with synthetic mouse, wheel and key events and checks the value,
 * the pressed state and the exact valueChanged emissions. Most tests build their own scroll-area
 * rig, wait for its window to be exposed so that positions come from laid-out geometry, then send
 * a press, moves and a release in that order. Signal spies are attached before the gesture, so a
 * missing or repeated zero shows up in the recorded list. The remaining tests end a hold by
 * disabling the slider or calling rest(), and check that the late mouse events of that gesture
 * change nothing.
 */
#include "widgets/springslider.h"

#include "support/panelkit.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QtTest>

using namespace kr;
using kr::test::panelMouse;

namespace {

// A slider in a scroll area that has something to scroll.
struct Rig
{
    QScrollArea area;
    // The scroll area takes ownership in setWidget and deletes this widget with its children, so
    // the slider pointer is borrowed and is valid only as long as the rig.
    QWidget *content = new QWidget;
    SpringSlider *slider = nullptr;

    Rig()
    {
        auto *layout = new QVBoxLayout(content);
        // The factory returns a QSlider pointer; the cast is needed to reach valueAt() and rest(),
        // and is valid only while the factory really creates a SpringSlider.
        slider = static_cast<SpringSlider *>(makeSpringSlider(content));
        slider->setFixedWidth(220);
        layout->addWidget(slider);
        // 1000 pixels of spacing in an area 200 high guarantee a vertical scroll range.
        layout->addSpacing(1000);
        area.setWidget(content);
        area.resize(260, 200);
        area.show();
    }

    // Asks the style where it draws the handle, in slider coordinates. QSlider::initStyleOption is
    // protected, so the option is filled by hand: initFrom supplies only the general widget state
    // such as the rectangle, and range and position must be added or the handle would be computed
    // for the wrong value.
    QPoint handleCentre() const
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_All;
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }
};

// Flattens the spy into the emitted integers in order, so tests can compare whole sequences.
QList<int> values(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out.append(args.at(0).toInt());
    return out;
}

} // namespace

class TestSpringSlider : public QObject
{
    Q_OBJECT

private slots:
    void shape()
    {
        // Without a parent nothing else deletes the slider, hence the explicit delete at the end.
        QSlider *s = makeSpringSlider(nullptr);
        QCOMPARE(s->orientation(), Qt::Horizontal);
        QCOMPARE(s->minimum(), -100);
        QCOMPARE(s->maximum(), 100);
        QCOMPARE(s->value(), 0);
        QCOMPARE(s->focusPolicy(), Qt::NoFocus);
        delete s;
    }

    void valueAtFollowsTheGroove()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        QCOMPARE(s->valueAt(0), -100);
        QCOMPARE(s->valueAt(s->width() - 1), 100);
        QVERIFY(qAbs(s->valueAt(s->width() / 2)) <= 1);
        // Three quarters of 220 is pixel 165, which a plain linear mapping over the full width
        // puts near 50; the loose bound leaves room for a groove inset by the handle.
        QVERIFY(s->valueAt(s->width() * 3 / 4) > 40);
    }

    // A groove press takes the handle there and holds it; the release springs it back with one 0.
    void groovePressHoldsTheHandle()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        QSignalSpy changed(s, &QSlider::valueChanged);
        const int y = s->height() / 2;
        const int x = s->width() * 7 / 8;
        // Read before the press, so the expected value comes from the same mapping and not from a
        // style-dependent constant. At 7/8 of 220, pixel 192, a linear mapping gives about 75.
        const int expected = s->valueAt(x);
        QVERIFY(expected > 60);

        panelMouse(s, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(s->isSliderDown());
        QCOMPARE(s->value(), expected);
        // One pixel of tolerance absorbs rounding between values and pixels.
        QVERIFY(qAbs(rig.handleCentre().x() - x) <= 1);

        // The handle follows the pointer while held.
        panelMouse(s, QEvent::MouseMove, QPoint(s->width() / 4, y), Qt::NoButton, Qt::LeftButton);
        QVERIFY(s->value() < -30);
        panelMouse(s, QEvent::MouseButtonRelease, QPoint(s->width() / 4, y), Qt::LeftButton,
                   Qt::NoButton);
        QVERIFY(!s->isSliderDown());
        QCOMPARE(s->value(), 0);
        const QList<int> seen = values(changed);
        QCOMPARE(seen.first(), expected);
        QCOMPARE(seen.last(), 0);
        // The single move jumps from a positive to a negative value without passing through 0, so
        // the one zero in the list can only come from the release.
        QCOMPARE(seen.count(0), 1);
    }

    // QAbstractSlider emits valueChanged only when the value differs, so setting 0 on a slider
    // already at 0 would be silent. The release must therefore announce the zero by itself, and
    // exactly once.
    void handlePressAndReleaseAtRestStillSendsZero()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        QSignalSpy changed(s, &QSlider::valueChanged);
        const QPoint handle = rig.handleCentre();
        panelMouse(s, QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(s->isSliderDown());
        QCOMPARE(changed.count(), 0);
        panelMouse(s, QEvent::MouseButtonRelease, handle, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(values(changed), QList<int>{0});
    }

    // An ignored wheel event goes on to the parents, so the scroll area around the panel scrolls.
    void wheelIsLeftToTheParents()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        QSignalSpy changed(s, &QSlider::valueChanged);
        const QPointF at(s->width() / 2.0, s->height() / 2.0);
        // An angle delta of -120 is one notch downwards, which would make a plain QSlider step.
        QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s, &wheel);
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(s->value(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void keysDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("right") << int(Qt::Key_Right);
        QTest::newRow("page up") << int(Qt::Key_PageUp);
        QTest::newRow("end") << int(Qt::Key_End);
    }
    void keysDoNothing()
    {
        QFETCH(int, key);
        Rig rig;
        SpringSlider *s = rig.slider;
        QSignalSpy changed(s, &QSlider::valueChanged);
        // keyClick delivers straight to the given widget, so the keys arrive even though the
        // slider's focus policy is NoFocus.
        QTest::keyClick(s, Qt::Key(key));
        QCOMPARE(s->value(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void otherButtonsDoNothing()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        QSignalSpy changed(s, &QSlider::valueChanged);
        // Ten pixels from the right end is far from the resting handle, so a press wrongly taken
        // as a groove press would change the value and be recorded.
        const QPoint at(s->width() - 10, s->height() / 2);
        for (Qt::MouseButton b : {Qt::MiddleButton, Qt::RightButton}) {
            panelMouse(s, QEvent::MouseButtonPress, at, b, b);
            panelMouse(s, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
        }
        QCOMPARE(changed.count(), 0);
        QVERIFY(!s->isSliderDown());
    }

    // Releasing the left button while another is still down is a release all the same.
    void releaseWithAnotherButtonDown()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        const QPoint at(s->width() - 20, s->height() / 2);
        panelMouse(s, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(s->value() != 0);
        // The last argument is the set of buttons down after the event. The release below still
        // reports the right button there, so the end of the hold must be judged by the button
        // released, not by an empty set.
        panelMouse(s, QEvent::MouseButtonPress, at, Qt::RightButton,
                   Qt::LeftButton | Qt::RightButton);
        panelMouse(s, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::RightButton);
        QVERIFY(!s->isSliderDown());
        QCOMPARE(s->value(), 0);
    }

    void disabledWhileHeldSpringsBack()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        QSignalSpy changed(s, &QSlider::valueChanged);
        const QPoint at(20, s->height() / 2);
        panelMouse(s, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(s->value() < 0);
        s->setEnabled(false);
        QVERIFY(!s->isSliderDown());
        QCOMPARE(s->value(), 0);
        QCOMPARE(changed.last().at(0).toInt(), 0);
        // Remembered after the spring back, so that any later emission, even another 0, fails the
        // final comparison.
        const int count = int(changed.count());

        // The button still held and its late release move nothing.
        s->setEnabled(true);
        // The slider is enabled again first because a disabled widget ignores mouse input, and the
        // check would then prove nothing about the abandoned hold.
        panelMouse(s, QEvent::MouseMove, QPoint(s->width() - 5, at.y()), Qt::NoButton,
                   Qt::LeftButton);
        panelMouse(s, QEvent::MouseButtonRelease, QPoint(s->width() - 5, at.y()), Qt::LeftButton,
                   Qt::NoButton);
        QCOMPARE(s->value(), 0);
        QCOMPARE(changed.count(), count);
    }

    void restWithSignalsBlocked()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.area));
        SpringSlider *s = rig.slider;
        QSignalSpy changed(s, &QSlider::valueChanged);
        QSignalSpy released(s, &QSlider::sliderReleased);
        const QPoint at(s->width() - 20, s->height() / 2);
        panelMouse(s, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        {
            // The blocker covers only rest(): the spies must miss both the return to 0 and
            // sliderReleased, leaving the count at the 1 from the press. Signals work again after
            // the scope, so emissions from the leftover move and release would be counted.
            const QSignalBlocker block(s);
            s->rest();
        }
        QVERIFY(!s->isSliderDown());
        QCOMPARE(s->value(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(released.count(), 0);
        // The left button is still reported as down here, so a held button alone must not restart
        // a drag; only a new press may.
        panelMouse(s, QEvent::MouseMove, QPoint(10, at.y()), Qt::NoButton, Qt::LeftButton);
        panelMouse(s, QEvent::MouseButtonRelease, QPoint(10, at.y()), Qt::LeftButton,
                   Qt::NoButton);
        QCOMPARE(s->value(), 0);
        QCOMPARE(changed.count(), 1);
    }
};

// Supplies main() with the application object widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSpringSlider)
#include "tst_livepanelslider.moc"
