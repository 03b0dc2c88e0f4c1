/*
 * Checks how deck settings travel between JSON text, the Settings struct and QSettings. The data
 * rows feed raw, often malformed JSON to Settings::fromJson and compare the toJson text of the
 * result, so reading and writing are tested together and the exact key order and spacing matter.
 * Separate tests cover page limits per model, the fallback to a default layout, loss-free round
 * trips and storage under the "streamDeck" key. initTestCase has to redirect QSettings before
 * anything else touches it, since loadAndSave writes to real storage.
 */
#include "deck/actions.h"
#include "deck/settings.h"

#include <QSettings>
#include <QtTest>

using namespace kr::deck;

namespace {

// Compared byte for byte. The keys stand in alphabetical order because QJsonObject sorts them, so
// a new setting has to be inserted here at its sorted place.
const QByteArray defaultsJson = R"({"brightness":70,"enabled":false,"layouts":{}})";

// Builds the text expected from toJson. The layouts text is substituted last, so nothing inside it
// can be taken for one of the other placeholders. With "" the result is an empty layouts object.
QString with(const QString &layouts, bool enabled = false, int brightness = 70)
{
    return QString(R"({"brightness":%1,"enabled":%2,"layouts":{%3}})")
        .arg(brightness)
        .arg(enabled ? "true" : "false")
        .arg(layouts);
}

// Gives a compact JSON array, for example ["none","none"] for 2. It stands for an unfilled page (6
// keys on mini, 8 on plus and neo) or for the four unset dials of plus.
QString nones(int n)
{
    QStringList ids;
    for (int i = 0; i < n; ++i)
        ids << R"("none")";
    return "[" + ids.join(',') + "]";
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // The path has to be set before the first QSettings object exists, because setPath does
        // not affect objects already created. It keeps the tests away from the user's own
        // settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QStringLiteral(KR_TEST_OUTPUT "/deck_settings"));
        // A default-constructed QSettings picks its file from these two names, so they must be set
        // before the clear() below. That call removes what an earlier run left behind.
        QCoreApplication::setOrganizationName("KorvestraTest");
        QCoreApplication::setApplicationName("deck_settings");
        QSettings().clear();
    }

    void defaultsText()
    {
        const Settings s;
        QCOMPARE(s.enabled, false);
        QCOMPARE(s.brightness, 70);
        QVERIFY(s.layouts.isEmpty());
        QCOMPARE(s.toJson(), defaultsJson);
    }

    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected"); // toJson of what was read

        const QString d = defaultsJson;
        QTest::newRow("empty") << QByteArray() << d;
        QTest::newRow("not json") << QByteArray("{enabled:true") << d;
        QTest::newRow("top level array") << QByteArray(R"([{"enabled":true}])") << d;
        // Numbers outside 5 to 100 are clamped to the nearer end, while values of the wrong type,
        // as in the text and boolean rows below, fall back to the default 70.
        QTest::newRow("brightness below range")
            << QByteArray(R"({"enabled":true,"brightness":3})") << with("", true, 5);
        QTest::newRow("brightness above range")
            << QByteArray(R"({"brightness":250})") << with("", false, 100);
        QTest::newRow("brightness negative")
            << QByteArray(R"({"brightness":-20})") << with("", false, 5);
        // 1e12 does not fit in an int, so the range check has to come before any narrowing for
        // this to end at 100.
        QTest::newRow("brightness huge")
            << QByteArray(R"({"brightness":1e12})") << with("", false, 100);
        QTest::newRow("brightness kept")
            << QByteArray(R"({"brightness":42})") << with("", false, 42);
        QTest::newRow("brightness text") << QByteArray(R"({"brightness":"80"})") << d;
        QTest::newRow("brightness fraction") << QByteArray(R"({"brightness":70.5})") << d;
        QTest::newRow("brightness boolean") << QByteArray(R"({"brightness":true})") << d;
        QTest::newRow("enabled text") << QByteArray(R"({"enabled":"true"})") << d;
        QTest::newRow("enabled number") << QByteArray(R"({"enabled":1})") << d;
        QTest::newRow("layouts not an object")
            << QByteArray(R"({"layouts":[{"pages":[["go"]]}]})") << d;

