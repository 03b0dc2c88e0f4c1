#pragma once

#include "model/history.h"
#include "widgets/historydialog.h"

#include <QList>
#include <QObject>

#include <memory>

namespace kr::testing {

// Stands in for the main window: owns the project, its history and the dialog, records
// the dialog's requests and carries recalls out the way the window does.
class HistoryOwner : public QObject
{
    Q_OBJECT

public:
    struct ChangeRequest
    {
        int entry;
        int change;
        bool before;
    };

    HistoryOwner();

    // Records the project as it is now and refreshes the dialog.
    bool commit(bool recalled = false);

    Project project;
    History history;
    std::unique_ptr<HistoryDialog> dialog;
    QList<ChangeRequest> changeRequests;
    QList<int> stateRequests;

private:
    void recallChange(int entry, int change, bool before);
    void recallState(int entry);
};

} // namespace kr::testing
