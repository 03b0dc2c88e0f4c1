/*
 * Operates one camera at a time through its driver and shows what that driver reports. Pad and
 * slider movements are turned into signed speed steps and sent at once, and the last step sent per
 * axis is remembered, so that a stop goes out only to an axis that was set moving from here. In
 * the other direction a timer asks the driver for positions and look values, and refresh() copies
 * the driver's state into the widgets without waiting for answers. setDriver() switches cameras
 * and settles what the old one is owed, while setManualEnabled() decides whether movements get
 * through.
 */
#include "widgets/livepanel.h"

#include "model/bilingual.h"
#include "ui/theme.h"
#include "widgets/framingview.h"
#include "widgets/lookpanel.h"
#include "widgets/padwidget.h"
#include "widgets/quickpanel.h"
#include "widgets/springslider.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

constexpr int framingHeight = 96;
constexpr int padHeight = 120;
constexpr int quickCount = 10;
constexpr int quickColumns = 5;
// Shown in place of a number for a channel whose value is unknown, unsupported or not finite.
const QString noValue = QStringLiteral("\u2014");

QPushButton *makeButton(const QString &text, const QString &tip, const char *name,
                        QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    return button;
}

// The number of speeds is also the highest step for that channel. With an empty table each step
// comes out as 0 and the axis cannot be driven from here.
int speedTableSize(const CameraDriver *driver, int ch)
{
    return int(driver->config.calibration[ch].speeds.size());
}

// A signed step for a signed component: a component >= 0 gives a non-negative step.
int signedStep(double component, int steps)
{
    const int magnitude = manualDriveStep(std::abs(component), steps);
    return component >= 0 ? magnitude : -magnitude;
}

} // namespace

// Turns a deflection from 0 to 1 into a step from 1 to steps. Squaring gives finer control near
// the centre: with 8 steps, half deflection outside the dead zone gives 0.25 * 8 = 2, and full
// deflection gives 8.
int manualDriveStep(double fraction, int steps)
{
    // Written as a negated comparison so that NaN also ends up as no movement.
    if (!(fraction >= manualDeadZone) || steps < 1)
        return 0;
    // Rounded up, so a small deflection just past the dead zone still moves the camera. The clamp
    // below caps a deflection above 1 at the top speed.
    const double step = std::ceil(fraction * fraction * steps);
    return int(std::clamp(step, 1.0, double(steps)));
}

