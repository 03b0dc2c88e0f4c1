/*
 * Shows numbered buttons that store a camera position or ask to go to one, either inside a panel
 * or in a larger window. It moves and stores nothing itself: clicks and menu choices become
 * signals carrying the number, counted from 1. refresh() takes the camera's configuration and
 * driver and sets m_canStore and m_used, on which the click, menu and arming code then rely, so it
 * has to run again whenever the camera, its connection or its positions change. The chosen speed
 * lives in the application settings, which all instances share.
 */
#include "widgets/quickpanel.h"

#include "model/bilingual.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

const char *const quickSpeedKey = "quickSpeed";
constexpr int defaultQuickSpeed = 1;
constexpr int fastestQuickSpeed = 2;

constexpr const char *cameraColours[QuickPanel::cameraColourCount] = {
    "#1F6FB2", "#B2541F", "#2E7D4F", "#7A4BB0", "#A33A63", "#7A6A1C",
};
const char *const offlineBackground = "#3A3F46";
const char *const offlineText = "#B8BEC6";
const char *const onlineText = "#FFFFFF";

// Room the badge's padding takes from the elided text, and the least it keeps.
constexpr int badgePadding = 18;
constexpr int badgeMinimumText = 20;
// Room a window button's frame takes from the elided name.
constexpr int buttonPadding = 12;

} // namespace

// True when pan, tilt and zoom are each within their tolerance, the limit itself included. An axis
// that has not been reported makes the answer false, since its value would mean nothing.
bool isAtQuickPosition(const QuickPosition &position, const CameraDriver *driver)
{
    if (!driver || !driver->known[Pan] || !driver->known[Tilt] || !driver->known[Zoom])
        return false;
    return std::abs(driver->value[Pan] - position.pan) <= quickPanTiltTolerance &&
           std::abs(driver->value[Tilt] - position.tilt) <= quickPanTiltTolerance &&
           std::abs(driver->value[Zoom] - position.zoom) <= quickZoomTolerance;
}

// A negative count gives no buttons, and at least one column is kept because the grid divides by
// it. With 3 columns, button index 4 lands in row 1, column 1.
QuickPanel::QuickPanel(int count, int columns, bool inWindow, QWidget *parent)
    : QWidget(parent), m_inWindow(inWindow)
{
    count = std::max(count, 0);
    columns = std::max(columns, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_storeButton = new QPushButton(bilingual("Store", "記憶"), this);
    m_storeButton->setProperty("kind", QStringLiteral("store"));
    // The buttons take no keyboard focus, so clicking them leaves it where the operator was
    // working.
    m_storeButton->setFocusPolicy(Qt::NoFocus);
    m_storeButton->setToolTip(
        bilingual("Press, then a number: remembers where the camera is now under that number. "
                  "Press again to cancel",
                  "押してから番号を押すと、カメラの今の位置をその番号に記憶します。"
                  "もう一度押すとやめます"));
    connect(m_storeButton, &QPushButton::clicked, this, [this] { setArmed(!m_armed); });

    m_speedBox = new QComboBox(this);
    m_speedBox->addItems({bilingual("Slow", "ゆっくり"), bilingual("Mid", "ふつう"),
                          bilingual("Fast", "速く")});
    m_speedBox->setCurrentIndex(quickSpeed());
    m_speedBox->setToolTip(bilingual("How fast the camera pans and tilts to the position. The "
                                     "camera decides the speed of the zoom",
                                     "その位置へパン・チルトする速さです。"
                                     "ズームの速さはカメラが決めます"));
    m_speedBox->setFocusPolicy(Qt::ClickFocus);
    m_speedBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_speedBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // activated comes only from the operator's choice, not from setCurrentIndex(), so refresh()
    // can set the box without writing the settings again.
    connect(m_speedBox, &QComboBox::activated, this,
            [](int index) { QSettings().setValue(QLatin1String(quickSpeedKey), index); });

    m_targetLabel = new QLabel(this);
    m_targetLabel->setObjectName(QStringLiteral("quickTarget"));
    m_targetLabel->setTextFormat(Qt::PlainText);
    // The text's width is ignored by the layout: a long camera name is shortened by refresh() to
    // fit the label instead of widening the panel.
    m_targetLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_targetLabel->setMinimumHeight(inWindow ? 36 : 26);

    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    if (inWindow) {
        first->addWidget(m_targetLabel, 1);
        first->addWidget(m_storeButton);
        first->addWidget(m_speedBox);
        layout->addLayout(first);
    } else {
        first->addWidget(makeSectionHeader(bilingual("Quick positions", "クイックポジション"),
                                           this),
                         1);
        first->addWidget(m_storeButton);
        auto *more = new QPushButton(bilingual("More", "一覧"), this);
        more->setObjectName(QStringLiteral("quickMore"));
        more->setToolTip(bilingual("Opens a window with more positions (F2)",
                                   "さらに多くの位置を並べたウィンドウを開きます（F2）"));
        more->setFocusPolicy(Qt::NoFocus);
        connect(more, &QPushButton::clicked, this, &QuickPanel::windowRequested);
        first->addWidget(more);
        layout->addLayout(first);

        auto *second = new QHBoxLayout;
        second->setSpacing(4);
        second->addWidget(m_targetLabel, 1);
        second->addWidget(m_speedBox);
        layout->addLayout(second);
    }

    auto *grid = new QGridLayout;
    grid->setSpacing(inWindow ? 6 : 4);
    for (int i = 0; i < count; ++i) {
        auto *button = new QPushButton(QString::number(i + 1), this);
        button->setProperty("kind", QStringLiteral("quick"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Ignored,
                              inWindow ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        button->setMinimumSize(inWindow ? QSize(72, 44) : QSize(30, 28));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QPushButton::clicked, this, [this, i] { numberClicked(i); });
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint &position) { showMenu(i, position); });
        grid->addWidget(button, i / columns, i % columns);
        m_buttons.append(button);
        // m_used runs parallel to m_buttons: whether that number held a position at the last
        // refresh.
        m_used.append(false);
    }
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    layout->addLayout(grid, 1);

    // Arming ends by itself after armMs, so a forgotten "Store" does not turn a much later click
    // into an overwrite.
    m_armTimer = new QTimer(this);
    m_armTimer->setObjectName(QStringLiteral("armTimer"));
    m_armTimer->setSingleShot(true);
    m_armTimer->setInterval(armMs);
    connect(m_armTimer, &QTimer::timeout, this, [this] { setArmed(false); });
}