        // Ids are matched case-sensitively and a bad one keeps its slot, so later keys do not
        // shift. The page has seven entries and mini takes six: "stop" is cut, not moved into a
        // freed slot.
        QTest::newRow("unknown and miscased ids become none, long page cut")
            << QByteArray(
                   R"({"layouts":{"mini":{"pages":[["go","Go","preset33","pageNext","pagePrev","quick40","stop"]]}}})")
            << with(
                   R"("mini":{"dials":[],"pages":[["go","none","none","pageNext","pagePrev","quick40"]]})");
        QTest::newRow("short page filled with none")
            << QByteArray(R"({"layouts":{"mini":{"pages":[["cue"],["stop","go"]]}}})")
            << with(R"("mini":{"dials":[],"pages":[["cue","none","none","none","none","none"],)"
                    R"(["stop","go","none","none","none","none"]]})");
        QTest::newRow("non-strings become none")
            << QByteArray(R"({"layouts":{"mini":{"pages":[["go",3,null,"stop",{},["cue"]]]}}})")
            << with(R"("mini":{"dials":[],"pages":[["go","none","none","stop","none","none"]]})");
        // A bad page inside a valid pages array still counts as a page and becomes six "none"
        // keys. A missing, empty or non-array pages value drops the whole layout instead, as the
        // rows further down show.
        QTest::newRow("page that is not an array")
            << QByteArray(R"({"layouts":{"mini":{"pages":[5]}}})")
            << with(QString(R"("mini":{"dials":[],"pages":[%1]})").arg(nones(6)));
        QTest::newRow("miscased model ignored")
            << QByteArray(R"({"layouts":{"Mini":{"pages":[["go"]]},"XL":{"pages":[["go"]]}}})")
            << d;
        QTest::newRow("unknown model dropped, sibling kept")
            << QByteArray(R"({"layouts":{"zz":{"pages":[["go"]]},"mini":{"pages":[["go"]]}}})")
            << with(R"("mini":{"dials":[],"pages":[["go","none","none","none","none","none"]]})");
        QTest::newRow("empty pages dropped")
            << QByteArray(R"({"layouts":{"xl":{"pages":[]}}})") << d;
        QTest::newRow("missing pages dropped")
            << QByteArray(R"({"layouts":{"mini":{"dials":[]}}})") << d;
        QTest::newRow("pages not an array dropped")
            << QByteArray(R"({"layouts":{"mini":{"pages":"go"}}})") << d;
        QTest::newRow("layout not an object dropped")
            << QByteArray(R"({"layouts":{"mini":[["go"]]}})") << d;
        // Plus has four dials, so the fifth entry "ch16" is cut although "ch17" and "Camera"
        // before it were rejected. The empty page is filled to eight keys.
        QTest::newRow("plus dials read against the dial catalogue")
            << QByteArray(
                   R"({"layouts":{"plus":{"pages":[[]],"dials":["ch0","ch17","preset","Camera","ch16"]}}})")
            << with(QString(R"("plus":{"dials":["ch0","none","preset","none"],"pages":[%1]})")
                        .arg(nones(8)));
        // Keys and dials are checked against separate catalogues: "ch0" is valid on a dial but
        // becomes "none" on a key, and "go" the other way round.
        QTest::newRow("plus key ids are not dial ids")
            << QByteArray(R"({"layouts":{"plus":{"pages":[["ch0","go"]],"dials":["go"]}}})")
            << with(QString(R"("plus":{"dials":%1,"pages":[["none","go","none","none","none",)"
                            R"("none","none","none"]]})")
                        .arg(nones(4)));
        QTest::newRow("plus without dials")
            << QByteArray(R"({"layouts":{"plus":{"pages":[[]]}}})")
            << with(QString(R"("plus":{"dials":%1,"pages":[%2]})").arg(nones(4), nones(8)));
        QTest::newRow("dials of a model without dials")
            << QByteArray(R"({"layouts":{"neo":{"pages":[[]],"dials":["ch0"]}}})")
            << with(QString(R"("neo":{"dials":[],"pages":[%1]})").arg(nones(8)));
    }

    void fromJson()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(QString(Settings::fromJson(input).toJson()), expected);
    }

    void pageLengths_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("storedPages");
        QTest::addColumn<int>("storedKeys");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("keys");
        QTest::newRow("mk2 short page") << "mk2" << 1 << 3 << 1 << 15;
        QTest::newRow("mk2 long page") << "mk2" << 1 << 20 << 1 << 15;
        // Ten pages is the limit: of twelve stored ones the first ten survive, in order.
        QTest::newRow("xl twelve pages keep ten") << "xl" << 12 << 32 << 10 << 32;
        QTest::newRow("xl ten pages") << "xl" << 10 << 5 << 10 << 32;
        QTest::newRow("neo two pages") << "neo" << 2 << 8 << 2 << 8;
    }

    void pageLengths()
    {
        QFETCH(QString, model);
        QFETCH(int, storedPages);
        QFETCH(int, storedKeys);
        QFETCH(int, pages);
        QFETCH(int, keys);
        const QList<Action> actions = keyActions();
        // Each page starts seven actions further on, wrapping at the end of the list: page 2, key
        // 3 takes index 17 modulo the list size. Pages then normally differ, so a swapped page
        // would show up.
        const auto idAt = [&](int p, int k) { return actions.at((p * 7 + k) % actions.size()).id; };
        QJsonArray pageArray;
        for (int p = 0; p < storedPages; ++p) {
            QJsonArray page;
            for (int k = 0; k < storedKeys; ++k)
                page.append(idAt(p, k));
            pageArray.append(page);
        }
        const QJsonObject root{
            {"layouts", QJsonObject{{model, QJsonObject{{"pages", pageArray}}}}}};
        const Settings s = Settings::fromJson(QJsonDocument(root).toJson());
        // Dereferenced without a check, so the rows must use model ids that modelFromId knows.
        const ModelKind kind = *modelFromId(model);
        QVERIFY(s.layouts.contains(kind));
        const Layout layout = s.layoutFor(kind);
        QCOMPARE(layout.pages.size(), pages);
        for (int p = 0; p < pages; ++p) {
            QCOMPARE(layout.pages.at(p).size(), keys);
            for (int k = 0; k < keys; ++k) {
                // Keys past the stored ones must be filled: with 3 stored on mk2, keys 3 to 14 are
                // "none". When more were stored, the loop ends at the model's key count.
                const QString expected = k < storedKeys ? idAt(p, k) : QString("none");
                QCOMPARE(layout.pages.at(p).at(k), expected);
            }
        }
    }

    void layoutFor()
    {
        // An empty pages list leaves no entry for xl, so layoutFor has to supply the default
        // layout, just as for neo below, which was never mentioned.
        Settings s = Settings::fromJson(R"({"layouts":{"xl":{"pages":[]}}})");
        QCOMPARE(s.layoutFor(xl), defaultLayout(xl));
        Layout mine;
        mine.pages = {{"go", "stop", "cue", "none", "none", "none"}};
        s.layouts.insert(mini, mine);
        QCOMPARE(s.layoutFor(mini), mine);
        QCOMPARE(s.layoutFor(neo), defaultLayout(neo));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("defaults") << defaultsJson;
        QTest::newRow("enabled") << QByteArray(R"({"brightness":5,"enabled":true,"layouts":{}})");
        Settings s;
        s.enabled = true;
        s.brightness = 100;
        s.layouts.insert(plus, defaultLayout(plus));
        s.layouts.insert(mk2, defaultLayout(mk2));
        // This local hides the enumerator of the same name, hence the qualified kr::deck::mini in
        // the insert. Both pages are full and use valid key ids, since filling or replacing would
        // change the text on the way back.
        Layout mini;
        mini.pages = {{"pageNext", "none", "camera8", "preset32", "quick40", "irisDown"},
                      {"pagePrev", "go", "go", "go", "go", "go"}};
        s.layouts.insert(kr::deck::mini, mini);
        QTest::newRow("three layouts") << s.toJson();
    }

    // Works only for input already in the form toJson writes. Comparing the text shows that
    // nothing was altered on reading; comparing the structs shows that a second pass gives an
    // equal object.
    void roundTrip()
    {
        QFETCH(QByteArray, json);
        const Settings first = Settings::fromJson(json);
        QCOMPARE(first.toJson(), json);
        QCOMPARE(Settings::fromJson(first.toJson()), first);
    }

    void loadAndSave()
    {
        QSettings().remove("streamDeck");
        QCOMPARE(Settings::load(), Settings());

        Settings s;
        s.enabled = true;
        s.brightness = 35;
        s.layouts.insert(neo, defaultLayout(neo));
        s.save();
        // Read through a fresh QSettings object, which sees the saved value at once because
        // objects on the same file share their data within a process.
        QCOMPARE(QSettings().value("streamDeck").toByteArray(), s.toJson());
        QCOMPARE(Settings::load(), s);

        Settings().save();
        QCOMPARE(QSettings().value("streamDeck").toByteArray(), defaultsJson);
        QCOMPARE(Settings::load(), Settings());

        // Stored text that does not parse has to give plain defaults, the same as a missing key.
        QSettings().setValue("streamDeck", QByteArray("garbage"));
        QCOMPARE(Settings::load(), Settings());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
