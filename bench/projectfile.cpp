// Saving and opening projects at the size of real work, with their stored history, and the
// record and difference that run on the GUI thread after every edit.
//
// typical: 4 cameras, 30 presets of 4 tracks of 6 keys, with 300 history entries made by
// edits of every kind. Goals: save at most 250 ms, open at most 500 ms, extra memory at most
// three times the stored history's size. large: 8 cameras, 100 presets of 8 tracks of 20
// keys, without history. Goals: save and open at most 300 ms each. The goals are printed
// beside each result; "extra" is the peak of heap memory above what was in use before.
#include "model/history.h"
#include "model/historydiff.h"
#include "model/project.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>

// ---- heap accounting: every allocation of the program, Qt's included, passes here ----

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);
extern "C" void __libc_free(void *);

namespace {

// Sum of the usable sizes of the blocks held now. Both counters are atomic because threads can
// allocate at the same time, and their constant initial values are in place before the first
// allocation at program start.
std::atomic<long long> liveBytes{0};
// Highest liveBytes since a PeakMemory last set it. There is one value for the whole program, so
// two measurements must not overlap.
std::atomic<long long> peakBytes{0};

// Adds a new block at its usable size, which may be larger than the size asked for: free gets only
// the pointer and has to subtract the same number again.
void counted(void *p)
{
    if (!p)
        return;
    // The value comes from the addition itself, so no other thread's update can slip in between
    // adding and reading.
    const long long now = liveBytes += (long long)malloc_usable_size(p);
    // A failed exchange reloads peak with the stored value. With now 120 and peak 100, if another
    // thread stores 130 first, the exchange fails, peak becomes 130, the loop ends and the higher
    // value stays.
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now))
        ;
}

} // namespace

