// ctest-labels: sanitize
// Mutated and truncated project files and stored histories must load or fail cleanly:
// no crash, no hang, no exhausted memory.
#include "model/compressed.h"
#include "model/history.h"
#include "model/project.h"

#include "support/richproject.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace kr;
using kr::testing::richProject;

namespace {

// Every choice comes from one seeded generator whose state moves on with each call, so a case
// depends on all draws before it. To replay a failing case, start from its seed and run the
// earlier cases too. Inputs are taken as copies or const references, so the caller's base stays
// whole between cases.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : rng(seed) {}

    // Gives 0 to n - 1, and 0 for an empty or negative range without drawing from the generator.
    // The guard matters because the distribution needs its lower bound no higher than its upper
    // one.
    int below(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Byte-level damage: what a broken disk, a cut download or a hand edit leaves.
    QByteArray bytes(QByteArray data)
    {
        // Pieces of JSON syntax put where they may not belong, with an escaped NUL, a number near
        // the top of the double range and a byte that is not valid UTF-8.
        static const char *const tokens[] = {"{",    "}",       "[",    "]",   ",",
                                             ":",    "\"",      "null", "-",   "1e308",
                                             "true", "\\u0000", "0.5",  "\xff"};
        const int edits = 1 + below(6);
        // A truncate at 0 or a large remove can leave nothing, and the loop then stops early,
        // since the edits below need a valid index.
        for (int i = 0; i < edits && !data.isEmpty(); ++i) {
            const int at = below(int(data.size()));
            switch (below(5)) {
            case 0:
                data.truncate(at);
                break;
            case 1:
                data[at] = char(below(256));
                break;
            case 2:
                data.insert(at, tokens[below(int(std::size(tokens)))]);
                break;
            case 3:
                // Takes out 1 to 64 bytes; QByteArray cuts the count short at the end of the data.
                data.remove(at, 1 + below(64));
                break;
            default:
                // Copies up to 199 bytes from elsewhere in the same text, which can repeat keys,
                // brackets or half a value.
                data.insert(at, data.mid(below(int(data.size())), below(200)));
                break;
            }
        }
        return data;
    }

    // Structural damage that still parses: a value somewhere replaced by one of the wrong
    // type or range, a member dropped, an element repeated.
    QJsonValue value(const QJsonValue &v, int depth = 0)
    {
        // Walks one random path down from the root and changes one place on it. Qt's JSON
        // containers are values, so each level edits its own copy and puts the changed child back
        // on the way up.
        const bool container = v.isObject() || v.isArray();
        const int size = v.isObject()  ? int(v.toObject().size())
                         : v.isArray() ? int(v.toArray().size())
                                       : 0;
        // Scalars and empty containers have no child to descend into, so the walk ends there. A
        // filled container below the root is replaced whole one time in four; the root is spared,
        // or many cases would lose the entire document at once.
        if (!container || size == 0 || (depth > 0 && below(4) == 0))
            return replacement();
        const int i = below(size);
        if (v.isObject()) {
            QJsonObject o = v.toObject();
            const QString key = o.keys().at(i);
            if (below(6) == 0)
                o.remove(key);
            else
                o.insert(key, value(o.value(key), depth + 1));
            return o;
        }
        QJsonArray a = v.toArray();
        switch (below(8)) {
        case 0:
            a.removeAt(i);
            break;
        case 1:
            // Appends 0 to 39 copies of the same element, so entries with equal ids or times turn
            // up in lists.
            for (int k = below(40); k > 0; --k)
                a.append(a.at(i));
            break;
        default:
            a.replace(i, value(a.at(i), depth + 1));
            break;
        }
        return a;
    }

private:
    QJsonValue replacement()
    {
        switch (below(14)) {
        case 0:
            return QJsonValue(QJsonValue::Null);
        case 1:
            return true;
        case 2:
            return QStringLiteral("auto");
        case 3:
            return 0;
        case 4:
            return -1;
        case 5:
            return 1e300;
        case 6:
            return -1e300;
        case 7:
            return 0.5;
        case 8:
            // 2^31, one more than the largest 32-bit signed int, so a plain conversion to int
            // would not fit.
            return 2147483648.0;
        case 9:
            return 41;
        case 10:
            return QJsonObject();
        case 11: {
            QJsonArray a;
            // Up to 39 elements, about two in three a number from -100 to 199 and the others empty
            // objects, so lists have the wrong length and mixed types.
            for (int i = below(40); i > 0; --i)
                a.append(below(3) ? QJsonValue(below(300) - 100) : QJsonValue(QJsonObject()));
            return a;
        }
        case 12: {
            QJsonValue deep = 1;
            // Wraps the number 1 in 200 arrays to try code that recurses into values. That is well
            // under the 1024 levels QJsonDocument accepts, so the text still parses.
            for (int i = 0; i < 200; ++i)
                deep = QJsonArray{deep};
            return deep;
        }
        default:
            return QJsonArray();
        }
    }

    std::mt19937 rng;
};

QByteArray indented(const QJsonValue &v)
{
    // A value that is not an object becomes an empty one here, so the output is "{}" rather than
    // nothing.
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Indented);
}

