/*
 * Checks the catalogues of key and dial actions and the layouts built from them. The catalogue
 * tests fix sizes, order and unique ids; the label tests switch the global language first and then
 * ask for texts, since these depend on the language at the time of the call. The layout tests tie
 * both together: an id placed on a key must be in the key catalogue, and pages and dials must fit
 * the model.
 */
#include "deck/actions.h"
#include "deck/settings.h"
#include "model/bilingual.h"

#include <QtTest>

using namespace kr::deck;

class TestActions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, so a row that switched to
    // Japanese does not change the texts the next one sees.
    void cleanup() { kr::setLanguage(kr::English); }

    void keyCatalogue()
    {
        const QList<Action> actions = keyActions();
        QCOMPARE(actions.size(), 108);
        QSet<QString> ids;
        QStringList groups;
        for (const Action &a : actions) {
            ids.insert(a.id);
            // A name is added only where the group changes, so a group split into two runs would
            // appear twice and fail the comparison below.
            if (groups.isEmpty() || groups.last() != a.group)
                groups.append(a.group);
            QVERIFY(!a.label.isEmpty());
            // A percent sign left in a label would be a placeholder that was never filled in.
            QVERIFY2(!a.label.contains('%'), qPrintable(a.label));
        }
        // The set drops duplicates, so 108 ids here for 108 actions means that no id occurs twice.
        QCOMPARE(ids.size(), 108);
        QCOMPARE(groups, (QStringList{"Run", "Presets", "Cameras", "Quick positions",
                                      "Move the camera (hold)", "Camera functions", "Pages"}));
        // The empty action has a label but is not offered in this list.
        QVERIFY(!ids.contains(noAction()));
        QCOMPARE(actions.first().id, QString("go"));
        QCOMPARE(actions.last().id, QString("pageNext"));
    }

    // The rows sit on both sides of each family's limits. Ids have to match exactly, so "preset01"
    // and "Go" are unknown although "preset1" and "go" exist.
    void families_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("known");
        QTest::newRow("first preset") << "preset1" << true;
        QTest::newRow("last preset") << "preset32" << true;
        QTest::newRow("one past the presets") << "preset33" << false;
        QTest::newRow("preset zero") << "preset0" << false;
        QTest::newRow("leading zero") << "preset01" << false;
        QTest::newRow("last camera") << "camera8" << true;
        QTest::newRow("one past the cameras") << "camera9" << false;
        QTest::newRow("last quick position") << "quick40" << true;
        QTest::newRow("one past the quick positions") << "quick41" << false;
        QTest::newRow("capital") << "Go" << false;
        QTest::newRow("none") << "none" << false;
        QTest::newRow("page keys") << "pagePrev" << true;
        // Dial channels are in the dial catalogue and must not turn up among the keys.
        QTest::newRow("dial id") << "ch0" << false;
    }

    void families()
    {
        QFETCH(QString, id);
        QFETCH(bool, known);
        bool found = false;
        for (const Action &a : keyActions())
            found = found || a.id == id;
        QCOMPARE(found, known);
    }

    void labels_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("en numbered camera") << 0 << "camera3"
                                            << "Choose camera 3";
        QTest::newRow("ja numbered camera") << 1 << "camera3"
                                            << "カメラ 3 を選ぶ";
        QTest::newRow("en numbered preset") << 0 << "preset32"
                                            << "Choose preset 32";
        QTest::newRow("ja quick position") << 1 << "quick12"
                                           << "クイックポジション 12";
        QTest::newRow("en cue") << 0 << "cue"
                                << "Go to start";
        QTest::newRow("ja cue") << 1 << "cue"
                                << "スタート位置へ";
        // U+2212 is the real minus sign; an ASCII hyphen in the label would fail this row.
        QTest::newRow("en iris down has a minus sign") << 0 << "irisDown"
                                                       << "Iris \u22121";
        QTest::newRow("ja iris down has a minus sign") << 1 << "irisDown"
                                                       << "アイリス \u22121";
        QTest::newRow("en none") << 0 << "none"
                                 << "Nothing";
        QTest::newRow("ja none") << 1 << "none"
                                 << "なし";
        // An id outside the catalogue gets the label of the empty action instead of an empty text.
        QTest::newRow("unknown") << 0 << "preset33"
                                 << "Nothing";
        QTest::newRow("en page") << 0 << "pageNext"
                                 << "Next page";
    }

    void labels()
    {
        QFETCH(int, language);
        QFETCH(QString, id);
        QFETCH(QString, label);
        kr::setLanguage(language);
        QCOMPARE(actionLabel(id), label);
    }

    void japaneseGroups()
    {
        kr::setLanguage(kr::Japanese);
        // Fetched after the switch, because groups and labels are compared in the language set at
        // this point.
        const QList<Action> actions = keyActions();
        QCOMPARE(actions.first().group, QString("実行"));
        QCOMPARE(actions.last().group, QString("ページ"));
        QCOMPARE(actions.last().label, QString("次のページ"));
    }

    void dialCatalogue_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("labels"); // first, pan, wdr, preset, camera
        QTest::newRow("en") << 0
                            << QStringList{"Nothing", "Pan", "WDR", "Choose the preset",
                                           "Choose the camera"};
        QTest::newRow("ja") << 1
                            << QStringList{"なし", "パン", "WDR", "プリセットを選ぶ",
                                           "カメラを選ぶ"};
    }

    void dialCatalogue()
    {
        QFETCH(int, language);
        QFETCH(QStringList, labels);
        kr::setLanguage(language);
        const QList<Action> dials = dialActions();
        // The 20 entries are "none" at 0, "ch0" to "ch16" at 1 to 17, then "preset" and "camera"
        // at 18 and 19.
        QCOMPARE(dials.size(), 20);
        QStringList ids;
        for (const Action &a : dials) {
            ids << a.id;
            // Dials are listed without group headings, unlike keys.
            QVERIFY(a.group.isEmpty());
        }
        QCOMPARE(ids.first(), QString("none"));
        QCOMPARE(ids.mid(1, 17).first(), QString("ch0"));
        QCOMPARE(ids.at(17), QString("ch16"));
        QCOMPARE(ids.mid(18), (QStringList{"preset", "camera"}));
        QCOMPARE((QStringList{dials.at(0).label, dials.at(1).label, dials.at(17).label,
                              dials.at(18).label, dials.at(19).label}),
                 labels);
    }

    void defaultLayouts_data()
    {
        // The number is cast to ModelKind, so these rows also depend on the order of that enum.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pages");
        QTest::newRow("mini") << 0 << 3;
        QTest::newRow("neo") << 1 << 3;
        QTest::newRow("mk2") << 2 << 2;
        QTest::newRow("xl") << 3 << 1;
        QTest::newRow("plus") << 4 << 3;
    }

    void defaultLayouts()
    {
        QFETCH(int, kind);
        QFETCH(int, pages);
        const ModelInfo &m = modelInfo(ModelKind(kind));
        const Layout layout = defaultLayout(ModelKind(kind));
        QSet<QString> known;
        for (const Action &a : keyActions())
            known.insert(a.id);
        QCOMPARE(layout.pages.size(), pages);
        for (const QStringList &page : layout.pages) {
            QCOMPARE(page.size(), m.keyCount);
            for (const QString &id : page)
                QVERIFY2(known.contains(id), qPrintable(id));
            // Models with touch change pages by touch and have no page keys.
            const bool pageKeys = page.contains("pageNext") || page.contains("pagePrev");
            // Checked for each page, since a page without a page key could not be left on these
            // two models. The xl expects none either: its layout is a single page.
            QCOMPARE(pageKeys, kind == mini || kind == mk2);
        }
        QCOMPARE(layout.dials.size(), m.dialCount);
    }

    void builtInPages()
    {
        // The local variable hides the enumerator of the same name, so the argument needs its full
        // qualification; the same goes for "plus" below.
        const Layout mini = defaultLayout(kr::deck::mini);
        QCOMPARE(mini.pages.at(0),
                 (QStringList{"presetPrev", "presetNext", "cue", "go", "stop", "pageNext"}));
        QCOMPARE(mini.pages.at(2), (QStringList{"pageNext", "tiltUp", "cameraNext", "panLeft",
                                                "tiltDown", "panRight"}));
        QCOMPARE(defaultLayout(kr::deck::mk2).pages.at(1).at(9), QString("pageNext"));
        // Takes everything from key 28 on, so the four ids also fix the page at 32 keys.
        QCOMPARE(defaultLayout(kr::deck::xl).pages.at(0).mid(28),
                 (QStringList{"quick9", "quick10", "irisDown", "irisUp"}));
        const Layout plus = defaultLayout(kr::deck::plus);
        QCOMPARE(plus.pages, defaultLayout(kr::deck::neo).pages);
        QCOMPARE(plus.dials, (QStringList{"ch0", "ch1", "ch2", "ch3"}));
        // A kind outside the known models gives an empty layout, not that of some other model.
        const Layout unknown = defaultLayout(ModelKind(9));
        QVERIFY(unknown.pages.isEmpty() && unknown.dials.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestActions)
#include "tst_actions.moc"