extern "C" {
// Takes the place of the C library's malloc for the whole program. It must forward to
// __libc_malloc, as calling malloc here would recurse without end.
void *malloc(size_t n)
{
    void *p = __libc_malloc(n);
    counted(p);
    return p;
}
void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void *realloc(void *old, size_t n)
{
    // Has to be read before the call, because the old block may be gone afterwards.
    const long long before = old ? (long long)malloc_usable_size(old) : 0;
    void *p = __libc_realloc(old, n);
    // When realloc fails, the old block stays allocated, so its bytes must stay counted.
    if (p) {
        // The old size comes off first, so that growing a block from 1000 to 2000 bytes with 5000
        // live records a level of 6000, not 7000.
        liveBytes -= before;
        counted(p);
    }
    return p;
}
void *memalign(size_t alignment, size_t n)
{
    void *p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
int posix_memalign(void **out, size_t alignment, size_t n)
{
    *out = __libc_memalign(alignment, n);
    // On failure the pointer is null, which counted ignores; the caller learns of it through the
    // return value.
    counted(*out);
    return *out ? 0 : ENOMEM;
}
void *aligned_alloc(size_t alignment, size_t n)
{
    void *p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void free(void *p)
{
    // The size can be asked for only while the block is still allocated. A null pointer has
    // nothing to subtract.
    if (p)
        liveBytes -= (long long)malloc_usable_size(p);
    __libc_free(p);
}
}

namespace {

// The peak of heap memory above the level at its start.
class PeakMemory
{
public:
    // Restarts the shared peak from the current level, so create the object directly before the
    // work to measure: what is allocated earlier is part of the start level and not of the result.
    PeakMemory() : m_start(liveBytes.load()) { peakBytes = m_start; }
    // Reads the peak and not the current level, so memory already freed again still counts: a
    // start at 50 MiB, a peak of 80 and a return to 50 give 30.
    double extraMiB() const { return double(peakBytes.load() - m_start) / (1 << 20); }

private:
    long long m_start;
};

// ---- projects ----

// Values a camera gives: integral positions within its ranges, picture values within their
// limits, so that a file read back is the project that was saved.
kr::Project makeProject(int cameraCount, int presetCount, int trackCount, int keyCount)
{
    // The fixed seed makes equal arguments give equal projects. recordUnchanged and diffUnshared
    // rely on this to build a second copy of the large project that shares no data with the first.
    std::mt19937 rng(20250314);
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    kr::Project p;
    for (int c = 0; c < cameraCount; ++c) {
        kr::CameraConfig cam = kr::CameraConfig::defaults(c % 5);
        cam.id = QStringLiteral("camera-%1").arg(c);
        cam.name = QStringLiteral("Camera %1").arg(c + 1);
        cam.host = c % 5 == 2 ? QStringLiteral("sim") : QStringLiteral("192.168.0.%1").arg(10 + c);
        for (int ch = kr::Pan; ch <= kr::Zoom; ++ch) {
            cam.calibration[ch].measured = true;
            cam.calibration[ch].delay = std::round(uniform(0, 0.2) * 1000) / 1000;
        }
        for (int q = 1; q <= 10; ++q)
            cam.setQuickPosition({q, QStringLiteral("Position %1").arg(q),
                                  std::round(uniform(-2000, 2000)), std::round(uniform(-400, 1200)),
                                  std::round(uniform(0, 14000)), std::round(uniform(0, 2000))});
        p.cameras.append(cam);
    }
    const QList<kr::CurveShape> &shapes = kr::curveShapes();
    for (int s = 0; s < presetCount; ++s) {
        kr::Preset preset;
        preset.id = QStringLiteral("preset-%1").arg(s);
        preset.name = QStringLiteral("Scene %1").arg(s + 1);
        preset.finalSettle = s % 4 != 0;
        for (int t = 0; t < trackCount; ++t) {
            // Deals the cameras out in turn. Both fixture projects have as many tracks as cameras,
            // so each camera gets one track in each preset.
            const kr::CameraConfig &cam = p.cameras[t % cameraCount];
            kr::Track track;
            track.cameraId = cam.id;
            track.enabled = kr::defaultChannels();
            double time = 0;
            for (int k = 0; k < keyCount; ++k) {
                kr::Key key;
                // The key takes the time before the step is added, so the first key is at 0 and
                // each later one follows by 0.5 to 4, in hundredths.
                key.t = time;
                time += std::round(uniform(0.5, 4) * 100) / 100;
                for (int ch = 0; ch < kr::ChannelCount; ++ch) {
                    // Depends on the order of the channel numbers: those up to Iris are bounded by
                    // the camera's own ranges, the later ones by the limits of the channel.
                    const double lo = ch <= kr::Iris ? cam.rangeMin[ch] : kr::channelMin(ch);
                    const double hi = ch <= kr::Iris ? cam.rangeMax[ch] : kr::channelMax(ch);
                    key.value[ch] = kr::roundValue(ch, uniform(lo, hi));
                }
                // The first and last key are never smooth. With 6 keys these are keys 1 and 4;
                // with 20 they are 1, 4, 7, 10, 13 and 16, as 19 is the last.
                key.smooth = k > 0 && k + 1 < keyCount && k % 3 == 1;
                track.insertKey(key);
            }
            // Adding segment, channel and preset number shifts the shape from one to the next, so
            // the curves vary within a track and between presets.
            for (int i = 0; i < track.segments.size(); ++i) {
                for (int ch = 0; ch < kr::ChannelCount; ++ch)
                    track.segments[i].curve[ch] = shapes[(i + ch + s) % shapes.size()].curve;
                // Every second segment gets a zoom curve with numbers of its own instead of one
                // from the list.
                if (i % 2 == 0)
                    track.segments[i].curve[kr::Zoom] = {std::round(uniform(0, 1) * 100) / 100, 0,
                                                         std::round(uniform(0, 1) * 100) / 100, 1};
            }
            if (t == 0)
                track.automation[kr::Iris] = {{0.5, 5}, {1.5, 6}, {3.25, 7}};
            track.updateSmoothHandles();
            preset.tracks.append(track);
        }
        p.presets.append(preset);
    }
    return p;
}

// What the window records after each edit: one gesture of each kind in turn, spread over
// the presets and cameras.
void edit(kr::Project &p, int n)
{
    // 7 and 30 share no factor, so 30 edits in a row reach all 30 presets of the typical project.
    // For n = 13, 91 % 30 picks preset 1 and 13 % 4 picks track 1.
    kr::Preset &preset = p.presets[(n * 7) % p.presets.size()];
    kr::Track &track = preset.tracks[n % preset.tracks.size()];
    // Taken from the track's present key count, since cases 5 and 6 change it.
    const int k = n % int(track.keys.size());
    switch (n % 10) {
    case 0: // drag a point in time
        // The midpoint of its neighbours keeps the keys in order: between 2 and 5 the point goes
        // to 3.5. An end key lacks a neighbour on one side, so its tilt changes instead.
        if (k > 0 && k + 1 < track.keys.size())
            track.keys[k].t = (track.keys[k - 1].t + track.keys[k + 1].t) / 2;
        else
            track.keys[k].value[kr::Tilt] += 1;
        break;
    case 1:
        track.keys[k].value[kr::Pan] += 17;
        break;
    case 2:
        // The modulo is needed because k counts keys and there are fewer segments: with 6 keys and
        // 5 segments, k = 5 wraps to segment 0.
        track.segments[k % track.segments.size()].curve.fill(kr::curveShapes()[n % 5].curve);
        break;
    case 3:
        track.setChannelEnabled(kr::Sharpness, !track.enabled[kr::Sharpness]);
        break;
    case 4:
        preset.name = QStringLiteral("Scene %1 take %2").arg((n * 7) % p.presets.size()).arg(n);
        break;
    case 5: {
        // A copy, not a reference, because insertKey changes the list the key comes from. Being
        // 1.5 later than the last key, it lands at the end.
        kr::Key key = track.keys.last();
        key.t += 1.5;
        track.insertKey(key);
        break;
    }
    case 6:
        // Never leaves fewer than 3 keys, so the other cases keep finding inner keys and segments
        // to edit.
        if (track.keys.size() > 3)
            track.removeKey(1);
        else
            track.keys[0].value[kr::Zoom] += 5;
        break;
    case 7:
        // n ends in 7 here, so the position number is 8, 18, 28 or 38, of which makeProject fills
        // only 8. The last value is NaN, so the file also has to carry a value that is not a
        // number.
        p.cameras[n % p.cameras.size()].setQuickPosition(
            {1 + n % 40, QStringLiteral("Q%1").arg(n), double(n), 0, 100, std::nan("")});
        break;
    case 8:
        preset.finalSettle = !preset.finalSettle;
        break;
    default:
        // n ends in 8 or 9 here, and the value stays below 6000: n = 18 gives 3180.
        track.keys[k].value[kr::ColorTemp] = 3000 + 10 * (n % 300);
        break;
    }
    track.updateSmoothHandles();
}

kr::History recordSession(const kr::Project &start, int edits, kr::Project *end)
{
    kr::History h;
    h.reset(start);
    kr::Project p = start;
    // Counts history entries and not edits, so an edit that adds no entry is made up for by a
    // further one. The loop ends only if the history can hold that many entries.
    for (int n = 0; h.entries.size() < edits; ++n) {
        edit(p, n);
        h.record(p);
    }
    if (end)
        *end = p;
    return h;
}

QByteArray fileText(const kr::Project &p)
{
    // The fixture compares projects by this text, so two count as equal when everything toJson
    // writes is equal.
    return QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact);
}

// The data all benchmarks share, built and checked once. The benchmarks that save write to file
// names of their own, so the two files that the opening ones read stay as they were built.
struct Fixture
{
    kr::Project typical, typicalNow, large;
    kr::History session;
    QTemporaryDir dir;
    QString typicalPath, largePath;
    // Length of the history's stored text, the base of the memory limit in memoryCounters.
    qint64 storedBytes = 0;
    // Empty when the data survived the round trip; otherwise ready skips the benchmarks that ask
    // it.
    QString problem;

    Fixture()
    {
        typical = makeProject(4, 30, 4, 6);
        large = makeProject(8, 100, 8, 20);
        session = recordSession(typical, 300, &typicalNow);
        typicalPath = dir.filePath("typical.korvestra");
        largePath = dir.filePath("large.korvestra");
        QString error;
        // The results of the two saves are not looked at here: a file that was not written makes
        // the load below fail and sets problem.
        typicalNow.save(typicalPath, &error, session);
        large.save(largePath, &error, QJsonValue());
        storedBytes = qint64(session.toJson().toString().size());

        // The data must come back as it went, or opening would measure other work.
        kr::Project read;
        kr::History back;
        QString historyError;
        // A history that cannot be read is reported apart from the project, so historyError is
        // checked as well as the return value.
        if (!kr::Project::load(typicalPath, &read, &error, &back, &historyError) ||
            !historyError.isEmpty() || fileText(read) != fileText(typicalNow) ||
            back.entries.size() != session.entries.size())
            problem = "the typical project does not survive a save and an open";
        // Runs only if the check above found the entry counts equal, which keeps the index valid
        // for both lists. It stops at the first difference.
        for (int i = 0; problem.isEmpty() && i < back.entries.size(); ++i) {
            if (fileText(back.entries[i].after) != fileText(session.entries[i].after) ||
                fileText(back.entries[i].before) != fileText(session.entries[i].before))
                problem = "a history entry does not survive a save and an open";
        }
        if (!kr::Project::load(largePath, &read, &error, nullptr) ||
            fileText(read) != fileText(large))
            problem = "the large project does not survive a save and an open";
        std::printf("typical project: %d history entries, stored history %.1f MiB, file %.1f MiB; "
                    "large project: file %.1f MiB\n",
                    int(session.entries.size()), storedBytes / 1048576.0,
                    QFileInfo(typicalPath).size() / 1048576.0,
                    QFileInfo(largePath).size() / 1048576.0);
    }
};

Fixture &fixture()
{
    // Built at the first call, which the benchmarks make before their timed loop, so the cost of
    // building is in no result.
    static Fixture f;
    return f;
}

bool ready(benchmark::State &state)
{
    if (!fixture().problem.isEmpty()) {
        // SkipWithError only marks the benchmark and does not leave the function, so callers have
        // to return when they get false.
        state.SkipWithError(qPrintable(fixture().problem));
        return false;
    }
    return true;
}

void memoryCounters(benchmark::State &state, double extraMiB)
{
    const double storedMiB = fixture().storedBytes / 1048576.0;
    state.counters["extra_MiB"] = extraMiB;
    // Shown beside extra_MiB for comparison; going over it does not fail the benchmark.
    state.counters["limit_MiB"] = 3 * storedMiB;
}

// A history as it stands after recording or opening: nothing compressed yet.
kr::History freshCopy(const kr::History &h)
{
    kr::History copy;
    // Only the current project and the entries are carried over; anything else the source history
    // holds stays behind. A save can thus be measured cold each time without using up the shared
    // session.
    copy.reset(h.current);
    copy.entries = h.entries;
    return copy;
}

// ---- typical project with its history ----

// Cold: the history as it stands after recording, nothing compressed yet. Through the
// value: the Base64 text held whole as a QJsonValue and a QString.
void saveFresh(benchmark::State &state, bool throughValue)
{
    if (!ready(state))
        return;
    Fixture &f = fixture();
    const QString path = f.dir.filePath("save.korvestra");
    QString error;
    double extra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const kr::History h = freshCopy(f.session);
        state.ResumeTiming();
        // Starts after the copy is made, so the history itself is not part of the extra memory.
        PeakMemory peak;
        // The value from toJson is built inside the measured expression, so its time and memory
        // count as part of that way of saving.
        benchmark::DoNotOptimize(throughValue ? f.typicalNow.save(path, &error, h.toJson())
                                              : f.typicalNow.save(path, &error, h));
        // Keeps the worst iteration, not the average.
        extra = std::max(extra, peak.extraMiB());
    }
    state.counters["goal_ms"] = 250;
    memoryCounters(state, extra);
}

void saveTypical(benchmark::State &state)
{
    saveFresh(state, false);
}

void saveTypicalThroughJsonValue(benchmark::State &state)
{
    saveFresh(state, true);
}

// Saving again after one more edit, as during a session.
void saveTypicalAgain(benchmark::State &state)
{
    if (!ready(state))
        return;
    Fixture &f = fixture();
    const QString path = f.dir.filePath("again.korvestra");
    QString error;
    kr::History h = freshCopy(f.session);
    kr::Project p = f.typicalNow;
    // This untimed save leaves h as it is in the middle of a session, so the loop measures only
    // saves that follow an earlier one.
    p.save(path, &error, h);
    // Carries on the numbering after the session's edits, so the kinds keep taking turns. The
    // history goes on growing from iteration to iteration.
    int n = 300;
    double extra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit(p, n++);
        h.record(p);
        state.ResumeTiming();
        PeakMemory peak;
        benchmark::DoNotOptimize(p.save(path, &error, h));
        extra = std::max(extra, peak.extraMiB());
    }
    state.counters["goal_ms"] = 250;
    memoryCounters(state, extra);
}

