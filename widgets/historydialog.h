#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kr {

class History;

// Lists the recorded changes, newest first, and asks the main window by signal to call
// one value or a whole project state back. Entry indices are those of History::entries
// as of the last refresh.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    // Column 0 of every row holds its entry index under this role and its change index
    // (-1 for an entry row with several changes) under the next one.
    static constexpr int EntryRole = Qt::UserRole;
    static constexpr int ChangeRole = Qt::UserRole + 1;

    // The history is not owned.
    explicit HistoryDialog(History *history, QWidget *parent = nullptr);

    void refresh();
    void setRecallAllowed(bool allowed);

    // -1 without a current row, or when the history has been cut below its entry.
    int selectedEntry() const;
    int selectedChange() const;

    History *history;
    QTreeWidget *tree = nullptr;
    QLabel *noteLabel = nullptr;
    QPushButton *useAfterButton = nullptr;
    QPushButton *useBeforeButton = nullptr;
    QPushButton *bringBackButton = nullptr;
    bool recallAllowed = true;

signals:
    void recallChange(int entry, int change, bool before);
    void recallState(int entry);

private:
    void updateButtons();
};

} // namespace kr
