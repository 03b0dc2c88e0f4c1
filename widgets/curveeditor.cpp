/*
 * Edits the curves of one track segment, for a single channel or for all at once, and reports in
 * words what the camera can make of them. Project pointer, indices and channel are the only
 * selection state; track() and segmentValid() check them again at each use, because the project
 * can change underneath. refresh() brings buttons, title, info line and canvas in line with that
 * state. Shape buttons and canvas drags both end in applyCurve(), which writes the model and emits
 * edited().
 */
#include "widgets/curveeditor.h"

#include "model/bilingual.h"
#include "model/historydiff.h"
#include "model/speedsteps.h"
#include "ui/theme.h"
#include "widgets/curvecanvas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <utility>

namespace kr {

namespace {

// Parts of the info line stand apart by a full-width space, which reads as a gap in
// both languages.
constexpr char16_t InfoSeparator = 0x3000;

// Rich-text colours of the warnings: cannot keep up, notes and too long, hints.
const char *const RedSpan = "<br><span style='color:#F28B82'>%1</span>";
const char *const AmberSpan = "<br><span style='color:#FDD663'>%1</span>";
const char *const GreySpan = "<br><span style='color:#8E9099'>%1</span>";

// The text is inserted as rich text without escaping. Callers pass fixed phrases and channel
// names; the camera name, which the user typed, goes to the plain-text title instead.
QString span(const char *form, const QString &text)
{
    return QString::fromLatin1(form).arg(text);
}

// Compares exactly, which works because applyCurve() copies the same numbers to each target
// channel. first selects the handle at the segment's start, otherwise the one at its end is
// compared.
bool handlesDiffer(const Curve &a, const Curve &b, bool first)
{
    return first ? (a.x1 != b.x1 || a.y1 != b.y1) : (a.x2 != b.x2 || a.y2 != b.y2);
}

} // namespace

CurveEditor::CurveEditor(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);

    QWidget *header = makeSectionHeader(bilingual("Segment motion", "区間の動き"), this, &titleLabel);
    // The title carries the camera's name, which the user typed.
    titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(header);

    auto *channelRow = new QHBoxLayout;
    channelRow->setSpacing(3);
    allButton = new QPushButton(bilingual("All", "すべて"), this);
    allButton->setProperty("kind", QStringLiteral("compact"));
    allButton->setCheckable(true);
    allButton->setToolTip(bilingual(
        "Gives every channel the same curve: pan, tilt, zoom and the rest start and stop at "
        "the same time",
        "すべてのチャンネルに同じカーブを設定します。パン・チルト・ズームなどが同時に動き出し、"
        "同時に止まります"));
    // A click toggles a checkable button by itself. refresh() then sets all of them from channel
    // again, so clicking the active button leaves it checked.
    connect(allButton, &QPushButton::clicked, this, [this] {
        channel = -1;
        refresh();
    });
    channelRow->addWidget(allButton);
    for (int i = 0; i < ChannelCount; ++i) {
        auto *button = new QPushButton(channelName(i), this);
        button->setProperty("kind", QStringLiteral("compact"));
        button->setCheckable(true);
        // The single arg() fills all three places of %1. The text colour is tied to the enabled
        // state, so a channel that is switched off does not show its colour.
        button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; } "
                                             "QPushButton:checked { color: #121417; "
                                             "background: %1; border-color: %1; }")
                                  .arg(channelColor(i).name()));
        connect(button, &QPushButton::clicked, this, [this, i] {
            channel = i;
            refresh();
        });
        channelButtons[i] = button;
        channelRow->addWidget(button);
    }
    channelRow->addStretch(1);
    layout->addLayout(channelRow);

    shapeRow = new QWidget(this);
    auto *shapeLayout = new QHBoxLayout(shapeRow);
    shapeLayout->setContentsMargins(0, 0, 0, 0);
    for (const CurveShape &shape : curveShapes()) {
        auto *button = new QPushButton(shape.name, shapeRow);
        button->setToolTip(shape.description);
        // The click comes long after this loop has ended, so the lambda keeps its own copy of the
        // curve instead of a reference to shape.
        const Curve curve = shape.curve;
        connect(button, &QPushButton::clicked, this, [this, curve] { applyCurve(curve); });
        shapeLayout->addWidget(button);
    }
    shapeLayout->addStretch(1);
    layout->addWidget(shapeRow);

    canvas = new CurveCanvas(this);
    layout->addWidget(canvas, 1);

    infoLabel = new QLabel(this);
    infoLabel->setWordWrap(true);
    // infoText() marks its warnings with coloured spans, which plain text would show as tags.
    infoLabel->setTextFormat(Qt::RichText);
    layout->addWidget(infoLabel);

    // Has to come last: refresh() uses the buttons, the shape row, the title, the info label and
    // the canvas.
    refresh();
}

