// What the recording editor does to a recording apart from its window: the pending deletions
// applied on save, the search filter, the action count, the file it writes and the names it
// takes.
#include "recorder/recording_edits.h"
#include "support/recording_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::mouseEvent;

namespace {

constexpr int kFixed = 10;

RemovedRow waitRow(int index, int ms)
{
    return RemovedRow { RemovedRow::Wait, index, 0, ms };
}

RemovedRow eventRow(int index)
{
    return RemovedRow { RemovedRow::Event, index, 0, 0 };
}

// Events with the given delays, told apart by their x.
QList<MouseEventRecord> withDelays(const QList<int> &delays)
{
    QList<MouseEventRecord> events;
    for (int i = 0; i < delays.size(); ++i)
        events << mouseEvent(i % 2 ? LeftUpEvent : LeftDownEvent, delays[i], 100 + i, 200);
    return events;
}

// (x, delay) of each event.
QList<QPair<int, int>> shape(const QList<MouseEventRecord> &events)
{
    QList<QPair<int, int>> s;
    for (const MouseEventRecord &e : events)
        s << qMakePair(e.x, e.delay);
    return s;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(QList<RemovalBatch>)
using Shape = QList<QPair<int, int>>;
Q_DECLARE_METATYPE(Shape)

class TestRecordingEdits : public QObject
{
    Q_OBJECT

private slots:
    void applyDeletions_data();
    void applyDeletions();
    void applyDeletionsGivesTheNewIndices();
    void filterAndCount_data();
    void filterAndCount();
    void writesTheRecorderLines();
    void failedWriteKeepsTheFile();
    void renameRules_data();
    void renameRules();
};

void TestRecordingEdits::applyDeletions_data()
{
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<QList<RemovalBatch>>("batches");
    QTest::addColumn<Shape>("expected"); // (x, delay): x names the original event (100 + index)

    const QList<int> abc { 5, 500, 7 };
    QTest::newRow("one event row, no wait")
        << QList<int> { 5, 7, 3 } << QList<RemovalBatch> { { eventRow(1) } }
        << Shape { { 100, 5 }, { 102, 3 } };
    QTest::newRow("event row whose wait stays: the next event takes the wait")
        << abc << QList<RemovalBatch> { { eventRow(1) } } << Shape { { 100, 5 }, { 102, 507 } };
    QTest::newRow("wait row alone: the event keeps only its own delay")
        << abc << QList<RemovalBatch> { { waitRow(1, 500) } } << Shape { { 100, 5 }, { 101, 0 }, { 102, 7 } };
    QTest::newRow("wait then event, one batch")
        << abc << QList<RemovalBatch> { { waitRow(1, 500), eventRow(1) } }
        << Shape { { 100, 5 }, { 102, 7 } };
    QTest::newRow("event then wait, two batches")
        << abc << QList<RemovalBatch> { { eventRow(1) }, { waitRow(1, 500) } }
        << Shape { { 100, 5 }, { 102, 7 } };
    QTest::newRow("the same rows twice after a search")
        << abc << QList<RemovalBatch> { { eventRow(1), waitRow(1, 500) }, { waitRow(1, 500), eventRow(1) } }
        << Shape { { 100, 5 }, { 102, 7 } };
    QTest::newRow("last event with its wait shown")
        << QList<int> { 5, 500 } << QList<RemovalBatch> { { eventRow(1) } } << Shape { { 100, 5 } };
    QTest::newRow("two waiting events in a row hand both waits on")
        << QList<int> { 5, 500, 300, 7 } << QList<RemovalBatch> { { eventRow(2) }, { eventRow(1) } }
        << Shape { { 100, 5 }, { 103, 807 } };
    const QList<int> ten { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const Shape withoutThreeAndSeven { { 100, 1 }, { 101, 2 }, { 102, 3 }, { 104, 5 }, { 105, 6 }, { 106, 7 },
        { 108, 9 }, { 109, 10 } };
    QTest::newRow("events 3 and 7") << ten << QList<RemovalBatch> { { eventRow(3) }, { eventRow(7) } }
                                    << withoutThreeAndSeven;
    QTest::newRow("events 7 and 3") << ten << QList<RemovalBatch> { { eventRow(7) }, { eventRow(3) } }
                                    << withoutThreeAndSeven;
    QTest::newRow("a delay of exactly the fixed delay has no wait to hand on") << QList<int> { 5, 10,
        7 } << QList<RemovalBatch> { { eventRow(1) } } << Shape { { 100, 5 }, { 102, 7 } };
    QTest::newRow("indices outside the list are ignored")
        << abc << QList<RemovalBatch> { { eventRow(3), eventRow(-1), waitRow(9, 4) } }
        << Shape { { 100, 5 }, { 101, 500 }, { 102, 7 } };
    QTest::newRow("empty batch changes nothing")
        << abc << QList<RemovalBatch> { {} } << Shape { { 100, 5 }, { 101, 500 }, { 102, 7 } };
}

void TestRecordingEdits::applyDeletions()
{
    QFETCH(QList<int>, delays);
    QFETCH(QList<RemovalBatch>, batches);
    QFETCH(Shape, expected);
    QList<MouseEventRecord> events = withDelays(delays);
    recedit::applyDeletions(events, batches, kFixed);
    QCOMPARE(shape(events), expected);
}

void TestRecordingEdits::applyDeletionsGivesTheNewIndices()
{
    QList<MouseEventRecord> events = withDelays({ 1, 2, 3, 4, 5 });
    const QVector<int> newIndex
        = recedit::applyDeletions(events, { { eventRow(1) }, { eventRow(3), eventRow(4) } }, kFixed);
    // Kept events get their new place, removed ones the place of the next kept event.
    QCOMPARE(newIndex, (QVector<int> { 0, 1, 1, 2, 2, 2 }));
}

void TestRecordingEdits::filterAndCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("indices");

    // Codes 2 4 1 2 0 8, delays 5 11 12 10 40 3 with the fixed delay 10.
    QTest::newRow("左键按下") << QStringLiteral("左键按下") << QList<int> { 0, 3 };
    QTest::newRow("左键释放") << QStringLiteral("左键释放") << QList<int> { 1 };
    QTest::newRow("移动") << QStringLiteral("移动") << QList<int> { 2 };
    QTest::newRow("滚轮") << QStringLiteral("滚轮") << QList<int> { 4 };
    QTest::newRow("右键按下") << QStringLiteral("右键按下") << QList<int> { 5 };
    QTest::newRow("中键按下, none there") << QStringLiteral("中键按下") << QList<int> {};
    QTest::newRow("等待: above the fixed delay + 1") << QStringLiteral("等待") << QList<int> { 2, 4 };
    QTest::newRow("no action name") << QStringLiteral("左键") << QList<int> {};
    QTest::newRow("empty") << QString() << QList<int> {};
}

void TestRecordingEdits::filterAndCount()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, indices);
    const QList<MouseEventRecord> events { mouseEvent(LeftDownEvent, 5, 1, 1),
        mouseEvent(LeftUpEvent, 11, 1, 1), mouseEvent(MoveEvent, 12, 1, 1),
        mouseEvent(LeftDownEvent, 10, 1, 1), mouseEvent(WheelEvent, 40, 1, 1, -120),
        mouseEvent(RightDownEvent, 3, 1, 1) };
    QCOMPARE(recedit::filterIndices(events, recedit::searchCode(text), kFixed), indices);
    // Three events wait longer than the fixed delay: three wait rows.
    QCOMPARE(recedit::actionCount(events, kFixed), 9);
}

