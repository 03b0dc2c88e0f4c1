/*
 * Builds a tree from the history and turns a chosen row back into a request. Each row carries the
 * index of its entry and of its change; the buttons read these from the current row and emit them
 * as signals, and the dialog itself changes nothing in the history. Because rows hold positions
 * and not pointers, refresh() has to run again whenever the entries change. Every path that alters
 * the current row, the list or the permission ends in updateButtons(), which decides what can be
 * pressed.
 */
#include "widgets/historydialog.h"

#include "model/bilingual.h"
#include "model/history.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kr {

namespace {

// The four columns from ChangeColumn on must stay consecutive and in this order, since fillChange
// counts through them.
enum Column : int { TimeColumn = 0, ChangeColumn, NameColumn, BeforeColumn, AfterColumn };

const QColor Accent(43, 209, 190);

// Fills everything except the time, which refresh() sets on top-level rows only. The tooltips give
// the full text when a column is too narrow for it.
void fillChange(QTreeWidgetItem *item, const Change &change)
{
    const QString texts[] = {change.label, change.name, change.before, change.after};
    for (int i = 0; i < 4; ++i) {
        item->setText(ChangeColumn + i, texts[i]);
        item->setToolTip(ChangeColumn + i, texts[i]);
    }
}

// Both indices sit in the time column whichever column the user clicks, so the readers need only
// the row.
void setIndices(QTreeWidgetItem *item, int entry, int change)
{
    item->setData(TimeColumn, HistoryDialog::EntryRole, entry);
    item->setData(TimeColumn, HistoryDialog::ChangeRole, change);
}

// A push button inside a QDialog is auto-default unless told otherwise, and Enter would then click
// it.
QPushButton *makeRecallButton(const QString &text, const QString &tip, QWidget *parent)
{
    QPushButton *button = makeButton(text, parent, tip);
    // Enter in the list must not call anything up.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// A null history is accepted and gives an empty list with all three buttons disabled.
HistoryDialog::HistoryDialog(History *h, QWidget *parent) : QDialog(parent), history(h)
{
    setWindowTitle(bilingual("History of changes", "変更の履歴"));
    auto *layout = new QVBoxLayout(this);

    tree = new QTreeWidget(this);
    tree->setHeaderLabels({bilingual("Time", "時刻"), bilingual("Change", "変更した項目"),
                           bilingual("Preset / camera", "プリセット・カメラ"),
                           bilingual("Before", "変更前"), bilingual("After", "変更後")});
    tree->setAllColumnsShowFocus(true);
    // Lets the view measure one row instead of all of them, which holds only as long as no row is
    // given a different height.
    tree->setUniformRowHeights(true);
    tree->setAlternatingRowColors(true);
    tree->header()->setStretchLastSection(true);
    // Four widths for five columns: the last one stretches to the space that is left.
    const int widths[] = {150, 290, 190, 170};
    for (int i = 0; i < 4; ++i)
        tree->setColumnWidth(i, widths[i]);
    layout->addWidget(tree, 1);

    // Created empty; updateButtons() writes the text that fits the current permission.
    noteLabel = makeLabel(QString(), "note", this);
    noteLabel->setWordWrap(true);
    layout->addWidget(noteLabel);

    auto *row = new QHBoxLayout;
    useAfterButton = makeRecallButton(
        bilingual("Use the changed value", "変更後の値を呼び出す"),
        bilingual("Sets only this parameter to the value it was changed to. Everything else "
                  "stays as it is now",
                  "この項目だけを変更後の値にします。ほかはすべて今のままです"),
        this);
    useBeforeButton = makeRecallButton(
        bilingual("Use the value before", "変更前の値を呼び出す"),
        bilingual("Sets only this parameter to the value it had before the change. Everything "
                  "else stays as it is now",
                  "この項目だけを変更前の値にします。ほかはすべて今のままです"),
        this);
    bringBackButton = makeRecallButton(
        bilingual("Bring back the whole project of that time", "この時点の全体に戻す"),
        bilingual("All presets, points and curves as they were right after this change. A "
                  "camera calibration made since is kept",
                  "すべてのプリセット・点・カーブをこの変更の直後の状態に戻します。その後に"
                  "行ったカメラのキャリブレーションは残ります"),
        this);
    row->addWidget(useAfterButton);
    row->addWidget(useBeforeButton);
    row->addStretch(1);
    row->addWidget(bringBackButton);
    layout->addLayout(row);

    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    // The entry is checked again at the click, because the history may have become shorter since
    // the button was enabled. The last argument selects the value: false for the one after the
    // change, true for the one before. A row that stands for several changes passes -1 as its
    // change index.
    connect(useAfterButton, &QPushButton::clicked, this, [this] {
        if (selectedEntry() >= 0)
            emit recallChange(selectedEntry(), selectedChange(), false);
    });
    connect(useBeforeButton, &QPushButton::clicked, this, [this] {
        if (selectedEntry() >= 0)
            emit recallChange(selectedEntry(), selectedChange(), true);
    });
    connect(bringBackButton, &QPushButton::clicked, this, [this] {
        if (selectedEntry() >= 0)
            emit recallState(selectedEntry());
    });

    resize(1010, 480);
    refresh();
}

// The stored index is compared with the history as it is now. A row made for entry 7 gives -1 once
// only 5 entries are left.
int HistoryDialog::selectedEntry() const
{
    const QTreeWidgetItem *item = tree->currentItem();
    if (!item || !history)
        return -1;
    const int entry = item->data(TimeColumn, EntryRole).toInt();
    return entry >= 0 && entry < history->entries.size() ? entry : -1;
}

// Gives -1 both without a current row and on a row that groups several changes, so callers look at
// selectedEntry() first to tell the two apart.
int HistoryDialog::selectedChange() const
{
    const QTreeWidgetItem *item = tree->currentItem();
    return item ? item->data(TimeColumn, ChangeRole).toInt() : -1;
}

// Rebuilds the whole tree, so the user's selection and any opened rows are lost and the newest
// entry becomes current.
void HistoryDialog::refresh()
{
    tree->clear();
    const int count = history ? int(history->entries.size()) : 0;
    QList<QTreeWidgetItem *> rows;
    rows.reserve(count);
    for (int n = count - 1; n >= 0; --n) {
        const HistoryEntry &entry = history->entries[n];
        auto *item = new QTreeWidgetItem;
        // An entry with one change becomes a single flat row with change index 0. One with three
        // changes becomes a parent with index -1 and three children with indices 0, 1 and 2, so
        // that each can be recalled by itself.
        if (entry.changes.size() == 1) {
            fillChange(item, entry.changes.first());
            setIndices(item, n, 0);
        } else {
            setIndices(item, n, -1);
            // An entry without changes has only its title to show. The child loop below then adds
            // nothing.
            if (entry.changes.isEmpty()) {
                item->setText(ChangeColumn, entry.title());
            } else {
                const Change &first = entry.changes.first();
                // Both values go into one arg() call, which replaces the two markers in a single
                // pass; a percent sign followed by a digit in the label is therefore not taken for
                // a marker.
                item->setText(ChangeColumn,
                              bilingual("%1 changes: %2", "%1 件の変更：%2")
                                  .arg(QString::number(entry.changes.size()), first.label));
                item->setText(NameColumn, first.name);
            }
            for (int i = 0; i < entry.changes.size(); ++i) {
                auto *child = new QTreeWidgetItem(item);
                fillChange(child, entry.changes[i]);
                setIndices(child, n, i);
            }
        }
        item->setText(TimeColumn, entry.time.toString(QStringLiteral("MM/dd HH:mm:ss")));
        // Must follow the branches above, because it wraps the text they have put in the change
        // column.
        if (entry.recalled) {
            item->setText(ChangeColumn, bilingual("Called up — %1", "呼び出し — %1")
                                            .arg(item->text(ChangeColumn)));
            item->setForeground(ChangeColumn, Accent);
        }
        // Until addTopLevelItems hands them to the tree, the items have no owner but this list.
        rows.append(item);
    }
    // Added in one go: the list may hold hundreds of entries.
    tree->addTopLevelItems(rows);
    if (!rows.isEmpty())
        tree->setCurrentItem(rows.first());
    // Called directly because an empty history makes no row current, so no signal can be relied on
    // to update the buttons.
    updateButtons();
}

// Affects only the buttons and the note; the list can still be read and browsed while recalling is
// off.
void HistoryDialog::setRecallAllowed(bool allowed)
{
    recallAllowed = allowed;
    updateButtons();
}

// Single values can be used only if the entry records changes, whereas bringing the project back
// needs just a valid entry. An entry that has only a title therefore enables the last button
// alone.
void HistoryDialog::updateButtons()
{
    const int e = selectedEntry();
    const bool entryChosen = e >= 0 && recallAllowed;
    // entryChosen must be tested first: it guarantees that the history is not null and that e is
    // in range.
    const bool hasChanges = entryChosen && !history->entries[e].changes.isEmpty();
    useAfterButton->setEnabled(hasChanges);
    useBeforeButton->setEnabled(hasChanges);
    bringBackButton->setEnabled(entryChosen);
    noteLabel->setText(recallAllowed
                           ? bilingual("Calling something up is a change of its own: it can be "
                                       "undone with Ctrl+Z. Undo does not remove anything from "
                                       "this list. The history is saved with the project.",
                                       "呼び出しもひとつの変更として記録され、Ctrl+Z で元に"
                                       "戻せます。元に戻してもこの一覧からは消えません。履歴は"
                                       "プロジェクトと一緒に保存されます。")
                           : bilingual("Values can be called up once the cameras have stopped "
                                       "and run mode is off.",
                                       "カメラが止まり、プリセット実行モードがオフのときに"
                                       "値を呼び出せます。"));
}

} // namespace kr