// Keeps the pointer, not a copy, so the project must outlive its use here. The indices stay as
// they were, and track() checks them against the new project.
void CurveEditor::setProject(Project *p)
{
    project = p;
    refresh();
}

// Takes indices unchecked. Values out of range are allowed and leave the editor disabled with the
// canvas showing its hint.
void CurveEditor::setSegment(int preset, int trackNumber, int segment)
{
    presetIndex = preset;
    trackIndex = trackNumber;
    segmentIndex = segment;
    refresh();
}

const Track *CurveEditor::track() const
{
    if (!project)
        return nullptr;
    // Read through a const reference: a non-const index would detach the project's lists
    // from the history's copies on every repaint.
    const Project &p = *project;
    if (presetIndex < 0 || presetIndex >= p.presets.size())
        return nullptr;
    const Preset &preset = p.presets[presetIndex];
    if (trackIndex < 0 || trackIndex >= preset.tracks.size())
        return nullptr;
    return &preset.tracks[trackIndex];
}

// The non-const indexing detaches the lists from copies that share their data, so the history
// keeps its old state. Call it only to write, and take references into the track afterwards, since
// those taken before may still point into the shared data.
Track *CurveEditor::editableTrack()
{
    if (!track())
        return nullptr;
    return &project->presets[presetIndex].tracks[trackIndex];
}

// A segment needs a key at both ends: with three keys the indices 0 and 1 pass, while 2 fails
// because there is no key 3. True also means that track() is not null, which callers rely on.
bool CurveEditor::segmentValid() const
{
    const Track *t = track();
    return t && segmentIndex >= 0 && segmentIndex + 1 < t->keys.size() &&
           segmentIndex < t->segments.size();
}

const CameraConfig *CurveEditor::camera() const
{
    const Track *t = track();
    return t ? std::as_const(*project).findCamera(t->cameraId) : nullptr;
}

// Under "All" the first enabled channel stands for the rest, so if only channels 2 and 4 are on,
// the result is 2. It falls back to 0, so the result can index an array even without a track.
int CurveEditor::editChannel() const
{
    if (channel >= 0)
        return channel;
    if (const Track *t = track()) {
        for (int c = 0; c < ChannelCount; ++c) {
            if (t->enabled[c])
                return c;
        }
    }
    return 0;
}

Curve CurveEditor::currentCurve() const
{
    // With no segment to read, callers still get a usable curve, a symmetric ease in and out.
    if (!segmentValid())
        return Curve{0.42, 0.0, 0.58, 1.0};
    return track()->segments[segmentIndex].curve[editChannel()];
}

// "All" includes the channels that are switched off, so one that is turned on later already has
// the shared curve.
QList<int> CurveEditor::targetChannels() const
{
    if (channel >= 0)
        return {channel};
    QList<int> all;
    for (int c = 0; c < ChannelCount; ++c)
        all.append(c);
    return all;
}

// True guarantees a valid segment, a camera and a speed table, which peakPercent() needs before it
// divides. Cameras with fixed speeds are excluded because they do not follow the curve; infoText()
// treats them separately.
bool CurveEditor::speedChecked(int c) const
{
    if (!segmentValid() || !isMotionChannel(c) || !track()->enabled[c])
        return false;
    const CameraConfig *cam = camera();
    return cam && cam->protocol != Protocol::PanasonicUe4 && !cam->calibration[c].speeds.isEmpty();
}

// NaN means that there is nothing to check, while a change in no time can give infinity, so
// callers test with isfinite(). A peak of 45 against a top speed of 30 gives 150.
double CurveEditor::peakPercent(int c) const
{
    if (!speedChecked(c))
        return std::numeric_limits<double>::quiet_NaN();
    return track()->peakSpeed(segmentIndex, c) / topSpeed(camera()->calibration[c]) * 100.0;
}

