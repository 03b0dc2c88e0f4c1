/*
 * Builds one page of mode buttons and slider/spin box rows, and carries edits to the camera
 * gradually. A change in either widget goes through edit(), which sets the row's target; ease(),
 * on a timer, moves the row's sent value toward it, and send() hands rounded values to the driver
 * and to listeners. refresh() works the other way, writing the driver's state into the widgets but
 * leaving a row's value alone while it is being edited, eased or held. setDriver() drops eases in
 * progress, so flush() has to come first if their targets are still to reach the old camera.
 */
#include "widgets/lookpanel.h"

#include "model/bilingual.h"
#include "model/project.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// One mode button: its two labels, the mode it selects, its share of the row's width and its two
// tooltips. A button's index in the table is also its index in m_modeButtons.
struct ModeButton
{
    const char *english;
    const char *japanese;
    int mode;
    int stretch;
    const char *tipEnglish;
    const char *tipJapanese;
};

// The exposure row puts iris priority (3) before shutter priority (2).
constexpr ModeButton exposureButtons[LookPanel::modeCount] = {
    {"Auto", "オート", ExposureMode::Auto, 1, "The camera sets iris, shutter and gain by itself",
     "アイリス、シャッター、ゲインをカメラが自動で決めます"},
    {"Iris pri", "アイリス優先", ExposureMode::IrisPriority, 2,
     "You set the iris, the camera the rest. Needed to include the iris in a move",
     "アイリスはここで、残りはカメラが決めます。アイリスを動きに含めるときに必要です"},
    {"Shutter pri", "シャッター優先", ExposureMode::ShutterPriority, 2,
     "You set the shutter, the camera the rest", "シャッターはここで、残りはカメラが決めます"},
    {"Manual", "手動", ExposureMode::Manual, 1,
     "You set iris, shutter and gain. Needed to include gain or shutter in a move",
     "アイリス、シャッター、ゲインをここで決めます。ゲインやシャッターを動きに含めるときに必要です"},
};

// "One push" has to stay at index 1, because setOnePushState() colours the button at that index.
constexpr ModeButton whiteBalanceButtons[LookPanel::modeCount] = {
    {"Auto", "オート", WhiteBalanceMode::Auto, 1, "The camera adjusts the white balance by itself",
     "ホワイトバランスをカメラが自動で合わせます"},
    {"One push", "ワンプッシュ", WhiteBalanceMode::OnePush, 1,
     "Show a white object to the camera, then click twice: the first click turns the button red, "
     "the second one measures. The camera keeps the result.\nWithout a second click within 5 "
     "seconds nothing happens",
     "白いものをカメラに映してから 2 回クリックします。1 回目でボタンが赤くなり、2 回目で測ります。"
     "結果はカメラが覚えます。\n5 秒以内に 2 回目のクリックがなければ何も起きません"},
    {"Temp", "色温度", WhiteBalanceMode::Temperature, 1,
     "Fixed color temperature. Can be changed during a move",
     "色温度を固定します。動きの途中でも変えられます"},
    {"Manual", "手動", WhiteBalanceMode::Manual, 1,
     "Set with R gain and B gain. Can be changed during a move",
     "R ゲインと B ゲインで合わせます。動きの途中でも変えられます"},
};

// The order here is the order of the rows on the page; the same goes for exposureChannels.
const QList<int> pictureChannels = {ColorTemp, RGain, BGain, Saturation,
                                    Hue,       Brightness, Contrast, Sharpness};
const QList<int> exposureChannels = {Iris, Gain, Shutter, GainLimit, Wdr};

// The channel a mode button needs the camera to have; -1 for none.
int neededChannel(int kind, int mode)
{
    // The mode is tested together with the kind because the two kinds have separate mode numbers,
    // which may coincide.
    if (kind == LookPanel::Exposure && mode == ExposureMode::IrisPriority)
        return Iris;
    if (kind == LookPanel::Picture && mode == WhiteBalanceMode::Manual)
        return RGain;
    return -1;
}

