/*
 * Lets the user assign actions to the keys and dials of a deck model and previews the result live.
 * The dialog edits its own copy of the settings, loaded at construction; a control changes that
 * copy, then saveAndApply stores it, hands it to the controller and redraws. Edits to single keys,
 * dials and pages go through editLayout. A model change goes through rebuild, which recreates the
 * grid, while refresh only updates widgets that already exist. These methods share one page index,
 * and refresh brings it back into range after an edit.
 */
#include "deck/deckdialog.h"

#include "deck/actions.h"
#include "deck/controller.h"
#include "deck/render.h"
#include "model/bilingual.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kr {

using deck::Layout;

namespace {

QPushButton *makeButton(const QString &text, const QString &toolTip, const char *name,
                        QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter could press one of
    // these and, say, delete a page.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

DeckDialog::DeckDialog(deck::Controller *controller, QWidget *parent)
    : QDialog(parent), controller(controller), settings(deck::Settings::load())
{
    setWindowTitle(QStringLiteral("Stream Deck"));
    auto *layout = new QVBoxLayout(this);
    // The window follows its content's size hint, so it grows or shrinks when rebuild puts in a
    // grid for another model.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *enableBox = new QCheckBox(
        bilingual("Use a Stream Deck with Korvestra", "Stream Deck を Korvestra で使う"), this);
    enableBox->setObjectName(QStringLiteral("enableBox"));
    enableBox->setChecked(settings.enabled);
    // Connected after setChecked, so showing the stored state does not count as a change and
    // causes no save.
    connect(enableBox, &QCheckBox::toggled, this, [this](bool on) {
        settings.enabled = on;
        saveAndApply();
    });
    layout->addWidget(enableBox);

    statusLabel = makeLabel(QString(), "note", this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    statusLabel->setMinimumWidth(480);
    layout->addWidget(statusLabel);

    auto *settingsRow = new QHBoxLayout;
    settingsRow->addWidget(new QLabel(bilingual("Brightness", "明るさ"), this));
    auto *brightnessSlider = new QSlider(Qt::Horizontal, this);
    brightnessSlider->setObjectName(QStringLiteral("brightnessSlider"));
    brightnessSlider->setRange(5, 100);
    // Set before the signal is connected, so opening the dialog saves nothing. A stored value
    // outside 5 to 100 would show clamped, while settings keeps it until the slider moves.
    brightnessSlider->setValue(settings.brightness);
    settingsRow->addWidget(brightnessSlider, 1);
    settingsRow->addSpacing(16);
    settingsRow->addWidget(new QLabel(bilingual("Model", "機種"), this));
    modelCombo = new QComboBox(this);
    modelCombo->setObjectName(QStringLiteral("modelCombo"));
    for (deck::ModelKind kind : deck::allModels())
        modelCombo->addItem(deck::modelInfo(kind).name, int(kind));
    const QList<deck::DeviceInfo> open = controller->openDevices();
    // Starts on the model of the first open deck. findData gives -1 for a model that is not
    // listed, which max turns into the first entry; with no deck open the first entry is current
    // anyway.
    if (!open.isEmpty())
        modelCombo->setCurrentIndex(std::max(0, modelCombo->findData(int(open.first().model))));
    settingsRow->addWidget(modelCombo);
    layout->addLayout(settingsRow);
    // Fires for each step of a drag, so the deck's brightness follows the slider, at the price of
    // a save per step.
    connect(brightnessSlider, &QSlider::valueChanged, this, [this](int value) {
        settings.brightness = value;
        saveAndApply();
    });
    // Connected only after the list is filled and the start model chosen: those steps change the
    // index too, and rebuild needs gridArea and the labels, which do not exist yet.
    connect(modelCombo, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });

    auto *pageRow = new QHBoxLayout;
    auto *prevButton = makeButton(QStringLiteral("◀"), bilingual("Previous page", "前のページ"),
                                  "prevPageButton", this);
    connect(prevButton, &QPushButton::clicked, this, [this] { showPage(-1); });
    pageRow->addWidget(prevButton);
    pageLabel = new QLabel(this);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pageRow->addWidget(pageLabel);
    auto *nextButton = makeButton(QStringLiteral("▶"), bilingual("Next page", "次のページ"),
                                  "nextPageButton", this);
    connect(nextButton, &QPushButton::clicked, this, [this] { showPage(1); });
    pageRow->addWidget(nextButton);
    addPageButton = makeButton(bilingual("Add page", "ページを追加"),
                               bilingual("An empty page after this one",
                                         "このページの後ろに空のページを足します"),
                               "addPageButton", this);
    connect(addPageButton, &QPushButton::clicked, this, [this] { addPage(); });
    pageRow->addWidget(addPageButton);
    deletePageButton = makeButton(
        bilingual("Delete page", "ページを削除"),
        bilingual("Deletes the page shown", "表示しているページを削除します"),
        "deletePageButton", this);
    connect(deletePageButton, &QPushButton::clicked, this, [this] { deletePage(); });
    pageRow->addWidget(deletePageButton);
    pageRow->addStretch(1);
    auto *defaultButton = makeButton(
        bilingual("Default keys", "既定の割り当てに戻す"),
        bilingual("Brings back the original keys of this model",
                  "この機種の割り当てを最初の状態に戻します"),
        "defaultKeysButton", this);
    connect(defaultButton, &QPushButton::clicked, this, [this] { restoreDefaultKeys(); });
    pageRow->addWidget(defaultButton);
    layout->addLayout(pageRow);

    gridArea = new QVBoxLayout;
    layout->addLayout(gridArea, 1);

    layout->addWidget(makeLabel(bilingual("Click a key to choose what it does.",
                                          "キーをクリックすると、はたらきを選べます。"),
                                "note", this));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The key pictures follow the program's state while the dialog is open.
    connect(controller, &deck::Controller::statusChanged, this, &DeckDialog::refresh);
    // statusChanged tells of decks, not of changes in the looks themselves, so those are polled.
    auto *refreshTimer = new QTimer(this);
    refreshTimer->setInterval(refreshIntervalMs);
    connect(refreshTimer, &QTimer::timeout, this, &DeckDialog::refresh);
    refreshTimer->start();

    // Must come last: rebuild and the refresh it ends with use the combo, page row, status label
    // and grid area made above.
    rebuild();
}

deck::ModelKind DeckDialog::selectedModel() const
{
    return deck::ModelKind(modelCombo->currentData().toInt());
}

// Throws the old grid away and builds one for the selected model. Deleting gridWidget deletes its
// buttons and combos too, so this must not be called from a signal of a widget inside the grid;
// the callers here, modelCombo and the default-keys button, sit outside it.
void DeckDialog::rebuild()
{
    const deck::ModelInfo &model = deck::modelInfo(selectedModel());
    const Layout layout = settings.layoutFor(model.kind);
    page = 0;
    // The button pointers are about to dangle. The looks go with them, since the new buttons have
    // no icons and must all be drawn.
    keyButtons.clear();
    shownLooks.clear();
    delete gridWidget;
    gridWidget = new QWidget(this);
    gridArea->addWidget(gridWidget, 1, Qt::AlignCenter);
    auto *grid = new QGridLayout(gridWidget);
    grid->setSpacing(8);

    for (int i = 0; i < model.keyCount; ++i) {
        auto *button = new QPushButton(gridWidget);
        button->setObjectName(QStringLiteral("key%1").arg(i));
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setStyleSheet(QStringLiteral("padding: 0"));
        button->setIconSize(QSize(iconSize, iconSize));
        button->setFixedSize(buttonSize, buttonSize);
        // Centred: on the + the dial choices below make the columns wider than a key.
        grid->addWidget(button, i / model.columns, i % model.columns, Qt::AlignCenter);
        // The position in keyButtons, the captured i and the key's index in a layout page are the
        // same number; chooseAction and refresh rely on that.
        connect(button, &QPushButton::clicked, this, [this, i] { chooseAction(i); });
        keyButtons.append(button);
    }

    const QList<deck::Action> dialActions = deck::dialActions();
    // Dials get one combo each in the row below the keys, since key rows run from 0 to rows - 1.
    for (int i = 0; i < model.dialCount; ++i) {
        auto *combo = new QComboBox(gridWidget);
        combo->setObjectName(QStringLiteral("dial%1").arg(i));
        for (const deck::Action &action : dialActions)
            combo->addItem(action.label, action.id);
        // A missing dial entry reads as no action, and an id the list does not offer shows as the
        // first item. Neither changes the stored layout.
        combo->setCurrentIndex(
            std::max(0, combo->findData(layout.dials.value(i, deck::noAction()))));
        combo->setToolTip(bilingual("What dial %1 does", "ダイヤル %1 のはたらき").arg(i + 1));
        grid->addWidget(combo, model.rows, i);
        // activated comes only from a choice by the user, so the setCurrentIndex above could never
        // save. The edit ends in refresh, not rebuild, which keeps this combo alive while its
        // signal is running.
        connect(combo, &QComboBox::activated, this, [this, combo, i](int index) {
            const QString id = combo->itemData(index).toString();
            editLayout([i, id](Layout &l) {
                if (i < l.dials.size())
                    l.dials[i] = id;
            });
        });
    }
    refresh();
}

void DeckDialog::refresh()
{
    const Layout layout = settings.layoutFor(selectedModel());
    const int pages = int(layout.pages.size());
    // Callers may leave page out of range. With 3 pages, page 3 becomes 2 and -1 becomes 0; the
    // inner max keeps the upper bound from being -1 when a layout has no pages.
    page = std::clamp(page, 0, std::max(0, pages - 1));
    pageLabel->setText(bilingual("Page %1 of %2", "ページ %1／%2").arg(page + 1).arg(pages));
    addPageButton->setEnabled(pages < maxPages);
    deletePageButton->setEnabled(pages > 1);

    // Keeps the looks already known. After a rebuild the list is empty, so each key gets an empty
    // entry and is drawn below.
    shownLooks.resize(keyButtons.size());
    for (int i = 0; i < keyButtons.size(); ++i) {
        // A page or key that the layout lacks reads as no action instead of going out of bounds.
        const QString action = layout.pages.value(page).value(i, deck::noAction());
        const deck::KeyLook look = controller->keyLook(action, page, pages);
        // Drawing is most of a refresh; an unchanged look gives the same picture.
        if (!shownLooks[i] || *shownLooks[i] != look) {
            keyButtons[i]->setIcon(QIcon(QPixmap::fromImage(deck::renderKey(look, iconSize))));
            shownLooks[i] = look;
        }
        // Set even when the picture is kept, because two actions can share a look and still need
        // different tool tips.
        keyButtons[i]->setToolTip(deck::actionLabel(action));
    }
    statusLabel->setText(statusText());
}

QString DeckDialog::statusText() const
{
    if (!settings.enabled)
        return bilingual("Off. Switch it on to use a Stream Deck connected by USB.",
                         "オフです。USB でつないだ Stream Deck を使うには、オンにしてください。");
    QStringList lines;
    for (const deck::DeviceInfo &info : controller->openDevices())
        lines << bilingual("Connected: %1", "つながっています：%1").arg(info.name);
    const QHash<QString, QString> failures = controller->openFailures();
    QStringList paths = failures.keys();
    // QHash has no defined key order; sorting keeps the lines in a stable order.
    std::sort(paths.begin(), paths.end());
    for (const QString &path : paths)
        lines << bilingual("Cannot open %1", "開けません：%1").arg(failures.value(path));
    // Shown only if no deck is open and none failed, so a deck that cannot be opened is not also
    // reported as absent.
    if (lines.isEmpty())
        lines << bilingual("No Stream Deck found. Connect it by USB.",
                           "Stream Deck が見つかりません。USB でつないでください。");
    if (controller->isElgatoSoftwareRunning())
        lines << bilingual(
            "Elgato's Stream Deck software is running. Quit it, or both will use the keys.",
            "Elgato の Stream Deck ソフトが動いています。両方がキーを使ってしまうので、終了してください。");
    return lines.join(QLatin1Char('\n'));
}

void DeckDialog::chooseAction(int key)
{
    if (key < 0 || key >= keyButtons.size())
        return;
    // The menu runs a nested event loop in which the refresh timer goes on and may clamp page. The
    // choice belongs to the page the menu was opened for, so its index is kept here.
    const int shown = page;
    const QString current =
        settings.layoutFor(selectedModel()).pages.value(shown).value(key, deck::noAction());

    QMenu menu(this);
    QAction *nothing = menu.addAction(bilingual("Nothing", "なし"));
    nothing->setCheckable(true);
    nothing->setData(deck::noAction());
    nothing->setChecked(current == deck::noAction());
    QMenu *group = nullptr;
    for (const deck::Action &action : deck::keyActions()) {
        // Starts a submenu whenever the group differs from the previous action's, so keyActions
        // must list a group's actions together: groups A, A, B give two submenus, but A, B, A
        // would give three.
        if (!group || group->title() != action.group)
            group = menu.addMenu(action.group);
        QAction *item = group->addAction(action.label);
        item->setCheckable(true);
        item->setData(action.id);
        item->setChecked(action.id == current);
    }
    // Submenu choices reach the top menu's signal too.
    QString chosen;
    connect(&menu, &QMenu::triggered, this,
            [&chosen](QAction *action) { chosen = action->data().toString(); });
    QPushButton *button = keyButtons[key];
    menu.exec(button->mapToGlobal(button->rect().bottomLeft()));
    // Still empty when the menu was dismissed, and then nothing is saved. An action id must
    // therefore not be empty, or choosing it would look like a dismissal.
    if (chosen.isEmpty())
        return;
    editLayout([shown, key, chosen](Layout &l) {
        // editLayout fetches the layout afresh, so the indexes taken before the menu opened are
        // checked again.
        if (shown < l.pages.size() && key < l.pages[shown].size())
            l.pages[shown][key] = chosen;
    });
}

// The edit gets a copy and runs before this returns. Whatever it does to page is therefore in
// place when saveAndApply refreshes, and the new layout and new page appear together.
void DeckDialog::editLayout(const std::function<void(Layout &)> &edit)
{
    const deck::ModelKind kind = selectedModel();
    Layout layout = settings.layoutFor(kind);
    edit(layout);
    // Stored even when it equals the built-in layout: the model now counts as changed.
    settings.layouts.insert(kind, layout);
    saveAndApply();
}

void DeckDialog::saveAndApply()
{
    settings.save();
    controller->applySettings(settings);
    refresh();
}

// Does no range check of its own: refresh clamps, so stepping past either end stays on that end
// and does not wrap.
void DeckDialog::showPage(int delta)
{
    page += delta;
    refresh();
}

void DeckDialog::addPage()
{
    const int keyCount = deck::modelInfo(selectedModel()).keyCount;
    if (settings.layoutFor(selectedModel()).pages.size() >= maxPages)
        return;
    editLayout([this, keyCount](Layout &l) {
        // On page index 1 of 3 the new page goes in at 2, the old page 2 moves to 3, and the new
        // one is shown.
        const int at = std::min(page + 1, int(l.pages.size()));
        l.pages.insert(at, QStringList(keyCount, deck::noAction()));
        page = at;
    });
}

void DeckDialog::deletePage()
{
    // Keeps at least one page, whatever the button's state.
    if (settings.layoutFor(selectedModel()).pages.size() < 2)
        return;
    editLayout([this](Layout &l) {
        if (page < l.pages.size())
            l.pages.removeAt(page);
    });
}

void DeckDialog::restoreDefaultKeys()
{
    // Drops the stored layout, so layoutFor falls back to the built-in one and the model no longer
    // counts as changed. Other models keep theirs.
    settings.layouts.remove(selectedModel());
    saveAndApply();
    // refresh leaves the dial combos alone, so only a rebuild shows their restored choices; it
    // also returns to the first page.
    rebuild();
}

} // namespace kr
