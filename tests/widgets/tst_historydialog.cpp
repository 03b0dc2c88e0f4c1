/*
 * Exercises the change-history dialog through its public widgets: a history goes in, and tree
 * rows, button states, notes and emitted requests are compared with fixed expectations. A shared
 * helper builds a four-entry history inside an owner that also answers the dialog's requests, so a
 * button click can be followed to the project value it alters. Rows run newest first while entries
 * are stored oldest first, so row and entry indices run in opposite directions. The dialog shows a
 * history edited from outside only after refresh(), which is why the tests call it after such
 * edits.
 */
#include "support/curvekit.h"
#include "support/historyowner.h"

#include "model/bilingual.h"
#include "ui/theme.h"
#include "widgets/historydialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace kr;
using namespace kr::testing;

namespace {

// Four entries, oldest first: a preset renamed (one change), three values of one point
// (three changes), an entry without changes, and a recalled zoom value.
void fill(HistoryOwner &o)
{
    // The baseline is set before the first edit, so the first record() finds the rename alone and
    // yields exactly one change.
    o.project = curveProject();
    o.history.reset(o.project);
    o.project.presets[0].name = QStringLiteral("Opener");
    QVERIFY(o.history.record(o.project));
    Key &key = o.project.presets[0].tracks[0].keys[1];
    // Three values are edited before a single record(), so they land in one entry in the order
    // pan, tilt, zoom. Later tests rely on that order: change 1 is tilt going from 0 to 5.
    key.value[Pan] = 50;
    key.value[Tilt] = 5;
    key.value[Zoom] = 7;
    QVERIFY(o.history.record(o.project));
    // Appended directly instead of through record(), with equal states before and after, to get an
    // entry whose change list is empty.
    HistoryEntry empty;
    empty.before = empty.after = o.project;
    o.history.entries.append(empty);
    // The path to the key is walked again because copies of the project were taken since key was
    // bound; with implicitly shared lists, a write through the old reference would reach those
    // copies too.
    o.project.presets[0].tracks[0].keys[1].value[Zoom] = 0;
    QVERIFY(o.history.record(o.project, true));
    // Fixed times replace the real ones so the time column can be compared literally: entry 0 gets
    // 09:05:10 and entry 3 gets 09:05:13.
    for (int i = 0; i < o.history.entries.size(); ++i)
        o.history.entries[i].time = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 10 + i));
    QCOMPARE(o.history.entries[0].changes.size(), 1);
    QCOMPARE(o.history.entries[1].changes.size(), 3);
    QCOMPARE(o.history.entries[3].changes.size(), 1);
    // Comes last, because the rows must be built from the overwritten times and the entry appended
    // by hand.
    o.dialog->refresh();
}

// Reads the index into the history's entries that a row carries in column 0. A row without that
// data would read as 0, since an invalid QVariant converts to 0.
int entryOf(const QTreeWidgetItem *item)
{
    return item->data(0, HistoryDialog::EntryRole).toInt();
}
// Gives the index within the entry's changes, or -1 for a row that stands for no single change.
int changeOf(const QTreeWidgetItem *item)
{
    return item->data(0, HistoryDialog::ChangeRole).toInt();
}

// Compares columns 1 to 4, as column 0 holds the time. For i = 2 the text in column 3 must be
// change.before, and the tooltip must repeat it so that a cut-off cell stays readable.
void checkChangeColumns(const QTreeWidgetItem *item, const Change &change)
{
    const QString texts[] = {change.label, change.name, change.before, change.after};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(item->text(1 + i), texts[i]);
        QCOMPARE(item->toolTip(1 + i), texts[i]);
    }
}

// Expected enabled states, filled by position: {false, false, true} means that just the
// whole-project button is usable.
struct Buttons
{
    bool after;
    bool before;
    bool back;
};

// A failing QCOMPARE returns from this helper but not from the calling test, which runs on; the
// failure is still recorded.
void checkButtons(const HistoryDialog &d, Buttons want)
{
    QCOMPARE(d.useAfterButton->isEnabled(), want.after);
    QCOMPARE(d.useBeforeButton->isEnabled(), want.before);
    QCOMPARE(d.bringBackButton->isEnabled(), want.back);
}

// The note depends on whether recall is allowed, not on the selected row, so two texts cover the
// English cases.
const QString allowedNote = QStringLiteral(
    "Calling something up is a change of its own: it can be undone with Ctrl+Z. Undo does not "
    "remove anything from this list. The history is saved with the project.");
const QString refusedNote =
    QStringLiteral("Values can be called up once the cameras have stopped and run mode is off.");

} // namespace

