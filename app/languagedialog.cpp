/*
 * Builds a box with its texts in both languages, one checkable button per language and an OK
 * button. A button's position in the names array is the number stored in language, so that order
 * has to match kr::Language. A click stores the choice at once, and OK only closes the dialog.
 */
#include "app/languagedialog.h"

#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kr {

LanguageDialog::LanguageDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Korvestra"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(10);
    layout->addWidget(makeLabel(QStringLiteral("Choose your language"), "heading", this));
    layout->addWidget(
        makeLabel(QString::fromUtf8("表示する言語を選んでください"), "heading", this));

    layout->addSpacing(6);
    auto *choices = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    const QString names[] = {QStringLiteral("English"), QString::fromUtf8("日本語")};
    for (int index = 0; index < 2; ++index) {
        auto *button = new QPushButton(names[index], this);
        button->setProperty("kind", QStringLiteral("transport"));
        button->setCheckable(true);
        // Push buttons in a dialog are auto-default otherwise, and Enter would then press a
        // focused language button instead of OK.
        button->setAutoDefault(false);
        button->setMinimumWidth(170);
        // language still has its initial 0 here, so the first button starts checked. Setting
        // language after construction does not move the check mark.
        button->setChecked(index == language);
        group->addButton(button, index);
        connect(button, &QPushButton::clicked, this, [this, index] { language = index; });
        choices->addWidget(button);
    }
    layout->addLayout(choices);

    layout->addWidget(makeLabel(QString::fromUtf8("You can change this later in the View menu.\n"
                                                  "あとから「表示」メニューで変えられます。"),
                                "note", this));

    layout->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setMinimumWidth(100);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    ok->setFocus();
}

} // namespace kr
