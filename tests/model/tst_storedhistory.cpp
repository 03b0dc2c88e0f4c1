// ctest-labels: sanitize
// The stored form of a history too large for one stream: made from pieces kept between
// saves, it must still be the text Qt would write, and read back whole.
#include "model/history.h"
#include "model/jsonwriter.h"
#include "model/projectfile.h"

#include "support/richproject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <zlib.h>

#include <random>

using namespace kr;
using kr::testing::fileText;
using kr::testing::makeKey;

namespace {

// While set, zlib cannot start a compression, as when memory runs out.
bool compressionFails = false;

} // namespace

extern "C" int deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel,
                             int strategy, const char *version, int streamSize)
{
    using Init = int (*)(z_streamp, int, int, int, int, int, const char *, int);
    static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "deflateInit2_"));
    if (compressionFails)
        return Z_MEM_ERROR;
    return real(strm, level, method, windowBits, memLevel, strategy, version, streamSize);
}

namespace {

// Presets of long tracks with varied values: each entry's text is near a megabyte.
Project bigProject()
{
    std::mt19937 rng(1);
    Project p = kr::testing::richProject();
    for (int s = 0; s < 12; ++s) {
        Preset preset;
        preset.id = QStringLiteral("big-%1").arg(s);
        preset.name = QStringLiteral("Big %1").arg(s);
        for (int c = 0; c < 4; ++c) {
            Track t;
            t.cameraId = p.cameras[c].id;
            t.enabled = defaultChannels();
            for (int k = 0; k < 24; ++k) {
                Key key;
                key.t = k * 0.75;
                for (int ch = 0; ch < ChannelCount; ++ch)
                    key.value[ch] = roundValue(ch, double(rng() % 5000) / (ch + 1));
                key.value[Brightness] = double(rng() % 100);
                key.value[Contrast] = double(rng() % 14);
                t.insertKey(key);
            }
            preset.tracks.append(t);
        }
        p.presets.append(preset);
    }
    return p;
}

// The stored text as the Qt tree gives it, from each entry's objects.
QByteArray referenceText(const QList<HistoryEntry> &entries)
{
    QJsonArray array;
    for (int i = 0; i < entries.size(); ++i) {
        const HistoryEntry &e = entries[i];
        QJsonObject o;
        o.insert("time", e.time.toString(Qt::ISODate));
        o.insert("after", e.after.toJson());
        if (i == 0 || fileText(e.before) != fileText(entries[i - 1].after))
            o.insert("before", e.before.toJson());
        if (e.recalled)
            o.insert("recalled", true);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The same text from the writer alone, as a check on the pieces kept between saves.
QByteArray writtenText(const QList<HistoryEntry> &entries)
{
    JsonWriter out(JsonWriter::Compact);
    out.beginArray();
    for (int i = 0; i < entries.size(); ++i) {
        const HistoryEntry &e = entries[i];
        out.beginObject();
        out.key("after");
        writeProject(out, e.after);
        if (i == 0 || !sameFileForm(e.before, entries[i - 1].after)) {
            out.key("before");
            writeProject(out, e.before);
        }
        if (e.recalled) {
            out.key("recalled");
            out.boolean(true);
        }
        out.key("time");
        out.string(e.time.toString(Qt::ISODate));
        out.endObject();
    }
    out.endArray();
    return out.take();
}

QByteArray unpacked(const QJsonValue &stored)
{
    return qUncompress(QByteArray::fromBase64(stored.toString().toLatin1()));
}

History session(int edits)
{
    Project p = bigProject();
    History h;
    h.reset(p);
    for (int n = 0; n < edits; ++n) {
        Track &t = p.presets[3 + n % 9].tracks[n % 4];
        t.keys[n % 20].value[Pan] += 11;
        if (n == 4) {
            // What the window keeps on its own after an undo: the next entry stores "before".
            Project adopted = p;
            adopted.cameras[0].mac = "aa:bb";
            h.setCurrent(adopted);
            p = adopted;
        }
        h.record(p, n % 5 == 2);
    }
    return h;
}

History freshCopy(const History &h)
{
    History copy;
    copy.reset(h.current);
    copy.entries = h.entries;
    return copy;
}

} // namespace

class TestStoredHistory : public QObject
{
    Q_OBJECT

private slots:
    void piecesMakeTheTextQtWould()
    {
        const History h = session(12);
        const QByteArray reference = referenceText(h.entries);
        QVERIFY(reference.size() > 4 << 20); // too large for one stream
        QCOMPARE(writtenText(h.entries), reference);
        const QJsonValue stored = h.toJson();
        const QByteArray packed = QByteArray::fromBase64(stored.toString().toLatin1());
        const quint32 declared = quint32(uchar(packed[0])) << 24 | quint32(uchar(packed[1])) << 16 |
                                 quint32(uchar(packed[2])) << 8 | uchar(packed[3]);
        QCOMPARE(qsizetype(declared), reference.size());
        QCOMPARE(unpacked(stored), reference);
    }

    void piecesReadBack()
    {
        const History h = session(12);
        History back;
        QString error;
        QVERIFY2(back.loadJson(h.toJson(), &error), qPrintable(error));
        QCOMPARE(back.entries.size(), h.entries.size());
        for (int i = 0; i < h.entries.size(); ++i) {
            QCOMPARE(fileText(back.entries[i].before), fileText(h.entries[i].before));
            QCOMPARE(fileText(back.entries[i].after), fileText(h.entries[i].after));
            QCOMPARE(back.entries[i].recalled, h.entries[i].recalled);
            QCOMPARE(back.entries[i].changes.size(), h.entries[i].changes.size());
        }
        // What one entry shares with the one before is shared again after reading.
        QVERIFY(back.entries[7].after.presets[0].tracks.isSharedWith(
            back.entries[6].after.presets[0].tracks));
    }

    // Pieces kept from the last save stand only for what is still the same.
    void keptPiecesFollowEveryChange_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("another record") << 0;
        QTest::newRow("an entry changed in place") << 1;
        QTest::newRow("a preset renamed inside an entry") << 2;
        QTest::newRow("cameras changed inside an entry") << 3;
        QTest::newRow("the oldest entry dropped") << 4;
        QTest::newRow("small enough again for one stream") << 5;
    }

    void keptPiecesFollowEveryChange()
    {
        QFETCH(int, change);
        History h = session(10);
        QCOMPARE(unpacked(h.toJson()), writtenText(h.entries)); // pieces now kept
        switch (change) {
        case 0: {
            Project p = h.current;
            p.presets[5].tracks[1].keys[3].t += 0.01;
            h.record(p);
            break;
        }
        case 1:
            h.entries[4].after.presets[6].finalSettle = !h.entries[4].after.presets[6].finalSettle;
            break;
        case 2:
            h.entries[2].after.presets[3].name = "Renamed in place";
            break;
        case 3:
            h.entries[8].after.cameras[1].quick.clear();
            break;
        case 4:
            h.entries.removeFirst();
            break;
        default:
            h.entries.erase(h.entries.begin() + 1, h.entries.end());
            break;
        }
        QCOMPARE(unpacked(h.toJson()), writtenText(h.entries));
        QCOMPARE(h.toJson(), freshCopy(h).toJson()); // as if nothing had been kept
    }

    // Streamed out in pieces, the text is the same as the whole value.
    void writtenInPieces()
    {
        const History h = session(6);
        QByteArray streamed;
        int pieces = 0;
        h.writeStored([&](const char *data, qsizetype size) {
            streamed.append(data, size);
            ++pieces;
        });
        QVERIFY(pieces > 1);
        QCOMPARE(QString::fromLatin1(streamed), h.toJson().toString());
    }

    // Saved and opened with the project in one pass, the history comes back, and a damaged
    // one does not stop the project from opening.
    void throughTheProjectFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.korvestra");
        const History h = session(8);
        QString error;
        QVERIFY(h.current.save(path, &error, h));

        Project read;
        History back;
        back.reset(Project());
        QString historyError;
        QVERIFY(Project::load(path, &read, &error, &back, &historyError));
        QVERIFY(historyError.isEmpty());
        QCOMPARE(fileText(read), fileText(h.current));
        QCOMPARE(back.entries.size(), h.entries.size());
        QCOMPARE(fileText(back.entries.last().after), fileText(h.entries.last().after));

        // Read through the history's JSON value, the same file gives the same entries.
        QJsonValue stored;
        QVERIFY(Project::load(path, &read, &error, &stored));
        History other;
        QVERIFY(other.loadJson(stored));
        QCOMPARE(other.entries.size(), back.entries.size());
        QCOMPARE(fileText(other.entries[3].before), fileText(back.entries[3].before));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        const qsizetype at = text.indexOf("\"history\": \"") + 12;
        text[at + 5000] = '*'; // not Base64: skipped, and the stream breaks
        text[at + 5001] = '*';
        file.seek(0);
        file.write(text);
        file.close();
        History damaged;
        QVERIFY(Project::load(path, &read, &error, &damaged, &historyError));
        QCOMPARE(fileText(read), fileText(h.current));
        QVERIFY(historyError.contains("stored history"));
    }

