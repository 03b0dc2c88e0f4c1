/*
 * Creates the widgets of the main window, connects their signals and passes the timeline selection
 * on. The lists stand on the left, timeline and curve editor in the middle, the live panel on the
 * right and the message log below. setUpPanels first builds, then connects, and sets the idle
 * display last, so start values given to the widgets do not run the slots connected here. Edits in
 * the timeline and in the curve editor both go to setModified, and each brings the other up to
 * date. timelineSelectionChanged is the common path by which a selection reaches the curve editor,
 * the shown camera and the point buttons.
 */
#include "app/mainwindow.h"

#include "model/bilingual.h"
#include "ui/theme.h"
#include "widgets/curveeditor.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace kr {

namespace {

// A plain container of a list and its button rows.
QWidget *listBox(QWidget *parent, QVBoxLayout **layout)
{
    // The layout is handed back through the pointer but belongs to the box, so callers add to it
    // and do not delete it.
    auto *box = new QWidget(parent);
    *layout = new QVBoxLayout(box);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return box;
}

// The stretch pushes the count to the right edge. The label is written to *count, which is how
// cameraCount and presetCount get their widgets; the row itself has no owner until the caller adds
// it to a layout.
QHBoxLayout *headingRow(const QString &title, QLabel **count, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->addWidget(makeLabel(title, "deckTag", parent));
    row->addStretch();
    *count = makeLabel(QString(), "count", parent);
    row->addWidget(*count);
    return row;
}

} // namespace