// Builds the panel from top to bottom. m_pages has to exist before buildLensPage() runs, since
// that page takes it as its parent.
LivePanel::LivePanel(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(makeLabel(bilingual("CONTROL", "カメラ操作"), "deckTag", this));
    top->addSpacing(4);
    m_heading = makeLabel(bilingual("No camera selected", "カメラが選ばれていません"), "heading",
                          this);
    m_heading->setObjectName(QStringLiteral("heading"));
    // A long camera name must not widen the panel past its column and push the controls
    // under the scroll bar; it is cut at the right instead.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_heading, 1);
    m_state = makeLabel(QString(), "state", this);
    m_state->setObjectName(QStringLiteral("state"));
    top->addWidget(m_state);
    outer->addLayout(top);

    m_framingView = new FramingView(this);
    m_framingView->setFixedHeight(framingHeight);
    outer->addWidget(m_framingView);

    outer->addWidget(makeSectionHeader(bilingual("Current values", "今の値"), this));
    QWidget *inset = makePanel(this, "inset");
    buildValues(inset);
    outer->addWidget(inset);

    outer->addWidget(makeSectionHeader(bilingual("Manual control", "手動で操作"), this));
    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(4);
    auto *tabGroup = new QButtonGroup(this);
    tabGroup->setExclusive(true);
    const QString tabNames[3] = {bilingual("PTZ / lens", "PTZ・レンズ"),
                                 bilingual("Picture", "色・画質"), bilingual("Exposure", "露出")};
    m_pages = new QStackedWidget(this);
    // The tab number doubles as the page index, so the names must stay in the order in which the
    // pages are added further down.
    for (int i = 0; i < 3; ++i) {
        auto *tab = new QPushButton(tabNames[i], this);
        tab->setObjectName(QStringLiteral("tab%1").arg(i));
        tab->setProperty("kind", QStringLiteral("tab"));
        tab->setCheckable(true);
        tab->setChecked(i == 0);
        tabGroup->addButton(tab, i);
        tabRow->addWidget(tab, 1);
        connect(tab, &QPushButton::clicked, m_pages, [this, i] { m_pages->setCurrentIndex(i); });
        m_tabs[i] = tab;
    }
    outer->addLayout(tabRow);

    m_pages->addWidget(buildLensPage());
    // The lens page is page 0, so kind 0 becomes page 1 under the Picture tab and kind 1 becomes
    // page 2 under Exposure.
    for (int kind = 0; kind < 2; ++kind) {
        auto *look = new LookPanel(kind, m_pages);
        connect(look, &LookPanel::touched, this, &LivePanel::valueTouched);
        connect(look, &LookPanel::modeChosen, this, &LivePanel::modeChosen);
        m_pages->addWidget(look);
        m_lookPanels[kind] = look;
    }
    outer->addWidget(m_pages);

    outer->addWidget(makeSectionHeader(bilingual("Points", "点にする"), this));
    auto *points = new QVBoxLayout;
    points->setContentsMargins(0, 0, 0, 0);
    points->setSpacing(4);
    m_addPointButton = makeButton(
        bilingual("Add current position as a point", "今の位置を点として追加"),
        bilingual("Creates a point at the playhead with this camera's current position (the "
                  "first point is the start, the last is the end)",
                  "再生位置に、このカメラの今の位置で点を作ります（最初の点が始まり、"
                  "最後の点が終わりです）"),
        "addPointButton", this);
    points->addWidget(m_addPointButton);
    auto *pointRow = new QHBoxLayout;
    pointRow->setSpacing(4);
    m_updatePointButton =
        makeButton(bilingual("Update point", "点を今の位置に"),
                   bilingual("Gives the selected point the current position of the camera",
                             "選んだ点をカメラの今の位置にします"),
                   "updatePointButton", this);
    m_gotoPointButton = makeButton(bilingual("Go to point", "点へ動かす"),
                                   bilingual("Moves the camera to the selected point",
                                             "カメラを選んだ点へ動かします"),
                                   "gotoPointButton", this);
    pointRow->addWidget(m_updatePointButton, 1);
    pointRow->addWidget(m_gotoPointButton, 1);
    points->addLayout(pointRow);
    outer->addLayout(points);
    // The panel knows nothing about points. These buttons only pass the request on, and
    // setPointButtons() tells them when they may be used.
    connect(m_addPointButton, &QPushButton::clicked, this, &LivePanel::addPointRequested);
    connect(m_updatePointButton, &QPushButton::clicked, this, &LivePanel::updatePointRequested);
    connect(m_gotoPointButton, &QPushButton::clicked, this, &LivePanel::gotoPointRequested);

    m_quickPanel = new QuickPanel(quickCount, quickColumns, false, this);
    outer->addWidget(m_quickPanel);
    outer->addStretch(1);

    // Runs for the panel's whole life, with or without a driver; poll() checks for one on each
    // tick.
    m_pollTimer = new QTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("pollTimer"));
    m_pollTimer->setInterval(pollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &LivePanel::poll);
    m_pollTimer->start();

    setDriver(nullptr);
    // setDriver leaves a panel without a driver alone; it still needs its first look.
    refresh();
}