void TestRecordingEdits::writesTheRecorderLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.tvmr");
    const QList<MouseEventRecord> events { mouseEvent(LeftDownEvent, 153, 100, 200),
        mouseEvent(WheelEvent, 30, 5, 7, -120), mouseEvent(RightUpEvent, 0, -1920, 0),
        mouseEvent(MoveEvent, 12, 5, -1), mouseEvent(BackDownEvent, 2147483647, 1919, 1079) };
    QString error;
    QVERIFY(recedit::writeRecording(path, events, &error));
    QCOMPARE(fileBytes(path),
        QByteArray("2:858993459300:153\n"
                   ":-120:30064771077:30\n"
                   "16:4294965376:0\n"
                   "1:-4294967291:12\n"
                   "128:4634269714303:2147483647\n"));
    const auto back = MyDefine::readRecording(path);
    QVERIFY(back);
    QCOMPARE(*back, events);

    QVERIFY(recedit::writeRecording(path, {}, &error));
    QCOMPARE(fileBytes(path), QByteArray());
}

void TestRecordingEdits::failedWriteKeepsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gone/a.tvmr");
    QString error;
    QVERIFY(!recedit::writeRecording(path, { mouseEvent(MoveEvent, 1, 1, 1) }, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestRecordingEdits::renameRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << QStringLiteral("录制 2") << true;
    QTest::newRow("dots") << QStringLiteral("a.b") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << QStringLiteral("   ") << false;
    QTest::newRow("slash") << QStringLiteral("../b") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::newRow("colon") << QStringLiteral("a:b") << false;
}

void TestRecordingEdits::renameRules()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(recedit::renameProblem(name).isEmpty(), accepted);
}

QTEST_GUILESS_MAIN(TestRecordingEdits)
#include "test_recording_edits.moc"