void CurveEditor::refresh()
{
    const bool valid = segmentValid();
    const Track *t = track();
    shapeRow->setEnabled(valid);
    // A channel that this track does not use falls back to "All" before the buttons are set, so
    // that no disabled button is left checked. Without a track the choice is kept for the next
    // one.
    if (channel >= ChannelCount || (channel >= 0 && t && !t->enabled[channel]))
        channel = -1;

    allButton->setEnabled(valid);
    allButton->setChecked(channel == -1);
    for (int i = 0; i < ChannelCount; ++i) {
        QPushButton *button = channelButtons[i];
        const bool on = valid && t->enabled[i];
        button->setEnabled(on);
        // Channels up to Iris keep their place even when off, so their tooltip can say how to turn
        // them on; later ones appear only while the track uses them.
        button->setVisible(on || i <= Iris);
        button->setChecked(channel == i);
        if (valid && !on) {
            button->setToolTip(bilingual("%1 is not part of this move. Turn it on with \"%2\" at "
                                         "the left of the timeline",
                                         "%1 はこの動きに入っていません。タイムライン左の"
                                         "「%2」でオンにします")
                                   .arg(channelName(i), QLatin1String(channelShortNames[i])));
        } else {
            button->setToolTip(
                bilingual("Edits the curve of %1 only", "%1 のカーブだけを編集します")
                    .arg(channelName(i)));
        }
    }

    if (valid) {
        const int keyCount = int(t->keys.size());
        const CameraConfig *cam = camera();
        const QString owner =
            cam ? bilingual(" (%1)", "（%1）").arg(cam->name) : QString();
        // The three texts go into one arg() call, which replaces them in a single pass: a camera
        // name containing "%1" is shown as typed.
        titleLabel->setText(bilingual("Segment motion: %1 → %2%3", "区間の動き：%1 → %2%3")
                                .arg(pointName(segmentIndex, keyCount),
                                     pointName(segmentIndex + 1, keyCount), owner));
    } else {
        titleLabel->setText(bilingual("Segment motion", "区間の動き"));
    }

    updateInfo();
    canvas->update();
}

// Expects a curve that is already clamped. It does not call refresh(), because neither the buttons
// nor the title depend on the curve's shape.
void CurveEditor::applyCurve(const Curve &curve)
{
    if (!segmentValid())
        return;
    Track *t = editableTrack();
    Segment &segment = t->segments[segmentIndex];
    for (int c : targetChannels())
        segment.curve[c] = curve;
    // Runs after the new curve is stored, because the handles beside smooth points are then
    // adjusted to it. The height just set there may therefore change again, and info line and
    // canvas must be updated after this.
    t->updateSmoothHandles();
    updateInfo();
    canvas->update();
    emit edited();
}

void CurveEditor::updateInfo()
{
    infoLabel->setText(infoText());
}