// Creates one caption and one value label per channel. The channels up to Iris get large columns
// side by side, and the others go into a smaller grid beneath, six to a row.
void LivePanel::buildValues(QWidget *inset)
{
    auto *grid = new QGridLayout(inset);
    grid->setContentsMargins(6, 5, 6, 5);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    auto *small = new QGridLayout;
    small->setHorizontalSpacing(2);
    small->setVerticalSpacing(0);
    small->setContentsMargins(0, 4, 0, 0);
    // Relies on the channels from 0 to Iris being the ones to show large.
    constexpr int bigColumns = Iris + 1;
    constexpr int smallColumns = 6;

    for (int ch = 0; ch < ChannelCount; ++ch) {
        const bool big = ch < bigColumns;
        auto *caption =
            new QLabel(big ? channelName(ch) : QString::fromLatin1(channelShortNames[ch]), inset);
        caption->setStyleSheet(
            QStringLiteral("color: %1; font-size: 11px").arg(channelColor(ch).name()));
        QLabel *value = makeLabel(noValue, big ? "value" : "valueSmall", inset);
        value->setObjectName(QStringLiteral("value%1").arg(ch));
        // The small captions are abbreviated, so the tooltip carries the full channel name.
        for (QLabel *label : {caption, value}) {
            label->setAlignment(Qt::AlignCenter);
            label->setToolTip(channelName(ch));
        }
        if (big) {
            grid->addWidget(caption, 0, ch);
            grid->addWidget(value, 1, ch);
        } else {
            // Each small channel takes two grid rows, caption above value, hence the factor 2. The
            // eighth one (offset 7) lands in column 1 with its caption in row 2 and its value in
            // row 3.
            const int column = (ch - bigColumns) % smallColumns;
            const int row = 2 * ((ch - bigColumns) / smallColumns);
            small->addWidget(caption, row, column);
            small->addWidget(value, row + 1, column);
        }
        // Kept by channel number, which is how refresh() finds the label to write to.
        m_valueLabels[ch] = value;
    }
    grid->addLayout(small, 2, 0, 1, bigColumns);
    for (int c = 0; c < bigColumns; ++c)
        grid->setColumnStretch(c, 1);
    for (int c = 0; c < smallColumns; ++c)
        small->setColumnStretch(c, 1);
}

// Returns the page without adding it to the stack; the constructor does that, and so fixes its
// place as the first page.
QWidget *LivePanel::buildLensPage()
{
    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    m_pad = new PadWidget(page);
    m_pad->setObjectName(QStringLiteral("pad"));
    m_pad->setFixedHeight(padHeight);
    layout->addWidget(m_pad);
    connect(m_pad, &PadWidget::moved, this, &LivePanel::manualPanTilt);

    m_homeButton = makeButton(
        bilingual("Home position", "ホームに戻る"),
        bilingual("Turns the camera back to its home position (pan and tilt). Some cameras, like "
                  "the FMK20SDI, zoom out as well. Esc stops it",
                  "カメラをホームの位置（パンとチルト）に戻します。FMK20SDI など、"
                  "ズームも広角に戻るカメラがあります。Esc で止まります"),
        "homeButton", page);
    // Clicking the button leaves the keyboard focus where it was.
    m_homeButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_homeButton);
    connect(m_homeButton, &QPushButton::clicked, this, [this] {
        if (!m_driver || !m_manualEnabled)
            return;
        // A pan or tilt still driven from here (a deck key held) would cancel home with its
        // stop; stopped now, the later release repeats a stop and sends nothing.
        if (m_lastPanStep != 0 || m_lastTiltStep != 0) {
            m_driver->drivePanTilt(0, 0);
            m_lastPanStep = m_lastTiltStep = 0;
        }
        m_driver->home();
    });

    auto *form = new QFormLayout;
    m_zoomSlider = makeSpringSlider(page);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setToolTip(bilingual("Left for wide, right for tele. Stops when released",
                                       "左で広角、右で望遠。離すと止まります"));
    form->addRow(bilingual("Zoom", "ズーム"), m_zoomSlider);
    m_focusSlider = makeSpringSlider(page);
    m_focusSlider->setObjectName(QStringLiteral("focusSlider"));
    m_focusSlider->setToolTip(
        bilingual("Left for near, right for far (in manual focus). Stops when released",
                  "左で近く、右で遠く（手動フォーカスのとき）。離すと止まります"));
    form->addRow(bilingual("Focus", "フォーカス"), m_focusSlider);
    // The sliders report each change of position. A position inside the dead zone becomes step 0,
    // which is the stop command.
    connect(m_zoomSlider, &QSlider::valueChanged, this, &LivePanel::manualZoom);
    connect(m_focusSlider, &QSlider::valueChanged, this, &LivePanel::manualFocus);

    auto *focusModes = new QHBoxLayout;
    m_afButton = makeButton(QStringLiteral("AF"),
                            bilingual("Switch to auto focus", "オートフォーカスにします"),
                            "afButton", page);
    m_mfButton = makeButton(QStringLiteral("MF"),
                            bilingual("Switch to manual focus (needed to include focus in a move)",
                                      "手動フォーカスにします（フォーカスを動きに含めるときに必要です）"),
                            "mfButton", page);
    focusModes->addWidget(m_afButton);
    focusModes->addWidget(m_mfButton);
    focusModes->addStretch(1);
    form->addRow(focusModes);
    // Focus mode goes straight to the driver and leaves the remembered focus step as it is.
    connect(m_afButton, &QPushButton::clicked, this, [this] {
        if (m_driver)
            m_driver->setManualFocus(false);
    });
    connect(m_mfButton, &QPushButton::clicked, this, [this] {
        if (m_driver)
            m_driver->setManualFocus(true);
    });
    layout->addLayout(form);
    return page;
}

