/*
 * Puts a LookPanel of kind 0 (white balance and picture) or kind 1 (exposure) in front of a
 * FakeDriver and checks what edits, clicks and camera reports do to both. A test usually prepares
 * the driver, hands it over with setDriver() and calls refresh(values, modes), which makes the
 * panel take over mode, range and reported values. Edits come out as touched signals and as driver
 * calls, recorded as strings in calls, partly at once and partly from the ease timer. A slot
 * ending in _data supplies the rows that the slot of the same name fetches, where channels and
 * modes appear as plain numbers.
 */
#include "widgets/lookpanel.h"

#include "model/project.h"
#include "support/fakedriver.h"
#include "support/panelkit.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kr;
using kr::test::FakeDriver;
using kr::test::FramingClock;
using kr::test::FramingLanguage;

namespace {

// An online camera of the protocol with both modes unknown (every channel adjustable).
std::unique_ptr<FakeDriver> onlineCamera(int protocol = Protocol::ViscaUdp)
{
    // Ownership stays with the test: setDriver() is given only the bare pointer. The default
    // arguments give a camera that reports no value until a test calls report(), and that matters
    // because an edit eases only from a reported value.
    auto driver = std::make_unique<FakeDriver>(CameraConfig::defaults(protocol));
    driver->goOnline(true);
    return driver;
}

QTimer *easeTimer(LookPanel &panel)
{
    // The search goes by object name, and the callers use the result without a null check, so the
    // panel's timer has to carry exactly this name.
    return panel.findChild<QTimer *>(QStringLiteral("easeTimer"));
}

QTimer *onePushTimer(LookPanel &panel)
{
    return panel.findChild<QTimer *>(QStringLiteral("onePushTimer"));
}

// Argument 0 of touched is the channel and argument 1 the value; only the values are kept, in the
// order sent, so the caller has to check the channels separately.
QList<double> touchedValues(const QSignalSpy &spy)
{
    QList<double> out;
    for (const QList<QVariant> &args : spy)
        out.append(args.at(1).toDouble());
    return out;
}

// Lets the ease timer run out: every tick's sends, and whether the timer still ran after it.
struct EaseRecord
{
    // Running totals of the spy, not sends per tick. Sends made before runEase() count too: after
    // an edit whose first step went out at once, the first entry is at least 1. Two equal
    // neighbours mean a tick whose rounded value had not changed.
    QList<int> sendsAfterTick;
    // Parallel to sendsAfterTick, one entry per tick; the tick that stops the timer is the one
    // that records false.
    QList<bool> activeAfterTick;
};

// Runs the event loop until the ease timer stops. If the timer is already at rest, the wait ends
// at once and the record stays empty, so tests that expect ticks have to start an edit first.
EaseRecord runEase(LookPanel &panel, const QSignalSpy &spy)
{
    EaseRecord record;
    QTimer *timer = easeTimer(panel);
    // Connected after the panel's own slot, so it sees each tick's outcome.
    QMetaObject::Connection c = QObject::connect(timer, &QTimer::timeout, &panel, [&] {
        record.sendsAfterTick.append(int(spy.count()));
        record.activeAfterTick.append(timer->isActive());
    });
    // The QTRY macro leaves its function with a bare return when it fails, which does not compile
    // in a function that returns a value; the lambda gives it a void function to leave. A timeout
    // thus ends only the lambda, and the lines below still run. The 20 s are ample: 31 ticks of 30
    // ms take about one second.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 20000); }();
    // The connected lambda refers to the local record and timer by reference. Left connected, it
    // would write into a dead stack frame at the next tick of a later edit.
    QObject::disconnect(c);
    return record;
}

} // namespace

