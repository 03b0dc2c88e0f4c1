#pragma once

#include "deck/render.h"
#include "drivers/camerainfo.h"
#include "engine/executor.h"
#include "model/history.h"
#include "model/project.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

class QActionGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QTimer;

namespace kr {

class Calibrator;
class CameraDriver;
class ClockTimer;
class CurveEditor;
class FramingView;
class FramingWindow;
class HistoryDialog;
class LivePanel;
class QuickPanel;
class TimelineWidget;
struct CameraValues;

namespace deck {
class Controller;
}

// "mm:ss.hh" of a time in seconds, negative times as zero; minutes beyond 99 take more digits.
QString formatClock(double seconds);

// The one top-level window of a running program. It owns the project and its history, one
// driver per camera, the executor, the deck controller and the panels, and turns menu actions,
// panel signals, timer ticks and deck keys into commands. Its member functions are split by
// topic over the mainwindow_*.cpp files.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Preset *currentPreset();

    // Project and history (mainwindow_project.cpp, mainwindow_history.cpp)
    void appendLog(const QString &text);
    void setModified(bool modified);
    void commitHistory();
    bool maybeSave();
    void newProject();
    void openProjectDialog();
    bool openProject(const QString &path);
    bool saveProject();
    bool saveProjectAs();
    void applyProject();
    void updateTitle();
    void updateUndoRedo();
    void undo();
    void redo();
    void showHistory();
    void bringBackChange(int entry, int change, bool before);
    void bringBackState(int entry);
    void applySnapshot(const Project &state, const QList<Change> &changes);

    // Language (mainwindow_menus.cpp)
    void setLanguage(int language);

    // Run control and preset run mode (mainwindow_run.cpp)
    void run();
    void runOrNextStep();
    void goToStart();
    void reverse();
    void reverseNext();
    int presetToReverse();
    void startReverse(bool next);
    void stopAll();
    void togglePreview();
    void setTouchMode(bool on);
    void setPresetRunMode(bool on);
    void nextRunModeStep();
    bool advanceToNextPreset();
    int firstPresetWithPoints(int from);
    void chooseNextAfterRun();
    void toggleRecording();
    void showExecutorState(kr::Executor::State state);
    void executorFinished();
    void updateControls();
    void updateTransportButtons();
    void updateRunModeBanner();
    void updatePlayheadDisplay();
    void updateClocks();

    // Cameras (mainwindow_cameras.cpp)
    void addCamera();
    void editCamera();
    void deleteCamera();
    void toggleConnection();
    void calibrate();
    void addDriver(const CameraConfig &camera);
    void removeDriver(const QString &id);
    CameraDriver *driverFor(const QString &id) const;
    void identifyCamera(const QString &id);
    void refreshCameraList();
    QString selectedCameraId() const;
    void showCamera(const QString &id);
    void updateConnectButton();
    void pollCameras();
    void warnDuplicateCameras();

    // Presets and points (mainwindow_presets.cpp, mainwindow_points.cpp)
    void newPreset();
    void duplicatePreset();
    void deletePreset();
    void renamePreset();
    void showPresetMenu(const QPoint &pos);
    void refreshPresetList();
    void selectPreset(int index);
    void selectPresetRow(int index);
    Track newTrackFor(const QString &cameraId);
    void addTrack();
    void removeTrack(int track);
    void addKey(int track, double t);
    void addPoint();
    void updatePoint(int track, int key);
    void goToKey(int track, int key);
    void deleteKey(int track, int key);
    void alignCameras();
    bool readCameraValues(const QString &cameraId, double out[ChannelCount]);
    void includeTouchedChannels(Track &track);
    void fillTrackLookValues(int track);
    void onValueTouched(int ch, double value);

    // Automation recording (mainwindow_recording.cpp)
    void armRecording(bool on);
    // Called by showExecutorState when a run starts while recording is armed.
    void startRecording();
    void finishRecording();

    // Stream Deck (mainwindow_deck.cpp)
    void setUpDeck();
    void showDeckSettings();
    deck::KeyLook deckKeyLook(const QString &id);
    void deckKeyEvent(const QString &id, bool pressed);
    deck::DialLook deckDialLook(const QString &id);
    void deckDialTurned(const QString &id, int steps);
    deck::ScreenLook deckScreenLook();
    void deckStatusChanged();
    void jog(const QString &id, double fraction);
    // Ends a running jog, its camera stopped at once: called before that camera is handed to a
    // run, a calibration or a move of its own, and before it stops being the live camera.
    void endJog();
    bool isJogKey(const QString &id) const;
    int liveCameraIndex() const;
    void selectPresetAt(int index);
    void selectCameraAt(int index);
    bool canDriveLiveCamera() const;

    // Quick positions and framing (mainwindow_quick.cpp)
    void goToQuickPosition(int number);
    void storeQuickPosition(int number);
    void renameQuickPosition(int number);
    void clearQuickPosition(int number);
    void refreshQuickPanel();
    void setUpQuickWindow();
    FramingWindow *makeFramingWindow(bool all);
    QList<QString> framingCameraIds(bool all);
    void fillFramingView(FramingView *view, const QString &id);
    CameraValues cameraValues(const QString &id);

    // Menus and help (mainwindow_menus.cpp)
    void setUpMenus();
    void toggleFullScreen();
    void openManual();
    void openLicenses();
    void openWebSite();
    void showAbout();

    // Panels (mainwindow_panels.cpp)
    void setUpPanels();
    void timelineSelectionChanged();

    // The document
    Project project;
    QString projectPath;
    bool modified = false;
    History history;
    QTimer *commitTimer = nullptr;
    HistoryDialog *historyDialog = nullptr;
    int presetIndex = -1;
    QHash<QString, CameraDriver *> drivers;
    Executor *executor = nullptr;