// Setting the same driver again returns early, so a movement in progress is not interrupted.
void LivePanel::setDriver(CameraDriver *driver)
{
    if (driver == m_driver)
        return;
    // Has to happen before m_driver and the remembered steps are replaced, because those steps say
    // which stops the old camera still needs.
    if (CameraDriver *old = m_driver) {
        // A lens or head left running would go on moving the camera no one looks at.
        sendOwedStops(old);
        // Ends the old driver's online signal to this panel, which would otherwise go on
        // triggering refreshes for a camera that is no longer shown.
        disconnect(old, nullptr, this, nullptr);
    }
    m_driver = driver;
    for (LookPanel *look : m_lookPanels)
        look->setDriver(driver);
    // Nothing has been sent to the new driver yet, so it is owed no stops.
    m_lastPanStep = m_lastTiltStep = m_lastZoomStep = m_lastFocusStep = 0;
    if (driver)
        connect(driver, &CameraDriver::onlineChanged, this, &LivePanel::refresh);
    refresh();
}

// Sends a stop only to what was set moving from this panel, so a movement started elsewhere is not
// cut off. Pan and tilt share one command, so either of them is enough to send it. The remembered
// steps are left as they are; resetting them is up to the caller.
void LivePanel::sendOwedStops(CameraDriver *driver)
{
    if (m_lastPanStep != 0 || m_lastTiltStep != 0)
        driver->drivePanTilt(0, 0);
    if (m_lastZoomStep != 0)
        driver->driveZoom(0);
    if (m_lastFocusStep != 0)
        driver->driveFocus(0);
}

// As the blocked signals keep the manual handlers from running, the remembered steps survive this
// call, and stopManualDrive() can still see which stops are due.
void LivePanel::restControls()
{
    // Signals blocked: bringing the controls to rest must not send anything by itself.
    {
        const QSignalBlocker block(m_pad);
        m_pad->stopDrag();
    }
    for (QSlider *slider : {m_zoomSlider, m_focusSlider}) {
        const QSignalBlocker block(slider);
        // The cast relies on both sliders coming from makeSpringSlider().
        static_cast<SpringSlider *>(slider)->rest();
    }
}

// The controls come to rest first without sending, then the stops follow from the remembered
// steps, and only then are the steps cleared. Clearing them earlier would leave the camera moving.
void LivePanel::stopManualDrive()
{
    restControls();
    if (m_driver)
        sendOwedStops(m_driver);
    m_lastPanStep = m_lastTiltStep = m_lastZoomStep = m_lastFocusStep = 0;
}

