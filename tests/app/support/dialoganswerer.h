#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace kr::test {

// Answers the modal windows the code under test opens, by their window title, from inside
// their own event loop. A modal window that no rule answers is closed with Esc after a while
// and noted in `unexpected`, so a forgotten box fails the test instead of hanging it.
class DialogAnswerer : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget *dialog)>;

    // What a modal window showed when it was answered.
    struct Seen
    {
        QString title;
        QString text;        // a message box's text; empty for other windows
        QStringList buttons; // a message box's button texts, in their order
        bool answered = false;
    };

    explicit DialogAnswerer(QObject *parent = nullptr);

    // The next `times` windows titled title get the answer (times < 0: every one).
    void on(const QString &title, Answer answer, int times = 1);
    void clear();

    // Answers: a message box's standard button, a button by its text, a key press.
    static Answer press(QMessageBox::StandardButton button);
    static Answer click(const QString &buttonText);
    static Answer key(int key);
    // Runs the function, then accepts the dialog.
    static Answer acceptWith(std::function<void(QWidget *dialog)> prepare);

    int count(const QString &title) const;
    // The last window seen with that title.
    Seen last(const QString &title) const;
    // Rules still waiting for a window.
    int pending() const;

    QList<Seen> seen;
    QStringList unexpected;
    // How long an unanswered modal window stays open before it is closed.
    int patienceMs = 3000;

private:
    void poll();

    struct Rule
    {
        QString title;
        Answer answer;
        int times;
    };
    QList<Rule> rules;
    QList<QPointer<QWidget>> handled;
    QPointer<QWidget> waiting;
    int waitedMs = 0;
    QTimer *timer;
};

} // namespace kr::test
