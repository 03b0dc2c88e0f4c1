/*
 * Keeps a HistoryDialog supplied from a project it owns. Both recall signals note the request,
 * change the project and then commit it with the recalled mark, so a recall is recorded and shown
 * along the same path as an edit.
 */
#include "support/historyowner.h"

namespace kr::testing {

HistoryOwner::HistoryOwner()
{
    history.reset(project);
    dialog = std::make_unique<HistoryDialog>(&history);
    connect(dialog.get(), &HistoryDialog::recallChange, this, &HistoryOwner::recallChange);
    connect(dialog.get(), &HistoryDialog::recallState, this, &HistoryOwner::recallState);
}

bool HistoryOwner::commit(bool recalled)
{
    const bool made = history.record(project, recalled);
    dialog->refresh();
    return made;
}

void HistoryOwner::recallChange(int entry, int change, bool before)
{
    changeRequests.append({entry, change, before});
    // Resolved before the commit below can drop the oldest entry.
    const HistoryEntry source = history.entries[entry];
    const Project &from = before ? source.before : source.after;
    if (change >= 0) {
        source.changes[change].apply(from, project);
    } else {
        // A negative change means the whole entry: its changes are applied one after another,
        // reading from the same side.
        for (const Change &c : source.changes)
            c.apply(from, project);
    }
    commit(true);
}

void HistoryOwner::recallState(int entry)
{
    stateRequests.append(entry);
    project = history.entries[entry].after;
    commit(true);
}

} // namespace kr::testing
