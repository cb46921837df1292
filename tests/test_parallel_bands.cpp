// The shared worker threads: every piece of work runs once, under a slot no other call of the
// same run uses at that moment, whether runs come one at a time, from several threads at once
// or from inside another run.
#include "engine/parallel_bands.h"

#include <QtTest>

#include <atomic>
#include <memory>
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

} // namespace

class TestParallelBands : public QObject
{
    Q_OBJECT

private slots:
    void everyPieceRunsOnceUnderItsOwnSlot_data();
    void everyPieceRunsOnceUnderItsOwnSlot();
    void runsFromSeveralThreadsAtOnce();
    void runInsideARunFinishes();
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

QTEST_GUILESS_MAIN(TestParallelBands)
#include "test_parallel_bands.moc"
