// The shared worker threads: every piece of work runs once, under a slot no other call of the
// same run uses at that moment, whether runs come one at a time, from several threads at once
// or from inside another run; a run watched for a stop ends soon after its thread is asked to.
#include "engine/parallel_bands.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// One run's record: how often each piece ran and the most calls a slot had at once.
struct RunRecord
{
    explicit RunRecord(int count)
        : runs(size_t(count))
        , busy(size_t(parallelSlots(count)))
    {
    }

    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> busy;
    std::atomic<int> slotOutOfRange { 0 };
    std::atomic<int> overlaps { 0 };

    void piece(int index, int slot)
    {
        if (slot < 0 || size_t(slot) >= busy.size()) {
            ++slotOutOfRange;
            return;
        }
        if (busy[size_t(slot)]++ != 0)
            ++overlaps;
        ++runs[size_t(index)];
        // Long enough for the other threads to join in.
        volatile double sink = 0;
        for (int i = 0; i < 2000; ++i)
            sink = sink + i;
        --busy[size_t(slot)];
    }

    void check() const
    {
        QCOMPARE(slotOutOfRange.load(), 0);
        QCOMPARE(overlaps.load(), 0);
        for (size_t i = 0; i < runs.size(); ++i)
            QVERIFY2(runs[i].load() == 1,
                qPrintable(QStringLiteral("piece %1 ran %2 times").arg(i).arg(runs[i].load())));
    }
};

// Waits (10 s at most) until ready() holds; whether it did.
template <typename Ready> bool waitUntil(Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Holds each slot's first call until every slot of the run has one: the caller and every
// helper are inside the run at once.
struct AllSlotsIn
{
    explicit AllSlotsIn(int count)
        : arrived(size_t(parallelSlots(count)))
    {
    }

    std::vector<std::atomic<bool>> arrived;
    std::atomic<int> in { 0 };

    bool arrive(int slot)
    {
        if (!arrived[size_t(slot)].exchange(true))
            ++in;
        return waitUntil([this] { return in.load() == int(arrived.size()); });
    }
};

// Whether every shared worker still takes part in runs, each in a slot of its own.
bool everyWorkerServes()
{
    const int count = 4 * parallelSlots(1 << 20); // a few pieces for every core
    AllSlotsIn allIn(count);
    runInParallelSlots(count, [&](int, int slot) { allIn.arrive(slot); });
    return allIn.in.load() == int(allIn.arrived.size());
}

enum class Thrower { helper, caller, everyPiece, helperBeforeCaller, runInsideARunOnAHelper };

// Where a run stands when its thread is asked to stop.
enum class StopCase { watched, notWatched, insideAPieceOnAHelper, scopeEnded };

} // namespace

Q_DECLARE_METATYPE(Thrower)
Q_DECLARE_METATYPE(StopCase)

class TestParallelBands : public QObject
{
    Q_OBJECT

private slots:
    void everyPieceRunsOnceUnderItsOwnSlot_data();
    void everyPieceRunsOnceUnderItsOwnSlot();
    void runsFromSeveralThreadsAtOnce();
    void runInsideARunFinishes();
    void exceptionReachesTheCaller_data();
    void exceptionReachesTheCaller();
    void stopOfTheWatchedThread_data();
    void stopOfTheWatchedThread();
};

void TestParallelBands::everyPieceRunsOnceUnderItsOwnSlot_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("startedFirst");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("one, before the workers exist") << 1 << false;
    QTest::newRow("many, before the workers exist") << 1000 << false;
    QTest::newRow("fewer than the cores") << 3 << true;
    QTest::newRow("many") << 1000 << true;
}

void TestParallelBands::everyPieceRunsOnceUnderItsOwnSlot()
{
    QFETCH(int, count);
    QFETCH(bool, startedFirst);
    if (startedFirst)
        startParallelWorkers();
    RunRecord record(count);
    runInParallelSlots(count, [&](int index, int slot) { record.piece(index, slot); });
    record.check();
}

void TestParallelBands::runsFromSeveralThreadsAtOnce()
{
    constexpr int kCallers = 6, kRunsEach = 200, kPieces = 37;
    std::vector<std::unique_ptr<RunRecord>> records;
    for (int i = 0; i < kCallers * kRunsEach; ++i)
        records.push_back(std::make_unique<RunRecord>(kPieces));
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int r = 0; r < kRunsEach; ++r) {
                RunRecord &record = *records[size_t(c * kRunsEach + r)];
                runInParallelSlots(kPieces, [&](int index, int slot) { record.piece(index, slot); });
            }
        });
    for (std::thread &t : callers)
        t.join();
    for (const auto &record : records)
        record->check();
}

void TestParallelBands::runInsideARunFinishes()
{
    constexpr int kOuter = 16, kInner = 50;
    std::vector<std::unique_ptr<RunRecord>> inner;
    for (int i = 0; i < kOuter; ++i)
        inner.push_back(std::make_unique<RunRecord>(kInner));
    RunRecord outer(kOuter);
    runInParallelSlots(kOuter, [&](int index, int slot) {
        outer.piece(index, slot);
        RunRecord &record = *inner[size_t(index)];
        runInParallel(kInner, [&](int i) { record.piece(i, 0); });
    });
    outer.check();
    for (const auto &record : inner)
        for (size_t i = 0; i < record->runs.size(); ++i)
            QCOMPARE(record->runs[i].load(), 1);
}