// A short history over the rich project, in its stored form.
QJsonValue storedHistory()
{
    Project p = richProject();
    History h;
    // The reset sets the starting state; each later record then takes one change.
    // mutatedStoredHistory checks that exactly three entries come out, so a change added or
    // dropped here must be matched there.
    h.reset(p);
    p.presets[0].name = "One";
    h.record(p);
    p.presets[0].tracks[0].insertKey(kr::testing::makeKey(3.3, {{Pan, 4}}));
    h.record(p);
    p.cameras.removeAt(1);
    h.record(p, true);
    return h.toJson();
}

// A history too large for one stream, stored in pieces.
QJsonValue storedInPieces()
{
    Project p = richProject();
    // Forty copies of the first preset, each with its own id and 30 more keys per track. The
    // offset of s * 0.01 and the pan value make the copies differ: s = 2, k = 3 gives a key at
    // 10.02 with pan 6.
    for (int s = 0; s < 40; ++s) {
        Preset preset = p.presets[0];
        preset.id = QStringLiteral("copy-%1").arg(s);
        for (Track &t : preset.tracks) {
            for (int k = 0; k < 30; ++k)
                t.insertKey(kr::testing::makeKey(7 + k + s * 0.01, {{Pan, double(k * s)}}));
        }
        p.presets.append(preset);
    }
    History h;
    h.reset(p);
    for (int n = 0; n < 6; ++n) {
        // Touches presets 3, 8, 13, 18, 23 and 28, so each record differs from the last by one
        // value in a large project.
        p.presets[3 + n * 5].tracks[0].keys[10].value[Tilt] = n;
        h.record(p, n == 2);
    }
    return h.toJson();
}

// Ids the reader made up, where the text had none, differ from one reading to the next.
QByteArray withoutNewIds(Project p, const QByteArray &source)
{
    // An id found anywhere in the source text is kept and must match in both readings. One that is
    // absent becomes "new" on both sides, so two separately generated ids compare equal. The
    // project is a copy, so the caller's ids stay.
    for (CameraConfig &c : p.cameras) {
        if (!source.contains(c.id.toUtf8()))
            c.id = "new";
    }
    for (Preset &preset : p.presets) {
        if (!source.contains(preset.id.toUtf8()))
            preset.id = "new";
    }
    return kr::testing::fileText(p);
}

// The stored history as Qt's own readers take it: QByteArray::fromBase64, a bounded
// inflate, QJsonDocument. Empty when there is none; false when it cannot be read whole.
bool referenceEntries(const QJsonValue &stored, QList<HistoryEntry> *entries)
{
    entries->clear();
    // No history at all counts as readable and empty, unlike a value of the wrong type, which is a
    // failure.
    if (stored.isUndefined() || stored.isNull())
        return true;
    if (!stored.isString())
        return false;
    const QByteArray packed = QByteArray::fromBase64(stored.toString().toLatin1());
    // qCompress puts a four-byte length before the zlib stream, so four bytes or fewer hold no
    // stream and count as an empty history.
    if (packed.size() <= 4)
        return true;
    QByteArray text;
    // The length in the header may be damaged and claim a huge size, so the inflate is bounded
    // rather than left to trust it.
    if (uncompressBounded(packed, &text) != UncompressResult::Ok)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray())
        return false;
    Project previous;
    for (const QJsonValue &v : document.array()) {
        const QJsonObject o = v.toObject();
        HistoryEntry e;
        e.time = QDateTime::fromString(o.value("time").toString(), Qt::ISODate);
        // An entry without "before" starts where the one ahead of it ended: the second takes the
        // first's "after". A first entry without it gets a default Project.
        e.before =
            o.contains("before") ? Project::fromJson(o.value("before").toObject()) : previous;
        e.after = Project::fromJson(o.value("after").toObject());
        e.recalled = o.value("recalled").toBool(false);
        entries->append(e);
        previous = e.after;
    }
    // Drops the oldest entries. Trimming waits until all are read, because a kept entry may take
    // its "before" from one that is dropped.
    while (entries->size() > History::MaxEntries)
        entries->removeFirst();
    return true;
}