// The slots build their own history and dialog, so what passes between them is the application
// theme and the language.
class TestHistoryDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(qApp); }
    // Runs after each test function and each data row, even a failed one, so a test that switched
    // to Japanese can't upset the English texts expected by the next.
    void cleanup() { setLanguage(English); }

    void construction_data()
    {
        // The language travels as int because QFETCH needs exactly the type named in addColumn.
        QTest::addColumn<int>("lang");
        QTest::addColumn<QStringList>("texts"); // title, five headers, three buttons
        QTest::newRow("English") << int(English)
                                 << QStringList{"History of changes",
                                                "Time",
                                                "Change",
                                                "Preset / camera",
                                                "Before",
                                                "After",
                                                "Use the changed value",
                                                "Use the value before",
                                                "Bring back the whole project of that time"};
        QTest::newRow("Japanese") << int(Japanese)
                                  << QStringList{"変更の履歴",       "時刻",
                                                 "変更した項目",     "プリセット・カメラ",
                                                 "変更前",           "変更後",
                                                 "変更後の値を呼び出す", "変更前の値を呼び出す",
                                                 "この時点の全体に戻す"};
    }

    void construction()
    {
        QFETCH(int, lang);
        QFETCH(QStringList, texts);
        // Must precede the dialog's construction, since the captions compared below are those it
        // is built with.
        setLanguage(lang);
        History history;
        HistoryDialog d(&history);
        QCOMPARE(d.windowTitle(), texts[0]);
        QCOMPARE(d.tree->columnCount(), 5);
        // Index 0 of texts is the window title, so header 4 is compared with texts[5].
        for (int i = 0; i < 5; ++i)
            QCOMPARE(d.tree->headerItem()->text(i), texts[1 + i]);
        QCOMPARE(d.useAfterButton->text(), texts[6]);
        QCOMPARE(d.useBeforeButton->text(), texts[7]);
        QCOMPARE(d.bringBackButton->text(), texts[8]);
        // Four widths for five columns: the last one stretches to fill the view, so its width
        // follows the dialog's size.
        const int widths[] = {150, 290, 190, 170};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(d.tree->columnWidth(i), widths[i]);
        QVERIFY(d.tree->allColumnsShowFocus());
        QVERIFY(d.tree->uniformRowHeights());
        QVERIFY(d.tree->alternatingRowColors());
        QVERIFY(d.tree->header()->stretchLastSection());
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // one. With both flags off, Enter in the list can't change the project by accident.
        for (QPushButton *b : {d.useAfterButton, d.useBeforeButton, d.bringBackButton}) {
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
        }
        QCOMPARE(d.noteLabel->property("role").toString(), QStringLiteral("note"));
        QVERIFY(d.noteLabel->wordWrap());
        QCOMPARE(d.size(), QSize(1010, 480));
        QVERIFY(!d.isModal());
        // Tooltips are compared for the English row alone; the Japanese row ends with the checks
        // above.
        if (lang == English) {
            QCOMPARE(d.useAfterButton->toolTip(),
                     QStringLiteral("Sets only this parameter to the value it was changed to. "
                                    "Everything else stays as it is now"));
            QCOMPARE(d.useBeforeButton->toolTip(),
                     QStringLiteral("Sets only this parameter to the value it had before the "
                                    "change. Everything else stays as it is now"));
            QCOMPARE(d.bringBackButton->toolTip(),
                     QStringLiteral("All presets, points and curves as they were right after "
                                    "this change. A camera calibration made since is kept"));
        }
    }

    void emptyHistory()
    {
        History history;
        HistoryDialog d(&history);
        QCOMPARE(d.tree->topLevelItemCount(), 0);
        QCOMPARE(d.tree->currentItem(), nullptr);
        // Without a current row both indices are -1, and the buttons are off even though recall is
        // allowed, as the note still says.
        QCOMPARE(d.selectedEntry(), -1);
        QCOMPARE(d.selectedChange(), -1);
        checkButtons(d, {false, false, false});
        QCOMPARE(d.noteLabel->text(), allowedNote);

        // A null history is accepted and shows as an empty list.
        HistoryDialog none(nullptr);
        QCOMPARE(none.tree->topLevelItemCount(), 0);
    }

    void rows()
    {
        HistoryOwner o;
        fill(o);
        QTreeWidget *tree = o.dialog->tree;
        const QList<HistoryEntry> &entries = o.history.entries;
        QCOMPARE(tree->topLevelItemCount(), 4);
        for (int row = 0; row < 4; ++row) {
            const QTreeWidgetItem *item = tree->topLevelItem(row);
            // Row 0 is entry 3 and row 3 is entry 0, so the seconds fall from 13 to 10 going down.
            QCOMPARE(entryOf(item), 3 - row);
            QCOMPARE(item->text(0), QStringLiteral("03/07 09:05:%1").arg(13 - row));
        }
        // A refresh leaves the newest row selected.
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QCOMPARE(o.dialog->selectedEntry(), 3);

        // One change: flat, in the entry's own row.
        const QTreeWidgetItem *renamed = tree->topLevelItem(3);
        checkChangeColumns(renamed, entries[0].changes[0]);
        QCOMPARE(changeOf(renamed), 0);
        QCOMPARE(renamed->childCount(), 0);
        QCOMPARE(renamed->text(2), QStringLiteral("Opener"));

        // Three changes: a summary row over three collapsed children.
        const QTreeWidgetItem *moved = tree->topLevelItem(2);
        const QList<Change> &changes = entries[1].changes;
        QCOMPARE(moved->text(1), QStringLiteral("3 changes: %1").arg(changes[0].label));
        QCOMPARE(moved->text(2), changes[0].name);
        // The three changes share no single value, so the summary leaves both value columns blank.
        QVERIFY(moved->text(3).isEmpty() && moved->text(4).isEmpty());
        QCOMPARE(changeOf(moved), -1);
        QCOMPARE(moved->childCount(), 3);
        QVERIFY(!moved->isExpanded());
        for (int i = 0; i < 3; ++i) {
            const QTreeWidgetItem *child = moved->child(i);
            QVERIFY(child->text(0).isEmpty());
            checkChangeColumns(child, changes[i]);
            // Children carry their parent's entry index as well as their own change index, so a
            // selected child is enough to name one change.
            QCOMPARE(entryOf(child), 1);
            QCOMPARE(changeOf(child), i);
        }

        // No changes: the entry's title.
        const QTreeWidgetItem *empty = tree->topLevelItem(1);
        QCOMPARE(empty->text(1), QStringLiteral("Change"));
        QCOMPARE(empty->childCount(), 0);
        QCOMPARE(changeOf(empty), -1);

        // Called up: marked and in the accent colour; the others in the list's own colour.
        const QTreeWidgetItem *recalled = tree->topLevelItem(0);
        QCOMPARE(recalled->text(1),
                 QStringLiteral("Called up — %1").arg(entries[3].changes[0].label));
        QCOMPARE(recalled->foreground(1).color(), QColor(43, 209, 190));
        QCOMPARE(recalled->text(4), entries[3].changes[0].after);
        // NoBrush means no colour was set on the item, so the view's palette decides.
        QCOMPARE(moved->foreground(1).style(), Qt::NoBrush);

        setLanguage(Japanese);
        // Rows take the new language on refresh(). They are then fetched from the tree again,
        // because a rebuild would leave the earlier item pointers dangling.
        o.dialog->refresh();
        QCOMPARE(tree->topLevelItem(2)->text(1),
                 QStringLiteral("3 件の変更：%1").arg(changes[0].label));
        QCOMPARE(tree->topLevelItem(1)->text(1), QStringLiteral("変更"));
        QCOMPARE(tree->topLevelItem(0)->text(1),
                 QStringLiteral("呼び出し — %1").arg(entries[3].changes[0].label));
    }

    void buttonsFollowTheRow()
    {
        HistoryOwner o;
        fill(o);
        HistoryDialog &d = *o.dialog;
        QTreeWidget *tree = d.tree;
        // The newest row is current after fill() and holds one change, so both value buttons and
        // the whole-project button apply.
        checkButtons(d, {true, true, true});
        tree->setCurrentItem(tree->topLevelItem(1)); // no changes: only the whole project
        checkButtons(d, {false, false, true});
        tree->setCurrentItem(tree->topLevelItem(2)->child(2));
        checkButtons(d, {true, true, true});
        QCOMPARE(d.noteLabel->text(), allowedNote);

        d.setRecallAllowed(false);
        checkButtons(d, {false, false, false});
        QCOMPARE(d.noteLabel->text(), refusedNote);
        // This row has one change and would enable all three buttons, so it shows that the refusal
        // outranks the selection.
        tree->setCurrentItem(tree->topLevelItem(3));
        checkButtons(d, {false, false, false});
        o.commit();
        // Refreshing must keep the refusal; otherwise a change recorded during a run would switch
        // the buttons back on.
        d.refresh();
        checkButtons(d, {false, false, false});
        setLanguage(Japanese);
        // The state is the same as before, but setting it again rewrites the note in the current
        // language.
        d.setRecallAllowed(false);
        QCOMPARE(d.noteLabel->text(),
                 QStringLiteral("カメラが止まり、プリセット実行モードがオフのときに値を"
                                "呼び出せます。"));
        d.setRecallAllowed(true);
        QCOMPARE(d.noteLabel->text(),
                 QStringLiteral("呼び出しもひとつの変更として記録され、Ctrl+Z で元に戻せます。"
                                "元に戻してもこの一覧からは消えません。履歴はプロジェクトと"
                                "一緒に保存されます。"));
        checkButtons(d, {true, true, true});
    }

    void signalsCarryTheIndices()
    {
        HistoryOwner o;
        fill(o);
        HistoryDialog &d = *o.dialog;
        QTreeWidget *tree = d.tree;

        // A child row: that one change.
        tree->setCurrentItem(tree->topLevelItem(2)->child(1));
        // Child 1 is the tilt change from 0 to 5, so asking for the value before must send entry
        // 1, change 1 and bring tilt to 0 while pan keeps its 50.
        d.useBeforeButton->click();
        QCOMPARE(o.changeRequests.size(), 1);
        QCOMPARE(o.changeRequests[0].entry, 1);
        QCOMPARE(o.changeRequests[0].change, 1);
        QCOMPARE(o.changeRequests[0].before, true);
        // The owner called tilt's value back as a change of its own, now the newest row.
        QCOMPARE(o.project.presets[0].tracks[0].keys[1].value[Tilt], 0.0);
        QCOMPARE(o.project.presets[0].tracks[0].keys[1].value[Pan], 50.0);
        QCOMPARE(tree->topLevelItemCount(), 5);
        QCOMPARE(d.selectedEntry(), 4);
        QVERIFY(tree->topLevelItem(0)->text(1).startsWith(QStringLiteral("Called up — ")));

        // The summary row of several changes: change -1.
        tree->setCurrentItem(tree->topLevelItem(3));
        d.useAfterButton->click();
        QCOMPARE(o.changeRequests.size(), 2);
        QCOMPARE(o.changeRequests[1].entry, 1);
        QCOMPARE(o.changeRequests[1].change, -1);
        QCOMPARE(o.changeRequests[1].before, false);
        QCOMPARE(o.project.presets[0].tracks[0].keys[1].value[Tilt], 5.0);

        // A one-change row; then the whole project of the rename.
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
        d.useBeforeButton->click();
        QCOMPARE(o.changeRequests.last().entry, 0);
        QCOMPARE(o.changeRequests.last().change, 0);
        QCOMPARE(o.project.presets[0].name, QStringLiteral("Preset 1"));
        // Selected again because a recall adds an entry and moves the selection to the newest row.
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
        d.bringBackButton->click();
        QCOMPARE(o.stateRequests, QList<int>{0});
        QCOMPARE(o.project.presets[0].name, QStringLiteral("Opener"));
        // Pan was 40 when the preset was renamed and became 50 in the next entry, so 40 shows that
        // the whole state came back and not just the name.
        QCOMPARE(o.project.presets[0].tracks[0].keys[1].value[Pan], 40.0);
    }

    // The history lost entries since the last refresh: the row's index names nothing now.
    void cutHistorySendsNothing()
    {
        HistoryOwner o;
        fill(o);
        HistoryDialog &d = *o.dialog;
        QCOMPARE(d.selectedEntry(), 3);
        // Row 0 still carries entry index 3, but the valid indices are now 0 to 2. selectedEntry()
        // checks against the history and gives -1, while selectedChange() reads the row and still
        // gives 0.
        o.history.entries.removeLast();
        QCOMPARE(d.selectedEntry(), -1);
        QCOMPARE(d.selectedChange(), 0);
        // The buttons have not been re-evaluated since the cut, so these clicks test that the
        // handlers themselves refuse a stale index.
        for (QPushButton *b : {d.useAfterButton, d.useBeforeButton, d.bringBackButton})
            b->click();
        QVERIFY(o.changeRequests.isEmpty());
        QVERIFY(o.stateRequests.isEmpty());
        // Setting the permission re-evaluates the buttons, which now find no valid entry.
        d.setRecallAllowed(true);
        checkButtons(d, {false, false, false});
    }

    // Saves one image per language for viewing by eye; nothing compares the pixels. The test fails
    // if a window isn't exposed or a file can't be written.
    void pictures()
    {
        for (int lang : {English, Japanese}) {
            setLanguage(lang);
            HistoryOwner o;
            fill(o);
            // Entries with several changes start collapsed, so this one is opened to get its child
            // rows into the image.
            o.dialog->tree->topLevelItem(2)->setExpanded(true);
            o.dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(o.dialog.get()));
            const QString suffix = lang == English ? QStringLiteral("en") : QStringLiteral("ja");
            QVERIFY(o.dialog->grab().save(
                QStringLiteral(KR_TEST_OUTPUT "/historydialog_%1.png").arg(suffix)));
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestHistoryDialog)
#include "tst_historydialog.moc"