void TestParallelBands::exceptionReachesTheCaller_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("expected"); // what() of the exception the caller receives, empty: any
    QTest::newRow("a piece on a helper") << Thrower::helper << QStringLiteral("helper");
    QTest::newRow("a piece on the caller's thread") << Thrower::caller << QStringLiteral("caller");
    QTest::newRow("every piece, on every thread at once") << Thrower::everyPiece << QString();
    QTest::newRow("a helper's piece, then the caller's")
        << Thrower::helperBeforeCaller << QStringLiteral("helper");
    QTest::newRow("a piece of a run inside a helper's piece")
        << Thrower::runInsideARunOnAHelper << QStringLiteral("inner");
}

// A piece that throws, on whichever thread, must not end the program: the caller receives the
// first exception once the run is over, no piece runs twice, and the workers go on serving.
void TestParallelBands::exceptionReachesTheCaller()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, expected);
    const int count = 64 * parallelSlots(1 << 20);
    if (parallelSlots(count) < 2)
        QSKIP("One core: runs have no helpers.");
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    AllSlotsIn allIn(count);
    std::atomic<bool> claimed { false }, helperThrew { false };
    auto piece = [&](int index, int slot) {
        ++runs[size_t(index)];
        allIn.arrive(slot);
        const bool onHelper = slot != 0;
        switch (thrower) {
        case Thrower::helper:
            if (onHelper && !claimed.exchange(true))
                throw std::runtime_error("helper");
            break;
        case Thrower::caller:
            if (!onHelper && !claimed.exchange(true))
                throw std::runtime_error("caller");
            break;
        case Thrower::everyPiece: throw std::runtime_error(onHelper ? "helper" : "caller");
        case Thrower::helperBeforeCaller:
            if (onHelper && !claimed.exchange(true)) {
                helperThrew = true;
                throw std::runtime_error("helper");
            }
            if (!onHelper) {
                waitUntil([&] { return helperThrew.load(); });
                // Time for the helper's exception to be taken first.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                throw std::runtime_error("caller");
            }
            break;
        case Thrower::runInsideARunOnAHelper:
            if (onHelper && !claimed.exchange(true))
                runInParallel(100, [](int i) {
                    if (i == 37)
                        throw std::runtime_error("inner");
                });
            break;
        }
    };

    bool caught = false;
    try {
        runInParallelSlots(count, piece);
    } catch (const std::runtime_error &e) {
        caught = true;
        if (!expected.isEmpty())
            QCOMPARE(QString::fromLatin1(e.what()), expected);
    }
    QVERIFY2(caught, "the caller received no exception");
    for (size_t i = 0; i < runs.size(); ++i)
        QVERIFY2(runs[i].load() <= 1,
            qPrintable(QStringLiteral("piece %1 ran %2 times").arg(i).arg(runs[i].load())));

    QVERIFY(everyWorkerServes());
    RunRecord record(1000);
    runInParallelSlots(1000, [&](int index, int slot) { record.piece(index, slot); });
    record.check();
}

void TestParallelBands::stopOfTheWatchedThread_data()
{
    QTest::addColumn<StopCase>("stopCase");
    QTest::addColumn<bool>("stops");
    QTest::newRow("a run watched by its caller") << StopCase::watched << true;
    QTest::newRow("a run nobody watches") << StopCase::notWatched << false;
    QTest::newRow("a run inside a helper's piece of a watched run") << StopCase::insideAPieceOnAHelper << true;
    QTest::newRow("a run after the scope ended") << StopCase::scopeEnded << false;
}

// A piece asks the calling thread to stop: in a watched run the pieces not begun by then are
// left out and the caller receives SearchStopped; outside one every piece runs.
void TestParallelBands::stopOfTheWatchedThread()
{
    QFETCH(StopCase, stopCase);
    QFETCH(bool, stops);
    if (stopCase == StopCase::insideAPieceOnAHelper && parallelSlots(1 << 20) < 2)
        QSKIP("One core: runs have no helpers.");
    const int count = 2000;
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    std::atomic<int> afterTheStop { 0 };
    std::atomic<bool> asked { false };
    bool caught = false, otherException = false;
    QThread *caller = nullptr;
    auto piece = [&](int index) {
        if (asked.load())
            ++afterTheStop;
        ++runs[size_t(index)];
        if (index == 10 && !asked.exchange(true))
            caller->requestInterruption();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    std::unique_ptr<QThread> thread(QThread::create([&] {
        caller = QThread::currentThread();
        try {
            switch (stopCase) {
            case StopCase::watched: {
                const StopWatchScope scope;
                runInParallel(count, piece);
                break;
            }
            case StopCase::notWatched: runInParallel(count, piece); break;
            case StopCase::insideAPieceOnAHelper: {
                const StopWatchScope scope;
                const int outer = parallelSlots(1 << 20);
                AllSlotsIn allIn(outer);
                runInParallelSlots(outer, [&](int, int slot) {
                    allIn.arrive(slot);
                    if (slot == 1)
                        runInParallel(count, piece);
                });
                break;
            }
            case StopCase::scopeEnded: {
                { const StopWatchScope scope; }
                runInParallel(count, piece);
                break;
            }
            }
        } catch (const SearchStopped &) {
            caught = true;
        } catch (...) {
            otherException = true;
        }
    }));
    thread->start();
    QVERIFY(thread->wait(60000));

    QVERIFY(!otherException);
    QCOMPARE(caught, stops);
    int ran = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        QVERIFY(runs[i].load() <= 1);
        ran += runs[i].load();
    }
    if (stops) // at most the pieces already past their look when the stop came
        QVERIFY2(afterTheStop.load() <= parallelSlots(count),
            qPrintable(QStringLiteral("%1 pieces after the stop").arg(afterTheStop.load())));
    else
        QCOMPARE(ran, count);
    QVERIFY(everyWorkerServes());
}

QTEST_GUILESS_MAIN(TestParallelBands)
#include "test_parallel_bands.moc"