const QColor lackingColour(62, 67, 76);

// Digits typed into a spin box and not committed yet (keyboard tracking is off): the camera's
// value must not be written over them.
bool typing(const QSpinBox *box)
{
    // The box shows its digits without group separators, while a locale may write 5600 as "5,600".
    // Without this option the two texts would differ for such values, and the row would count as
    // being typed in for good.
    QLocale locale = box->locale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return box->cleanText() != locale.toString(box->value());
}

} // namespace

// A kind other than Exposure becomes Picture. The channel list is chosen from m_kind, so m_kind
// has to stay declared before m_channels in the class.
LookPanel::LookPanel(int kind, QWidget *parent)
    : QWidget(parent),
      m_kind(kind == Exposure ? Exposure : Picture),
      m_channels(m_kind == Exposure ? exposureChannels : pictureChannels)
{
    const ModeButton *modes = m_kind == Exposure ? exposureButtons : whiteBalanceButtons;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(makeLabel(m_kind == Exposure ? bilingual("Exposure", "露出")
                                                   : bilingual("White balance", "ホワイトバランス"),
                                "muted", this));

    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(4);
    for (int i = 0; i < modeCount; ++i) {
        auto *button = new QPushButton(bilingual(modes[i].english, modes[i].japanese), this);
        button->setProperty("kind", QStringLiteral("compact"));
        button->setToolTip(bilingual(modes[i].tipEnglish, modes[i].tipJapanese));
        modeRow->addWidget(button, modes[i].stretch);
        connect(button, &QPushButton::clicked, this, [this, i] { chooseMode(i); });
        m_modeButtons[i] = button;
    }
    layout->addLayout(modeRow);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(1, 1);
    for (int r = 0; r < m_channels.size(); ++r) {
        const int ch = m_channels[r];
        const double step = channelStep(ch);
        Row &row = m_rows[ch];

        row.label = new QLabel(channelName(ch), this);
        row.label->setStyleSheet(QStringLiteral("color: %1").arg(channelColor(ch).name()));

        row.slider = new QSlider(Qt::Horizontal, this);
        // The slider counts steps and the spin box counts values: with a step of 100, the value
        // 5600 is slider position 56, and edit() gets 56 * 100 back. showValue() and refresh() use
        // the same conversion.
        row.slider->setRange(int(channelMin(ch) / step), int(channelMax(ch) / step));
        row.slider->setPageStep(1);

        row.spinBox = new QSpinBox(this);
        row.spinBox->setRange(int(channelMin(ch)), int(channelMax(ch)));
        row.spinBox->setSingleStep(int(step));
        row.spinBox->setSuffix(channelUnit(ch));
        // With tracking off, valueChanged comes when the entry is committed, not at each digit, so
        // typing 5600 does not send the camera toward 5 and 56 on the way.
        row.spinBox->setKeyboardTracking(false);
        row.spinBox->setFixedWidth(96);

        grid->addWidget(row.label, r, 0);
        grid->addWidget(row.slider, r, 1);
        grid->addWidget(row.spinBox, r, 2);
        // A value to show until a camera reports its own. showValue() blocks the signals, so
        // nothing is sent.
        showValue(ch, channelDefault(ch));

        connect(row.slider, &QSlider::valueChanged, this,
                [this, ch, step](int v) { edit(ch, v * step); });
        connect(row.spinBox, &QSpinBox::valueChanged, this, [this, ch](int v) { edit(ch, v); });
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    m_onePushTimer = new QTimer(this);
    m_onePushTimer->setObjectName(QStringLiteral("onePushTimer"));
    m_onePushTimer->setSingleShot(true);
    // The one timer ends both states: an armed button that got no second click, and a measurement
    // whose end was not reported in time.
    connect(m_onePushTimer, &QTimer::timeout, this, [this] { setOnePushState(0); });

    m_easeTimer = new QTimer(this);
    m_easeTimer->setObjectName(QStringLiteral("easeTimer"));
    // A coarse timer may drift by some percent of its interval; the precise type keeps the ease
    // ticks even.
    m_easeTimer->setTimerType(Qt::PreciseTimer);
    m_easeTimer->setInterval(easeIntervalMs);
    connect(m_easeTimer, &QTimer::timeout, this, &LookPanel::ease);
}

// An index outside the table gives 0 instead of reading past its end.
int LookPanel::modeOf(int index) const
{
    const ModeButton *modes = m_kind == Exposure ? exposureButtons : whiteBalanceButtons;
    return index >= 0 && index < modeCount ? modes[index].mode : 0;
}

// Moves the page to another camera, or to none with null. Reports from the old driver are cut
// first, and m_driver is a QPointer, so a driver that was already deleted reads as null here and
// is skipped.
void LookPanel::setDriver(CameraDriver *driver)
{
    if (m_driver)
        disconnect(m_driver, nullptr, this, nullptr);
    m_driver = driver;
    if (m_kind == Picture) {
        setOnePushState(0);
        if (driver)
            connect(driver, &CameraDriver::onePushFinished, this, [this] {
                // Only a running measurement is ended. If one timed out and the operator has armed
                // the button again, a late report of the old one must not disarm it.
                if (m_onePushState == 2)
                    setOnePushState(0);
            });
    }
    for (int ch : m_channels) {
        // A target set for the old camera must not go on easing on the new one.
        m_rows[ch].easing = false;
        // Long enough ago that the new camera's values show at the next refresh.
        m_rows[ch].sentAt = -10;
    }
}

// Puts a value into both widgets of a row with their signals blocked. Otherwise each setValue()
// would come back through edit() and a value reported by the camera would be sent to it as if the
// operator had changed it.
void LookPanel::showValue(int ch, double value)
{
    Row &row = m_rows[ch];
    const QSignalBlocker sliderBlock(row.slider);
    const QSignalBlocker spinBlock(row.spinBox);
    row.slider->setValue(int(std::lround(value / channelStep(ch))));
    row.spinBox->setValue(int(std::lround(value)));
}

// Takes a change from either widget, in channel units. The rounded value is written back to both,
// so they agree, and becomes the target. A row already easing keeps its sent value and just heads
// for the new target, so dragging the slider does not restart the movement.
void LookPanel::edit(int ch, double x)
{
    Row &row = m_rows[ch];
    const double v = roundValue(ch, x);
    showValue(ch, v);
    row.target = v;
    // A new ease starts from the camera's reported value. When that is not known the start equals
    // the target, so the first tick snaps and sends the value in one go.
    if (!row.easing)
        row.sent = m_driver && m_driver->known[ch] ? m_driver->value[ch] : v;
    row.easing = true;
    row.sentAt = now();
    // The first step goes out at once instead of after a full interval. If the timer is already
    // running for another row, its next tick picks this row up too.
    if (!m_easeTimer->isActive()) {
        ease();
        m_easeTimer->start();
    }
}

// One tick for all rows. The step is 18 % of the remaining distance, capped at 4 % of the row's
// range: on a range of 0 to 100, going from 0 to 50 asks for 9 but moves 4. The cap rules until
// about 22 units remain; from there the steps shrink with the distance.
void LookPanel::ease()
{
    bool anyEasing = false;
    for (int ch : m_channels) {
        Row &row = m_rows[ch];
        if (!row.easing)
            continue;
        anyEasing = true;
        const double before = roundValue(ch, row.sent);
        // The spin box carries the limits refresh() took from the driver, so the cap follows the
        // range of this camera.
        const double span = (row.spinBox->maximum() - row.spinBox->minimum()) * easeRangeShare;
        const double delta = std::clamp((row.target - row.sent) * easeShare, -span, span);
        // The sent value keeps its fraction. Rounding it here would lose steps smaller than half a
        // channel step, and a short ease would stall.
        row.sent += delta;
        bool stopped = false;
        // A share of the remainder alone would never arrive. With a step of 1 and a distance of 2,
        // the remainder goes 1.64, 1.34, 1.10, 0.90, 0.74, 0.61 and then 0.50, which is below 0.6
        // steps, so the seventh tick lands on the target.
        if (std::abs(row.target - row.sent) < snapSteps * channelStep(ch)) {
            row.sent = row.target;
            row.easing = false;
            stopped = true;
        }
        // Stamped at each tick, sent or not, so the hold time in refresh() counts from the end of
        // the ease.
        row.sentAt = now();
        // Ticks that do not change the rounded value send nothing. The final one is sent
        // regardless, so that an edit to the value already set still reaches the camera once.
        if (roundValue(ch, row.sent) != before || stopped)
            send(ch);
    }
    // One tick after the last row came to rest.
    if (!anyEasing)
        m_easeTimer->stop();
}

// Jumps each easing row to its target and sends it once; rows at rest send nothing. The timer is
// left running and stops itself at its next tick, when it finds no row easing.
void LookPanel::flush()
{
    for (int ch : m_channels) {
        Row &row = m_rows[ch];
        if (!row.easing)
            continue;
        row.sent = row.target;
        row.easing = false;
        row.sentAt = now();
        send(ch);
    }
}

// The signal goes out without a driver too, so listeners still learn of edits made with no camera.
void LookPanel::send(int ch)
{
    const double v = roundValue(ch, m_rows[ch].sent);
    if (m_driver)
        m_driver->applyLook(ch, v);
    emit touched(ch, v);
}

// Applies the clicked mode. For one push the first click just arms and returns before modeChosen
// is emitted; a click during a measurement is ignored; choosing another white-balance mode cancels
// either state.
void LookPanel::chooseMode(int index)
{
    if (!m_driver)
        return;
    const int mode = modeOf(index);
    if (m_kind == Exposure) {
        m_driver->setExposureMode(mode);
    } else if (mode == WhiteBalanceMode::OnePush) {
        // The first click only arms; the second, within the window, measures.
        if (m_onePushState == 0) {
            setOnePushState(1);
            return;
        }
        if (m_onePushState == 2)
            return;
        // State 2 is set before the driver is called, so that a finish reported during the call
        // would be recognised and end it.
        setOnePushState(2);
        m_driver->setWhiteBalanceMode(mode);
    } else {
        setOnePushState(0);
        m_driver->setWhiteBalanceMode(mode);
    }
    // Shows the new mode without waiting for the owner's next refresh. Both flags are true because
    // refresh() leaves a mode button clickable only when they are.
    refresh(true, true);
    emit modeChosen(m_kind == Exposure);
}

// Each non-zero state starts the timer afresh, so the measurement gets its full 5 seconds however
// late the second click came.
void LookPanel::setOnePushState(int state)
{
    m_onePushState = state;
    if (state != 0)
        m_onePushTimer->start(onePushMs);
    else
        m_onePushTimer->stop();
    // On the exposure page index 1 is another button, which must not be touched.
    if (m_kind == Picture)
        setStyleProperty(m_modeButtons[1], "live", state != 0);
}

// A missing channel is explained before anything else; an empty string means that the row needs no
// explanation.
QString LookPanel::rowToolTip(int ch, bool lacking) const
{
    const bool ue4 = m_driver && m_driver->config.protocol == Protocol::PanasonicUe4;
    if (lacking)
        return ue4 ? bilingual("This camera does not have it", "このカメラにはありません")
                   : bilingual("This camera does not support it", "このカメラでは使えません");
    switch (ch) {
    case ColorTemp:
        if (ue4)
            return bilingual("This camera has two steps: 3200 K and 5600 K",
                             "このカメラは 3200 K と 5600 K の 2 段階です");
        break;
    case Gain:
        return ue4 ? bilingual("Works in manual exposure. One step is 3 dB",
                               "手動露出のときに効きます。1 段は 3 dB です")
                   : bilingual("Works in manual exposure. If the camera does not tell its gain, "
                               "this is the value last set here",
                               "手動露出のときに効きます。カメラがゲインを知らせないときは、"
                               "ここで最後に設定した値です");
    case Shutter:
        return bilingual("Number of the shutter step of the camera: larger is faster and darker",
                         "カメラのシャッターの段の番号です。大きいほど速く、暗くなります");
    case GainLimit:
        return bilingual("How far the automatic exposure may raise the gain",
                         "自動露出がゲインをどこまで上げてよいか");
    case Wdr:
        return bilingual("Wide dynamic range: lifts the dark parts",
                         "ワイドダイナミックレンジ：暗い部分を明るくします");
    default:
        break;
    }
    return QString();
}

// Brings buttons and rows in line with the driver. It may be called often: styles and tooltips go
// through helpers that act on a change, and values are written only into rows nobody is working
// on.
void LookPanel::refresh(bool valuesEnabled, bool modesEnabled)
{
    // Losing control of the camera cancels an armed or measuring one push, so a click after
    // control returns cannot complete an old arming.
    if (m_onePushState != 0 && !(valuesEnabled && modesEnabled))
        setOnePushState(0);

    CameraDriver *driver = m_driver;
    const int currentMode = !driver ? 0
                            : m_kind == Exposure ? driver->exposureMode
                                                 : driver->whiteBalanceMode;
    for (int i = 0; i < modeCount; ++i) {
        const int mode = modeOf(i);
        const int needs = neededChannel(m_kind, mode);
        const bool lacking = needs >= 0 && driver && driver->config.unsupported[needs];
        m_modeButtons[i]->setEnabled(valuesEnabled && modesEnabled && !lacking);
        setStyleProperty(m_modeButtons[i], "active",
                         driver && currentMode == mode && valuesEnabled);
    }

    const double t = now();
    for (int ch : m_channels) {
        Row &row = m_rows[ch];
        const bool lacking = driver && driver->config.unsupported[ch];
        // A row is open when the camera has the channel and its current modes leave that channel
        // to the operator.
        const bool adjustable = valuesEnabled && driver && !lacking &&
                                channelAdjustable(ch, driver->exposureMode,
                                                  driver->whiteBalanceMode);
        row.label->setEnabled(!lacking);
        setStyleSheetIfChanged(row.label,
                               QStringLiteral("color: %1")
                                   .arg((lacking ? lackingColour : channelColor(ch)).name()));
        row.slider->setEnabled(adjustable);
        row.spinBox->setEnabled(adjustable);
        const QString tip = rowToolTip(ch, lacking);
        setToolTipIfChanged(row.label, tip);
        setToolTipIfChanged(row.slider, tip);
        setToolTipIfChanged(row.spinBox, tip);

        if (!driver)
            continue;
        const int lo = int(driver->minimum(ch));
        const int hi = int(driver->maximum(ch));
        // Cameras differ in their limits. The signals are blocked because a narrower range clamps
        // the current value, and that change would otherwise go through edit() to the camera.
        if (hi != row.spinBox->maximum() || lo != row.spinBox->minimum()) {
            const QSignalBlocker sliderBlock(row.slider);
            const QSignalBlocker spinBlock(row.spinBox);
            const double step = channelStep(ch);
            row.spinBox->setRange(lo, hi);
            row.slider->setRange(int(lo / step), int(hi / step));
        }
        // Four reasons to leave the widgets alone: the slider is held, digits are uncommitted, the
        // row is easing, or its last value is younger than 1.5 s and the camera may still report
        // the old one.
        const bool busy = row.slider->isSliderDown() || typing(row.spinBox) || row.easing ||
                          t - row.sentAt < holdSeconds;
        if (driver->known[ch] && !busy)
            showValue(ch, driver->value[ch]);
    }
}

} // namespace kr
