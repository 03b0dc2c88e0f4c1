#pragma once

#include "deck/model.h"
#include "deck/render.h"
#include "deck/settings.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kr {

namespace deck {
class Controller;
}

// The modal "Stream Deck" settings: on/off, brightness and the layout of each model.
// Every change is saved and applied to the controller at once, so the deck follows each
// click; there is no OK or Cancel. The controller must outlive the dialog.
class DeckDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int iconSize = 72;
    static constexpr int buttonSize = 82;
    static constexpr int refreshIntervalMs = 300;
    static constexpr int maxPages = 10;

    explicit DeckDialog(deck::Controller *controller, QWidget *parent = nullptr);

    // The key grid and dial choices of the selected model, from its first page.
    void rebuild();
    // Page row, key pictures and tool tips, and the status text.
    void refresh();
    // The action menu of one key; waits for the choice.
    void chooseAction(int key);
    // Applies one change to the selected model's layout, saves and applies it.
    void editLayout(const std::function<void(deck::Layout &)> &edit);

    deck::ModelKind selectedModel() const;
    int shownPage() const { return page; }
    QString statusText() const;

private:
    void saveAndApply();
    void showPage(int delta);
    void addPage();
    void deletePage();
    void restoreDefaultKeys();

    deck::Controller *controller;
    deck::Settings settings;
    QLabel *statusLabel = nullptr;
    QComboBox *modelCombo = nullptr;
    QLabel *pageLabel = nullptr;
    QPushButton *addPageButton = nullptr;
    QPushButton *deletePageButton = nullptr;
    QVBoxLayout *gridArea = nullptr;
    QWidget *gridWidget = nullptr;
    QList<QPushButton *> keyButtons;
    // What each key's picture was drawn from; none before its first.
    QList<std::optional<deck::KeyLook>> shownLooks;
    int page = 0;
};

} // namespace kr
