#include "widgets/livepanel.h"

#include "support/panellive.h"
#include "widgets/lookpanel.h"
#include "widgets/padwidget.h"
#include "widgets/springslider.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace kr;
using kr::test::FakeDriver;
using kr::test::LiveRig;
using kr::test::panelMouse;

// Every axis the panel sets moving gets its stop, however control is taken away.
class TestLivePanelStops : public QObject
{
    Q_OBJECT

private slots:
    void padDriveAndRelease()
    {
        LiveRig rig;
        rig.holdPad(1, 0);
        rig.holdPad(0.5, 0);
        rig.holdPad(0.5, 0); // same step: nothing new
        rig.holdPad(0.02, 0.6);
        rig.releasePad();
        rig.releasePad();
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 24 0", "drivePanTilt 6 0",
                                                 "drivePanTilt 0 8", "drivePanTilt 0 0"}));

        // Other buttons start nothing.
        PadWidget *pad = rig.panel.pad();
        panelMouse(pad, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton);
        panelMouse(pad, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::RightButton, Qt::NoButton);
        QCOMPARE(rig.driver->calls.size(), 4);
    }

    // Only a held handle drives: a groove press holds the handle where it landed, the wheel and
    // the keys move nothing, and every release sends one stop.
    void springSliders_data()
    {
        QTest::addColumn<bool>("zoom");
        QTest::newRow("zoom") << true;
        QTest::newRow("focus") << false;
    }
    void springSliders()
    {
        QFETCH(bool, zoom);
        LiveRig rig;
        QSlider *slider = zoom ? rig.panel.zoomSlider() : rig.panel.focusSlider();
        const QString word = zoom ? "driveZoom" : "driveFocus";
        const int top = zoom ? 8 : 16;

        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QVERIFY(rig.driver->calls.isEmpty());

        LiveRig::holdSlider(slider, true);
        QVERIFY(slider->isSliderDown());
        QCOMPARE(rig.driver->calls, QStringList{QString("%1 %2").arg(word).arg(top)});
        LiveRig::releaseSlider(slider);
        QCOMPARE(slider->value(), 0);
        LiveRig::holdSlider(slider, false);
        LiveRig::releaseSlider(slider);
        QCOMPARE(rig.driver->calls,
                 (QStringList{QString("%1 %2").arg(word).arg(top), QString("%1 0").arg(word),
                              QString("%1 %2").arg(word).arg(-top), QString("%1 0").arg(word)}));
    }

    // Going off sends nothing (the run's first moves are already out) and brings the controls to
    // rest silently; stopManualDrive then sends exactly the stops still owed.
    void manualOffMidGesture()
    {
        LiveRig rig;
        rig.holdPad(0.5, 0.5);
        LiveRig::holdSlider(rig.panel.zoomSlider(), true);
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 6 5", "driveZoom 8"}));
        rig.driver->calls.clear();

        rig.panel.setManualEnabled(false);
        QVERIFY(rig.driver->calls.isEmpty());
        QVERIFY(!rig.panel.pad()->isDragging());
        QCOMPARE(rig.panel.pad()->vector(), QPointF(0, 0));
        QVERIFY(!rig.panel.zoomSlider()->isSliderDown());
        QCOMPARE(rig.panel.zoomSlider()->value(), 0);
        QVERIFY(!rig.panel.pad()->isEnabled());

        // The mouse still held and released on the disabled controls sends nothing.
        rig.holdPad(1, 1);
        rig.releasePad();
        LiveRig::releaseSlider(rig.panel.zoomSlider());
        QVERIFY(rig.driver->calls.isEmpty());

        rig.panel.stopManualDrive();
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 0 0", "driveZoom 0"}));
        rig.panel.stopManualDrive();
        QCOMPARE(rig.driver->calls.size(), 2);
    }

    // While manual control is off, the deck's calls drive nothing, but a stop of an axis the
    // panel set moving still goes out, once.
    void stopsGetThroughWhileOff()
    {
        LiveRig rig;
        rig.panel.manualPanTilt(0.5, -0.5);
        rig.panel.manualZoom(-100);
        rig.panel.manualFocus(50);
        rig.panel.setManualEnabled(false);
        rig.driver->calls.clear();

        rig.panel.manualPanTilt(1, 1);
        rig.panel.manualZoom(60);
        rig.panel.manualFocus(-60);
        QVERIFY(rig.driver->calls.isEmpty());

        rig.panel.manualPanTilt(0.8, 0); // the tilt stop goes, the pan keeps what it was sent
        rig.panel.manualPanTilt(0, 0);
        rig.panel.manualPanTilt(0, 0);
        rig.panel.manualZoom(0);
        rig.panel.manualZoom(0);
        rig.panel.manualFocus(0);
        rig.panel.manualFocus(0);
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 6 0", "drivePanTilt 0 0",
                                                 "driveZoom 0", "driveFocus 0"}));
        rig.panel.stopManualDrive();
        QCOMPARE(rig.driver->calls.size(), 4);

        // Home does nothing while manual control is off, even when called through the button.
        rig.child("homeButton")->setEnabled(true);
        rig.child("homeButton")->click();
        QCOMPARE(rig.driver->calls.size(), 4);
    }

    // The camera is not where the last steps left it after a run: re-enabling forgets them, so
    // the same gesture as before is sent again.
    void reenablingForgetsTheLastSteps()
    {
        LiveRig rig;
        rig.panel.manualPanTilt(0.5, 0);
        rig.panel.setManualEnabled(false);
        rig.panel.setManualEnabled(true);
        QCOMPARE(rig.panel.lastPanStep(), 0);
        rig.panel.manualPanTilt(0.5, 0);
        // Calling it again with the same state changes nothing.
        rig.panel.setManualEnabled(true);
        rig.panel.manualPanTilt(0.5, 0);
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 6 0", "drivePanTilt 6 0"}));
    }

    // Before a quick move the main window calls stopManualDrive with manual control still on.
    void stopManualDriveWhileOn()
    {
        LiveRig rig;
        rig.holdPad(-1, 0);
        LiveRig::holdSlider(rig.panel.focusSlider(), false);
        rig.driver->calls.clear();
        rig.panel.stopManualDrive();
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 0 0", "driveFocus 0"}));
        QVERIFY(!rig.panel.pad()->isDragging());
        QCOMPARE(rig.panel.focusSlider()->value(), 0);

        // The buttons still held move nothing until pressed again.
        PadWidget *pad = rig.panel.pad();
        panelMouse(pad, QEvent::MouseMove, pad->centre() - QPointF(20, 0), Qt::NoButton,
                   Qt::LeftButton);
        rig.releasePad();
        panelMouse(rig.panel.focusSlider(), QEvent::MouseMove, QPointF(5, 5), Qt::NoButton,
                   Qt::LeftButton);
        LiveRig::releaseSlider(rig.panel.focusSlider());
        QCOMPARE(rig.driver->calls.size(), 2);
        rig.holdPad(-0.5, 0);
        QCOMPARE(rig.driver->calls.last(), QString("drivePanTilt -6 0"));
    }

    // Home while a deck key still pans through the panel: the pan stops first, and the key's
    // later release sends nothing that would cancel the move home.
    void homeWhileADeckKeyPans()
    {
        LiveRig rig;
        rig.panel.manualPanTilt(-0.8, 0);
        rig.driver->calls.clear();
        auto *home = rig.panel.findChild<QPushButton *>(QStringLiteral("homeButton"));
        QVERIFY(home);
        home->click();
        rig.panel.manualPanTilt(0, 0);
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 0 0", "home"}));
    }

    // A camera going offline disables the controls mid-gesture; they come to rest with a stop.
    void offlineMidGesture()
    {
        LiveRig rig;
        rig.holdPad(0, 1);
        LiveRig::holdSlider(rig.panel.zoomSlider(), false);
        rig.driver->calls.clear();
        rig.driver->goOnline(false);
        QVERIFY(!rig.panel.pad()->isEnabled());
        QCOMPARE(rig.driver->calls, (QStringList{"drivePanTilt 0 0", "driveZoom 0"}));
    }

    // Taking another camera stops what this panel set moving on the old one, before the new
    // driver is taken, and the old driver no longer reaches the panel.
    void switchingCameraStopsTheOld()
    {
        LiveRig rig;
        rig.holdPad(0.5, 0);
        LiveRig::holdSlider(rig.panel.zoomSlider(), true);
        rig.panel.manualFocus(100);
        rig.driver->calls.clear();

        FakeDriver next(CameraConfig::defaults(Protocol::Simulator));
        next.config.name = "Balcony";
        next.goOnline(true);
        rig.panel.setDriver(&next);
        QCOMPARE(rig.driver->calls,
                 (QStringList{"drivePanTilt 0 0", "driveZoom 0", "driveFocus 0"}));
        QVERIFY(next.calls.isEmpty());
        QCOMPARE(rig.panel.driver(), &next);
        QCOMPARE(rig.panel.lastPanStep(), 0);
        QCOMPARE(rig.panel.lastZoomStep(), 0);

        // The old driver's signals no longer refresh the panel.
        QLabel *heading = rig.child<QLabel>("heading");
        next.config.name = "Renamed";
        rig.driver->goOnline(false);
        QCOMPARE(heading->text(), QString("Balcony"));
        next.goOnline(false);
        QCOMPARE(heading->text(), QString("Renamed"));

        // The look panels work on the new driver.
        next.goOnline(true);
        rig.driver->calls.clear();
        rig.panel.lookPanel(1)->row(Shutter).spinBox->setValue(9);
        QCOMPARE(next.calls.last(), QString("setLook 12 9"));
        QVERIFY(rig.driver->calls.isEmpty());

        // Setting the same driver again is nothing, not a stop.
        rig.panel.manualPanTilt(1, 0);
        next.calls.clear();
        rig.panel.setDriver(&next);
        QVERIFY(next.calls.isEmpty());
    }

    void switchingWithNothingMovingSendsNothing()
    {
        LiveRig rig;
        rig.panel.manualPanTilt(0.5, 0);
        rig.panel.manualPanTilt(0, 0);
        rig.panel.manualZoom(100);
        rig.panel.manualZoom(0);
        rig.driver->calls.clear();
        rig.panel.setDriver(nullptr);
        QVERIFY(rig.driver->calls.isEmpty());
    }
};

QTEST_MAIN(TestLivePanelStops)
#include "tst_livepanelstops.moc"