// Only a real change touches the controls or steps; repeating the current state just refreshes.
// When control goes off the remembered steps are kept on purpose, so that a later release of a
// held axis can still send its stop.
void LivePanel::setManualEnabled(bool enabled)
{
    if (enabled != m_manualEnabled) {
        // Going off sends nothing: the run's first moves already went out, a stop would cancel
        // them. Coming back, the camera is no longer where the last steps left it.
        if (!enabled)
            restControls();
        else
            m_lastPanStep = m_lastTiltStep = m_lastZoomStep = m_lastFocusStep = 0;
    }
    m_manualEnabled = enabled;
    refresh();
}

// Recording keeps the values in the look panels available while manual control is off; see
// valuesOk in refresh().
void LivePanel::setRecording(bool recording)
{
    m_recording = recording;
    refresh();
}

void LivePanel::setPointButtons(bool canAdd, bool keySelected)
{
    m_addPointButton->setEnabled(canAdd);
    m_updatePointButton->setEnabled(keySelected);
    m_gotoPointButton->setEnabled(keySelected);
}

// Clicks the tab instead of switching the stack, so that the checked tab and the visible page
// change together.
void LivePanel::showPicturePage()
{
    m_tabs[1]->click();
}

void LivePanel::flushLookValues()
{
    for (LookPanel *look : m_lookPanels)
        look->flush();
}

// Takes the deflection of both axes, corrects the direction, converts it to steps and sends them
// only if they differ from the last pair.
void LivePanel::manualPanTilt(double x, double y)
{
    if (!m_driver)
        return;
    const CameraConfig &config = m_driver->config;
    // Two reversals cancel out: x changes sign only when exactly one of the two flags is set.
    if (config.calibration[Pan].inverted != config.reversePan)
        x = -x;
    if (config.calibration[Tilt].inverted != config.reverseTilt)
        y = -y;
    int pan = signedStep(x, speedTableSize(m_driver, Pan));
    int tilt = signedStep(y, speedTableSize(m_driver, Tilt));
    // With manual control off, a nonzero step is replaced by the last one sent. If pan last went
    // out as 3 and tilt as 0, an incoming 5 for pan becomes 3 again and nothing is sent, while an
    // incoming 0 passes and stops the axis. An axis that was at rest stays at 0.
    if (!m_manualEnabled) {
        // Only a stop for an axis this panel set moving gets through.
        if (pan != 0)
            pan = m_lastPanStep;
        if (tilt != 0)
            tilt = m_lastTiltStep;
    }
    // Many small pad movements fall on the same step, and repeating it would only load the
    // connection to the camera.
    if (pan == m_lastPanStep && tilt == m_lastTiltStep)
        return;
    m_lastPanStep = pan;
    m_lastTiltStep = tilt;
    m_driver->drivePanTilt(pan, tilt);
}

// Scales the lever to -1..1 and applies the direction. Half the lever's travel with 8 speeds gives
// 2, or -2 when flipped, provided it lies outside the dead zone. The driver must not be null,
// which both callers check.
int LivePanel::leverStep(int lever, int ch, bool flip) const
{
    const double fraction = lever / double(SpringSlider::leverMax);
    return signedStep(flip ? -fraction : fraction, speedTableSize(m_driver, ch));
}

void LivePanel::manualZoom(int lever)
{
    if (!m_driver)
        return;
    const CameraConfig &config = m_driver->config;
    const int step = leverStep(lever, Zoom, config.calibration[Zoom].inverted != config.reverseZoom);
    // With manual control off, only a stop gets through, and only if the zoom was last set moving
    // from here. With it on, each change is sent, even if the step is the same as before.
    if (!m_manualEnabled && (step != 0 || m_lastZoomStep == 0))
        return;
    m_lastZoomStep = step;
    m_driver->driveZoom(step);
}

