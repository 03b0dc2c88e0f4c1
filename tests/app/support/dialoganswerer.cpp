/*
 * Watches for modal windows with a timer, which keeps firing inside a dialog's own event loop
 * while the code that opened it is blocked. Each poll looks at the active modal window and runs
 * the first rule that fits its title. A window without a rule is given time, then dismissed and
 * recorded as unexpected. Rules have to be added before the dialog opens, or at least before
 * patience runs out.
 */
#include "support/dialoganswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace kr::test {

namespace {

constexpr int pollMs = 10;

DialogAnswerer::Seen describe(QWidget *window)
{
    DialogAnswerer::Seen s;
    s.title = window->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(window)) {
        s.text = box->text();
        for (QAbstractButton *button : box->buttons())
            s.buttons.append(button->text());
    }
    return s;
}

} // namespace

DialogAnswerer::DialogAnswerer(QObject *parent) : QObject(parent), timer(new QTimer(this))
{
    timer->setInterval(pollMs);
    connect(timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer->start();
}

void DialogAnswerer::on(const QString &title, Answer answer, int times)
{
    rules.append({title, std::move(answer), times});
}

void DialogAnswerer::clear()
{
    rules.clear();
}

DialogAnswerer::Answer DialogAnswerer::press(QMessageBox::StandardButton button)
{
    return [button](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // On failure QVERIFY2 marks the test as failed and returns from this lambda, so the null
        // box is not used below.
        QVERIFY2(box, "not a message box");
        QAbstractButton *b = box->button(button);
        QVERIFY2(b, "the box has no such button");
        b->click();
    };
}

DialogAnswerer::Answer DialogAnswerer::click(const QString &buttonText)
{
    return [buttonText](QWidget *dialog) {
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            // The text must match exactly, with any & mnemonic mark. The search stops at the
            // click, which may close the dialog and delete its buttons.
            if (b->text() == buttonText) {
                b->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button \"%1\"").arg(buttonText)));
    };
}

DialogAnswerer::Answer DialogAnswerer::key(int key)
{
    return [key](QWidget *dialog) {
        // The key goes where a user's typing would go, or to the dialog itself when nothing in it
        // has focus.
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key));
    };
}

DialogAnswerer::Answer DialogAnswerer::acceptWith(std::function<void(QWidget *)> prepare)
{
    return [prepare](QWidget *dialog) {
        if (prepare)
            prepare(dialog);
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->accept();
    };
}

// Counts windows closed for want of a rule as well as answered ones.
int DialogAnswerer::count(const QString &title) const
{
    int n = 0;
    for (const Seen &s : seen)
        n += s.title == title ? 1 : 0;
    return n;
}

DialogAnswerer::Seen DialogAnswerer::last(const QString &title) const
{
    for (auto it = seen.crbegin(); it != seen.crend(); ++it) {
        if (it->title == title)
            return *it;
    }
    return {};
}

int DialogAnswerer::pending() const
{
    int n = 0;
    // A rule with negative times never runs down, so it stays pending until clear().
    for (const Rule &r : rules)
        n += r.times != 0 ? 1 : 0;
    return n;
}

void DialogAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        // Forgets the window being timed, so the next one starts with the full patience.
        waiting.clear();
        return;
    }
    // QPointer entries turn null when their window is deleted, so a new window at the same address
    // is not taken for an answered one.
    for (const QPointer<QWidget> &h : std::as_const(handled)) {
        if (h == modal)
            return; // answered; its loop has not ended yet
    }
    for (Rule &rule : rules) {
        // Used-up rules stay in the list but are passed over. Two rules with one title thus answer
        // the first and the second such window in turn.
        if (rule.times == 0 || rule.title != modal->windowTitle())
            continue;
        if (rule.times > 0)
            --rule.times;
        // Described before the answer runs, because the answer may close or delete the window.
        Seen s = describe(modal);
        s.answered = true;
        seen.append(s);
        handled.append(modal);
        // The answer runs from a copy and the loop is left right after it, so it may itself add or
        // clear rules.
        const Answer answer = rule.answer;
        answer(modal);
        return;
    }
    if (waiting != modal) {
        waiting = modal;
        waitedMs = 0;
        return;
    }
    // Time is counted in polls: at 10 ms each, the default 3000 ms is reached on the 300th poll
    // after the one that first saw the window.
    waitedMs += pollMs;
    if (waitedMs < patienceMs)
        return;
    const Seen s = describe(modal);
    seen.append(s);
    unexpected.append(s.title + QStringLiteral(": ") + s.text);
    handled.append(modal);
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace kr::test
