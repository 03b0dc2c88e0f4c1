/*
 * Drives a CurveEditor without showing it and checks its label texts, its buttons and the curves
 * it writes into a project. A Scene owns the project, the editor gets a pointer to it through
 * setProject(), and setSegment() then names preset, track and segment, so edits are read back from
 * the scene's own track. Texts are compared whole, markup included, first in English and then in
 * Japanese after setLanguage() and refresh(). The language is global state shared by the tests,
 * which is why cleanup() puts it back. The string constants and the colour helpers build the
 * expected label text from one base line plus notices.
 */
#include "support/curvekit.h"

#include "model/bilingual.h"
#include "ui/theme.h"
#include "widgets/curvecanvas.h"
#include "widgets/curveeditor.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kr;
using namespace kr::testing;

namespace {

// A project and the segment an editor is pointed at; the editor's channel comes last.
struct Scene
{
    // The editor works on this object through its address, so a test sees an edit by looking at
    // the track again, without asking the editor for a result.
    Project project = curveProject();
    int segment = 0;
    // -1 is the "All" state; other values are channel indices such as Tilt or Iris.
    int channel = -1;

    // Returns a reference into the project's lists. It must be fetched again after the whole
    // project is assigned or its tracks are replaced.
    Track &track() { return project.presets[0].tracks[0]; }
};

// Turns a data row's name into the project state for that row. The names must match those in
// infoText_data() letter for letter: an unknown name passes through every branch and yields the
// unchanged default scene, which is exactly what "plain" relies on.
Scene scene(const QString &name)
{
    Scene s;
    Track &t = s.track();
    if (name == QLatin1String("too fast")) {
        // The Pan load in the expected texts scales as 200 / seconds: 50 % at the default 4 s, so
        // 1 s gives 200 %.
        t.keys[1].t = 1.0;
    } else if (name == QLatin1String("a hair over the top speed")) {
        t.keys[1].t = 1.999; // 100.05 %: within the model's allowance, as on the timeline
    } else if (name == QLatin1String("0.2 % over the top speed")) {
        // 200 / 1.996 is 100.2 %, which is past the 0.1 % allowance although the label still
        // rounds it to 100 %.
        t.keys[1].t = 1.996;
    } else if (name == QLatin1String("too long, estimated table")) {
        t.keys[1].t = 30.0;
        // A table that was not measured makes the label say "about" before the longest time. The
        // 30 s set above lies beyond that 20 s limit, so the row covers both effects at once.
        s.project.cameras[0].calibration[Pan].measured = false;
    } else if (name == QLatin1String("smooth key")) {
        // The middle key is the smooth one. Pan climbs 0, 40, 80 in equal steps of 4 s, so its
        // speed is the same on both sides of that key.
        setCurveKeys(t, {curveKey(0, 0), curveKey(4, 40, 0, 0, true), curveKey(8, 80)});
        t.updateSmoothHandles();
    } else if (name == QLatin1String("All, curves differ")) {
        // Tilt is switched on but has the same value at both points. Its curve still counts as
        // different, because the notice compares curves and not movement.
        t.segments[0].curve[Tilt] = Curve{0.42, 0.0, 0.58, 1.0};
    } else if (name == QLatin1String("All, an off channel differs")) {
        // Focus is off in the default track, so its deviating curve must not raise the notice.
        t.segments[0].curve[Focus] = Curve{0.42, 0.0, 0.58, 1.0};
    } else if (name == QLatin1String("All, differs beside the smooth key only")) {
        setCurveKeys(t, {curveKey(0, 0), curveKey(4, 40, 0, 0, true), curveKey(8, 80)});
        // Only the second handle is changed, the one beside the smooth key. That handle is set
        // automatically there, so a difference in it does not count as the channels having
        // different curves.
        t.segments[0].curve[Tilt].x2 = 0.9;
    } else if (name == QLatin1String("recorded automation")) {
        // The channel has to be on, otherwise setSegment() would drop the selection back to "All",
        // as channelFollowsTheSelection() shows for Tilt.
        t.enabled[Iris] = true;
        t.automation[Iris] = {QPointF(0, 5), QPointF(4, 9)};
        s.channel = Iris;
    } else if (name == QLatin1String("no change")) {
        s.channel = Tilt;
    } else if (name == QLatin1String("fixed speeds")) {
        s.project = curveProject(Protocol::PanasonicUe4);
        // With three speeds the label reports a step and an arrival time. The expected 4.0 s at 10
        // and 2.0 s at 20 both amount to a move of 40; at 5 it would take 8 s, too late for a 4 s
        // segment, so step 2 is chosen.
        s.project.cameras[0].calibration[Pan].speeds = {5, 10, 20};
    } else if (name == QLatin1String("fixed speeds, too short")) {
        s.project = curveProject(Protocol::PanasonicUe4);
        s.project.cameras[0].calibration[Pan].speeds = {5, 10, 20};
        // Goes through track() again because assigning s.project has replaced the lists that t
        // refers into.
        s.track().keys[1].t = 1.0;
    } else if (name == QLatin1String("deleted camera")) {
        t.keys[1].t = 1.0; // too fast for Cam A, but there is no camera to say so
        t.segments[0].curve[Tilt] = Curve{0.42, 0.0, 0.58, 1.0};
        s.project.cameras.clear();
    } else if (name == QLatin1String("deleted camera, one channel")) {
        s.project.cameras.clear();
        s.channel = Tilt;
    } else if (name == QLatin1String("no segment")) {
        // The default track has a single segment, so index 1 is just past the end.
        s.segment = 1;
    } else if (name == QLatin1String("change in no time")) {
        // Both keys now sit at time 0 while Pan still changes, so a load in percent would be a
        // division by zero.
        t.keys[1].t = 0.0;
    }
    return s;
}

// The parts are separated by the ideographic space U+3000, in English too. Typing an ordinary
// space here would make the comparison fail.
const QString plainEnglish = QStringLiteral("This segment: 4.00 s　at most 20.0 s (Pan)　Pan max 50%");
const QString plainJapanese =
    QStringLiteral("この区間：4.00 秒　最長 20.0 秒（パン）　パン 最大 50%");

// The three colour helpers put a notice on its own line with the markup the label uses. They
// return only the addition, so a row can chain several, and the order of chaining is the order
// expected in the label.
QString amber(const QString &text)
{
    return QStringLiteral("<br><span style='color:#FDD663'>") + text + QStringLiteral("</span>");
}
QString red(const QString &text)
{
    return QStringLiteral("<br><span style='color:#F28B82'>") + text + QStringLiteral("</span>");
}
QString grey(const QString &text)
{
    return QStringLiteral("<br><span style='color:#8E9099'>") + text + QStringLiteral("</span>");
}

const QString tooFastEnglish = red(QStringLiteral(
    "This is faster than the camera can move. Make the segment longer or the curve gentler."));
const QString tooFastJapanese = red(QStringLiteral(
    "カメラが動ける速さを超えています。区間を長くするか、カーブをゆるやかにしてください。"));
const QString differEnglish = amber(QStringLiteral(
    "The channels have different curves here. Changing the curve under \"All\" makes them the "
    "same again."));
const QString differJapanese = amber(QStringLiteral(
    "この区間ではチャンネルごとにカーブが違います。「すべて」でカーブを変えると、また同じに"
    "なります。"));
const QString fixedEnglish = amber(QStringLiteral(
    "This camera has only a few fixed speeds. It moves at the slowest one that is in time and "
    "then waits; the curve is not used for pan, tilt and zoom."));
const QString fixedJapanese = amber(QStringLiteral(
    "このカメラは決まった数段の速度でしか動きません。間に合う最も遅い速度で動いてから待ちます。"
    "パン・チルト・ズームにはカーブが使われません。"));
const QString smoothEnglish = grey(QStringLiteral(
    "Next to a smooth pass-through point, the handle height is set automatically so the speed "
    "stays continuous."));
const QString smoothJapanese = grey(QStringLiteral(
    "なめらかに通る点の隣では、速さが途切れないようにハンドルの高さが自動で決まります。"));
const QString tiltSameEnglish = amber(QStringLiteral(
    "Tilt has the same value at both points, so it does not move in this segment."));
const QString tiltSameJapanese =
    amber(QStringLiteral("チルト は両方の点で同じ値なので、この区間では動きません。"));

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without that ending.
class TestCurveEditor : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. qApp already exists then, because QTEST_MAIN creates the
    // application before it runs the test object.
    void initTestCase() { applyTheme(qApp); }
    // Runs after each test and after each data row, also when a check has failed, so a row that
    // stopped while Japanese was active does not spoil the next one.
    void cleanup() { setLanguage(English); }

