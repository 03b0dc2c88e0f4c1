/*
 * Gives the application its look and builds small widgets that fit it. applyTheme sets the style,
 * palette and fonts first and the style sheet from the embedded resource last. The factories tag
 * their widgets with a "role" property that the sheet's rules can select on, and setStyleProperty
 * restyles a widget when such a property changes later. Painting code that bypasses the sheet
 * takes its colours and captions from channelColor and smallFont.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

// The resource lives in a static library; registering it is idempotent, so doing it here keeps
// the sheet available however the library is linked.
static void registerThemeResources()
{
    // The macro declares a function of the global namespace, so this helper has to stand before
    // namespace kr opens.
    Q_INIT_RESOURCE(korvestra_theme);
}

namespace kr {

namespace {

// Indexed by channel, so the order must match the channel numbers. An entry left out would be zero
// and come out black.
constexpr QRgb channelColors[ChannelCount] = {
    qRgb(79, 195, 247),  qRgb(129, 199, 132), qRgb(255, 183, 77),  qRgb(186, 104, 200),
    qRgb(240, 98, 146),  qRgb(255, 224, 130), qRgb(239, 106, 96),  qRgb(122, 156, 255),
    qRgb(77, 208, 192),  qRgb(236, 239, 241), qRgb(200, 170, 150), qRgb(197, 225, 107),
    qRgb(159, 180, 192), qRgb(143, 168, 74),  qRgb(216, 155, 232), qRgb(127, 216, 234),
    qRgb(255, 160, 128),
};

QPalette themePalette()
{
    struct Entry
    {
        QPalette::ColorRole role;
        QRgb colour;
    };
    // Colours are written as 0xRRGGBB: the highlight 0x14857A is red 20, green 133, blue 122.
    static constexpr Entry entries[] = {
        {QPalette::Window, 0x121417},
        {QPalette::WindowText, 0xE3E2E8},
        {QPalette::Base, 0x1C1F24},
        {QPalette::AlternateBase, 0x252930},
        {QPalette::Text, 0xE3E2E8},
        {QPalette::Button, 0x2C3038},
        {QPalette::ButtonText, 0xE3E2E8},
        {QPalette::BrightText, 0xFFFFFF},
        {QPalette::Light, 0x2C3038},
        {QPalette::Midlight, 0x2C3038},
        {QPalette::Mid, 0x1C1F24},
        {QPalette::Dark, 0x121417},
        {QPalette::Shadow, 0x121417},
        {QPalette::Highlight, 0x14857A},
        {QPalette::HighlightedText, 0xFFFFFF},
        {QPalette::Link, 0x2BD1BE},
        {QPalette::ToolTipBase, 0x2C3038},
        {QPalette::ToolTipText, 0xE3E2E8},
        {QPalette::PlaceholderText, 0x8E9099},
    };
    QPalette palette;
    for (const Entry &e : entries)
        palette.setBrush(QPalette::All, e.role, QBrush(QColor::fromRgb(e.colour | 0xFF000000u)));
    // Must follow the loop, which sets each role for all colour groups and would overwrite these
    // greyed texts.
    const QBrush disabled(QColor(115, 117, 126));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setBrush(QPalette::Disabled, role, disabled);
    return palette;
}

QFont themeFont()
{
    // Segoe UI and Yu Gothic UI come first; where they are missing, Noto Sans keeps text widths
    // close and Noto Sans CJK JP gives the Japanese texts their Japanese glyph forms.
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Yu Gothic UI"),
                      QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(9.5);
    return font;
}

} // namespace

QColor channelColor(int channel)
{
    // The parameter is a plain int, so both ends are checked before it is used as an index.
    if (channel < 0 || channel >= ChannelCount)
        return QColor(Qt::white);
    return QColor::fromRgb(channelColors[channel]);
}

QFont smallFont(const QFont &base)
{
    constexpr double Scale = 0.85;
    QFont font = base;
    // A QFont is sized in points or in pixels, and the unused one reads -1, so the unit in use is
    // the one scaled. 9.5 pt becomes 8.075 pt; 13 px becomes 11.05, rounded to 11. With neither
    // set the copy keeps its size.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * Scale);
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * Scale))));
    return font;
}

void applyTheme(QApplication *application)
{
    // The static makes the registration run on the first call alone. It has to happen before the
    // sheet is opened below.
    static const bool registered = (registerThemeResources(), true);
    Q_UNUSED(registered);

    application->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(themePalette());
    const QFont font = themeFont();
    QApplication::setFont(font);
    // Qt can hold separate fonts for menu classes, which would win over the general one, so both
    // are set by name.
    QApplication::setFont(font, "QMenuBar");
    QApplication::setFont(font, "QMenu");

    QFile sheet(QStringLiteral(":/theme/korvestra.qss"));
    // Without the sheet the style, palette and fonts set above stay in force, and the program runs
    // on.
    if (!sheet.open(QIODevice::ReadOnly)) {
        qWarning("theme style sheet is missing");
        return;
    }
    application->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

QLabel *makeLabel(const QString &text, const char *role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QString::fromLatin1(role));
    return label;
}

QPushButton *makeButton(const QString &text, QWidget *parent, const QString &toolTip)
{
    auto *button = new QPushButton(text, parent);
    button->setToolTip(toolTip);
    return button;
}

QWidget *makePanel(QWidget *parent, const char *role)
{
    auto *panel = new QWidget(parent);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setProperty("role", QString::fromLatin1(role));
    return panel;
}

QWidget *makeSectionHeader(const QString &title, QWidget *parent, QLabel **label)
{
    auto *header = new QWidget(parent);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 4, 0, 2);
    layout->setSpacing(8);

    QLabel *titleLabel = makeLabel(title, "section", header);
    titleLabel->setFixedHeight(15);
    layout->addWidget(titleLabel, 0);

    auto *rule = new QFrame(header);
    rule->setProperty("role", QStringLiteral("rule"));
    rule->setFixedHeight(1);
    // Stretch 1 against the title's 0 gives the rule all the width that is left.
    layout->addWidget(rule, 1);

    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (label)
        *label = titleLabel;
    return header;
}

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    // A property not set before reads as an invalid QVariant, so the first call counts as a
    // change.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    QStyle *style = widget->style();
    // Sheet rules that depend on a property are not matched again when it changes. Unpolishing
    // drops the old result, polishing works out the new one, and update() repaints.
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

} // namespace kr