// The stored history loads as Qt's readers take it: whole where they read it whole.
void checkStored(const QJsonValue &stored)
{
    QList<HistoryEntry> expected;
    const bool readable = referenceEntries(stored, &expected);
    History h;
    h.reset(Project());
    QString error;
    const bool loaded = h.loadJson(stored, &error);
    // A failed QCOMPARE or QVERIFY returns from this function only, so callers look at
    // QTest::currentTestFailed() to stop as well.
    QCOMPARE(loaded, readable);
    QCOMPARE(error.isEmpty(), loaded);
    QVERIFY(h.entries.size() <= History::MaxEntries);
    if (!readable)
        return;
    // Checked before the loop, which indexes both lists with the same i.
    QCOMPARE(h.entries.size(), expected.size());
    // The inflated text is where ids have to be looked up, since the stored string holds them only
    // in compressed form. An empty history gives an empty source, and the loop then has nothing to
    // do.
    const QByteArray source = qUncompress(QByteArray::fromBase64(stored.toString().toLatin1()));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(withoutNewIds(h.entries[i].before, source),
                 withoutNewIds(expected[i].before, source));
        QCOMPARE(withoutNewIds(h.entries[i].after, source),
                 withoutNewIds(expected[i].after, source));
        QCOMPARE(h.entries[i].recalled, expected[i].recalled);
        QCOMPARE(h.entries[i].time, expected[i].time);
        // The result is dropped; the call is there to run the title code on damaged entries.
        h.entries[i].title();
    }
}

} // namespace