    void infoText_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");

        QTest::newRow("plain") << plainEnglish << plainJapanese;
        QTest::newRow("too fast")
            << QStringLiteral("This segment: 1.00 s　at most 20.0 s (Pan)　Pan max 200%") +
                   tooFastEnglish
            << QStringLiteral("この区間：1.00 秒　最長 20.0 秒（パン）　パン 最大 200%") +
                   tooFastJapanese;
        // Too fast means what the timeline's red bar means: the top speed with 0.1 % to spare.
        QTest::newRow("a hair over the top speed")
            << QStringLiteral("This segment: 2.00 s　at most 20.0 s (Pan)　Pan max 100%")
            << QStringLiteral("この区間：2.00 秒　最長 20.0 秒（パン）　パン 最大 100%");
        // Reads the same as the row above except for the red notice: the rounded percentage alone
        // cannot tell the two cases apart.
        QTest::newRow("0.2 % over the top speed")
            << QStringLiteral("This segment: 2.00 s　at most 20.0 s (Pan)　Pan max 100%") +
                   tooFastEnglish
            << QStringLiteral("この区間：2.00 秒　最長 20.0 秒（パン）　パン 最大 100%") +
                   tooFastJapanese;
        // 200 / 30 is 6.67, shown as 7 %. The channel name appears in the notice as well, so it
        // has to be translated in both places.
        QTest::newRow("too long, estimated table")
            << QStringLiteral("This segment: 30.00 s　at most about 20.0 s (Pan)　Pan max 7%") +
                   amber(QStringLiteral("Too long: Pan would have to move slower than its slowest "
                                        "speed, so it stops and goes. Shorten the segment or make "
                                        "the move larger."))
            << QStringLiteral("この区間：30.00 秒　最長 約 20.0 秒（パン）　パン 最大 7%") +
                   amber(QStringLiteral("長すぎます：パン が最も遅い速度よりさらに遅く動くことに"
                                        "なるため、止まっては動きます。区間を短くするか、動きを"
                                        "大きくしてください。"));
        QTest::newRow("smooth key")
            << plainEnglish + smoothEnglish << plainJapanese + smoothJapanese;
        QTest::newRow("All, curves differ")
            << plainEnglish + differEnglish << plainJapanese + differJapanese;
        QTest::newRow("All, an off channel differs") << plainEnglish << plainJapanese;
        QTest::newRow("All, differs beside the smooth key only")
            << plainEnglish + smoothEnglish << plainJapanese + smoothJapanese;
        QTest::newRow("recorded automation")
            << plainEnglish + amber(QStringLiteral("Iris follows its recorded automation, so this "
                                                   "curve has no effect."))
            << plainJapanese + amber(QStringLiteral("アイリス は記録したオートメーションに従うため、"
                                                    "このカーブは効きません。"));
        QTest::newRow("no change")
            << plainEnglish + tiltSameEnglish << plainJapanese + tiltSameJapanese;
        QTest::newRow("fixed speeds")
            << QStringLiteral("This segment: 4.00 s　Pan: speed 2 of 3, there after 4.0 s") +
                   fixedEnglish
            << QStringLiteral("この区間：4.00 秒　パン：速度 2／3、4.0 秒で到着") + fixedJapanese;
        // Even the fastest step needs 2.0 s for a segment of 1 s. The fastest one is reported, and
        // the red notice follows the amber one.
        QTest::newRow("fixed speeds, too short")
            << QStringLiteral("This segment: 1.00 s　Pan: speed 3 of 3, there after 2.0 s") +
                   fixedEnglish +
                   red(QStringLiteral("Too short: the camera does not get there in time. Make the "
                                      "segment longer."))
            << QStringLiteral("この区間：1.00 秒　パン：速度 3／3、2.0 秒で到着") + fixedJapanese +
                   red(QStringLiteral("短すぎます：カメラが時間内に着きません。区間を長くして"
                                      "ください。"));
        // Without a camera there are no speeds to compare with, so the limit, the percentage and
        // the red notice disappear. The curve notice depends on the track alone and stays.
        QTest::newRow("deleted camera")
            << QStringLiteral("This segment: 1.00 s") + differEnglish
            << QStringLiteral("この区間：1.00 秒") + differJapanese;
        QTest::newRow("deleted camera, one channel")
            << QStringLiteral("This segment: 4.00 s") + tiltSameEnglish
            << QStringLiteral("この区間：4.00 秒") + tiltSameJapanese;
        QTest::newRow("no segment") << QString() << QString();
        // No infinite percentage, but the warning stays.
        QTest::newRow("change in no time")
            << QStringLiteral("This segment: 0.00 s　at most 20.0 s (Pan)") + tooFastEnglish
            << QStringLiteral("この区間：0.00 秒　最長 20.0 秒（パン）") + tooFastJapanese;
    }

    // Checks one row in both languages on the same editor, so the second half also shows that
    // refresh() rebuilds the text and leaves nothing of the English behind.
    void infoText()
    {
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        Scene s = scene(QString::fromUtf8(QTest::currentDataTag()));
        CurveEditor editor;
        editor.setProject(&s.project);
        // Written straight into the field, not through a button, so it has to come before
        // setSegment(), after which the label is read.
        editor.channel = s.channel;
        editor.setSegment(0, 0, s.segment);
        QCOMPARE(editor.infoLabel->text(), english);
        setLanguage(Japanese);
        editor.refresh();
        QCOMPARE(editor.infoLabel->text(), japanese);
    }

    // Three keys make two segments, so indices 0 and 1 are valid and 2 is the first invalid one.
    // Inner points are numbered from 1, and the first and last keys have names of their own.
    void titleAndButtons_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<bool>("deleteCamera");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("first segment")
            << 0 << false << QStringLiteral("Segment motion: Start → Point 1 (Cam A)")
            << QStringLiteral("区間の動き：スタート → 経過点 1（Cam A）");
        QTest::newRow("last segment")
            << 1 << false << QStringLiteral("Segment motion: Point 1 → End (Cam A)")
            << QStringLiteral("区間の動き：経過点 1 → エンド（Cam A）");
        QTest::newRow("deleted camera")
            << 1 << true << QStringLiteral("Segment motion: Point 1 → End")
            << QStringLiteral("区間の動き：経過点 1 → エンド");
        QTest::newRow("no segment") << 2 << false << QStringLiteral("Segment motion")
                                    << QStringLiteral("区間の動き");
    }

    void titleAndButtons()
    {
        QFETCH(int, segment);
        QFETCH(bool, deleteCamera);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        Scene s;
        setCurveKeys(s.track(), {curveKey(0, 0), curveKey(4, 40), curveKey(8, 0)});
        s.track().enabled[Hue] = true;
        if (deleteCamera)
            s.project.cameras.clear();
        CurveEditor editor;
        editor.setProject(&s.project);
        editor.setSegment(0, 0, segment);
        // Depends on the segment only. A deleted camera removes the name from the title but leaves
        // the controls usable.
        const bool valid = segment < 2;

        QCOMPARE(editor.titleLabel->text(), english);
        QCOMPARE(editor.allButton->isEnabled(), valid);
        QVERIFY(editor.allButton->isChecked());
        QCOMPARE(editor.shapeRow->isEnabled(), valid);
        for (int c = 0; c < ChannelCount; ++c) {
            QPushButton *b = editor.channelButtons[c];
            // Pan, Tilt and Zoom are on by default and Hue was switched on above.
            const bool on = c <= Zoom || c == Hue;
            QCOMPARE(b->text(), channelName(c));
            QCOMPARE(b->isEnabled(), valid && on);
            // isHidden() is used because the editor is never shown: isVisible() would be false for
            // each button. Channels up to Iris keep their place even when off, while later ones
            // appear only if they are on in a valid segment.
            QCOMPARE(!b->isHidden(), c <= Iris || (valid && on));
            QVERIFY(!b->isChecked());
        }
        const QString edits = QStringLiteral("Edits the curve of Pan only");
        QCOMPARE(editor.channelButtons[Pan]->toolTip(), edits);
        // A button disabled because its channel is off tells how to turn it on. Without a segment
        // that advice would have no track to refer to, so the ordinary text is expected.
        QCOMPARE(editor.channelButtons[Focus]->toolTip(),
                 valid ? QStringLiteral("Focus is not part of this move. Turn it on with \"F\" at "
                                        "the left of the timeline")
                       : QStringLiteral("Edits the curve of Focus only"));

        setLanguage(Japanese);
        editor.refresh();
        QCOMPARE(editor.titleLabel->text(), japanese);
        QCOMPARE(editor.channelButtons[Hue]->toolTip(), QStringLiteral("色相 のカーブだけを編集します"));
        QCOMPARE(editor.channelButtons[Gain]->toolTip(),
                 valid ? QStringLiteral("ゲイン はこの動きに入っていません。タイムライン左の「G」"
                                        "でオンにします")
                       : QStringLiteral("ゲイン のカーブだけを編集します"));
    }

    void channelButtonsChooseTheCurve()
    {
        Scene s;
        CurveEditor editor;
        editor.setProject(&s.project);
        editor.setSegment(0, 0, 0);
        QCOMPARE(editor.editChannel(), int(Pan)); // "All" edits the first channel that is on
        editor.channelButtons[Zoom]->click();
        QCOMPARE(editor.channel, int(Zoom));
        QVERIFY(editor.channelButtons[Zoom]->isChecked());
        QVERIFY(!editor.allButton->isChecked());
        QCOMPARE(editor.targetChannels(), QList<int>{Zoom});
        editor.allButton->click();
        QCOMPARE(editor.channel, -1);
        QVERIFY(editor.allButton->isChecked());
        QVERIFY(!editor.channelButtons[Zoom]->isChecked());
        // "All" shows the curve of one channel but writes to each of them, so editChannel() and
        // targetChannels() differ on purpose here.
        QCOMPARE(editor.targetChannels().size(), ChannelCount);
    }

    // The channel stays over segment changes while the next track has it on.
    void channelFollowsTheSelection()
    {
        Scene s;
        Track other = s.track();
        // Zoom stays on in both tracks and Tilt only in the first, which gives one channel that
        // survives the change of track and one that does not.
        other.enabled[Tilt] = false;
        s.project.presets[0].tracks.append(other);
        CurveEditor editor;
        editor.setProject(&s.project);
        editor.setSegment(0, 0, 0);
        editor.channelButtons[Zoom]->click();
        editor.setSegment(0, 1, 0);
        QCOMPARE(editor.channel, int(Zoom));
        editor.setSegment(0, 0, 0);
        editor.channelButtons[Tilt]->click();
        editor.setSegment(0, 1, 0);
        QCOMPARE(editor.channel, -1);
        QVERIFY(editor.allButton->isChecked());
        QVERIFY(!editor.channelButtons[Tilt]->isChecked());
        // With no segment it still falls back once the track is known.
        editor.setSegment(0, 0, 0);
        editor.channelButtons[Tilt]->click();
        editor.setSegment(0, 1, -1);
        QCOMPARE(editor.channel, -1);
    }

    void applyCurveToOneChannel()
    {
        Scene s;
        CurveEditor editor;
        editor.setProject(&s.project);
        editor.setSegment(0, 0, 0);
        editor.channelButtons[Tilt]->click();
        QSignalSpy edited(&editor, &CurveEditor::edited);
        const Curve soft{0.5, 0.0, 0.5, 1.0};
        editor.applyCurve(soft);
        QCOMPARE(edited.count(), 1);
        const Segment &segment = s.track().segments[0];
        // The untouched channels must still have the straight default curve. The extra parentheses
        // around Curve{...} are needed because the preprocessor would split the macro argument at
        // the commas inside the braces.
        for (int c = 0; c < ChannelCount; ++c)
            QCOMPARE(segment.curve[c], c == Tilt ? soft : (Curve{0.0, 0.0, 1.0, 1.0}));
        QCOMPARE(editor.currentCurve(), soft);
        // Every application reports, also one that leaves the curve as it was.
        editor.applyCurve(soft);
        QCOMPARE(edited.count(), 2);
    }

    // Under "All" every one of the 17 curves is written, also those of channels that are
    // off; the handle beside a smooth key is computed again afterwards.
    void applyCurveUnderAll()
    {
        Scene s = scene(QStringLiteral("smooth key"));
        Track &t = s.track();
        // Hue gets a steady climb although it is off, so that the smooth key has a slope to work
        // with and its handle is computed as well.
        t.keys[0].value[Hue] = 10;
        t.keys[1].value[Hue] = 20;
        t.keys[2].value[Hue] = 30;
        t.updateSmoothHandles();
        CurveEditor editor;
        editor.setProject(&s.project);
        editor.setSegment(0, 0, 0);
        QSignalSpy edited(&editor, &CurveEditor::edited);

        const CurveShape &constant = curveShapes().last();
        // The checks below depend on this shape having a second handle that the smooth key
        // changes, so a reordered list of shapes should stop the test here.
        QCOMPARE(constant.name, QStringLiteral("Constant speed"));
        // The expected result is built on a copy by the same two steps: write the shape to each
        // channel, then let the smooth key set its handles.
        Project expected = s.project;
        Track &e = expected.presets[0].tracks[0];
        for (Curve &c : e.segments[0].curve)
            c = constant.curve;
        e.updateSmoothHandles();

        // Starts from a curve that no check expects, so a channel skipped by applyCurve() would be
        // noticed.
        for (Curve &c : t.segments[0].curve)
            c = Curve{0.1, 0.2, 0.7, 0.8};
        editor.applyCurve(constant.curve);
        QCOMPARE(edited.count(), 1);
        for (int c = 0; c < ChannelCount; ++c)
            QCOMPARE(t.segments[0].curve[c], e.segments[0].curve[c]);
        // Hue is off, yet it took the shape; pan and hue pass the smooth key, so their second
        // handle is set by it and no longer the shape's.
        QCOMPARE(t.segments[0].curve[Gain], constant.curve);
        QVERIFY(t.segments[0].curve[Pan].x2 != constant.curve.x2);
        // Pan rises by 40 and Hue by 10 in each 4 s half, so the slope does not change at the key.
        // The handle then lies a third of the segment before it, at 1 - 1/3.
        QCOMPARE(t.segments[0].curve[Pan].x2, 2.0 / 3.0);
        QCOMPARE(t.segments[0].curve[Hue].x2, 2.0 / 3.0);
        QCOMPARE(t.segments[0].curve[Tilt], constant.curve); // flat on both sides: left alone
    }

    void shapeButtonsApplyTheirCurve()
    {
        Scene s;
        CurveEditor editor;
        editor.setProject(&s.project);
        editor.setSegment(0, 0, 0);
        QSignalSpy edited(&editor, &CurveEditor::edited);
        // The index comparison below relies on the buttons being found in the order of
        // curveShapes().
        const QList<QPushButton *> buttons = editor.shapeRow->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), curveShapes().size());
        QCOMPARE(buttons[0]->text(), curveShapes()[0].name);
        QCOMPARE(buttons[0]->toolTip(), curveShapes()[0].description);
        buttons[0]->click();
        QCOMPARE(edited.count(), 1);
        // "All" is still selected and this track has no smooth key, so the shape arrives unaltered
        // on each channel.
        for (const Curve &c : s.track().segments[0].curve)
            QCOMPARE(c, curveShapes()[0].curve);
    }

    // Before a project is set, applying a curve must not signal an edit, and the getters fall back
    // to fixed values: an ease-in-out curve and channel 0.
    void nothingToEdit()
    {
        CurveEditor editor;
        QSignalSpy edited(&editor, &CurveEditor::edited);
        editor.applyCurve(Curve{0.5, 0.0, 0.5, 1.0});
        QCOMPARE(edited.count(), 0);
        QCOMPARE(editor.currentCurve(), (Curve{0.42, 0.0, 0.58, 1.0}));
        QCOMPARE(editor.editChannel(), 0);
        QVERIFY(editor.infoLabel->text().isEmpty());

        // Indices past the project and a track with a broken segment list name nothing.
        Scene s;
        // The keys remain while the segments between them are gone, so the two lists no longer
        // agree.
        s.track().segments.clear();
        editor.setProject(&s.project);
        editor.setSegment(0, 0, 0);
        QVERIFY(!editor.segmentValid());
        editor.setSegment(3, 0, 0);
        QVERIFY(!editor.segmentValid());
        QCOMPARE(editor.titleLabel->text(), QStringLiteral("Segment motion"));
    }
};

QTEST_MAIN(TestCurveEditor)
#include "tst_curveeditor.moc"
