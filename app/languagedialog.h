#pragma once

#include <QDialog>

namespace kr {

// The first-start choice of the interface language. Both languages are always shown, since
// the user may read only one of them.
class LanguageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LanguageDialog(QWidget *parent = nullptr);

    // The kr::Language whose button is checked; read after the dialog closes, however it closed.
    int language = 0;
};

} // namespace kr