// Each private slot builds its own panel, so no easing, hold time or one-push state passes from
// one test to the next.
class TestLookPanel : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        // The lists are compared by position: entry i of english, japanese and modes belongs to
        // mode button i, while channels is the full row order of the panel.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<QStringList>("english");
        QTest::addColumn<QStringList>("japanese");
        QTest::addColumn<QList<int>>("modes");
        QTest::newRow("picture") << 0
                                 << QList<int>{5, 6, 7, 8, 14, 9, 10, 15}
                                 << QStringList{"Auto", "One push", "Temp", "Manual"}
                                 << QStringList{"オート", "ワンプッシュ", "色温度", "手動"}
                                 << QList<int>{1, 2, 3, 4};
        // The second exposure button is iris priority (3), the third shutter priority (2).
        QTest::newRow("exposure") << 1 << QList<int>{4, 11, 12, 13, 16}
                                  << QStringList{"Auto", "Iris pri", "Shutter pri", "Manual"}
                                  << QStringList{"オート", "アイリス優先", "シャッター優先", "手動"}
                                  << QList<int>{1, 3, 2, 4};
    }
    void rows()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, channels);
        QFETCH(QStringList, english);
        QFETCH(QStringList, japanese);
        QFETCH(QList<int>, modes);
        // The language is set before the panel is built, and no refresh follows, so the texts have
        // to be right from the constructor on.
        for (int lang : {int(English), int(Japanese)}) {
            FramingLanguage language(lang);
            LookPanel panel(kind);
            QCOMPARE(panel.channels(), channels);
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(panel.modeButton(i)->text(), (lang == English ? english : japanese)[i]);
                QCOMPARE(panel.modeButton(i)->property("kind").toString(), QString("compact"));
                // modeOf() turns a button position into the camera's mode number. For exposure
                // these differ: button 1 gives 3 and button 2 gives 2, so using the position plus
                // one would swap iris and shutter priority.
                QCOMPARE(panel.modeOf(i), modes[i]);
            }
            const QString title = panel.findChild<QLabel *>()->text();
            QCOMPARE(title, kind == 1 ? bilingual("Exposure", "露出")
                                      : bilingual("White balance", "ホワイトバランス"));
        }
        LookPanel panel(kind);
        for (int ch : channels) {
            const LookPanel::Row &row = panel.row(ch);
            const double step = channelStep(ch);
            QCOMPARE(row.label->text(), channelName(ch));
            QCOMPARE(row.label->styleSheet(), QString("color: %1").arg(channelColor(ch).name()));
            // The slider counts channel steps and the spin box shows real units. With a step of
            // 10, a range of 2000 to 15000 becomes 200 to 1500 on the slider, and a page step of 1
            // moves the value by 10.
            QCOMPARE(row.slider->minimum(), int(channelMin(ch) / step));
            QCOMPARE(row.slider->maximum(), int(channelMax(ch) / step));
            QCOMPARE(row.slider->pageStep(), 1);
            QCOMPARE(row.spinBox->minimum(), int(channelMin(ch)));
            QCOMPARE(row.spinBox->maximum(), int(channelMax(ch)));
            QCOMPARE(row.spinBox->singleStep(), int(step));
            QCOMPARE(row.spinBox->suffix(), channelUnit(ch));
            // With keyboard tracking on, typing 150 would count as three edits, 1, 15 and 150, and
            // each could reach the camera. Off, the value changes only when the entry is
            // committed.
            QVERIFY(!row.spinBox->keyboardTracking());
            QCOMPARE(row.spinBox->width(), 96);
            QCOMPARE(row.spinBox->value(), int(channelDefault(ch)));
            // The slider takes the nearest whole step, whereas the spin box keeps the default in
            // its own unit.
            QCOMPARE(row.slider->value(), int(std::lround(channelDefault(ch) / step)));
        }
    }

    // Each tick covers 18 % of the way, at most 4 % of the range, jumps the last 0.6 step and
    // sends only a changed rounded value; the timer stops one tick after the last send.
    void easeSeries_data()
    {
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<double>("reported");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<double>>("series");
        QTest::addColumn<int>("ticks");
        // The first step is 18 % of 2400, which is 432: 3632, sent as 3630 because this channel
        // goes in tens. The ease goes on from the unrounded 3632, so the next step is 18 % of
        // 1968, about 354, giving 3986, sent as 3990. The cap of 4 % of 13000, 520, is never
        // reached. Near the end several ticks round to the same ten and send nothing, hence 25
        // values in 31 steps.
        QTest::newRow("colour temperature 3200 to 5600, 18 % a tick")
            << 5 << 2000 << 15000 << 3200.0 << 5600
            << QList<double>{3630, 3990, 4280, 4510, 4710, 4870, 5000, 5110, 5200,
                             5270, 5330, 5380, 5420, 5450, 5480, 5500, 5520,
                             5530, 5540, 5550, 5560, 5570, 5580, 5590, 5600}
            << 31;
        // 18 % of 50 would be 9, so the cap of 4 rules until the value is 28. From there 18 % of
        // the remaining 22 is 3.96, below the cap, and the steps shrink: 32, then 35.
        QTest::newRow("iris 0 to 50, at most 4 of 100 a tick")
            << 4 << 0 << 100 << 0.0 << 50
            << QList<double>{4,  8,  12, 16, 20, 24, 28, 32, 35, 38,
                             40, 42, 43, 45, 46, 47, 48, 49, 50}
            << 26;
        // Downwards the same rules hold with the sign reversed: 18 % of 30 is 5.4, capped to 4,
        // giving 56.
        QTest::newRow("iris down 60 to 30")
            << 4 << 0 << 100 << 60.0 << 30
            << QList<double>{56, 52, 48, 45, 42, 40, 38, 37, 35, 34, 33, 32, 31, 30} << 21;
    }
    void easeSeries()
    {
        QFETCH(int, ch);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(double, reported);
        QFETCH(int, target);
        QFETCH(QList<double>, series);
        QFETCH(int, ticks);

        auto driver = onlineCamera();
        // Range and report have to be in the driver before refresh(). The range sets the cap for
        // one step, the reported value is where the ease starts.
        driver->setRange(ch, low, high);
        driver->report(ch, reported);
        LookPanel panel(ch == Iris ? 1 : 0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        QCOMPARE(panel.row(ch).spinBox->minimum(), low);
        QCOMPARE(panel.row(ch).spinBox->maximum(), high);
        // Cleared so that calls holds nothing but the ease and can be compared with the series as
        // a whole.
        driver->calls.clear();

        QSignalSpy spy(&panel, &LookPanel::touched);
        panel.row(ch).spinBox->setValue(target);
        // The first step goes out at once, before any tick.
        QCOMPARE(spy.count(), 1);
        QVERIFY(easeTimer(panel)->isActive());
        QCOMPARE(easeTimer(panel)->interval(), 30);
        QCOMPARE(easeTimer(panel)->timerType(), Qt::PreciseTimer);

        const EaseRecord record = runEase(panel, spy);
        QCOMPARE(touchedValues(spy), series);
        for (const QList<QVariant> &args : spy)
            QCOMPARE(args.at(0).toInt(), ch);
        // The iris has a driver call of its own, the other channels share setLook with the channel
        // number in front. arg() writes a whole double without decimals, so 3630.0 becomes "3630".
        QStringList expected;
        for (double v : series)
            expected << (ch == Iris ? QString("setIris %1").arg(v)
                                    : QString("setLook %1 %2").arg(ch).arg(v));
        QCOMPARE(driver->calls, expected);

        // ticks ease steps: one at once, ticks - 1 on the timer, then one tick that stops it.
        QCOMPARE(record.sendsAfterTick.size(), ticks);
        // The last two ticks have the same total: the target goes out on the one before last, and
        // the last tick finds nothing to do and stops the timer. For the iris from 0 to 50 that is
        // 19 sends at both index 24 and index 25.
        QCOMPARE(record.sendsAfterTick.last(), int(series.size()));
        QVERIFY(!record.activeAfterTick.last());
        QVERIFY(record.activeAfterTick[ticks - 2]);
        QCOMPARE(record.sendsAfterTick[ticks - 2], int(series.size()));
    }

    void unreportedValueSendsAtOnce()
    {
        auto driver = onlineCamera();
        LookPanel panel(0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        driver->calls.clear();
        QSignalSpy spy(&panel, &LookPanel::touched);

        // No report() came before, so there is no starting point to ease from and the full 150
        // goes out in one send.
        panel.row(Saturation).spinBox->setValue(150);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), int(Saturation));
        QCOMPARE(spy.at(0).at(1).toDouble(), 150.0);
        QCOMPARE(driver->calls, QStringList{"setLook 8 150"});
        QVERIFY(!panel.row(Saturation).easing);

        // The timer was started all the same. Its single tick finds no easing row, sends nothing
        // and stops it, so the total stays at the 1 from the edit.
        const EaseRecord record = runEase(panel, spy);
        QCOMPARE(record.sendsAfterTick, QList<int>{1});
        QCOMPARE(driver->calls.size(), 1);
    }

    void sliderEditsInSteps()
    {
        auto driver = onlineCamera();
        LookPanel panel(0);
        panel.setDriver(driver.get());
        QSignalSpy spy(&panel, &LookPanel::touched);
        // Slider units are steps: 12 steps of saturation are 120 %.
        panel.row(Saturation).slider->setValue(12);
        QCOMPARE(panel.row(Saturation).spinBox->value(), 120);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).toDouble(), 120.0);
    }

    void flushSendsTargets()
    {
        auto driver = onlineCamera();
        driver->setRange(RGain, 0, 255);
        driver->setRange(BGain, 0, 255);
        driver->report(RGain, 0);
        driver->report(BGain, 255);
        LookPanel panel(0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        driver->calls.clear();
        QSignalSpy spy(&panel, &LookPanel::touched);

        // This edit finds the timer at rest, so its first step goes out at once. That is the one
        // touched signal counted below, and the one call that mid(1) skips.
        panel.row(RGain).spinBox->setValue(200);
        // The timer already runs: the second row waits for its first tick.
        panel.row(BGain).spinBox->setValue(20);
        QCOMPARE(spy.count(), 1);
        // flush() skips the remaining steps and sends the final target of every row still easing,
        // here in channel order: 200 for channel 6, then 20 for channel 7, which had sent nothing
        // so far.
        panel.flush();
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(1), (QList<QVariant>{int(RGain), 200.0}));
        QCOMPARE(spy.at(2), (QList<QVariant>{int(BGain), 20.0}));
        QCOMPARE(driver->calls.mid(1), (QStringList{"setLook 6 200", "setLook 7 20"}));
        QVERIFY(!panel.row(RGain).easing && !panel.row(BGain).easing);

        // Nothing is left to send, and a second flush sends nothing either.
        runEase(panel, spy);
        panel.flush();
        QCOMPARE(spy.count(), 3);
    }

    void withoutDriver()
    {
        LookPanel panel(1);
        panel.refresh(false, false);
        QSignalSpy touched(&panel, &LookPanel::touched);
        QSignalSpy chosen(&panel, &LookPanel::modeChosen);
        // The edit is announced even though no driver can take it, so listeners to touched hear of
        // it with or without a camera.
        panel.row(Gain).spinBox->setValue(9);
        QCOMPARE(touched.count(), 1);
        QCOMPARE(touched.at(0), (QList<QVariant>{int(Gain), 9.0}));
        // Mode buttons are disabled without a driver; a click that reached one does nothing.
        QVERIFY(!panel.modeButton(0)->isEnabled());
        // A disabled button ignores click(), so it is enabled by force to get the click through to
        // the panel's own check for a missing driver.
        panel.modeButton(0)->setEnabled(true);
        panel.modeButton(0)->click();
        QCOMPARE(chosen.count(), 0);
    }

    void modeButtons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("call");
        // One push has no row here because its first click only arms it and calls nothing.
        QTest::newRow("exposure auto") << 1 << 0 << "setExposureMode 1";
        QTest::newRow("exposure iris priority") << 1 << 1 << "setExposureMode 3";
        QTest::newRow("exposure shutter priority") << 1 << 2 << "setExposureMode 2";
        QTest::newRow("exposure manual") << 1 << 3 << "setExposureMode 4";
        QTest::newRow("white balance auto") << 0 << 0 << "setWhiteBalanceMode 1";
        QTest::newRow("white balance temperature") << 0 << 2 << "setWhiteBalanceMode 3";
        QTest::newRow("white balance manual") << 0 << 3 << "setWhiteBalanceMode 4";
    }
    void modeButtons()
    {
        QFETCH(int, kind);
        QFETCH(int, button);
        QFETCH(QString, call);
        auto driver = onlineCamera();
        LookPanel panel(kind);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        QSignalSpy chosen(&panel, &LookPanel::modeChosen);
        panel.modeButton(button)->click();
        // The whole list is compared and was not cleared before, which also shows that setDriver()
        // and refresh() send nothing to the camera.
        QCOMPARE(driver->calls, QStringList{call});
        QCOMPARE(chosen.count(), 1);
        // The signal carries true from the exposure panel and false from the white balance panel,
        // so one slot can serve both.
        QCOMPARE(chosen.at(0).at(0).toBool(), kind == 1);
        // The panel refreshes at once, so the chosen mode shows as active.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(panel.modeButton(i)->property("active").toBool(), i == button);
    }

    void onePushTakesTwoClicks()
    {
        auto driver = onlineCamera();
        LookPanel panel(0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        QSignalSpy chosen(&panel, &LookPanel::modeChosen);
        QPushButton *onePush = panel.modeButton(1);

        onePush->click();
        // The states are 0 at rest, 1 armed by the first click, and 2 measuring after the second.
        // Only the step from 1 to 2 sends a mode, so a single stray click does not change the
        // picture.
        QCOMPARE(panel.onePushState(), 1);
        QVERIFY(driver->calls.isEmpty());
        QCOMPARE(chosen.count(), 0);
        QVERIFY(onePush->property("live").toBool());
        QVERIFY(onePushTimer(panel)->isActive());
        QVERIFY(onePushTimer(panel)->isSingleShot());
        QCOMPARE(onePushTimer(panel)->interval(), 5000);

        onePush->click();
        QCOMPARE(panel.onePushState(), 2);
        QCOMPARE(driver->calls, QStringList{"setWhiteBalanceMode 2"});
        QCOMPARE(chosen.count(), 1);
        QVERIFY(onePush->property("live").toBool());
        // The same timer serves both states: first it limits how long the button stays armed, then
        // how long the panel waits for the camera to finish.
        QCOMPARE(onePushTimer(panel)->interval(), 5000);

        // A third click while the camera measures does nothing.
        onePush->click();
        QCOMPARE(driver->calls.size(), 1);
        QCOMPARE(chosen.count(), 1);

        // The driver's report ends the measuring state before the 5 s are over. The timer has to
        // stop with it, or it would still be running when the next first click arms the button.
        driver->finishOnePush();
        QCOMPARE(panel.onePushState(), 0);
        QVERIFY(!onePush->property("live").toBool());
        QVERIFY(!onePushTimer(panel)->isActive());
    }

    void onePushEnds_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("state");
        QTest::newRow("single click, 5 s pass") << 1 << "timeout" << 0;
        QTest::newRow("measuring, 5 s pass") << 2 << "timeout" << 0;
        // A finish report counts only while measuring. The armed button has sent nothing yet, so
        // the report cannot belong to it and the state stays 1.
        QTest::newRow("armed, camera says finished") << 1 << "finished" << 1;
        QTest::newRow("armed, another mode") << 1 << "temperature" << 0;
        QTest::newRow("measuring, another mode") << 2 << "temperature" << 0;
        QTest::newRow("armed, camera lost") << 1 << "values off" << 0;
        QTest::newRow("measuring, manual control off") << 2 << "modes off" << 0;
        // Refreshes come periodically, so one with everything enabled must not disarm the button,
        // or the second click would seldom find it armed.
        QTest::newRow("armed, refreshed enabled") << 1 << "refresh" << 1;
        QTest::newRow("armed, new driver") << 1 << "driver" << 0;
    }
    void onePushEnds()
    {
        QFETCH(int, clicks);
        QFETCH(QString, how);
        QFETCH(int, state);
        auto driver = onlineCamera();
        LookPanel panel(0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        for (int i = 0; i < clicks; ++i)
            panel.modeButton(1)->click();
        QCOMPARE(panel.onePushState(), clicks);

        if (how == "timeout") {
            // Fire the 5 s timer now instead of waiting it out.
            onePushTimer(panel)->start(0);
            QTRY_COMPARE(panel.onePushState(), 0);
        } else if (how == "finished") {
            driver->finishOnePush();
        } else if (how == "temperature") {
            panel.modeButton(2)->click();
            QCOMPARE(driver->calls.last(), QString("setWhiteBalanceMode 3"));
        } else if (how == "values off") {
            panel.refresh(false, true);
        } else if (how == "modes off") {
            panel.refresh(true, false);
        } else if (how == "refresh") {
            panel.refresh(true, true);
        } else if (how == "driver") {
            FakeDriver other(CameraConfig::defaults(Protocol::ViscaUdp));
            panel.setDriver(&other);
            // Checked while the new driver is attached; afterwards the reset could come from
            // setDriver(nullptr) instead.
            QCOMPARE(panel.onePushState(), state);
            // The other driver dies at the end of this branch while the panel lives on, so it has
            // to be detached first.
            panel.setDriver(nullptr);
        }
        QCOMPARE(panel.onePushState(), state);
        // The highlight follows both active states, armed and measuring, and goes out only at 0.
        QCOMPARE(panel.modeButton(1)->property("live").toBool(), state != 0);
        // Without a second click, nothing went to the camera.
        if (clicks == 1)
            QVERIFY(!driver->calls.contains("setWhiteBalanceMode 2"));
    }

    void onePushFinishedOfOldDriverIgnored()
    {
        auto first = onlineCamera();
        auto second = onlineCamera();
        LookPanel panel(0);
        panel.setDriver(first.get());
        panel.setDriver(second.get());
        panel.refresh(true, true);
        panel.modeButton(1)->click();
        panel.modeButton(1)->click();
        // The first driver is still alive and able to signal. If setDriver() left its connection
        // in place, this report would end a measurement that runs on the second camera.
        first->finishOnePush();
        QCOMPARE(panel.onePushState(), 2);
        second->finishOnePush();
        QCOMPARE(panel.onePushState(), 0);
    }

    void toolTips_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("ch");
        QTest::addColumn<bool>("lacking");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        // The same channel is tried on two protocols because the wording depends on the camera:
        // channel 5 has a hint on one and an empty tool tip on the other.
        const int ue4 = Protocol::PanasonicUe4;
        const int visca = Protocol::ViscaUdp;
        QTest::newRow("lacking on the AW-UE4") << ue4 << 14 << true << "This camera does not have it"
                                               << "このカメラにはありません";
        QTest::newRow("lacking elsewhere") << visca << 14 << true << "This camera does not support it"
                                           << "このカメラでは使えません";
        QTest::newRow("colour temperature on the AW-UE4")
            << ue4 << 5 << false << "This camera has two steps: 3200 K and 5600 K"
            << "このカメラは 3200 K と 5600 K の 2 段階です";
        QTest::newRow("colour temperature elsewhere") << visca << 5 << false << "" << "";
        QTest::newRow("gain on the AW-UE4") << ue4 << 11 << false
                                            << "Works in manual exposure. One step is 3 dB"
                                            << "手動露出のときに効きます。1 段は 3 dB です";
        QTest::newRow("gain elsewhere")
            << visca << 11 << false
            << "Works in manual exposure. If the camera does not tell its gain, this is the value "
               "last set here"
            << "手動露出のときに効きます。カメラがゲインを知らせないときは、ここで最後に設定した値です";
        QTest::newRow("shutter") << visca << 12 << false
                                 << "Number of the shutter step of the camera: larger is faster and "
                                    "darker"
                                 << "カメラのシャッターの段の番号です。大きいほど速く、暗くなります";
        QTest::newRow("gain limit") << ue4 << 13 << false
                                    << "How far the automatic exposure may raise the gain"
                                    << "自動露出がゲインをどこまで上げてよいか";
        QTest::newRow("wdr") << visca << 16 << false << "Wide dynamic range: lifts the dark parts"
                             << "ワイドダイナミックレンジ：暗い部分を明るくします";
        QTest::newRow("iris") << visca << 4 << false << "" << "";
    }
    void toolTips()
    {
        QFETCH(int, protocol);
        QFETCH(int, ch);
        QFETCH(bool, lacking);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        for (int lang : {int(English), int(Japanese)}) {
            FramingLanguage language(lang);
            auto driver = onlineCamera(protocol);
            // Written for false as well, so the row decides and not the defaults of the protocol.
            driver->config.unsupported[ch] = lacking;
            // A channel has a row in only one of the two panels: 4, 11 to 13 and 16 are in the
            // exposure panel, the rest used here, 5 and 14, in the picture panel.
            LookPanel panel(ch == 4 || (ch >= 11 && ch <= 13) || ch == 16 ? 1 : 0);
            panel.setDriver(driver.get());
            panel.refresh(true, true);
            const QString want = lang == English ? english : japanese;
            const LookPanel::Row &row = panel.row(ch);
            QCOMPARE(row.label->toolTip(), want);
            QCOMPARE(row.slider->toolTip(), want);
            QCOMPARE(row.spinBox->toolTip(), want);
        }
    }

    void enabling()
    {
        auto driver = onlineCamera();
        LookPanel exposure(1);
        exposure.setDriver(driver.get());

        driver->exposureMode = ExposureMode::Auto;
        exposure.refresh(true, true);
        // In automatic exposure the camera sets iris, gain and shutter itself, so their rows are
        // off, while the gain limit steers the automatic and stays usable. Manual exposure below
        // turns this round.
        for (int ch : {4, 11, 12})
            QVERIFY2(!exposure.row(ch).slider->isEnabled(), qPrintable(channelName(ch)));
        QVERIFY(exposure.row(GainLimit).slider->isEnabled());
        QVERIFY(exposure.modeButton(0)->property("active").toBool());

        driver->exposureMode = ExposureMode::Manual;
        exposure.refresh(true, true);
        for (int ch : {4, 11, 12}) {
            QVERIFY(exposure.row(ch).slider->isEnabled());
            QVERIFY(exposure.row(ch).spinBox->isEnabled());
        }
        QVERIFY(!exposure.row(GainLimit).spinBox->isEnabled());
        QVERIFY(exposure.modeButton(3)->property("active").toBool());
        QVERIFY(!exposure.modeButton(0)->property("active").toBool());

        // Recording without manual control: values usable, modes not.
        exposure.refresh(true, false);
        QVERIFY(exposure.row(Iris).slider->isEnabled());
        for (int i = 0; i < 4; ++i)
            QVERIFY(!exposure.modeButton(i)->isEnabled());
        // The active mark tells the camera's mode, not whether the button can be clicked, so it
        // stays while the modes are locked.
        QVERIFY(exposure.modeButton(3)->property("active").toBool());

        // Camera lost: nothing usable, no mode shown as active.
        exposure.refresh(false, false);
        QVERIFY(!exposure.row(Iris).slider->isEnabled());
        QVERIFY(!exposure.modeButton(3)->property("active").toBool());

        // A channel the camera lacks: greyed label, disabled widgets, its mode button off.
        driver->config.unsupported[Iris] = true;
        exposure.refresh(true, true);
        QVERIFY(!exposure.row(Iris).label->isEnabled());
        QCOMPARE(exposure.row(Iris).label->styleSheet(), QString("color: #3e434c"));
        QVERIFY(!exposure.row(Iris).slider->isEnabled());
        // Button 1 is iris priority and makes no sense without an iris. Button 2, shutter
        // priority, does not need it and stays on.
        QVERIFY(!exposure.modeButton(1)->isEnabled());
        QVERIFY(exposure.modeButton(2)->isEnabled());

        LookPanel picture(0);
        picture.setDriver(driver.get());
        driver->config.unsupported[RGain] = true;
        // This makes the temperature mode current, so the gains are off because of the mode.
        // Channel 5 belongs to this mode and stays usable.
        driver->rememberWhiteBalanceMode(WhiteBalanceMode::Temperature);
        picture.refresh(true, true);
        QVERIFY(!picture.modeButton(3)->isEnabled());
        QVERIFY(picture.modeButton(2)->isEnabled());
        QVERIFY(picture.row(ColorTemp).slider->isEnabled());
        QVERIFY(!picture.row(BGain).slider->isEnabled());
        // A row that is off only because of the mode keeps its channel colour; the grey text is
        // kept for channels the camera lacks.
        QCOMPARE(picture.row(BGain).label->styleSheet(),
                 QString("color: %1").arg(channelColor(BGain).name()));
    }

    void takesTheDriversRange()
    {
        auto driver = onlineCamera();
        LookPanel panel(0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        // The base driver's colour temperature runs 2400 .. 7100.
        QCOMPARE(panel.row(ColorTemp).spinBox->minimum(), 2400);
        QCOMPARE(panel.row(ColorTemp).spinBox->maximum(), 7100);
        QCOMPARE(panel.row(ColorTemp).slider->minimum(), 240);
        QCOMPARE(panel.row(ColorTemp).slider->maximum(), 710);

        // The spy starts after the first refresh, so it watches only the change to the narrower
        // range. An echo counted here would reach a real camera as an unwanted command.
        QSignalSpy spy(&panel, &LookPanel::touched);
        driver->setRange(ColorTemp, 3000, 6000);
        panel.refresh(true, true);
        QCOMPARE(panel.row(ColorTemp).spinBox->minimum(), 3000);
        QCOMPARE(panel.row(ColorTemp).slider->maximum(), 600);
        // A range change that clamps the shown value is no edit.
        QCOMPARE(spy.count(), 0);
    }

    // Camera reports move the widgets, except while the slider is held, while a value eases and
    // for 1.5 s after the last sent value.
    void holdsAgainstReports()
    {
        FramingClock clock;
        auto driver = onlineCamera();
        driver->setRange(Saturation, 50, 200);
        driver->report(Saturation, 100);
        LookPanel panel(0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        QSpinBox *spin = panel.row(Saturation).spinBox;
        QCOMPARE(spin->value(), 100);

        driver->report(Saturation, 110);
        panel.refresh(true, true);
        QCOMPARE(spin->value(), 110);

        // Starts easing from 110; flush() then sends 180 at once, so the hold time runs from a
        // known moment and no real ticks are needed.
        spin->setValue(180);
        panel.flush();
        driver->report(Saturation, 120);
        clock.advance(1.4);
        panel.refresh(true, true);
        QCOMPARE(spin->value(), 180);
        // 1.4 s and 0.2 s make 1.6 s, just past the hold of 1.5 s, so the report of 120 that was
        // held back now shows.
        clock.advance(0.2);
        panel.refresh(true, true);
        QCOMPARE(spin->value(), 120);

        panel.row(Saturation).slider->setSliderDown(true);
        driver->report(Saturation, 90);
        // Far beyond the hold time, so only the held slider can be what keeps 120 on display.
        clock.advance(5);
        panel.refresh(true, true);
        QCOMPARE(spin->value(), 120);
        panel.row(Saturation).slider->setSliderDown(false);
        panel.refresh(true, true);
        QCOMPARE(spin->value(), 90);

        // A new driver shows its own values at once, whatever was sent to the old one.
        auto other = onlineCamera();
        other->setRange(Saturation, 50, 200);
        other->report(Saturation, 60);
        // Leaves a row easing towards 150 with a fresh hold time; both have to be dropped with the
        // old driver, or 60 would not show.
        spin->setValue(150);
        panel.setDriver(other.get());
        panel.refresh(true, true);
        QCOMPARE(spin->value(), 60);
        QVERIFY(!panel.row(Saturation).easing);
    }

    // Typing into a spin box is working on it too: the periodic refresh must not write the
    // camera's value over digits not yet committed, and the committed value is what goes out.
    void typingIsNotOverwritten()
    {
        FramingClock clock;
        auto driver = onlineCamera();
        driver->setRange(Saturation, 50, 200);
        driver->report(Saturation, 100);
        LookPanel panel(0);
        panel.setDriver(driver.get());
        panel.refresh(true, true);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSpinBox *spin = panel.row(Saturation).spinBox;
        QCOMPARE(spin->text(), QString("100 %"));

        // The panel has to be on screen first: keyboard focus takes effect only in a visible
        // window.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, "150");
        QCOMPARE(spin->cleanText(), QString("150"));
        driver->report(Saturation, 110);
        // Nothing has been sent yet, so no hold time applies, and the uncommitted text alone has
        // to keep the 110 out.
        clock.advance(5);
        panel.refresh(true, true);
        QCOMPARE(spin->cleanText(), QString("150"));

        driver->calls.clear();
        // Return commits the text and starts the ease. The way from 110 to 150 is 40, of which 18
        // % is 7.2, above the cap of 6.
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->value(), 150);
        // From the reported 110: 6 (4 % of 150) gives 116, sent as 120.
        QCOMPARE(driver->calls.first(), QString("setLook 8 120"));

        // Committed and sent, the widgets follow the camera again after the hold.
        panel.flush();
        clock.advance(2);
        driver->report(Saturation, 140);
        panel.refresh(true, true);
        QCOMPARE(spin->value(), 140);
        QCOMPARE(spin->text(), QString("140 %"));
    }

    void unchangedRefreshSetsNothing()
    {
        auto driver = onlineCamera();
        // A lacking channel and a known mode bring the grey label and the active button into play,
        // the states a careless refresh would style again each time.
        driver->config.unsupported[Hue] = true;
        driver->exposureMode = ExposureMode::Manual;
        for (int kind : {0, 1}) {
            LookPanel panel(kind);
            panel.setDriver(driver.get());
            panel.refresh(true, true);
            // Attached only after the first refresh, which really does change the widgets and
            // would be counted.
            kr::test::PanelChangeCounter counter(&panel);
            panel.refresh(true, true);
            QCOMPARE(counter.polishes(), 0);
            QCOMPARE(counter.events(), 0);
            // The counter does see a real change.
            driver->config.unsupported[kind == 0 ? Saturation : Gain] = true;
            panel.refresh(true, true);
            QVERIFY(counter.events() > 0);
            // The driver is shared by both passes, so the flag is put back before the next panel
            // reads it.
            driver->config.unsupported[kind == 0 ? Saturation : Gain] = false;
        }
    }

    void picture()
    {
        for (int lang : {int(English), int(Japanese)}) {
            for (int kind : {0, 1}) {
                FramingLanguage language(lang);
                QWidget host;
                // The host owns the panel and deletes it at the end of the pass.
                auto *panel = new LookPanel(kind, &host);
                auto driver = onlineCamera(Protocol::PanasonicUe4);
                panel->setDriver(driver.get());
                panel->refresh(true, true);
                // The height is asked for after the refresh, when texts and rows are in their
                // final state. The four passes save four pictures, from lookpanel-en to
                // lookpanel-exposure-ja.
                panel->resize(340, panel->sizeHint().height());
                const QString name =
                    kind == 0 ? QStringLiteral("lookpanel") : QStringLiteral("lookpanel-exposure");
                kr::test::framingSave(panel, name + (lang == English ? "-en" : "-ja"));
            }
        }
    }

    // Qt Test calls a slot of this name before the tests, wherever it stands in the class, so the
    // theme is in place before the first panel is built.
    void initTestCase() { applyTheme(qApp); }
};

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLookPanel)
#include "tst_lookpanel.moc"
