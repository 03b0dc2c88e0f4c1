/*
 * Checks which tooltip text the timeline widget gives for a position, in English and Japanese, and
 * that Qt's tooltip appears and disappears accordingly. Most tests build a project, give it to a
 * TimelineOwner and ask toolTipAt() directly, which returns the text and can also report the
 * rectangle it applies to. The last one sends real help events instead and watches QToolTip. The
 * chip texts are assembled from a first line plus notes that depend on the state of the track and
 * its camera, so the expected strings fix both wording and order.
 */
#include "model/bilingual.h"
#include "support/timelineowner.h"
#include "support/timelineprojects.h"
#include "ui/theme.h"
#include "widgets/timelinewidget.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

using namespace kr;
using namespace kr::testing;

namespace {

// Both notes begin with a line break, so they can be appended straight to the first line of a tip.
const QString GainNote = QStringLiteral(
    "\nThe exposure is switched to manual. Cannot be used together with the gain limit");
const QString AutomationNote = QStringLiteral(
    "\nFollows its recorded automation instead of the points. Right-click to delete it");

} // namespace

// The language is global, and the texts are compared word for word: without the reset in
// cleanup(), a Japanese row would break the tests after it.
class TestTimelineToolTips : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }
    void cleanup() { setLanguage(English); }

    // The row column picks the track: 0 has two points, 1 has none. The modes are passed as plain
    // ints; where both are 0, no note about the camera's automatic modes is expected.
    void chipTips_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("exposure");
        QTest::addColumn<int>("whiteBalance");
        QTest::addColumn<bool>("automation");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("tip");

        QTest::newRow("pan") << 0 << int(Pan) << true << 0 << 0 << false << false << int(English)
                             << "Pan: click to include it in the move or take it out";
        // Automation is set here too, yet its note must not show: being unsupported replaces the
        // whole tip, even the line about clicking.
        QTest::newRow("unsupported: nothing else")
            << 0 << int(Gain) << true << 0 << 0 << true << true << int(English)
            << "Gain: this camera does not support it (found by the calibration)";
        // The channel is on, but the points of the track hold no gain.
        QTest::newRow("gain without a value yet")
            << 0 << int(Gain) << true << 0 << 0 << false << false << int(English)
            << "Gain: click to include it in the move or take it out" + GainNote +
                   "\nNo value yet: set it once on the right, then add or update a point";
        // An excluded channel gets no note about a missing value.
        QTest::newRow("shutter, off") << 0 << int(Shutter) << false << 0 << 0 << false << false << int(English)
                                      << "Shutter: click to include it in the move or take it out" + GainNote;
        QTest::newRow("gain limit")
            << 0 << int(GainLimit) << false << 0 << 0 << false << false << int(English)
            << "Gain limit: click to include it in the move or take it out\nHow far the automatic "
               "exposure may raise the gain. Cannot be used together with gain and shutter";
        QTest::newRow("colour temperature")
            << 0 << int(ColorTemp) << false << 0 << 0 << false << false << int(English)
            << "Color temp: click to include it in the move or take it out\nColor temperature and "
               "R / B gain cannot be used together";
        // The modes come from the track, as stored with its points, and both are named even though
        // B gain concerns white balance.
        QTest::newRow("B gain left to the camera")
            << 0 << int(BGain) << true << int(ExposureMode::Auto) << int(WhiteBalanceMode::Auto)
            << false << false << int(English)
            << "B gain: click to include it in the move or take it out\nColor temperature and R / B "
               "gain cannot be used together\nLeft to the camera: the points were stored with "
               "exposure \"Auto\" and white balance \"Auto\"";
        // The gain has no value here either, as in the row without one, but the note on the
        // camera's modes takes the place of the one asking for a value. The automation note comes
        // last.
        QTest::newRow("every note, in order")
            << 0 << int(Gain) << true << int(ExposureMode::ShutterPriority) << int(WhiteBalanceMode::OnePush)
            << true << false << int(English)
            << "Gain: click to include it in the move or take it out" + GainNote +
                   "\nLeft to the camera: the points were stored with exposure \"Shutter priority\" "
                   "and white balance \"One push\"" +
                   AutomationNote;
        QTest::newRow("recorded brightness")
            << 0 << int(Brightness) << true << 0 << 0 << true << false << int(English)
            << "Brightness: click to include it in the move or take it out" + AutomationNote;
        // Without points there is nothing that could lack a value, so no note follows although the
        // channel is on.
        QTest::newRow("on in a track without keys")
            << 1 << int(Iris) << true << 0 << 0 << false << false << int(English)
            << "Iris: click to include it in the move or take it out";
        QTest::newRow("every note, Japanese")
            << 0 << int(Gain) << true << int(ExposureMode::ShutterPriority) << int(WhiteBalanceMode::OnePush)
            << true << false << int(Japanese)
            << QStringLiteral("ゲイン：クリックで動きに入れる・外す\n露出は手動に切り替わります。ゲイン"
                              "リミットとはいっしょに使えません\nカメラまかせです。点は露出「シャッター"
                              "優先」、ホワイトバランス「ワンプッシュ」で記録されています\n点ではなく、"
                              "記録したオートメーションに従います。右クリックで削除できます");
        // Off and unsupported: the short tip does not depend on the channel being included.
        QTest::newRow("unsupported, Japanese")
            << 0 << int(Wdr) << false << 0 << 0 << false << true << int(Japanese)
            << QStringLiteral("WDR：このカメラには使えません（キャリブレーションで判明）");
        QTest::newRow("no value yet, Japanese")
            << 0 << int(Hue) << true << 0 << 0 << false << false << int(Japanese)
            << QStringLiteral("色相：クリックで動きに入れる・外す\nまだ値がありません。右側で一度設定"
                              "してから、点を追加するか更新してください");
    }

    void chipTips()
    {
        QFETCH(int, row);
        QFETCH(int, channel);
        QFETCH(bool, on);
        QFETCH(int, exposure);
        QFETCH(int, whiteBalance);
        QFETCH(bool, automation);
        QFETCH(bool, unsupported);
        QFETCH(int, language);
        QFETCH(QString, tip);
        Project project = timelineProject({{0, 2}, {}});
        // The same index is used for the track and, further down, for its camera, so the project
        // must hold one camera per track in the same order.
        Track &track = project.presets[0].tracks[row];
        track.enabled[channel] = on;
        track.exposureMode = exposure;
        track.whiteBalanceMode = whiteBalance;
        if (automation)
            track.automation[channel] = {QPointF(0, 3), QPointF(2, 5)};
        project.cameras[row].unsupported[channel] = unsupported;
        TimelineOwner o(project);
        // Set after the widget exists: the text has to be put together at the call, not when the
        // widget is created.
        setLanguage(language);
        QRectF area;
        const QRectF chip = TimelineWidget::chipRect(row, channel);
        QCOMPARE(o.timeline->toolTipAt(chip.center(), &area), tip);
        // The reported area must be exactly the chip, so that the tip applies to this chip and not
        // to its neighbours.
        QCOMPARE(area, chip);
        // The area argument may be left out, and a point just inside the corner gives the same tip
        // as the centre.
        QCOMPARE(o.timeline->toolTipAt(chip.topLeft() + QPointF(1, 1)), tip);
    }

    void alignButtonTip()
    {
        // Two tracks, as the button copies from the selected camera to the others.
        TimelineOwner o(timelineProject({{0, 2}, {0, 3}}));
        QRectF area;
        QCOMPARE(o.timeline->toolTipAt(o.timeline->alignButtonRect().center(), &area),
                 QStringLiteral("The other cameras get the times and curves of the selected camera, "
                                "so they start, move and stop together.\nIf a camera is not fast "
                                "enough, all of them get more time"));
        QCOMPARE(area, o.timeline->alignButtonRect());
        // The same spot is asked again in the other language; only the start of the text is
        // compared.
        setLanguage(Japanese);
        QVERIFY(o.timeline->toolTipAt(area.center()).startsWith(QStringLiteral("ほかのカメラが")));
    }

    // Positions in widget coordinates that have to stay silent, some of them right beside chips
    // that do have a tip.
    void noTipElsewhere_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::newRow("camera name") << QPointF(40, 40);
        QTest::newRow("between chips") << QPointF(37, 60);
        QTest::newRow("remove box") << TimelineWidget::removeBoxRect(0).center();
        QTest::newRow("track area") << QPointF(600, 70);
        QTest::newRow("ruler") << QPointF(600, 10);
        // Below the two rows of the project: 26 + 2 * 98 = 222, and 10 pixels further down.
        QTest::newRow("add row") << QPointF(60, 26 + 2 * 98 + 10);
        // chipRect() is static and gives a rectangle for a third row although the project has only
        // two, so toolTipAt() must check the row against the tracks.
        QTest::newRow("where a chip of a third row would be") << TimelineWidget::chipRect(2, Pan).center();
    }

    void noTipElsewhere()
    {
        QFETCH(QPointF, pos);
        TimelineOwner o(timelineProject({{0, 2}, {}}));
        // Selects the first track without a point or segment; its remove box is among the
        // positions tried.
        o.timeline->setSelection(0, -1, -1);
        QCOMPARE(o.timeline->toolTipAt(pos), QString());
    }

    void toolTipEventShowsAndHides()
    {
        TimelineOwner o(timelineProject({{0, 2}}));
        const QPoint chip = TimelineWidget::chipRect(0, Tilt).center().toPoint();
        // A help event carries the position twice: in the widget's coordinates, to find the chip,
        // and on the screen, to place the tip.
        QHelpEvent show(QEvent::ToolTip, chip, o.timeline->mapToGlobal(chip));
        QVERIFY(QApplication::sendEvent(o.timeline, &show));
        // Polls instead of checking once, as the tip may need the event loop before it is up.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Tilt: click to include it in the move or take it out"));
        // In the track area, where there is no tip. Moving there must take down the one still
        // shown.
        const QPoint away(600, 70);
        QHelpEvent hide(QEvent::ToolTip, away, o.timeline->mapToGlobal(away));
        QApplication::sendEvent(o.timeline, &hide);
        // QToolTip hides its text after a short delay, so an immediate check would still find it
        // visible.
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

// Supplies main() with the application object. The moc output is included after it because the
// class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestTimelineToolTips)
#include "tst_timelinetooltips.moc"