// The private slots are the tests, run once per seed row where a matching _data slot exists. Those
// on whole projects pass each damaged text to feed(), which compares Project::load with Qt's JSON
// reader; those on histories go straight to checkStored().
class TestProjectFuzz : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Loads the text as a file, as Qt's reader would: the same project, the same failure
    // and its words. When it loads, its history loads as Qt's readers take it, and the
    // result saves and loads again.
    void feed(const QByteArray &text)
    {
        // One path serves all cases, so each feed overwrites the file before it. The inner block
        // closes the file, and so flushes it, before Project::load opens it.
        const QString path = dir.filePath("fuzz.korvestra");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
        // A text that fails to parse, or whose top level is an array, gives an empty object here,
        // so the format is missing and isProject is false.
        const bool isProject =
            document.object().value("format") == QLatin1String("korvestra-project");

        Project project;
        QString error;
        QJsonValue history;
        const bool loaded = Project::load(path, &project, &error, &history);
        QCOMPARE(loaded, isProject);
        if (!loaded) {
            QCOMPARE(error, document.isNull()
                                ? parseError.errorString()
                                : QStringLiteral("This is not a Korvestra project file"));
            return;
        }
        QCOMPARE(withoutNewIds(project, text),
                 withoutNewIds(Project::fromJson(document.object()), text));
        // A file without a history must give Undefined: the variable starts as Null, and
        // QJsonValue holds the two unequal.
        QCOMPARE(history, document.object().value("history"));
        checkStored(history);
        if (QTest::currentTestFailed())
            return;

        History h;
        h.reset(project);
        // The result is ignored on purpose: a project whose history cannot be read must still
        // save.
        h.loadJson(history, &error);
        QVERIFY(project.save(path, &error, h));
        Project again;
        QVERIFY(Project::load(path, &again, &error, nullptr));
        // Compared without withoutNewIds(), because ids made up in the first load are now written
        // in the file and must come back the same.
        QCOMPARE(kr::testing::fileText(again), kr::testing::fileText(project));
    }

    // Seeds for the mutators: each row a fresh sequence of damage.
    static void seeds()
    {
        QTest::addColumn<unsigned>("seed");
        // The values are unsigned to match the column type and QFETCH, which Qt Test checks at run
        // time.
        for (unsigned seed : {20261221u, 7u, 99u, 4242u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }

private slots:
    void mutatedProjectBytes_data() { seeds(); }

    void mutatedProjectBytes()
    {
        QFETCH(unsigned, seed);
        QJsonObject top = richProject().toJson();
        top.insert("history", storedHistory());
        const QByteArray base = indented(top);
        Mutator m(seed);
        for (int i = 0; i < 600; ++i) {
            feed(m.bytes(base));
            // The index in the message, with the seed in the row name, identifies the failing
            // case.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("byte case %1").arg(i)));
        }
    }

    void truncatedProjects()
    {
        const QByteArray base = indented(richProject().toJson());
        // Spreads about 600 cuts over the text, or tries each length when it is short: 90,000
        // bytes give a step of 150, and 1,000 bytes give a step of 1. The first cut is an empty
        // file.
        const int step = std::max<int>(1, int(base.size()) / 600);
        for (int cut = 0; cut < base.size(); cut += step)
            feed(base.left(cut));
    }

    void mutatedProjectStructure_data() { seeds(); }

    void mutatedProjectStructure()
    {
        QFETCH(unsigned, seed);
        const QJsonObject base = richProject().toJson();
        Mutator m(seed);
        for (int i = 0; i < 250; ++i) {
            QJsonValue v = base;
            // One to six rounds, each working on the result of the last, so damage can pile up in
            // one place or spread.
            for (int k = 1 + m.below(6); k > 0; --k)
                v = m.value(v);
            QJsonObject o = v.toObject();
            // The mutator may have removed or changed the format, and the file would then be
            // turned away at once. Putting it back makes each case reach the code that reads the
            // fields.
            o.insert("format", QStringLiteral("korvestra-project"));
            feed(indented(o));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("structure case %1").arg(i)));
        }
    }

    void mutatedStoredHistory_data() { seeds(); }

    void mutatedStoredHistory()
    {
        QFETCH(unsigned, seed);
        const QJsonValue stored = storedHistory();
        const QByteArray base64 = stored.toString().toLatin1();
        const QByteArray packed = QByteArray::fromBase64(base64);
        const QJsonArray array = QJsonDocument::fromJson(qUncompress(packed)).array();
        QCOMPARE(array.size(), 3);
        Mutator m(seed);
        for (int i = 0; i < 250; ++i) {
            QByteArray text;
            // Damages one layer per case in turn: the base64 text, the packed bytes, the JSON
            // structure, then the JSON text. The last two are compressed again, so the damage gets
            // past the inflate to the parser and the entry reader.
            switch (i % 4) {
            case 0:
                text = m.bytes(base64);
                break;
            case 1:
                text = m.bytes(packed).toBase64();
                break;
            case 2: {
                QJsonValue v = array;
                for (int k = 1 + m.below(3); k > 0; --k)
                    v = m.value(v);
                text = qCompress(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact), 9)
                           .toBase64();
                break;
            }
            default:
                text = qCompress(m.bytes(qUncompress(packed)), 9).toBase64();
                break;
            }
            // Latin-1 maps each byte to one character, so damaged base64 reaches the loader
            // unchanged, even with bytes over 127.
            checkStored(QJsonValue(QString::fromLatin1(text)));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("history case %1").arg(i)));
        }
    }

    // A history stored in pieces, damaged inside its compressed stream.
    void mutatedStoredPieces()
    {
        const QJsonValue stored = storedInPieces();
        const QByteArray packed = QByteArray::fromBase64(stored.toString().toLatin1());
        // The shift binds tighter than the comparison, so this asks for more than 4 MiB of text.
        // It keeps the sample large if richProject() or the stored form shrinks.
        QVERIFY(qUncompress(packed).size() > 4 << 20);
        checkStored(stored);
        Mutator m(31);
        for (int i = 0; i < 6; ++i) {
            QByteArray damaged = packed;
            for (int k = 1 + m.below(3); k > 0; --k) {
                // Skips the four-byte length, so the damage falls in the zlib stream: with 1,000
                // bytes, at runs from 4 to 999.
                const int at = 4 + m.below(int(damaged.size()) - 4);
                if (m.below(2))
                    damaged[at] = char(m.below(256));
                else
                    damaged.remove(at, 1 + m.below(200));
            }
            checkStored(QJsonValue(QString::fromLatin1(damaged.toBase64())));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("pieces case %1").arg(i)));
        }
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProjectFuzz)
#include "tst_projectfuzz.moc"