void LivePanel::manualFocus(int lever)
{
    if (!m_driver)
        return;
    // Focus has no reverse flag of its own.
    const int step = leverStep(lever, Focus, m_driver->config.calibration[Focus].inverted);
    // Same rule as for the zoom: a held focus can still be released, but no new movement can
    // begin.
    if (!m_manualEnabled && (step != 0 || m_lastFocusStep == 0))
        return;
    m_lastFocusStep = step;
    m_driver->driveFocus(step);
}

// Asks for the large channels on each tick and shares the remaining requests out over several
// ticks, which keeps the traffic per tick bounded. An offline camera is not asked at all.
void LivePanel::poll()
{
    CameraDriver *driver = m_driver;
    if (driver && driver->online) {
        for (int ch = Pan; ch <= Iris; ++ch)
            driver->requestPosition(ch);
        // These slower requests pause while manual control is off, leaving only the positions
        // above.
        if (m_manualEnabled) {
            for (int i = 0; i < pollStepsPerTick; ++i) {
                // The cursor walks from pollFirst to the channel before pollLook. Reaching
                // pollLook spends one turn on the look request and starts over, so that request
                // comes round once per cycle.
                if (m_pollCursor >= pollLook) {
                    driver->requestLook();
                    m_pollCursor = pollFirst;
                } else {
                    driver->requestPosition(m_pollCursor);
                    ++m_pollCursor;
                }
            }
        }
    }
    // Also runs without a driver or while offline, so the display follows such changes too.
    refresh();
}

// Only reads the driver's state and writes it to the widgets; it sends no command. It can
// therefore be called from any place where something may have changed.
void LivePanel::refresh()
{
    CameraDriver *driver = m_driver;
    const bool online = driver && driver->online;
    // Without a driver the view keeps the configuration of the last camera.
    if (driver)
        m_framingView->setCamera(driver->config);
    // The main window never titles this view; without the online state an offline camera's
    // last frame would look current.
    m_framingView->setTitle(QString(), online, false);

    m_heading->setText(driver ? driver->config.name
                              : bilingual("No camera selected", "カメラが選ばれていません"));
    m_state->setText(!driver  ? QString()
                     : online ? bilingual("Online", "接続中")
                              : bilingual("Offline", "未接続"));
    m_state->setVisible(driver != nullptr);
    setStyleProperty(m_state, "tone", online ? QStringLiteral("ready") : QString());

    // The widgets are first enabled as a group. The checks for unsupported zoom and focus must
    // come afterwards, since they only switch off what this step has switched on.
    const bool manualOk = online && m_manualEnabled;
    for (QWidget *w : std::initializer_list<QWidget *>{m_pad, m_zoomSlider, m_focusSlider,
                                                       m_homeButton, m_afButton, m_mfButton})
        w->setEnabled(manualOk);
    if (driver && driver->config.unsupported[Zoom])
        m_zoomSlider->setEnabled(false);
    if (driver && driver->config.unsupported[Focus])
        for (QWidget *w : std::initializer_list<QWidget *>{m_focusSlider, m_afButton, m_mfButton})
            w->setEnabled(false);

    // The look panels receive two permissions. This one also holds during a recording with manual
    // control off, while manualOk does not.
    const bool valuesOk = online && (m_manualEnabled || m_recording);

    ChannelValues values{};
    ChannelFlags shown{};
    for (int ch = 0; ch < ChannelCount; ++ch) {
        // The finite check matters for the rounding below, because std::lround has no defined
        // result for NaN or infinity.
        shown[ch] = driver && driver->known[ch] && !driver->config.unsupported[ch] &&
                    std::isfinite(driver->value[ch]);
        // May hold a value that is not fit to show, so it has to be read together with the shown
        // flag of the same channel.
        values[ch] = driver ? driver->value[ch] : 0.0;
        m_valueLabels[ch]->setText(shown[ch] ? QString::number(std::lround(values[ch]))
                                             : noValue);
    }
    m_framingView->setCurrentValues(values, shown);

    for (LookPanel *look : m_lookPanels)
        look->refresh(valuesOk, manualOk);
}

} // namespace kr