// Builds the facts first, joined on one line, and then adds the warnings, each on a line of its
// own. Cameras with fixed speeds leave through an earlier return, since the advice about curves
// does not apply to them.
QString CurveEditor::infoText() const
{
    if (!segmentValid())
        return QString();
    const Track &t = *track();
    const CameraConfig *cam = camera();
    const Key &from = t.keys[segmentIndex];
    const Key &to = t.keys[segmentIndex + 1];
    const double duration = to.t - from.t;

    QStringList parts;
    parts << bilingual("This segment: %1 s", "この区間：%1 秒").arg(QString::number(duration, 'f', 2));

    // Stays -1 when no channel limits the duration; longest has a meaning for the texts below only
    // when this is a channel.
    int limiting = -1;
    double longest = std::numeric_limits<double>::infinity();
    if (cam) {
        longest = t.maxSegmentDuration(segmentIndex, *cam, &limiting);
        if (limiting >= 0) {
            // Only a measured calibration gives a firm limit; otherwise the text says "about".
            const QString form = cam->calibration[limiting].measured
                                     ? bilingual("at most %1 s (%2)", "最長 %1 秒（%2）")
                                     : bilingual("at most about %1 s (%2)", "最長 約 %1 秒（%2）");
            parts << form.arg(QString::number(longest, 'f', 1), channelName(limiting));
        }
    }

    bool tooFast = false;
    for (int c = Pan; c <= Focus; ++c) {
        if (!speedChecked(c))
            continue;
        const double pct = peakPercent(c);
        // The same test as the timeline's red bar, so that the two never disagree: a segment
        // that needs exactly the top speed passes despite rounding. A change in no time has
        // no percentage to show, but it is still too fast.
        if (t.segmentTooFast(segmentIndex, c, *cam))
            tooFast = true;
        // Below 0.5 the number would be rounded to "0%", so a channel that hardly moves is left
        // out.
        if (std::isfinite(pct) && pct >= 0.5)
            parts << bilingual("%1 max %2%", "%1 最大 %2%")
                         .arg(channelName(c), QString::number(pct, 'f', 0));
    }

    // The loop above added nothing for such a camera, because speedChecked() is false for it. Here
    // the step and the arrival time take the place of the peak percentage.
    if (cam && cam->protocol == Protocol::PanasonicUe4) {
        bool tooShort = false;
        for (int c : {Pan, Tilt, Zoom}) {
            if (!t.enabled[c])
                continue;
            const double change = std::fabs(to.value[c] - from.value[c]);
            const QList<double> &speeds = cam->calibration[c].speeds;
            const int step = cam->speedStepFor(c, from.value[c], to.value[c], duration);
            const double speed = stepSpeed(step, speeds);
            // Without a table there is no step to name.
            if (!(change >= 1.0) || !(speed > 0.0))
                continue;
            // The arrival time is the change divided by the step's speed: 30 at 10 per second
            // reads 3.0 s, and the camera waits for the rest of the segment.
            parts << bilingual("%1: speed %2 of %3, there after %4 s",
                               "%1：速度 %2／%3、%4 秒で到着")
                         .arg(channelName(c), QString::number(step),
                              QString::number(speeds.size()),
                              QString::number(change / speed, 'f', 1));
            if (t.segmentTooFast(segmentIndex, c, *cam))
                tooShort = true;
        }
        QString text = parts.join(QChar(InfoSeparator));
        text += span(AmberSpan,
                     bilingual("This camera has only a few fixed speeds. It moves at the slowest "
                               "one that is in time and then waits; the curve is not used for "
                               "pan, tilt and zoom.",
                               "このカメラは決まった数段の速度でしか動きません。間に合う最も"
                               "遅い速度で動いてから待ちます。パン・チルト・ズームにはカーブが"
                               "使われません。"));
        if (tooShort)
            text += span(RedSpan, bilingual("Too short: the camera does not get there in time. "
                                            "Make the segment longer.",
                                            "短すぎます：カメラが時間内に着きません。"
                                            "区間を長くしてください。"));
        return text;
    }

    QString text = parts.join(QChar(InfoSeparator));
    if (tooFast)
        text += span(RedSpan, bilingual("This is faster than the camera can move. Make the "
                                        "segment longer or the curve gentler.",
                                        "カメラが動ける速さを超えています。区間を長くするか、"
                                        "カーブをゆるやかにしてください。"));
    // With a limit of 20 s, a segment of 25 s gets this warning and one of exactly 20 s does not.
    if (limiting >= 0 && longest < duration)
        text += span(AmberSpan,
                     bilingual("Too long: %1 would have to move slower than its slowest speed, "
                               "so it stops and goes. Shorten the segment or make the move "
                               "larger.",
                               "長すぎます：%1 が最も遅い速度よりさらに遅く動くことになるため、"
                               "止まっては動きます。区間を短くするか、動きを大きくしてください。")
                         .arg(channelName(limiting)));
    if (from.smooth || to.smooth)
        text += span(GreySpan, bilingual("Next to a smooth pass-through point, the handle height "
                                         "is set automatically so the speed stays continuous.",
                                         "なめらかに通る点の隣では、速さが途切れないように"
                                         "ハンドルの高さが自動で決まります。"));

    const Segment &segment = t.segments[segmentIndex];
    if (channel < 0) {
        const Curve &edited = segment.curve[editChannel()];
        bool differ = false;
        for (int c = 0; c < ChannelCount && !differ; ++c) {
            if (!t.enabled[c])
                continue;
            // Handles beside a smooth point are left out, since their heights are set
            // automatically and may differ between channels even after "All" was used. The first
            // handle belongs to the start point, the second to the end point.
            differ = (!from.smooth && handlesDiffer(segment.curve[c], edited, true)) ||
                     (!to.smooth && handlesDiffer(segment.curve[c], edited, false));
        }
        if (differ)
            text += span(AmberSpan,
                         bilingual("The channels have different curves here. Changing the curve "
                                   "under \"All\" makes them the same again.",
                                   "この区間ではチャンネルごとにカーブが違います。「すべて」で"
                                   "カーブを変えると、また同じになります。"));
    } else if (!t.automation[channel].isEmpty()) {
        text += span(AmberSpan, bilingual("%1 follows its recorded automation, so this curve has "
                                          "no effect.",
                                          "%1 は記録したオートメーションに従うため、このカーブは"
                                          "効きません。")
                                    .arg(channelName(channel)));
    } else if (from.value[channel] == to.value[channel]) {
        text += span(AmberSpan, bilingual("%1 has the same value at both points, so it does not "
                                          "move in this segment.",
                                          "%1 は両方の点で同じ値なので、この区間では動きません。")
                                    .arg(channelName(channel)));
    }
    return text;
}

} // namespace kr
