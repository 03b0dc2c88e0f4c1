#pragma once

#include <QSlider>

namespace kr {

// The zoom and focus lever: off (0) unless its handle is held, so a lens it starts always gets
// its stop. Keys, the wheel and page steps never move it; a press on the groove takes the handle
// there and holds it; every release, and every loss of the handle, springs it back to 0.
class SpringSlider : public QSlider
{
    Q_OBJECT

public:
    static constexpr int leverMax = 100;

    explicit SpringSlider(QWidget *parent = nullptr);

    // Lets go of the handle without a mouse release, for when control is taken away
    // mid-gesture. With the signals blocked it only comes to rest.
    void rest();
    // The value whose handle is centred on x (widget coordinates).
    int valueAt(int x) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void springBack();
};

// A horizontal spring slider over -100..100, at 0.
QSlider *makeSpringSlider(QWidget *parent);

} // namespace kr
