#pragma once

#include "drivers/cameradriver.h"
#include "model/channels.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace kr {

// One picture page of the live panel: the white-balance mode and the colour channels (kind 0),
// or the exposure mode and the exposure channels (kind 1). An edited value is eased toward on
// the camera, so a jump on the slider becomes a short smooth change on air.
class LookPanel : public QWidget
{
    Q_OBJECT

public:
    enum Kind : int { Picture = 0, Exposure = 1 };

    struct Row
    {
        QLabel *label = nullptr;
        QSlider *slider = nullptr;
        QSpinBox *spinBox = nullptr;
        double target = 0; // the value asked for, rounded
        double sent = 0;   // the value last sent, moving toward target
        bool easing = false;
        double sentAt = -10; // program-clock time of the last sent value
    };

    static constexpr int easeIntervalMs = 30;
    // Each tick covers this share of the remaining distance...
    static constexpr double easeShare = 0.18;
    // ...but at most this share of the channel's range...
    static constexpr double easeRangeShare = 0.04;
    // ...and the last part of a step below this is jumped.
    static constexpr double snapSteps = 0.6;
    // Cameras answer with the old value for a while after a change: their reports wait this long
    // after the last sent value before they move the widgets again.
    static constexpr double holdSeconds = 1.5;
    // The window for the second click of one push, and the longest a measurement is shown.
    static constexpr int onePushMs = 5000;
    static constexpr int modeCount = 4;

    LookPanel(int kind, QWidget *parent = nullptr);

    void setDriver(CameraDriver *driver);
    void refresh(bool valuesEnabled, bool modesEnabled);
    // Sends every value still easing toward its target at once.
    void flush();

    int kind() const { return m_kind; }
    const QList<int> &channels() const { return m_channels; }
    const Row &row(int ch) const { return m_rows[ch]; }
    QPushButton *modeButton(int index) const { return m_modeButtons[index]; }
    // The exposure or white-balance mode a mode button stands for.
    int modeOf(int index) const;
    // 0 idle, 1 armed by a first click, 2 measuring.
    int onePushState() const { return m_onePushState; }

signals:
    // A value was sent (to the camera when there is one), rounded as sent.
    void touched(int ch, double value);
    void modeChosen(bool exposure);

private:
    void edit(int ch, double x);
    void ease();
    void send(int ch);
    void showValue(int ch, double value);
    void chooseMode(int index);
    void setOnePushState(int state);
    QString rowToolTip(int ch, bool lacking) const;

    int m_kind;
    QList<int> m_channels;
    QPointer<CameraDriver> m_driver;
    std::array<QPushButton *, modeCount> m_modeButtons{};
    int m_onePushState = 0;
    QTimer *m_onePushTimer = nullptr;
    QTimer *m_easeTimer = nullptr;
    std::array<Row, ChannelCount> m_rows{};
};

} // namespace kr
