#pragma once

#include "drivers/cameradriver.h"
#include "model/cameraconfig.h"

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace kr {

// How close a camera must be to a quick position to count as being there, in raw camera units.
inline constexpr double quickPanTiltTolerance = 4;
inline constexpr double quickZoomTolerance = 40;

// Whether the driver has reported pan, tilt and zoom and they lie at the position.
bool isAtQuickPosition(const QuickPosition &position, const CameraDriver *driver);

// The numbered quick-position buttons of the live camera: a click on a used number goes there,
// "Store" and then a number remembers the current position. It shows what refresh hands it and
// reports the user's wishes by signals; the main window carries them out.
class QuickPanel : public QWidget
{
    Q_OBJECT

public:
    // Store mode ends by itself after this long without a number.
    static constexpr int armMs = 8000;
    static constexpr int cameraColourCount = 6;

    QuickPanel(int count, int columns, bool inWindow, QWidget *parent = nullptr);

    void refresh(const CameraConfig *camera, int cameraIndex, const CameraDriver *driver,
                 bool enabled);
    void setArmed(bool on);
    bool isArmed() const { return m_armed; }
    bool canStore() const { return m_canStore; }

    // Speed of quick-position moves from the settings, 0 slow, 1 mid, 2 fast.
    static int quickSpeed();
    // The badge colour of the camera at that project index.
    static QString cameraColour(int cameraIndex);

    int count() const { return int(m_buttons.size()); }
    bool isInWindow() const { return m_inWindow; }
    QPushButton *button(int index) const { return m_buttons[index]; }
    bool isUsed(int index) const { return m_used[index]; }
    QPushButton *storeButton() const { return m_storeButton; }
    QComboBox *speedBox() const { return m_speedBox; }
    QLabel *targetLabel() const { return m_targetLabel; }

signals:
    void goRequested(int number);
    void storeRequested(int number);
    void renameRequested(int number);
    void clearRequested(int number);
    void windowRequested();

private:
    void numberClicked(int index);
    void showMenu(int index, const QPoint &position);

    bool m_inWindow;
    QList<QPushButton *> m_buttons;
    QList<bool> m_used;
    bool m_armed = false;
    bool m_canStore = false;
    QString m_cameraId;
    QLabel *m_targetLabel = nullptr;
    QPushButton *m_storeButton = nullptr;
    QComboBox *m_speedBox = nullptr;
    QTimer *m_armTimer = nullptr;
};

} // namespace kr