// Needs executor to exist, since two touch signals are connected straight to it. The order inside
// matters: rows are filled through currentRow, and the connections at the end use widgets made
// further up.
void MainWindow::setUpPanels()
{
    // Left column: CAMERAS and PRESETS.
    QWidget *left = makePanel(this, "panel");
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(10, 10, 10, 10);
    leftLayout->addLayout(headingRow(bilingual("CAMERAS", "カメラ"), &cameraCount, left));

    QVBoxLayout *cameraLayout = nullptr;
    QWidget *cameraBox = listBox(left, &cameraLayout);
    cameraList = new QListWidget(cameraBox);
    cameraList->setToolTip(bilingual("Double-click for settings", "ダブルクリックで設定"));
    cameraLayout->addWidget(cameraList);
    auto *cameraButtons = new QHBoxLayout;
    QPushButton *addCameraButton = makeButton(bilingual("Add", "追加"), cameraBox);
    QPushButton *settingsButton = makeButton(bilingual("Settings", "設定"), cameraBox);
    QPushButton *deleteCameraButton = makeButton(bilingual("Delete", "削除"), cameraBox);
    // A dynamic property can be matched by a style sheet rule. Setting it before the button is
    // first polished avoids having to polish it again.
    deleteCameraButton->setProperty("danger", true);
    cameraButtons->addWidget(addCameraButton);
    cameraButtons->addWidget(settingsButton);
    cameraButtons->addWidget(deleteCameraButton);
    cameraLayout->addLayout(cameraButtons);
    auto *connectRow = new QHBoxLayout;
    // Made without a text; updateConnectButton runs whenever the current camera row changes.
    connectButton = makeButton(QString(), cameraBox);
    QPushButton *calibrateButton = makeButton(
        bilingual("Calibrate", "速さを測る（校正）"), cameraBox,
        bilingual("Measures the camera's real speed at every speed step. Do this once first for "
                  "smooth, accurate moves",
                  "カメラの速さの段ごとの本当の速さを測ります。なめらかに正確に動かすために、"
                  "最初に一度行ってください"));
    connectRow->addWidget(connectButton);
    connectRow->addWidget(calibrateButton);
    cameraLayout->addLayout(connectRow);
    leftLayout->addWidget(cameraBox, 2);

    leftLayout->addSpacing(6);
    leftLayout->addLayout(headingRow(bilingual("PRESETS", "プリセット"), &presetCount, left));
    QVBoxLayout *presetLayout = nullptr;
    QWidget *presetBox = listBox(left, &presetLayout);
    presetList = new QListWidget(presetBox);
    presetList->setToolTip(bilingual("Double-click to rename", "ダブルクリックで名前を変更"));
    // The list sends customContextMenuRequested only under this policy, and showPresetMenu depends
    // on that signal.
    presetList->setContextMenuPolicy(Qt::CustomContextMenu);
    presetLayout->addWidget(presetList);
    auto *presetButtons = new QHBoxLayout;
    QPushButton *newPresetButton = makeButton(bilingual("New", "新規"), presetBox);
    QPushButton *duplicateButton =
        makeButton(bilingual("Duplicate", "複製"), presetBox,
                   bilingual("Makes a copy of the chosen preset below it (Ctrl+D)",
                             "選んだプリセットの写しを、すぐ下に作ります（Ctrl+D）"));
    QPushButton *deletePresetButton = makeButton(bilingual("Delete", "削除"), presetBox);
    deletePresetButton->setProperty("danger", true);
    presetButtons->addWidget(newPresetButton);
    presetButtons->addWidget(duplicateButton);
    presetButtons->addWidget(deletePresetButton);
    presetLayout->addLayout(presetButtons);
    // With 2 for the cameras and 3 for the presets, spare height is split so that the presets get
    // three fifths.
    leftLayout->addWidget(presetBox, 3);

    // These buttons edit cameras or presets and can be handled as one group. connectButton is not
    // among them, so it has to be dealt with on its own.
    editWidgets = {addCameraButton, settingsButton,  deleteCameraButton, calibrateButton,
                   newPresetButton, duplicateButton, deletePresetButton};

    // Middle column: TIMELINE.
    QWidget *middle = makePanel(this, "panel");
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(10, 8, 10, 8);
    middleLayout->setSpacing(6);

    auto *header = new QHBoxLayout;
    // The helpers that add buttons and clocks are given no layout; currentRow tells them which row
    // is being filled, so it has to be set before the first call for each row.
    currentRow = header;
    timelineTag = makeLabel(bilingual("TIMELINE", "タイムライン"), "deckTag", middle);
    header->addWidget(timelineTag);
    header->addSpacing(4);
    presetHeading = makeLabel(QString(), "heading", middle);
    // Without this a name such as "<b>1</b>" would be read as markup. The Ignored width below
    // keeps a long name from forcing the column wider; the label just takes the room that is left.
    presetHeading->setTextFormat(Qt::PlainText);
    presetHeading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(presetHeading, 1);
    // The undo and redo tool tips start empty because updateUndoRedo writes them, together with
    // the title of the step.
    undoButton = addToolButton(bilingual("↶ Undo", "↶ 元に戻す"), QString(), &MainWindow::undo);
    redoButton = addToolButton(bilingual("↷ Redo", "↷ やり直し"), QString(), &MainWindow::redo);
    historyButton = addToolButton(
        bilingual("History", "履歴"),
        bilingual("Every change with its values before and after, to call them up again (Ctrl+H)",
                  "変更した項目と、変更前・変更後の値の一覧です。値を呼び出せます（Ctrl+H）"),
        &MainWindow::showHistory);
    header->addSpacing(4);
    stateLabel = makeLabel(QString(), "state", middle);
    header->addWidget(stateLabel);
    middleLayout->addLayout(header);

    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(6);
    currentRow = modeRow;
    touchButton = addModeButton(
        bilingual("Touch to move", "さわって動かす"),
        bilingual("While this is on, pressing or dragging on the timeline moves the cameras to "
                  "that moment of the preset. Points cannot be dragged meanwhile (F7)",
                  "オンの間、タイムラインをマウスで押すかなぞると、カメラがその時刻の位置へ動きま"
                  "す。点の時刻はドラッグで変えられなくなります（F7）"),
        &MainWindow::setTouchMode);
    runModeButton = addModeButton(
        bilingual("Preset run mode", "プリセット実行モード"),
        bilingual("Runs the presets one after another: Enter moves the cameras to the start, "
                  "Enter again runs the preset. Then they stay at the end until the next Enter. "
                  "Editing is locked (F8)",
                  "プリセットを順に実行します。Enter でスタート位置へ動き、もう一度 Enter で実行"
                  "します。終わると、次の Enter までエンドの位置で止まっています。編集はできなく"
                  "なります（F8）"),
        &MainWindow::setPresetRunMode);
    QWidget *clockPanel = makePanel(middle, "inset");
    auto *clockLayout = new QVBoxLayout(clockPanel);
    clockLayout->setContentsMargins(12, 2, 12, 6);
    clockLayout->setSpacing(2);
    auto *clockRow = new QHBoxLayout;
    clockRow->setSpacing(8);
    // Moves the target to the inner row for the three clocks while modeRow is still open; modeRow
    // then receives the whole panel through its own addWidget.
    currentRow = clockRow;
    clockRow->addStretch();
    elapsedClock = addClock(bilingual("Elapsed", "経過"), "clock");
    clockRow->addSpacing(16);
    remainingClock = addClock(bilingual("Remaining", "残り"), "clockSmall");
    clockRow->addSpacing(12);
    totalClock = addClock(bilingual("Total", "全体"), "clockSmall");
    clockRow->addStretch();
    clockLayout->addLayout(clockRow);
    positionBar = new QProgressBar(clockPanel);
    positionBar->setProperty("role", QStringLiteral("position"));
    // A fixed scale of thousandths, independent of a preset's length: half way is 500.
    positionBar->setRange(0, 1000);
    positionBar->setValue(0);
    positionBar->setTextVisible(false);
    clockLayout->addWidget(positionBar);
    modeRow->addWidget(clockPanel, 1);
    middleLayout->addLayout(modeRow);

    runModeBanner = makePanel(middle, "inset");
    auto *bannerLayout = new QHBoxLayout(runModeBanner);
    bannerLayout->setContentsMargins(12, 6, 12, 6);
    runModeHeading = makeLabel(QString(), "heading", runModeBanner);
    runModeDetail = makeLabel(QString(), "muted", runModeBanner);
    for (QLabel *label : {runModeHeading, runModeDetail}) {
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Both labels ignore their own width, so these factors decide: of the room left beside the
    // check box, the heading gets three fifths and the detail two.
    bannerLayout->addWidget(runModeHeading, 3);
    bannerLayout->addWidget(runModeDetail, 2);
    autoNextBox = new QCheckBox(
        bilingual("Choose the next preset automatically", "次のプリセットへ自動で進む"),
        runModeBanner);
    // A click leaves the keyboard focus where it was, so a later press of Space cannot switch the
    // box by mistake.
    autoNextBox->setFocusPolicy(Qt::NoFocus);
    autoNextBox->setToolTip(bilingual(
        "On: when a preset has finished, the next one is chosen. The cameras stay at the end "
        "until you press Enter.\nOff: you choose the next preset yourself in the list",
        "オン：実行が終わると、次のプリセットが選ばれます。カメラは Enter を押すまでエンドの"
        "位置から動きません。\nオフ：次のプリセットは、左の一覧で自分で選びます"));
    // On unless the user has stored something else. The toggled signal is connected further down,
    // so restoring the value does not call autoNextToggled.
    autoNextBox->setChecked(QSettings().value(QStringLiteral("autoNextPreset"), true).toBool());
    bannerLayout->addWidget(autoNextBox);
    // A hidden widget takes no space in its layout, so the rows below move up until the banner is
    // shown.
    runModeBanner->hide();
    middleLayout->addWidget(runModeBanner);

    auto *transport = new QHBoxLayout;
    transport->setSpacing(6);
    currentRow = transport;
    goToStartButton = addTransportButton(
        bilingual("Go to start", "スタート位置へ"), "transport",
        bilingual("Moves the preset's cameras to their start positions and waits (F9)",
                  "プリセットに入っているカメラをスタート位置へ動かして待ちます（F9）"),
        &MainWindow::goToStart, 2);
    // Button and runAction call the same slot, and setUpMenus copies this tool tip to the action,
    // so the wording has to suit both.
    runButton = addTransportButton(
        bilingual("Run", "実行"), "take",
        bilingual("Runs the preset. Cameras that are not at their start position go there first "
                  "(F10)",
                  "プリセットを実行します。スタート位置にいなければ、先にスタート位置へ動かして"
                  "から始めます（F10）"),
        &MainWindow::runOrNextStep, 5);
    reverseButton = addTransportButton(
        bilingual("◀ Reverse", "◀ リバース"), "reverse",
        bilingual("Brings the cameras from the end back to the start, the same way with the same "
                  "timing backwards. Color and iris change back at the same places (F6)",
                  "エンドからスタートへ、同じ軌道を同じタイミングで逆に戻ります。色温度やアイリ"
                  "スも、行きと同じ位置で元に戻ります（F6）"),
        &MainWindow::reverse, 2);
    reverseNextButton = addTransportButton(
        bilingual("◀ Reverse next", "◀ リバースネクスト"), "reverse",
        bilingual("Goes back like Reverse, then chooses the next preset as after a normal run "
                  "(Shift+F6)",
                  "リバースで戻り、そのあとは通常の実行後と同じように次のプリセットへ進みます"
                  "（Shift+F6）"),
        &MainWindow::reverseNext, 2);
    stopButton =
        addTransportButton(bilingual("Stop", "停止"), "stop",
                           bilingual("Stops every camera (Esc)", "すべてのカメラを止めます（Esc）"),
                           &MainWindow::stopAll, 2);
    recButton = addTransportButton(
        bilingual("● Rec", "● 記録"), "rec",
        bilingual("Records automation: press this, then Run. While the cameras move, change "
                  "picture or exposure values on the right. The changes are repeated from the "
                  "next run (Ctrl+R)",
                  "オートメーションの記録：これを押してから「実行」します。カメラが動いている間"
                  "に、右で色・画質や露出を操作すると記録され、次の実行から同じように変わります"
                  "（Ctrl+R）"),
        &MainWindow::toggleRecording, 2);
    previewButton = addTransportButton(
        bilingual("Preview", "プレビュー"), "transport",
        bilingual("Plays the timeline on screen without moving the cameras (F5)",
                  "カメラを動かさずに、タイムラインの動きを画面で確かめます（F5）"),
        &MainWindow::togglePreview, 2);
    middleLayout->addLayout(transport);
    // No row is being filled any more, so the pointer does not stay on the finished transport row.
    currentRow = nullptr;

    auto *editors = new QSplitter(Qt::Vertical, middle);
    editors->setHandleWidth(8);
    auto *timelineBox = new QWidget(editors);
    auto *timelineLayout = new QVBoxLayout(timelineBox);
    timelineLayout->setContentsMargins(0, 0, 0, 0);
    timelineLayout->setSpacing(2);
    auto *timelineScroll = new QScrollArea(timelineBox);
    // Lets the timeline take the full width of the view. The area itself scrolls only up and down;
    // time is scrolled by timeBar, which is why the horizontal bar is switched off.
    timelineScroll->setWidgetResizable(true);
    timelineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timeline = new TimelineWidget(timelineScroll);
    timelineScroll->setWidget(timeline);
    timelineLayout->addWidget(timelineScroll, 1);
    auto *scrollRow = new QHBoxLayout;
    scrollRow->setContentsMargins(0, 0, 0, 0);
    // Leaves a gap as wide as the track headers, so the bar lies under the time axis alone.
    scrollRow->addSpacing(TimelineWidget::headerWidth());
    auto *timeBar = new QScrollBar(Qt::Horizontal, timelineBox);
    timeBar->setToolTip(bilingual("Scrolls the time. Ctrl + wheel on the timeline zooms; "
                                  "double-click the ruler to show everything",
                                  "時間方向のスクロール。タイムラインの上で Ctrl＋ホイールで拡大・"
                                  "縮小、目盛りをダブルクリックで全体を表示"));
    scrollRow->addWidget(timeBar);
    timelineLayout->addLayout(scrollRow);
    timeline->setScrollBar(timeBar);
    editors->addWidget(timelineBox);
    curveEditor = new CurveEditor(editors);
    // The editor gets the address of the member. applySnapshot assigns into that same object, so
    // the pointer stays valid after an undo, but the editor has to be told with refresh().
    curveEditor->setProject(&project);
    editors->addWidget(curveEditor);
    editors->setStretchFactor(0, 2);
    editors->setStretchFactor(1, 2);
    // Starting heights, which the splitter treats as proportions when the real height differs. The
    // equal stretch factors above share later growth evenly.
    editors->setSizes({312, 278});
    middleLayout->addWidget(editors, 1);

    // Right column: the live panel.
    QWidget *right = makePanel(this, "panel");
    right->setMinimumWidth(330);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(10, 10, 10, 10);
    auto *liveScroll = new QScrollArea(right);
    liveScroll->setWidgetResizable(true);
    liveScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    livePanel = new LivePanel(liveScroll);
    livePanel->setAutoFillBackground(false);
    liveScroll->setWidget(livePanel);
    liveScroll->viewport()->setAutoFillBackground(false);
    rightLayout->addWidget(liveScroll);

    auto *columns = new QSplitter(Qt::Horizontal, this);
    columns->addWidget(left);
    columns->addWidget(middle);
    columns->addWidget(right);
    // Only the middle column has a stretch factor, so extra window width goes to the timeline
    // while the side columns keep theirs.
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    columns->setStretchFactor(2, 0);
    // Start widths adding up to 1500; at another width the splitter shares out the difference by
    // these weights.
    columns->setSizes({280, 880, 340});
    columns->setHandleWidth(8);
    // Otherwise a handle dragged to the edge could make a whole column vanish.
    columns->setChildrenCollapsible(false);

    QWidget *logPanel = makePanel(this, "panel");
    auto *logLayout = new QVBoxLayout(logPanel);
    logLayout->setContentsMargins(10, 4, 10, 4);
    messageLog = new QPlainTextEdit(logPanel);
    messageLog->setReadOnly(true);
    // Beyond 500 paragraphs the oldest are dropped, so a long session does not let the log grow
    // without end.
    messageLog->setMaximumBlockCount(500);
    messageLog->document()->setDocumentMargin(1);
    logLayout->addWidget(messageLog);
    // Two lines of text at least, measured once the style sheet has set frame and padding.
    messageLog->ensurePolished();
    // Adds up what surrounds the text and the text itself. With a document margin of 1 and a line
    // spacing of 15.4 the text part is 2 + 30.8 = 32.8, rounded up to 33 so that the second line
    // is not cut; frame and margins come on top.
    const QMargins margins = messageLog->contentsMargins();
    const double lines = 2 * messageLog->document()->documentMargin() +
                         2 * QFontMetricsF(messageLog->font()).lineSpacing();
    messageLog->setMinimumHeight(2 * messageLog->frameWidth() + margins.top() + margins.bottom() +
                                 int(std::ceil(lines)));

    auto *rows = new QSplitter(Qt::Vertical, this);
    rows->addWidget(columns);
    rows->addWidget(logPanel);
    rows->setStretchFactor(0, 1);
    // A size of 1 is below the log's minimum height, so the log starts at that minimum and the
    // columns get the rest.
    rows->setSizes({800, 1});
    rows->setHandleWidth(8);
    rows->setChildrenCollapsible(false);

    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(8, 8, 8, 8);
    centralLayout->addWidget(rows);
    setCentralWidget(central);

    // Connections.
    connect(addCameraButton, &QPushButton::clicked, this, &MainWindow::addCamera);
    connect(settingsButton, &QPushButton::clicked, this, &MainWindow::editCamera);
    connect(cameraList, &QListWidget::itemDoubleClicked, this, &MainWindow::editCamera);
    connect(deleteCameraButton, &QPushButton::clicked, this, &MainWindow::deleteCamera);
    connect(connectButton, &QPushButton::clicked, this, &MainWindow::toggleConnection);
    connect(calibrateButton, &QPushButton::clicked, this, &MainWindow::calibrate);
    // Fires for rows set by code as well as by a click, and with -1 when no row is left, so the
    // chosen id is asked for afresh each time.
    connect(cameraList, &QListWidget::currentRowChanged, this, [this] {
        updateConnectButton();
        showCamera(selectedCameraId());
        updatePlayheadDisplay();
    });

    connect(newPresetButton, &QPushButton::clicked, this, &MainWindow::newPreset);
    connect(duplicateButton, &QPushButton::clicked, this, &MainWindow::duplicatePreset);
    connect(deletePresetButton, &QPushButton::clicked, this, &MainWindow::deletePreset);
    // A row set from code reaches selectPreset in the same way as a click does.
    connect(presetList, &QListWidget::currentRowChanged, this, &MainWindow::selectPreset);
    // currentRowChanged stays silent when the row that is already current is clicked. In run mode
    // such a click is still a choice, so the wait for one is ended here.
    connect(presetList, &QListWidget::itemClicked, this, [this] {
        if (presetRunMode && awaitingChoice) {
            awaitingChoice = false;
            updateRunModeBanner();
        }
    });
    connect(presetList, &QListWidget::customContextMenuRequested, this,
            &MainWindow::showPresetMenu);
    connect(presetList, &QListWidget::itemDoubleClicked, this, &MainWindow::renamePreset);
    connect(autoNextBox, &QCheckBox::toggled, this, &MainWindow::autoNextToggled);

    connect(timeline, &TimelineWidget::selectionChanged, this,
            &MainWindow::timelineSelectionChanged);
    // The curve editor draws from the same project, so an edit in the timeline has to refresh it;
    // the connection from curveEditor further down does the reverse.
    connect(timeline, &TimelineWidget::edited, this, [this] {
        setModified(true);
        curveEditor->refresh();
    });
    connect(timeline, &TimelineWidget::playheadMoved, this, &MainWindow::updatePlayheadDisplay);
    connect(timeline, &TimelineWidget::touchStarted, this, &MainWindow::startTouch);
    // Follow times and the release go straight to the executor; only the start of a touch passes
    // through the window, in startTouch.
    connect(timeline, &TimelineWidget::touchMoved, executor, &Executor::setFollowTime);
    connect(timeline, &TimelineWidget::touchEnded, executor, &Executor::releaseFollow);
    connect(timeline, &TimelineWidget::addKeyRequested, this, &MainWindow::addKey);
    connect(timeline, &TimelineWidget::updateKeyRequested, this, &MainWindow::updatePoint);
    connect(timeline, &TimelineWidget::gotoKeyRequested, this, &MainWindow::goToKey);
    connect(timeline, &TimelineWidget::deleteKeyRequested, this, &MainWindow::deleteKey);
    connect(timeline, &TimelineWidget::addTrackRequested, this, &MainWindow::addTrack);
    connect(timeline, &TimelineWidget::removeTrackRequested, this, &MainWindow::removeTrack);
    connect(timeline, &TimelineWidget::alignRequested, this, &MainWindow::alignCameras);
    connect(timeline, &TimelineWidget::channelTurnedOn, this, [this](int track, int ch) {
        // Relies on the order of the channel constants: only those after Focus are filled in, so a
        // channel inserted into that order changes what happens here.
        if (ch > Focus)
            fillTrackLookValues(track);
    });
    connect(timeline, &TimelineWidget::channelTurnedOff, this, [this](int track, int ch) {
        // The signal carries bare indexes, so preset, track and channel are all checked before
        // they are used.
        const Preset *preset = currentPreset();
        if (!preset || track < 0 || track >= preset->tracks.size() || ch < 0 || ch >= ChannelCount)
            return;
        // find() is used because operator[] would insert an entry for a camera that has none;
        // without an entry there is no mark to clear.
        const auto entry = touchedChannels.find(preset->tracks[track].cameraId);
        if (entry != touchedChannels.end())
            (*entry)[ch] = false;
    });

    connect(curveEditor, &CurveEditor::edited, this, [this] {
        setModified(true);
        timeline->update();
    });

    connect(livePanel, &LivePanel::modeChosen, this, &MainWindow::markModeChannels);
    connect(livePanel, &LivePanel::valueTouched, this, &MainWindow::onValueTouched);
    connect(livePanel, &LivePanel::addPointRequested, this, &MainWindow::addPoint);
    // Track and point are read when the button is pressed, so the call acts on the selection of
    // that moment and not on the one at set-up.
    connect(livePanel, &LivePanel::updatePointRequested, this,
            [this] { updatePoint(timeline->selectedTrack(), timeline->selectedKey()); });
    connect(livePanel, &LivePanel::gotoPointRequested, this,
            [this] { goToKey(timeline->selectedTrack(), timeline->selectedKey()); });

    // Comes last, when every widget above exists. The menu actions are made later, in setUpMenus,
    // so code reached from here must cope with their absence.
    showExecutorState(Executor::Idle);
}

// Runs on the timeline's signal and is also called directly by applySnapshot after it has set the
// preset, so it reads everything afresh and takes no arguments.
void MainWindow::timelineSelectionChanged()
{
    const int track = timeline->selectedTrack();
    const int key = timeline->selectedKey();
    const int segment = timeline->selectedSegment();
    const Preset *preset = currentPreset();
    // Stays null for -1, for an index beyond the track list or without a preset. The pointer leads
    // into the project and is not kept after this call.
    const Track *selected =
        preset && track >= 0 && track < preset->tracks.size() ? &preset->tracks[track] : nullptr;

    // Also passed on when nothing is selected, so the editor does not stay on the segment of an
    // earlier selection.
    curveEditor->setSegment(presetIndex, track, segment);
    // Without a selected track the camera shown before stays in place.
    if (selected)
        showCamera(selected->cameraId);
    // Read after showCamera, which may have changed the camera in the live panel. Adding needs a
    // preset and a driver but no selected track; the other point buttons need a track and a point.
    // Run mode locks both.
    const bool canAdd = preset && livePanel->driver() && !presetRunMode;
    livePanel->setPointButtons(canAdd, selected && key >= 0 && !presetRunMode);
    updatePlayheadDisplay();
}

} // namespace kr
