/*
 * Renders a dialog full of themed widgets into a PNG for a person to look at, and backs it with
 * checks a machine can make. The font tests come first: the expected families must be installed,
 * and Japanese text must resolve to real glyphs. The sample sheet is then built section by
 * section, shown, grabbed and saved, and the area of one Japanese label is searched for ink. The
 * colours of single widgets are not checked here beyond that.
 */
#include "model/bilingual.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QSlider>
#include <QSpinBox>
#include <QTextLayout>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace kr;

namespace {

// Mixes katakana and kanji. The bytes are UTF-8, so users must decode them with fromUtf8(). Both
// the glyph test and the sample sheet use it.
const char *const japaneseSample = "パン チルト ズーム 色温度 日本語の表示";

// Builds a button and sets its properties before it is first polished, so the sheet sees them
// without a restyle. Names that QPushButton declares, such as "enabled", reach the real setter;
// others, such as "kind", become dynamic properties for the sheet to match. The map runs in key
// order, which puts "checkable" before "checked"; the other way round the check would be ignored,
// as a button must be checkable first.
QPushButton *button(const QString &text, QVariantMap properties, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // Keeps a button from taking focus when the window opens, which could alter its look in the
    // picture.
    b->setFocusPolicy(Qt::NoFocus);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        b->setProperty(it.key().toLatin1().constData(), it.value());
    return b;
}

// One panel of the sample sheet with a section header on top.
QWidget *section(const QString &title, QWidget *parent, QLayout *content)
{
    QWidget *panel = makePanel(parent, "panel");
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 8, 12, 12);
    column->addWidget(makeSectionHeader(title, panel));
    column->addLayout(content);
    column->addStretch(1);
    return panel;
}

// Counts the pixels that differ from the background at all, so soft glyph edges count too. The
// comparison includes alpha, so the background must be opaque, as qRgb() makes it.
int inkedPixels(const QImage &image, QRgb background)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != background;
    return n;
}

} // namespace

class TestLook : public QObject
{
    Q_OBJECT

private slots:
    // The glyph test reads the application font, so the theme has to be in place before it runs.
    void initTestCase() { applyTheme(qApp); }