// Read from the settings at each call, so every caller gets the latest choice. No entry gives 1,
// and a number out of range is clamped: 5 becomes 2.
int QuickPanel::quickSpeed()
{
    const int speed = QSettings().value(QLatin1String(quickSpeedKey), defaultQuickSpeed).toInt();
    return std::clamp(speed, 0, fastestQuickSpeed);
}

// The six colours repeat: index 6 gets the colour of index 0 again. A negative index counts as 0.
QString QuickPanel::cameraColour(int cameraIndex)
{
    return QLatin1String(cameraColours[std::max(cameraIndex, 0) % cameraColourCount]);
}

// Arming is refused when storing is not possible. Arming again restarts the timer, and disarming
// when not armed does no harm.
void QuickPanel::setArmed(bool on)
{
    m_armed = on && m_canStore;
    if (m_armed)
        m_armTimer->start();
    else
        m_armTimer->stop();
    setStyleProperty(m_storeButton, "live", m_armed);
    for (QPushButton *button : std::as_const(m_buttons))
        setStyleProperty(button, "armed", m_armed);
}

// Brings the panel in line with the camera, its driver and whether control is allowed; camera and
// driver may each be null. It also picks up a speed chosen in another instance.
void QuickPanel::refresh(const CameraConfig *camera, int cameraIndex, const CameraDriver *driver,
                         bool enabled)
{
    const bool online = driver && driver->online;
    m_canStore = enabled && camera && online;

    const QString id = camera ? camera->id : QString();
    // A store armed for one camera must not land on the next one. The comparison has to come
    // before m_cameraId is overwritten, and m_canStore has to be up to date already.
    if (m_armed && (!m_canStore || id != m_cameraId))
        setArmed(false);
    m_cameraId = id;
    m_storeButton->setEnabled(m_canStore);

    // The badge shows the connection alone: it keeps the camera's colour while control is
    // disabled.
    const bool lit = camera && online;
    const QString sheet =
        QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 0 8px; "
                       "font-weight: 700; font-size: %3px;")
            .arg(lit ? cameraColour(cameraIndex) : QLatin1String(offlineBackground),
                 QLatin1String(lit ? onlineText : offlineText))
            .arg(m_inWindow ? 18 : 14);
    setStyleSheetIfChanged(m_targetLabel, sheet);

    const QString full = !camera   ? bilingual("No camera chosen", "カメラが選ばれていません")
                         : online ? camera->name
                                  : bilingual("%1 (not connected)", "%1（未接続）").arg(camera->name);
    // A label 200 wide leaves 182 for the text. The lower limit covers a label that has no proper
    // width yet.
    const int room = std::max(m_targetLabel->width() - badgePadding, badgeMinimumText);
    const QString shown = m_targetLabel->fontMetrics().elidedText(full, Qt::ElideRight, room);
    if (m_targetLabel->text() != shown)
        m_targetLabel->setText(shown);
    setToolTipIfChanged(m_targetLabel, bilingual("The buttons below move this camera: %1",
                                                 "下のボタンはこのカメラを動かします：%1")
                                           .arg(full));

    const int speed = quickSpeed();
    if (m_speedBox->currentIndex() != speed)
        m_speedBox->setCurrentIndex(speed);

    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *button = m_buttons[i];
        const int number = i + 1;
        const QuickPosition *p = camera ? camera->findQuickPosition(number) : nullptr;
        m_used[i] = p != nullptr;

        QString text = QString::number(number);
        // The name is shortened before its "&" is doubled below, so the doubling neither counts
        // toward the width nor gets cut in half.
        if (m_inWindow && p && !p->name.isEmpty())
            text += QLatin1Char('\n') +
                    button->fontMetrics().elidedText(p->name, Qt::ElideRight,
                                                     button->width() - buttonPadding);
        // A name's "&" is shown, never taken as a shortcut.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (button->text() != text)
            button->setText(text);

        // Both strings go into one arg() call, which fills the places in a single pass. In two
        // chained calls, a name containing "%1" or "%2" could itself be taken for a place to fill.
        setToolTipIfChanged(
            button, p ? bilingual("%1 %2\nClick to go there. Right-click to store, name or clear",
                                  "%1 %2\nクリックでそこへ動きます。右クリックで記憶・名前・消去")
                            .arg(QString::number(number), p->name)
                      : bilingual("%1: empty. \"Store\", then this button, remembers the current "
                                  "position",
                                  "%1：空き。「記憶」を押してからこのボタンを押すと、"
                                  "今の位置を記憶します")
                            .arg(number));
        // An empty number is of use only for storing. A filled one stays enabled even when storing
        // is not possible, because a disabled button would not open the menu in which it can be
        // named or cleared.
        button->setEnabled(m_canStore || m_used[i]);
        setStyleProperty(button, "used", m_used[i]);
        // Worked out from the reported position, not from the last click, so the mark goes out
        // when the camera is moved away by other means. Two positions close together can both be
        // marked.
        setStyleProperty(button, "there", p && online && isAtQuickPosition(*p, driver));
    }
}

