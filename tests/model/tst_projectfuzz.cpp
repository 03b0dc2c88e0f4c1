// ctest-labels: sanitize
// ctest-timeout: 600
// Mutated and truncated project files and stored histories must load or fail cleanly:
// no crash, no hang, no exhausted memory.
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

class Mutator
{
public:
    explicit Mutator(unsigned seed) : rng(seed) {}

    int below(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Byte-level damage: what a broken disk, a cut download or a hand edit leaves.
    QByteArray bytes(QByteArray data)
    {
        static const char *const tokens[] = {"{",    "}",       "[",    "]",   ",",
                                             ":",    "\"",      "null", "-",   "1e308",
                                             "true", "\\u0000", "0.5",  "\xff"};
        const int edits = 1 + below(6);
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
                data.remove(at, 1 + below(64));
                break;
            default:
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
        const bool container = v.isObject() || v.isArray();
        const int size = v.isObject()  ? int(v.toObject().size())
                         : v.isArray() ? int(v.toArray().size())
                                       : 0;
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
            return 2147483648.0;
        case 9:
            return 41;
        case 10:
            return QJsonObject();
        case 11: {
            QJsonArray a;
            for (int i = below(40); i > 0; --i)
                a.append(below(3) ? QJsonValue(below(300) - 100) : QJsonValue(QJsonObject()));
            return a;
        }
        case 12: {
            QJsonValue deep = 1;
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
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Indented);
}

// A short history over the rich project, in its stored form.
QJsonValue storedHistory()
{
    Project p = richProject();
    History h;
    h.reset(p);
    p.presets[0].name = "One";
    h.record(p);
    p.presets[0].tracks[0].insertKey(kr::testing::makeKey(3.3, {{Pan, 4}}));
    h.record(p);
    p.cameras.removeAt(1);
    h.record(p, true);
    return h.toJson();
}

} // namespace

class TestProjectFuzz : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Loads the text as a file; when it loads, the result must save and load again.
    void feed(const QByteArray &text)
    {
        const QString path = dir.filePath("fuzz.korvestra");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        Project project;
        QString error;
        QJsonValue history;
        if (!Project::load(path, &project, &error, &history)) {
            QVERIFY(!error.isEmpty());
            return;
        }
        History h;
        h.reset(project);
        h.loadJson(history, &error);
        QVERIFY(project.save(path, &error, h.toJson()));
        Project again;
        QVERIFY(Project::load(path, &again, &error, nullptr));
    }

private slots:
    void mutatedProjectBytes()
    {
        QJsonObject top = richProject().toJson();
        top.insert("history", storedHistory());
        const QByteArray base = indented(top);
        Mutator m(20261221);
        for (int i = 0; i < 1500; ++i) {
            feed(m.bytes(base));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("byte case %1").arg(i)));
        }
    }

    void truncatedProjects()
    {
        const QByteArray base = indented(richProject().toJson());
        const int step = std::max<int>(1, int(base.size()) / 400);
        for (int cut = 0; cut < base.size(); cut += step)
            feed(base.left(cut));
    }

    void mutatedProjectStructure()
    {
        const QJsonObject base = richProject().toJson();
        Mutator m(7);
        for (int i = 0; i < 1000; ++i) {
            QJsonValue v = base;
            for (int k = 1 + m.below(4); k > 0; --k)
                v = m.value(v);
            QJsonObject o = v.toObject();
            o.insert("format", QStringLiteral("korvestra-project"));
            feed(indented(o));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("structure case %1").arg(i)));
        }
    }

    void mutatedStoredHistory()
    {
        const QJsonValue stored = storedHistory();
        const QByteArray base64 = stored.toString().toLatin1();
        const QByteArray packed = QByteArray::fromBase64(base64);
        const QJsonArray array = QJsonDocument::fromJson(qUncompress(packed)).array();
        QCOMPARE(array.size(), 3);
        Mutator m(99);
        for (int i = 0; i < 800; ++i) {
            QByteArray text;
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
            History h;
            h.reset(Project());
            QString error;
            h.loadJson(QJsonValue(QString::fromLatin1(text)), &error);
            QVERIFY(h.entries.size() <= History::MaxEntries);
            for (const HistoryEntry &e : h.entries)
                e.title();
            h.toJson();
        }
    }
};

QTEST_GUILESS_MAIN(TestProjectFuzz)
#include "tst_projectfuzz.moc"