void open(benchmark::State &state, bool throughValue)
{
    if (!ready(state))
        return;
    Fixture &f = fixture();
    QString error, historyError;
    double extra = 0;
    for (auto _ : state) {
        // Starts before p and h exist, so the opened project and history count as extra memory,
        // unlike in the save benchmarks.
        PeakMemory peak;
        kr::Project p;
        kr::History h;
        if (throughValue) {
            QJsonValue stored;
            kr::Project::load(f.typicalPath, &p, &error, &stored);
            // The history is first set to the project just opened, then given the entries from the
            // stored value.
            h.reset(p);
            benchmark::DoNotOptimize(h.loadJson(stored, &error));
        } else {
            benchmark::DoNotOptimize(
                kr::Project::load(f.typicalPath, &p, &error, &h, &historyError));
        }
        extra = std::max(extra, peak.extraMiB());
    }
    state.counters["goal_ms"] = 500;
    memoryCounters(state, extra);
}

void openTypical(benchmark::State &state)
{
    open(state, false);
}

void openTypicalThroughJsonValue(benchmark::State &state)
{
    open(state, true);
}

// The first save after opening compresses every distinct preset once.
void saveTypicalAfterOpen(benchmark::State &state)
{
    if (!ready(state))
        return;
    Fixture &f = fixture();
    const QString path = f.dir.filePath("reopened.korvestra");
    QString error, historyError;
    double extra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kr::Project p;
        kr::History h;
        // Opened anew in each iteration, outside the timing, because a save would leave h no
        // longer as it came from the file.
        kr::Project::load(f.typicalPath, &p, &error, &h, &historyError);
        state.ResumeTiming();
        PeakMemory peak;
        benchmark::DoNotOptimize(p.save(path, &error, h));
        extra = std::max(extra, peak.extraMiB());
    }
    state.counters["goal_ms"] = 250;
    memoryCounters(state, extra);
}