    // Panels
    QListWidget *cameraList = nullptr;
    QListWidget *presetList = nullptr;
    QLabel *cameraCount = nullptr;
    QLabel *presetCount = nullptr;
    QPushButton *connectButton = nullptr;
    TimelineWidget *timeline = nullptr;
    CurveEditor *curveEditor = nullptr;
    LivePanel *livePanel = nullptr;
    QPlainTextEdit *messageLog = nullptr;
    QLabel *stateLabel = nullptr;
    QLabel *timelineTag = nullptr;
    QLabel *presetHeading = nullptr;
    QLabel *elapsedClock = nullptr;
    QLabel *remainingClock = nullptr;
    QLabel *totalClock = nullptr;
    QProgressBar *positionBar = nullptr;
    QPushButton *goToStartButton = nullptr;
    QPushButton *runButton = nullptr;
    QPushButton *reverseButton = nullptr;
    QPushButton *reverseNextButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *recButton = nullptr;
    QPushButton *previewButton = nullptr;
    QPushButton *undoButton = nullptr;
    QPushButton *redoButton = nullptr;
    QPushButton *historyButton = nullptr;
    QPushButton *touchButton = nullptr;
    QPushButton *runModeButton = nullptr;
    QCheckBox *autoNextBox = nullptr;
    QWidget *runModeBanner = nullptr;
    QLabel *runModeHeading = nullptr;
    QLabel *runModeDetail = nullptr;
    QList<QWidget *> editWidgets;

    // Actions; a null nextStepAction means the menus are not built yet.
    QAction *saveAction = nullptr;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *goToStartAction = nullptr;
    QAction *runAction = nullptr;
    QAction *reverseAction = nullptr;
    QAction *reverseNextAction = nullptr;
    QAction *stopAction = nullptr;
    QAction *previewAction = nullptr;
    QAction *touchAction = nullptr;
    QAction *runModeAction = nullptr;
    QAction *nextStepAction = nullptr;
    QAction *fullScreenAction = nullptr;
    QAction *quickAction = nullptr;

    // Run modes. reversingNext is set while the reverse under way is a "Reverse next".
    bool touchMode = false;
    bool presetRunMode = false;
    bool awaitingChoice = false;
    bool afterRun = false;
    bool reversingNext = false;
    QString lastRunPresetId;
    bool presetListHadFocus = false;
    QTimer *previewTimer = nullptr;
    double previewStart = 0.0;

    // Cameras
    QTimer *pollTimer = nullptr;
    int pollChannel = 5;
    bool calibrating = false;
    QSet<QString> otherDeviceIds;
    QHash<QString, std::array<bool, ChannelCount>> touchedChannels;

    // Automation recording
    bool recordingArmed = false;
    bool recording = false;
    QHash<QString, std::array<QList<QPointF>, ChannelCount>> recordedSamples;
    QHash<QString, std::array<double, ChannelCount>> recordingStartValues;

    // Stream Deck
    deck::Controller *deckController = nullptr;
    ClockTimer *jogTimer = nullptr; // on the program clock, so tests can time the dial stop
    QString jogKey;
    QPointer<CameraDriver> jogDriver; // the camera the running jog moves
    QStringList deckNames;
    double dialValue = 0.0;
    double dialTime = 0.0;
    int dialChannel = -1;
    CameraDriver *dialDriver = nullptr; // only compared, never called

    // Quick positions and framing
    QuickPanel *quickWindowPanel = nullptr;
    QElapsedTimer framingPollClock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Builders of setUpPanels; each appends to currentRow.
    QPushButton *addToolButton(const QString &text, const QString &toolTip,
                               void (MainWindow::*member)());
    QPushButton *addModeButton(const QString &text, const QString &toolTip,
                               void (MainWindow::*member)(bool));
    QPushButton *addTransportButton(const QString &text, const char *kind, const QString &toolTip,
                                    void (MainWindow::*member)(), int stretch);
    QLabel *addClock(const QString &caption, const char *role);

    void commitTick();
    void stopPreview();
    void previewTick();
    void followPlayhead(double t);
    void startTouch(double t);
    void jumpToPoint(int direction);
    void autoNextToggled(bool on);
    void markModeChannels(bool exposure);
    // The project's name of a camera; empty when it is not in the project.
    QString cameraName(const QString &id) const;
    // Logs that a track's exposure or white-balance mode changed for the whole move.
    void logModeChange(const QString &camera, bool exposure, int before, int after);
    // An absolute move to a stored framing; an axis the framing leaves unset is not sent.
    void sendPosition(CameraDriver *driver, const ChannelValues &target, int panStep, int tiltStep,
                      int zoomStep);
    void driverOnlineChanged(CameraDriver *driver, bool online);
    void driverIdentified(CameraDriver *driver);
    void cameraIdentified(const QString &id, CameraDriver *driver, bool panasonic,
                          const kr::CameraInfo &info);
    void calibrationFinished(Calibrator *calibrator, QProgressDialog *dialog, const QString &id,
                             bool ok, const QString &summary);

    // Undo, redo and recalls wait while cameras move, a calibration runs or in preset run mode.
    bool historyAllowed() const;
    // The entry a recall from the history dialog names, with the project committed first;
    // false when no recall is allowed now or there is no such entry.
    bool takeEntryForRecall(int index, HistoryEntry *entry);
    // The PRESETS row of a preset: name, number of cameras, length.
    static QString presetRowText(const Preset &preset);
    // Both talk to the same device: protocol, host, port and camera address are equal.
    static bool sameConnection(const CameraConfig &a, const CameraConfig &b);

    QHBoxLayout *currentRow = nullptr;
    QActionGroup *languageGroup = nullptr;
};

} // namespace kr
