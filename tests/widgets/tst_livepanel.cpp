/*
 * Tests the camera control panel against a fake driver that logs what it is asked as lines of
 * text, so both the commands and their order can be compared. Manual input runs from a deflection
 * through a speed step and a sign to a drive call; in the other direction, reported values reach
 * the labels through a refresh. The refresh comes from polling, from the driver's online signal or
 * from a direct call. Tests that edit the driver's configuration afterwards must cause a refresh
 * before they look at the widgets.
 */
#include "widgets/livepanel.h"

#include "model/project.h"
#include "support/panellive.h"
#include "ui/theme.h"
#include "widgets/framingview.h"
#include "widgets/lookpanel.h"
#include "widgets/padwidget.h"
#include "widgets/quickpanel.h"

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kr;
using kr::test::FakeDriver;
using kr::test::LiveRig;
using kr::test::FramingLanguage;

// Most slots use a rig holding a panel with its driver attached; those that check the state
// without a camera, the layout or the images build the panel themselves.
class TestLivePanel : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        // Done before the first panel exists, so that no panel is built ahead of the switch to the
        // temporary directory.
        kr::test::framingIsolateSettings(settingsDir.path());
        applyTheme(qApp);
    }

    // The expected steps follow ceil(fraction² × steps) from 0.04 upwards, with fractions above 1
    // held at the top step. The square gives fine control near the centre: half deflection on 24
    // steps is 0.25 × 24 = 6, not 12.
    void manualDriveStep_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("step");
        QTest::newRow("below the dead zone") << 0.039 << 24 << 0;
        // The dead zone's edge already counts as movement: 0.0016 × 24 is about 0.04, which rounds
        // up to step 1.
        QTest::newRow("at the dead zone") << 0.04 << 24 << 1;
        QTest::newRow("0.05 of 24 is the first step") << 0.05 << 24 << 1;
        QTest::newRow("half of 24 is ceil(6)") << 0.5 << 24 << 6;
        QTest::newRow("0.7 of 20 is ceil(9.8)") << 0.7 << 20 << 10;
        QTest::newRow("full of 24") << 1.0 << 24 << 24;
        QTest::newRow("beyond full is the top step") << 1.4 << 24 << 24;
        // Rounding up means that a deflection past the dead zone moves the camera even with a
        // single speed: 0.04 × 1 gives 1.
        QTest::newRow("one step only") << 0.2 << 1 << 1;
        // Zero or negative counts must give 0, as there is no speed to pick.
        QTest::newRow("empty speed table") << 1.0 << 0 << 0;
        QTest::newRow("negative step count") << 1.0 << -4 << 0;
        // Comparisons with NaN are false, so a plain test for being below the dead zone would let
        // it through; the expected result is standstill.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 24 << 0;
    }
    void manualDriveStep()
    {
        QFETCH(double, fraction);
        QFETCH(int, steps);
        QFETCH(int, step);
        // The qualifier is needed because this slot has the same name and would hide the free
        // function.
        QCOMPARE(kr::manualDriveStep(fraction, steps), step);
    }

    // Pan, tilt and zoom turn when their calibration's inverted differs from the reverse flag;
    // focus follows inverted alone.
    void signs_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("reversePan");
        QTest::addColumn<bool>("reverseTilt");
        QTest::addColumn<bool>("reverseZoom");
        QTest::addColumn<QStringList>("calls");
        const int visca = Protocol::ViscaUdp;
        const int sim = Protocol::Simulator;
        // VISCA defaults: pan and focus inverted; 24, 20, 8 and 16 steps.
        QTest::newRow("visca") << visca << false << false << false
                               << QStringList{"drivePanTilt -24 20", "driveZoom 8", "driveFocus -16"};
        // Pan is inverted and reversed, so the two cancel and the sign is plus. Tilt and zoom have
        // neither flag, and focus keeps the minus from its calibration.
        QTest::newRow("visca, reverse pan cancels inverted")
            << visca << true << false << false
            << QStringList{"drivePanTilt 24 20", "driveZoom 8", "driveFocus -16"};
        QTest::newRow("visca, reverse tilt and zoom")
            << visca << false << true << true
            << QStringList{"drivePanTilt -24 -20", "driveZoom -8", "driveFocus -16"};
        QTest::newRow("visca, all reversed")
            << visca << true << true << true
            << QStringList{"drivePanTilt 24 -20", "driveZoom -8", "driveFocus -16"};
        QTest::newRow("simulator") << sim << false << false << false
                                   << QStringList{"drivePanTilt 24 20", "driveZoom 8", "driveFocus 16"};
        QTest::newRow("simulator, reverse pan")
            << sim << true << false << false
            << QStringList{"drivePanTilt -24 20", "driveZoom 8", "driveFocus 16"};
        // Nothing is inverted here, so the reverse flags alone turn pan, tilt and zoom. Focus has
        // no such flag and stays at plus 16.
        QTest::newRow("simulator, all reversed")
            << sim << true << true << true
            << QStringList{"drivePanTilt -24 -20", "driveZoom -8", "driveFocus 16"};
    }
    void signs()
    {
        QFETCH(int, protocol);
        QFETCH(bool, reversePan);
        QFETCH(bool, reverseTilt);
        QFETCH(bool, reverseZoom);
        QFETCH(QStringList, calls);
        LiveRig rig(protocol);
        // The flags are changed after the rig is built, so the panel has to use the driver's
        // current configuration when it drives.
        rig.driver->config.reversePan = reversePan;
        rig.driver->config.reverseTilt = reverseTilt;
        rig.driver->config.reverseZoom = reverseZoom;
        // Full deflection picks the top step on each axis, so the numbers equal the table lengths
        // and what varies between rows is the sign. The pad works in -1 to 1, zoom and focus in
        // -100 to 100.
        rig.panel.manualPanTilt(1, 1);
        rig.panel.manualZoom(100);
        rig.panel.manualFocus(100);
        QCOMPARE(rig.driver->calls, calls);

        // The opposite direction gives the opposite signs.
        rig.driver->calls.clear();
        rig.panel.manualPanTilt(-1, -1);
        rig.panel.manualZoom(-100);
        rig.panel.manualFocus(-100);
        // Builds the mirrored expectation by negating every word after the method name:
        // "drivePanTilt -24 20" becomes "drivePanTilt 24 -20".
        QStringList opposite;
        for (const QString &c : calls) {
            QStringList words = c.split(' ');
            for (int i = 1; i < words.size(); ++i)
                words[i] = QString::number(-words[i].toInt());
            opposite << words.join(' ');
        }
        QCOMPARE(rig.driver->calls, opposite);
    }

    void stepsComeFromTheSpeedTable()
    {
        LiveRig rig;
        // A decoy: if the panel used the driver's own step count, the full pan below would give 99
        // instead of the 5 entries in the table.
        rig.driver->speedStepsOverride = 99;
        rig.driver->config.calibration[Pan].speeds = {1, 2, 3, 4, 5};
        // An emptied table must give step 0, and the call is still sent as "driveZoom 0".
        rig.driver->config.calibration[Zoom].speeds.clear();
        rig.panel.manualPanTilt(1, 0);
        rig.panel.manualZoom(100);
        rig.panel.manualFocus(50);
        // Focus: 16 entries, 0.25 of them.
        QCOMPARE(rig.driver->calls,
                 (QStringList{"drivePanTilt 5 0", "driveZoom 0", "driveFocus 4"}));
    }

    // Pan and tilt go out only on a change of step; zoom and focus on every call.
    void repeats()
    {
        LiveRig rig;
        LivePanel &p = rig.panel;
        // 0.5 gives pan step 6. The next call has 0.49² × 24 = 5.76, again 6, and a tilt inside
        // the dead zone, so nothing new is sent.
        p.manualPanTilt(0.5, 0);
        p.manualPanTilt(0.49, 0.01);
        // Tilt alone changes here: 0.09 × 20 = 1.8 rounds up to 2, so the pair goes out as 6 2 and
        // its repeat is dropped.
        p.manualPanTilt(0.5, 0.3);
        p.manualPanTilt(0.5, 0.3);
        // Both axes fall inside the dead zone, which sends one stop; the exact zero after it is
        // the same pair and stays silent.
        p.manualPanTilt(0.03, -0.03);
        p.manualPanTilt(0, 0);
        // The same step is sent twice on purpose, and so are the stops further down: zoom and
        // focus have no filter for repeats.
        p.manualZoom(50);
        p.manualZoom(50);
        p.manualFocus(-100);
        p.manualFocus(-100);
        p.manualZoom(0);
        p.manualZoom(0);
        QCOMPARE(rig.driver->calls,
                 (QStringList{"drivePanTilt 6 0", "drivePanTilt 6 2", "drivePanTilt 0 0",
                              "driveZoom 2", "driveZoom 2", "driveFocus -16", "driveFocus -16",
                              "driveZoom 0", "driveZoom 0"}));
    }

    // Every tick asks for the five motion channels and two items from a rotating list of 13:
    // channels 5 to 16 and then the look request. Seven ticks make 14 turns, one full round plus
    // one, so the last item is channel 5 again.
    void pollOrder()
    {
        LiveRig rig;
        const QStringList motion = {"requestPosition 0", "requestPosition 1", "requestPosition 2",
                                    "requestPosition 3", "requestPosition 4"};
        QStringList rotating;
        for (int tick = 0; tick < 7; ++tick) {
            rig.driver->calls.clear();
            rig.panel.poll();
            QCOMPARE(rig.driver->calls.size(), 7);
            QCOMPARE(rig.driver->calls.mid(0, 5), motion);
            // What follows the five motion requests is this tick's share of the rotation.
            rotating << rig.driver->calls.mid(5);
        }
        QCOMPARE(rotating,
                 (QStringList{"requestPosition 5", "requestPosition 6", "requestPosition 7",
                              "requestPosition 8", "requestPosition 9", "requestPosition 10",
                              "requestPosition 11", "requestPosition 12", "requestPosition 13",
                              "requestPosition 14", "requestPosition 15", "requestPosition 16",
                              "requestLook", "requestPosition 5"}));
        // Channel 5 was asked last, so 6 is next.
        QCOMPARE(rig.panel.pollCursor(), 6);

        // Manual control off: the motion channels only, the cursor waits.
        rig.panel.setManualEnabled(false);
        rig.driver->calls.clear();
        rig.panel.poll();
        QCOMPARE(rig.driver->calls, motion);
        // The cursor has not moved, so the rotation resumes at channel 6 and no channel loses its
        // turn.
        QCOMPARE(rig.panel.pollCursor(), 6);

        // Offline: nothing is asked, but the display still refreshes.
        rig.panel.setManualEnabled(true);
        rig.driver->calls.clear();
        // Going offline refreshes the panel by itself, so it comes before the report; the 12
        // checked below can't stem from that refresh.
        rig.driver->goOnline(false);
        rig.driver->report(Pan, 12);
        rig.panel.poll();
        QVERIFY(rig.driver->calls.isEmpty());
        QCOMPARE(rig.child<QLabel>("value0")->text(), QString("12"));

        // The timer runs every 150 ms.
        LivePanel fresh;
        // A newly built panel without a driver already has its timer running, which is why other
        // tests stop it first.
        QTimer *timer = fresh.findChild<QTimer *>("pollTimer");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 150);
    }

    void headingAndState_data()
    {
        QTest::addColumn<int>("lang");
        // Order of texts: panel tag, heading without a camera, online, offline.
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("English") << int(English)
                                 << QStringList{"CONTROL", "No camera selected", "Online",
                                                "Offline"};
        QTest::newRow("Japanese") << int(Japanese)
                                  << QStringList{"カメラ操作", "カメラが選ばれていません", "接続中",
                                                 "未接続"};
    }
    void headingAndState()
    {
        QFETCH(int, lang);
        QFETCH(QStringList, texts);
        // Set up before the panel so that its labels are created in this language.
        FramingLanguage language(lang);
        LivePanel panel;
        // Stopped so that no poll can refresh the panel between the steps; changes seen below come
        // from setDriver() and the driver's signal.
        panel.findChild<QTimer *>("pollTimer")->stop();
        QLabel *heading = panel.findChild<QLabel *>("heading");
        QLabel *state = panel.findChild<QLabel *>("state");
        bool tagFound = false;
        // The tag is looked for by role and text among all labels of the panel, and one match is
        // enough.
        for (QLabel *l : panel.findChildren<QLabel *>())
            tagFound |= l->property("role").toString() == "deckTag" && l->text() == texts[0];
        QVERIFY(tagFound);
        QCOMPARE(heading->text(), texts[1]);
        QCOMPARE(state->text(), QString());
        // isHidden() is used because the panel is not shown here: isVisible() would be false for
        // any child and prove nothing.
        QVERIFY(state->isHidden());

        FakeDriver driver(CameraConfig::defaults(Protocol::Simulator));
        driver.config.name = "Balcony";
        panel.setDriver(&driver);
        QCOMPARE(heading->text(), QString("Balcony"));
        // The fake driver starts offline, and attaching it refreshes the heading and state at
        // once.
        QCOMPARE(state->text(), texts[3]);
        QVERIFY(!state->isHidden());
        QCOMPARE(state->property("tone").toString(), QString());

        // The driver's own onlineChanged refreshes the panel.
        driver.goOnline(true);
        QCOMPARE(state->text(), texts[2]);
        QCOMPARE(state->property("tone").toString(), QString("ready"));

        panel.setDriver(nullptr);
        QCOMPARE(heading->text(), texts[1]);
        QVERIFY(state->isHidden());
    }

    // The main window holds the panel in a scroll area without a horizontal bar: a panel
    // wider than its view hides its right-hand controls under the vertical bar.
    void longNameKeepsThePanelInItsColumn()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Allocated on the heap because setWidget() hands ownership to the scroll area, which
        // deletes it.
        auto *panel = new LivePanel;
        panel->findChild<QTimer *>("pollTimer")->stop();
        area.setWidget(panel);
        area.resize(340, 600);
        FakeDriver driver(CameraConfig::defaults(Protocol::Simulator));
        // Too long for a 340 pixel column, and with markup in it to show that names are displayed
        // literally.
        driver.config.name = "Balcony left long-lens camera 2 <b>beside the stage</b>";
        panel->setDriver(&driver);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Setting the name may leave a layout request in the queue; delivering it now makes the
        // width below the final one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A resizable scroll area widens its widget to the viewport but can't shrink it below its
        // minimum, so a heading that demanded its full text width would make the panel wider than
        // the view.
        QCOMPARE(panel->width(), area.viewport()->width());
        auto *heading = panel->findChild<QLabel *>("heading");
        // A QLabel guesses the format by default and would render the <b> as bold text.
        QCOMPARE(heading->textFormat(), Qt::PlainText);
        QCOMPARE(heading->text(), driver.config.name);
    }

    void currentValues()
    {
        LiveRig rig;
        // Halves round away from zero: 12.5 shows as 13 and -12.5 as -13, while 3999.4 drops to
        // 3999.
        rig.driver->report(Pan, 12.5);
        rig.driver->report(Tilt, -12.5);
        rig.driver->report(Zoom, 3999.4);
        rig.driver->report(ColorTemp, 5600);
        rig.driver->report(Hue, 7);
        rig.driver->config.unsupported[Hue] = true;
        rig.panel.refresh();
        QCOMPARE(rig.child<QLabel>("value0")->text(), QString("13"));
        QCOMPARE(rig.child<QLabel>("value1")->text(), QString("-13"));
        QCOMPARE(rig.child<QLabel>("value2")->text(), QString("3999"));
        // Channel 3 was not reported, so a dash stands in place of a misleading 0.
        QCOMPARE(rig.child<QLabel>("value3")->text(), QString("\u2014"));
        QCOMPARE(rig.child<QLabel>("value5")->text(), QString("5600"));
        // Reported, but the camera lacks it.
        QCOMPARE(rig.child<QLabel>("value14")->text(), QString("\u2014"));
        QCOMPARE(rig.child<QLabel>("value0")->property("role").toString(), QString("value"));
        QCOMPARE(rig.child<QLabel>("value14")->property("role").toString(), QString("valueSmall"));
        QCOMPARE(rig.child<QLabel>("value14")->toolTip(), channelName(Hue));

        // Without a driver every channel goes back to the dash, including those that had values.
        rig.panel.setDriver(nullptr);
        for (int ch = 0; ch < ChannelCount; ++ch)
            QCOMPARE(rig.child<QLabel>(qPrintable(QString("value%1").arg(ch)))->text(),
                     QString("\u2014"));
    }

    // Covers how connection, manual control, recording and missing channels combine. Offline
    // switches everything off, whatever the other flags say.
    void enabling_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("noZoom");
        QTest::addColumn<bool>("noFocus");
        QTest::addColumn<QList<bool>>("enabled"); // pad, zoom, focus, home, AF, MF
        QTest::addColumn<bool>("values");         // picture values usable
        QTest::addColumn<bool>("modes");          // mode buttons usable
        using L = QList<bool>;
        QTest::newRow("online") << true << true << false << false << false
                                << L{1, 1, 1, 1, 1, 1} << true << true;
        QTest::newRow("offline") << false << true << true << false << false
                                 << L{0, 0, 0, 0, 0, 0} << false << false;
        QTest::newRow("manual off") << true << false << false << false << false
                                    << L{0, 0, 0, 0, 0, 0} << false << false;
        // Recording keeps the picture values adjustable while manual control is off, but not the
        // mode buttons, so the last two columns differ in this row.
        QTest::newRow("manual off, recording") << true << false << true << false << false
                                               << L{0, 0, 0, 0, 0, 0} << true << false;
        QTest::newRow("no zoom") << true << true << false << true << false
                                 << L{1, 0, 1, 1, 1, 1} << true << true;
        // The AF and MF buttons depend on the focus channel and go off with its slider; home does
        // not.
        QTest::newRow("no focus") << true << true << false << false << true
                                  << L{1, 1, 0, 1, 0, 0} << true << true;
    }
    void enabling()
    {
        QFETCH(bool, online);
        QFETCH(bool, manual);
        QFETCH(bool, recording);
        QFETCH(bool, noZoom);
        QFETCH(bool, noFocus);
        QFETCH(QList<bool>, enabled);
        QFETCH(bool, values);
        QFETCH(bool, modes);
        LiveRig rig;
        // Missing channels are set before the calls below, which bring the panel up to date.
        rig.driver->config.unsupported[Zoom] = noZoom;
        rig.driver->config.unsupported[Focus] = noFocus;
        rig.driver->goOnline(online);
        rig.panel.setManualEnabled(manual);
        rig.panel.setRecording(recording);
        // Must stay in the order of the enabled list, since the two are compared index by index.
        const QList<QWidget *> widgets = {rig.panel.pad(),          rig.panel.zoomSlider(),
                                          rig.panel.focusSlider(),  rig.child("homeButton"),
                                          rig.child("afButton"),    rig.child("mfButton")};
        for (int i = 0; i < widgets.size(); ++i)
            QVERIFY2(widgets[i]->isEnabled() == enabled[i], qPrintable(widgets[i]->objectName()));
        LookPanel *exposure = rig.panel.lookPanel(1);
        // One spin box and one slider, from different pages, stand for the picture values; a mode
        // button stands for the modes.
        QCOMPARE(exposure->row(Iris).spinBox->isEnabled(), values);
        QCOMPARE(exposure->modeButton(0)->isEnabled(), modes);
        QCOMPARE(rig.panel.lookPanel(0)->row(Saturation).slider->isEnabled(), values);
    }

    // The view in the panel is never titled by the main window: refresh tells it whether the
    // camera is online, so an offline camera's last frame is not drawn as current.
    void framingViewKnowsOnline()
    {
        LiveRig rig;
        // Pan, tilt and zoom are all reported so that the view has a complete position to draw.
        rig.driver->report(Pan, 0);
        rig.driver->report(Tilt, 0);
        rig.driver->report(Zoom, 0);
        rig.panel.refresh();
        FramingView *view = rig.panel.framingView();
        QCOMPARE(view->height(), 96);
        QVERIFY(view->placement().drawCurrent);
        QCOMPARE(view->titleText(), QString("Where the camera points"));
        rig.driver->goOnline(false);
        // No refresh() is needed here, as the driver's online signal updates the view.
        QVERIFY(!view->placement().drawCurrent);
        rig.driver->goOnline(true);
        QVERIFY(view->placement().drawCurrent);
        // Values the camera lacks are not valid for the view.
        rig.driver->config.unsupported[Tilt] = true;
        // The edit to the configuration sends no signal, so it takes a refresh to reach the view.
        // Losing tilt alone is enough to stop the drawing.
        rig.panel.refresh();
        QVERIFY(!view->placement().drawCurrent);
    }

    // Polled every 150 ms: a refresh that finds nothing new re-polishes and re-tips nothing.
    void unchangedRefreshSetsNothing()
    {
        LiveRig rig;
        rig.driver->report(Pan, 12);
        rig.driver->report(Gain, 3);
        rig.driver->config.unsupported[Hue] = true;
        rig.panel.refresh();
        // Attached after the first refresh, which has real changes to apply; what it counts from
        // here on would be needless work.
        kr::test::PanelChangeCounter counter(&rig.panel);
        rig.panel.poll();
        rig.panel.refresh();
        QCOMPARE(counter.polishes(), 0);
        QCOMPARE(counter.events(), 0);
        // The counter check: a real change must register, or the zeros above could come from a
        // counter that sees nothing.
        rig.driver->goOnline(false);
        QVERIFY(counter.polishes() > 0);
    }

    void buttons()
    {
        LiveRig rig;
        QSignalSpy add(&rig.panel, &LivePanel::addPointRequested);
        QSignalSpy update(&rig.panel, &LivePanel::updatePointRequested);
        QSignalSpy go(&rig.panel, &LivePanel::gotoPointRequested);
        rig.child("homeButton")->click();
        rig.child("afButton")->click();
        rig.child("mfButton")->click();
        // AF and MF share one driver call and differ in its argument, 0 for automatic and 1 for
        // manual.
        QCOMPARE(rig.driver->calls,
                 (QStringList{"home", "setManualFocus 0", "setManualFocus 1"}));
        // A button without a focus policy leaves the keyboard focus where it was when clicked.
        QCOMPARE(rig.child("homeButton")->focusPolicy(), Qt::NoFocus);

        // The first flag governs adding a point, the second governs both updating and going to
        // one.
        rig.panel.setPointButtons(true, false);
        QVERIFY(rig.child("addPointButton")->isEnabled());
        QVERIFY(!rig.child("updatePointButton")->isEnabled());
        QVERIFY(!rig.child("gotoPointButton")->isEnabled());
        rig.panel.setPointButtons(false, true);
        QVERIFY(!rig.child("addPointButton")->isEnabled());
        QVERIFY(rig.child("updatePointButton")->isEnabled());
        QVERIFY(rig.child("gotoPointButton")->isEnabled());
        rig.child("updatePointButton")->click();
        rig.child("gotoPointButton")->click();
        // click() does nothing on a disabled button, so adding has to be allowed again before it
        // is pressed.
        rig.panel.setPointButtons(true, true);
        rig.child("addPointButton")->click();
        QCOMPARE(add.count(), 1);
        QCOMPARE(update.count(), 1);
        QCOMPARE(go.count(), 1);
    }

    void pages()
    {
        LiveRig rig;
        auto *stack = rig.panel.findChild<QStackedWidget *>();
        QCOMPARE(stack->count(), 3);
        QCOMPARE(stack->currentIndex(), 0);
        // Page 0 is not a look panel, so look panel n sits at stack index n + 1.
        QCOMPARE(stack->widget(1), rig.panel.lookPanel(0));
        QCOMPARE(stack->widget(2), rig.panel.lookPanel(1));
        QCOMPARE(rig.panel.lookPanel(0)->kind(), 0);
        QCOMPARE(rig.panel.lookPanel(1)->kind(), 1);
        rig.child("tab2")->click();
        QCOMPARE(stack->currentIndex(), 2);
        // Switching by code must move the checked tab along with the page, or the tabs would show
        // the wrong one.
        rig.panel.showPicturePage();
        QCOMPARE(stack->currentIndex(), 1);
        QVERIFY(rig.child("tab1")->isChecked());
        QVERIFY(!rig.child("tab2")->isChecked());
        QCOMPARE(rig.panel.pad()->height(), 120);
        QCOMPARE(rig.panel.quickPanel()->count(), 10);
        QVERIFY(!rig.panel.quickPanel()->isInWindow());
    }

    void lookSignalsForwarded()
    {
        LiveRig rig;
        QSignalSpy touched(&rig.panel, &LivePanel::valueTouched);
        QSignalSpy chosen(&rig.panel, &LivePanel::modeChosen);
        rig.panel.lookPanel(1)->row(Gain).spinBox->setValue(6);
        QCOMPARE(touched.count(), 1);
        // The signal carries the channel number and the new value; the driver receives the same
        // pair in "setLook 11 6".
        QCOMPARE(touched.at(0), (QList<QVariant>{int(Gain), 6.0}));
        rig.panel.lookPanel(1)->modeButton(3)->click();
        rig.panel.lookPanel(0)->modeButton(0)->click();
        QCOMPARE(chosen.count(), 2);
        // The flag tells which panel the mode came from: true for the exposure page, false for
        // white balance.
        QCOMPARE(chosen.at(0).at(0).toBool(), true);
        QCOMPARE(chosen.at(1).at(0).toBool(), false);
        QCOMPARE(rig.driver->calls,
                 (QStringList{"setLook 11 6", "setExposureMode 4", "setWhiteBalanceMode 1"}));
    }

    void flushLookValues()
    {
        LiveRig rig;
        // Current values are reported first, so the edits below have a start to ease from:
        // saturation 60 to 200, iris 0 to 15.
        rig.driver->report(Saturation, 60);
        rig.driver->report(Iris, 0);
        QSignalSpy touched(&rig.panel, &LivePanel::valueTouched);
        rig.panel.lookPanel(0)->row(Saturation).spinBox->setValue(200);
        rig.panel.lookPanel(1)->row(Iris).spinBox->setValue(15);
        QVERIFY(rig.panel.lookPanel(0)->row(Saturation).easing);
        QVERIFY(rig.panel.lookPanel(1)->row(Iris).easing);
        // Ends both transitions at once and sends the targets, so no value is left halfway.
        rig.panel.flushLookValues();
        QVERIFY(!rig.panel.lookPanel(0)->row(Saturation).easing);
        QVERIFY(!rig.panel.lookPanel(1)->row(Iris).easing);
        // Easing may already have sent steps in between, so just the last two calls are compared.
        // The picture panel is flushed before the exposure panel, and iris has a command of its
        // own.
        QCOMPARE(rig.driver->calls.mid(rig.driver->calls.size() - 2),
                 (QStringList{"setLook 8 200", "setIris 15"}));
        QCOMPARE(touched.last(), (QList<QVariant>{int(Iris), 15.0}));
    }

    void destroyedDriverReadsAsNone()
    {
        LiveRig rig;
        // The driver dies without setDriver(nullptr) being called. The panel has to notice by
        // itself, and the drive, stop and poll calls below must do nothing instead of touching
        // freed memory.
        rig.driver.reset();
        QCOMPARE(rig.panel.driver(), nullptr);
        rig.panel.manualPanTilt(1, 1);
        rig.panel.manualZoom(100);
        rig.panel.stopManualDrive();
        rig.panel.poll();
        QCOMPARE(rig.child<QLabel>("heading")->text(), QString("No camera selected"));
        QVERIFY(!rig.panel.pad()->isEnabled());
    }

    // Saves one image of each page per language for viewing by eye, with invented values; nothing
    // compares the pixels.
    void pictures()
    {
        for (int lang : {int(English), int(Japanese)}) {
            FramingLanguage language(lang);
            const QString suffix = lang == English ? "-en" : "-ja";
            FakeDriver driver(CameraConfig::defaults(Protocol::ViscaUdp));
            driver.config.name = lang == English ? "Stage left" : "下手カメラ";
            driver.config.calibration[Pan].inverted = false;
            driver.config.quick = {QuickPosition{1, "Wide", 0, 0, 0},
                                   QuickPosition{3, "Pulpit", 300, 100, 4000}};
            driver.goOnline(true);
            // Indexed by channel number, with the color temperature of 5600 at index 5. A new
            // channel needs a value here, as a missing one would silently become 0.
            const double values[ChannelCount] = {-320, 140, 4000, 1200, 7,   5600, 128, 128, 100,
                                                 7,    7,   3,    8,    6,   7,    5,   1};
            for (int ch = 0; ch < ChannelCount; ++ch)
                driver.report(ch, values[ch]);
            driver.exposureMode = ExposureMode::Manual;
            driver.rememberWhiteBalanceMode(WhiteBalanceMode::Temperature);
            driver.report(ColorTemp, 5600);

            // Declared after the driver, so it is destroyed first and does not outlive the driver
            // it points to.
            LivePanel panel;
            panel.findChild<QTimer *>("pollTimer")->stop();
            panel.setDriver(&driver);
            // Filled before sizeHint() is asked, so that the height takes the quick positions into
            // account.
            panel.quickPanel()->refresh(&driver.config, 0, &driver, true);
            panel.resize(340, panel.sizeHint().height());
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            panel.quickPanel()->refresh(&driver.config, 0, &driver, true);
            panel.setPointButtons(true, false);
            // The panel opens on its first page, so the image is taken before any tab is chosen;
            // the other two follow by switching pages on the same panel.
            kr::test::framingSave(&panel, "livepanel-lens" + suffix);
            panel.showPicturePage();
            kr::test::framingSave(&panel, "livepanel-picture" + suffix);
            panel.findChild<QPushButton *>("tab2")->click();
            kr::test::framingSave(&panel, "livepanel-exposure" + suffix);
        }
    }
};

QTEST_MAIN(TestLivePanel)
#include "tst_livepanel.moc"