    // A history that cannot be compressed fails the save: the file keeps what it held, and
    // never gets a history that would not open.
    void failedCompressionKeepsTheFile_data()
    {
        QTest::addColumn<int>("edits");
        QTest::newRow("one stream") << 1;
        QTest::newRow("in pieces") << 6;
    }

    void failedCompressionKeepsTheFile()
    {
        QFETCH(int, edits);
        QTemporaryDir dir;
        const QString path = dir.filePath("kept.korvestra");
        History h = session(edits);
        QString error;
        QVERIFY(h.current.save(path, &error, h));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();

        Project p = h.current;
        p.presets[0].name = "After the save";
        h.record(p);
        compressionFails = true;
        const bool failedSave = !p.save(path, &error, h);
        const QJsonValue value = h.toJson();
        compressionFails = false;
        QVERIFY(failedSave);
        QVERIFY(error.contains("history"));
        QVERIFY(value.isNull());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        file.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.korvestra"});

        // With zlib back, the same history saves and opens whole.
        QVERIFY(p.save(path, &error, h));
        Project read;
        History back;
        QString historyError;
        QVERIFY(Project::load(path, &read, &error, &back, &historyError));
        QVERIFY2(historyError.isEmpty(), qPrintable(historyError));
        QCOMPARE(back.entries.size(), h.entries.size());
        QCOMPARE(fileText(back.entries.last().after), fileText(p));
    }
};

QTEST_GUILESS_MAIN(TestStoredHistory)
#include "tst_storedhistory.moc"