// When armed, the click stores, even over a filled number; otherwise it asks to go there, and an
// empty number does nothing. Disarming comes before the signal, so one press of "Store" serves one
// number and the receiver finds the panel disarmed.
void QuickPanel::numberClicked(int index)
{
    if (m_armed) {
        setArmed(false);
        emit storeRequested(index + 1);
    } else if (m_used[index]) {
        emit goRequested(index + 1);
    }
}

// Storing from this menu needs no arming. What is enabled is decided when the menu opens and does
// not follow later refreshes.
void QuickPanel::showMenu(int index, const QPoint &position)
{
    const int number = index + 1;
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this function; it deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *store =
        menu->addAction(bilingual("Store the current position here", "今の位置をここに記憶"));
    store->setEnabled(m_canStore);
    connect(store, &QAction::triggered, this, [this, number] { emit storeRequested(number); });
    QAction *rename = menu->addAction(bilingual("Name…", "名前…"));
    rename->setEnabled(m_used[index]);
    connect(rename, &QAction::triggered, this, [this, number] { emit renameRequested(number); });
    QAction *clear = menu->addAction(bilingual("Clear", "消去"));
    clear->setEnabled(m_used[index]);
    connect(clear, &QAction::triggered, this, [this, number] { emit clearRequested(number); });
    // The position is relative to the button, not to the panel, so the button has to translate it.
    menu->popup(m_buttons[index]->mapToGlobal(position));
}

} // namespace kr
