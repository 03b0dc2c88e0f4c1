#pragma once

#include "drivers/cameradriver.h"
#include "model/channels.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;

namespace kr {

class FramingView;
class LookPanel;
class PadWidget;
class QuickPanel;

// Below this share of full travel a manual control asks for no motion.
inline constexpr double manualDeadZone = 0.04;

// The manual drive law: the speed step of a pad or lever at that fraction (a magnitude) of full
// travel, for a channel of that many speed steps. Squared, so that small moves stay fine.
int manualDriveStep(double fraction, int steps);

// The "CONTROL" panel: shows the camera selected in the main window and lets the operator drive
// it by hand. It holds no model data; it talks to one driver and reports requests by signals.
class LivePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 150;
    // The poll rotation walks the picture channels from pollFirst; at pollLook it asks for the
    // look (modes and picture values) instead.
    static constexpr int pollFirst = Iris + 1;
    static constexpr int pollLook = ChannelCount;
    static constexpr int pollStepsPerTick = 2;

    explicit LivePanel(QWidget *parent = nullptr);

    void setDriver(CameraDriver *driver);
    void setManualEnabled(bool enabled);
    void setRecording(bool recording);
    void setPointButtons(bool canAdd, bool keySelected);
    void showPicturePage();
    void flushLookValues();

    // x and y in -1..1, a lever in -100..100; the Stream Deck drives through them as well.
    void manualPanTilt(double x, double y);
    void manualZoom(int lever);
    void manualFocus(int lever);
    // Sends the stops still owed for axes this panel set moving and lets go of the pad and the
    // sliders: called before the camera is handed to a run, a calibration or a quick move.
    void stopManualDrive();

    void refresh();
    void poll();

    CameraDriver *driver() const { return m_driver; }
    FramingView *framingView() const { return m_framingView; }
    QuickPanel *quickPanel() const { return m_quickPanel; }
    LookPanel *lookPanel(int kind) const { return m_lookPanels[kind == 1 ? 1 : 0]; }
    PadWidget *pad() const { return m_pad; }
    QSlider *zoomSlider() const { return m_zoomSlider; }
    QSlider *focusSlider() const { return m_focusSlider; }
    bool isManualEnabled() const { return m_manualEnabled; }
    bool isRecording() const { return m_recording; }
    int pollCursor() const { return m_pollCursor; }
    int lastPanStep() const { return m_lastPanStep; }
    int lastTiltStep() const { return m_lastTiltStep; }
    int lastZoomStep() const { return m_lastZoomStep; }
    int lastFocusStep() const { return m_lastFocusStep; }

signals:
    void valueTouched(int ch, double value);
    void modeChosen(bool exposure);
    void addPointRequested();
    void updatePointRequested();
    void gotoPointRequested();

private:
    void buildValues(QWidget *inset);
    QWidget *buildLensPage();
    void restControls();
    void sendOwedStops(CameraDriver *driver);
    int leverStep(int lever, int ch, bool flip) const;

    QPointer<CameraDriver> m_driver;
    bool m_manualEnabled = true;
    bool m_recording = false;
    // Steps this panel last sent; a non-zero one is a stop still owed.
    int m_lastPanStep = 0;
    int m_lastTiltStep = 0;
    int m_lastZoomStep = 0;
    int m_lastFocusStep = 0;
    int m_pollCursor = pollFirst;
    QTimer *m_pollTimer = nullptr;

    QLabel *m_heading = nullptr;
    QLabel *m_state = nullptr;
    FramingView *m_framingView = nullptr;
    std::array<QLabel *, ChannelCount> m_valueLabels{};
    QStackedWidget *m_pages = nullptr;
    std::array<QPushButton *, 3> m_tabs{};
    PadWidget *m_pad = nullptr;
    QPushButton *m_homeButton = nullptr;
    QSlider *m_zoomSlider = nullptr;
    QSlider *m_focusSlider = nullptr;
    QPushButton *m_afButton = nullptr;
    QPushButton *m_mfButton = nullptr;
    std::array<LookPanel *, 2> m_lookPanels{};
    QPushButton *m_addPointButton = nullptr;
    QPushButton *m_updatePointButton = nullptr;
    QPushButton *m_gotoPointButton = nullptr;
    QuickPanel *m_quickPanel = nullptr;
};

} // namespace kr