    // The fonts the set-up script installs are found, also by the offscreen platform.
    void installedFontsFound()
    {
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(QStringLiteral("Noto Sans")));
        QVERIFY(families.contains(QStringLiteral("Noto Sans CJK JP")));
    }

    // Japanese text is laid out in real glyphs of a Japanese font, not in missing-glyph boxes.
    void japaneseUsesRealGlyphs()
    {
        QTextLayout layout(QString::fromUtf8(japaneseSample), QApplication::font());
        layout.beginLayout();
        // No width is set, so this single line takes the whole sample.
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        bool japaneseFont = false;
        // A glyph run has one font, so text that needs fallback fonts comes back as several runs.
        // One run in a Japanese font is enough, but no run may hold a missing glyph.
        for (const QGlyphRun &run : runs) {
            const QString family = run.rawFont().familyName();
            // Japanese forms of the shared ideographs come only from a Japanese font.
            japaneseFont |= family == QLatin1String("Noto Sans CJK JP") ||
                            family == QLatin1String("Yu Gothic UI");
            for (quint32 glyph : run.glyphIndexes())
                QVERIFY2(glyph != 0, qPrintable(family)); // 0 is the missing glyph
        }
        QVERIFY(japaneseFont);
    }

    // Renders a sample of every role, kind, tone and flag into a picture to judge by eye, and
    // checks that the Japanese line in it carries ink.
    void renderSampleSheet()
    {
        // Set before the first bilingual text is built, and set back once the picture is taken.
        setLanguage(Japanese);
        QDialog window; // a dialog, so the inputs show their in-dialog look
        window.setFocusPolicy(Qt::NoFocus);
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(12, 12, 12, 12);
        grid->setSpacing(12);
        auto *menuBar = new QMenuBar(&window);
        for (const QString &title : {bilingual("File", "ファイル"), bilingual("Edit", "編集"),
                                     bilingual("Help", "ヘルプ")})
            menuBar->addMenu(title);
        grid->setMenuBar(menuBar);

        // Labels by role.
        auto *labels = new QVBoxLayout;
        labels->setSpacing(6);
        // Labels start without a parent and are adopted when section() puts their layout into a
        // panel. The label is returned so that the caller can find it again in the picture.
        auto addLabel = [&](const QString &text, const char *role, QVariantMap flags = {}) {
            QLabel *l = makeLabel(text, role, nullptr);
            for (auto it = flags.cbegin(); it != flags.cend(); ++it)
                l->setProperty(it.key().toLatin1().constData(), it.value());
            // Left alignment keeps each label at its natural width; otherwise its background would
            // stretch across the column.
            labels->addWidget(l, 0, Qt::AlignLeft);
            return l;
        };
        addLabel(QStringLiteral("DECK"), "deckTag");
        addLabel(QStringLiteral("DECK LIVE"), "deckTag", {{"live", true}});
        addLabel(QStringLiteral("Heading / 見出し"), "heading");
        addLabel(QStringLiteral("Muted text / 補足"), "muted");
        addLabel(QStringLiteral("A note / 注記"), "note");
        addLabel(QStringLiteral("12"), "count");
        addLabel(QStringLiteral("Pan 12345"), "value");
        addLabel(QStringLiteral("Tilt -2048"), "valueSmall");
        addLabel(QStringLiteral("00:12.40"), "clock");
        addLabel(QStringLiteral("00:12.40"), "clock", {{"live", true}});
        addLabel(QStringLiteral("-00:03.0"), "clockSmall");
        addLabel(QStringLiteral("-00:01.0"), "clockSmall", {{"endingSoon", true}});
        addLabel(QStringLiteral("IDLE"), "state");
        addLabel(bilingual("PREPARING", "準備中"), "state", {{"tone", "busy"}});
        addLabel(bilingual("READY", "準備完了"), "state", {{"tone", "ready"}});
        addLabel(bilingual("RUNNING", "実行中"), "state", {{"tone", "live"}});
        QLabel *japanese = addLabel(QString::fromUtf8(japaneseSample), "heading");
        // Each section spans both grid rows, and the three sections stand side by side in columns
        // 0 to 2.
        grid->addWidget(section(bilingual("LABELS", "ラベル"), &window, labels), 0, 0, 2, 1);

        // Buttons by kind, tone and flag.
        auto *buttons = new QGridLayout;
        buttons->setSpacing(6);
        int n = 0;
        // Fills three columns row by row from the running count: the third button (n = 2) lands in
        // row 0, column 2, the fourth (n = 3) in row 1, column 0.
        auto addButton = [&](const QString &text, QVariantMap properties) {
            buttons->addWidget(button(text, properties, nullptr), n / 3, n % 3);
            ++n;
        };
        addButton(QStringLiteral("Plain"), {});
        addButton(QStringLiteral("Active"), {{"active", true}});
        addButton(QStringLiteral("Disabled"), {{"enabled", false}});
        addButton(QStringLiteral("Store"), {{"kind", "store"}});
        addButton(QStringLiteral("Store live"), {{"kind", "store"}, {"live", true}});
        addButton(QStringLiteral("Danger"), {{"danger", true}});
        addButton(QStringLiteral("1"), {{"kind", "quick"}});
        addButton(QStringLiteral("2 used"), {{"kind", "quick"}, {"used", true}});
        // Flags add up: a button that is "there" is also "used", the same pair that
        // tst_stylesheet.cpp checks.
        addButton(QStringLiteral("3 there"), {{"kind", "quick"}, {"used", true}, {"there", true}});
        addButton(QStringLiteral("4 armed"), {{"kind", "quick"}, {"armed", true}});
        addButton(bilingual("Mode", "モード"), {{"kind", "mode"}});
        addButton(bilingual("Mode on", "選択中"), {{"kind", "mode"}, {"active", true}});
        addButton(bilingual("GO", "実行"), {{"kind", "transport"}});
        addButton(QStringLiteral("Reverse"), {{"kind", "reverse"}});
        addButton(QStringLiteral("Reverse live"), {{"kind", "reverse"}, {"live", true}});
        addButton(bilingual("STOP", "停止"), {{"kind", "stop"}});
        addButton(QStringLiteral("Stop disabled"), {{"kind", "stop"}, {"enabled", false}});
        addButton(QStringLiteral("REC"), {{"kind", "rec"}});
        addButton(QStringLiteral("REC live"), {{"kind", "rec"}, {"live", true}});
        addButton(QStringLiteral("TAKE"), {{"kind", "take"}});
        addButton(QStringLiteral("TAKE busy"), {{"kind", "take"}, {"tone", "busy"}});
        addButton(QStringLiteral("TAKE ready"), {{"kind", "take"}, {"tone", "ready"}});
        addButton(QStringLiteral("TAKE live"), {{"kind", "take"}, {"live", true}});
        addButton(QStringLiteral("TAKE show"), {{"kind", "take"}, {"show", true}});
        addButton(QStringLiteral("Show"), {{"show", true}});
        addButton(QStringLiteral("Compact"), {{"kind", "compact"}});
        addButton(QStringLiteral("Compact live"), {{"kind", "compact"}, {"live", true}});
        addButton(QStringLiteral("Tab"), {{"kind", "tab"}});
        addButton(QStringLiteral("Tab checked"),
                  {{"kind", "tab"}, {"checkable", true}, {"checked", true}});
        grid->addWidget(section(bilingual("BUTTONS", "ボタン"), &window, buttons), 0, 1, 2, 1);

        // Inputs, lists and bars.
        auto *inputs = new QVBoxLayout;
        inputs->setSpacing(6);
        auto *edit = new QLineEdit(bilingual("Camera 1", "カメラ 1"));
        inputs->addWidget(edit);
        auto *spin = new QSpinBox;
        // The range must come before the value. A spin box starts with a maximum of 99, so 5600
        // would be cut down to 99.
        spin->setRange(0, 15000);
        spin->setValue(5600);
        spin->setSuffix(QStringLiteral(" K"));
        inputs->addWidget(spin);
        auto *combo = new QComboBox;
        combo->addItems(
            {bilingual("Ease in and out", "イーズインアウト"), QStringLiteral("Linear")});
        inputs->addWidget(combo);
        auto *check = new QCheckBox(bilingual("Reverse next run", "次回は逆再生"));
        check->setChecked(true);
        inputs->addWidget(check);
        inputs->addWidget(new QCheckBox(QStringLiteral("Unchecked")));
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setValue(40);
        inputs->addWidget(slider);
        auto *progress = new QProgressBar;
        // The bar keeps its default range of 0 to 100, so the value reads as a percentage.
        progress->setValue(60);
        inputs->addWidget(progress);
        auto *position = new QProgressBar;
        // Role and flag are set before the bar is first polished, so they count from the start.
        position->setProperty("role", QStringLiteral("position"));
        position->setValue(35);
        position->setTextVisible(false);
        inputs->addWidget(position);
        auto *positionLive = new QProgressBar;
        positionLive->setProperty("role", QStringLiteral("position"));
        positionLive->setProperty("live", true);
        positionLive->setValue(70);
        positionLive->setTextVisible(false);
        inputs->addWidget(positionLive);
        auto *list = new QListWidget;
        // Item views tend to expand, so a fixed height keeps the list and the tree from claiming
        // the column's spare room.
        list->setFixedHeight(130);
        inputs->addWidget(list);
        auto *tree = new QTreeWidget;
        tree->setHeaderLabels({bilingual("Time", "時刻"), bilingual("Change", "変更")});
        tree->setAlternatingRowColors(true);
        tree->setFixedHeight(130);
        inputs->addWidget(tree);
        auto *log = new QPlainTextEdit(
            QStringLiteral("18:40:01 Camera 1 online\n18:40:02 カメラ 2 に接続しました"));
        log->setFixedHeight(60);
        inputs->addWidget(log);
        QWidget *inset = makePanel(nullptr, "inset");
        // The inset has no content to give it a height, so it needs one to be visible.
        inset->setFixedHeight(24);
        inputs->addWidget(inset);
        grid->addWidget(section(bilingual("INPUTS", "入力"), &window, inputs), 0, 2, 2, 1);
        // Filled once inside their window: items added to a view without a parent keep sizes
        // that ignore the sheet's item padding.
        list->addItems({QStringLiteral("Opening wide"), bilingual("Close-up", "寄り"),
                        QStringLiteral("Slow pan")});
        // Selects the middle item, so the picture shows a selected row between two plain ones.
        list->setCurrentRow(1);
        // Each item adds itself to the tree, which then owns it. The four rows read 18:40 to 18:43
        // and make the alternating colours visible.
        for (int i = 0; i < 4; ++i)
            new QTreeWidgetItem(tree, {QStringLiteral("18:4%1").arg(i), QStringLiteral("Move")});

        window.resize(1180, 780);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage sheet = window.grab().toImage();
        setLanguage(English);

        // mkpath() also succeeds when the folder is already there. KR_TEST_OUTPUT must be a string
        // literal, because it is joined to the file name at compile time.
        QVERIFY(QDir().mkpath(QStringLiteral(KR_TEST_OUTPUT)));
        const QString path = QStringLiteral(KR_TEST_OUTPUT "/theme-look.png");
        QVERIFY(sheet.save(path));
        qInfo("sample sheet: %s", qPrintable(path));

        // The label sits inside a panel, so its origin is mapped to the window, where the grab
        // starts. The rectangle matches the image one to one at a device pixel ratio of 1.
        const QRect area(japanese->mapTo(&window, QPoint(0, 0)), japanese->size());
        const QImage line = sheet.copy(area);
        // The panel colour behind the label, the same as in the "panel" row of tst_stylesheet.cpp.
        // Keep it in step with the theme: with a different value, the empty background itself
        // would count as ink.
        const QRgb panel = qRgb(0x1C, 0x1F, 0x24);
        // A label with nothing drawn in it would give 0; the margin makes a few stray pixels
        // insufficient.
        QVERIFY(inkedPixels(line, panel) > 200);
    }
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