// ---- large project without history ----

void saveLarge(benchmark::State &state)
{
    if (!ready(state))
        return;
    Fixture &f = fixture();
    const QString path = f.dir.filePath("large-save.korvestra");
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.large.save(path, &error, QJsonValue()));
    state.counters["goal_ms"] = 300;
    state.counters["file_MiB"] = QFileInfo(path).size() / 1048576.0;
}

void openLarge(benchmark::State &state)
{
    if (!ready(state))
        return;
    Fixture &f = fixture();
    QString error;
    for (auto _ : state) {
        kr::Project p;
        benchmark::DoNotOptimize(kr::Project::load(f.largePath, &p, &error, nullptr));
    }
    state.counters["goal_ms"] = 300;
}

// ---- after every edit ----

// One key's value moved, as a drag on the timeline commits it.
kr::Project movedKey(const kr::Project &p, int n)
{
    // The copy shares its lists with p until one is written to. The next line detaches only the
    // path to one key, so the other presets stay shared. It needs at least 51 presets, 4 tracks
    // and 8 keys, which the large project has.
    kr::Project e = p;
    e.presets[50].tracks[3].keys[7].value[kr::Pan] = 1000 + n;
    return e;
}

void recordSmallEdit(benchmark::State &state)
{
    kr::History h;
    h.reset(fixture().large);
    int n = 0;
    for (auto _ : state) {
        // The counter gives 1001, 1002 and so on, so each project differs from the one recorded
        // before it. Making the copy is part of the measured time.
        const kr::Project next = movedKey(fixture().large, ++n);
        benchmark::DoNotOptimize(h.record(next));
    }
}

void recordUnchanged(benchmark::State &state)
{
    kr::History h;
    h.reset(fixture().large);
    const kr::Project same = makeProject(8, 100, 8, 20); // equal, but sharing nothing
    for (auto _ : state)
        benchmark::DoNotOptimize(h.record(same));
}

void diffSmallEdit(benchmark::State &state)
{
    const kr::Project after = movedKey(fixture().large, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(kr::diffProjects(fixture().large, after));
}

void diffUnshared(benchmark::State &state)
{
    kr::Project after = makeProject(8, 100, 8, 20);
    // The same key as in diffSmallEdit, but with no shared lists the comparison has to go by
    // content.
    after.presets[50].tracks[3].keys[7].value[kr::Pan] = 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(kr::diffProjects(fixture().large, after));
}

} // namespace

// Judged by wall clock time, because waiting for the disk would not show in CPU time.
BENCHMARK(saveTypical)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveTypicalThroughJsonValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveTypicalAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveTypicalAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openTypical)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openTypicalThroughJsonValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
// Work in memory only, so the default CPU time serves, in microseconds.
BENCHMARK(recordSmallEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(recordUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(diffSmallEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(diffUnshared)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
