// The clipboard layer against other X clients: xclip and a Qt line edit in another process.
#include "platform/clipboard.h"
#include "platform/input.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace {

const int kVkControl = 0xA2;
const int kVkV = 'V';

// Runs xclip without blocking this thread: the GUI thread must keep answering selection
// requests while xclip asks us for the text.
QString xclipOut()
{
    QProcess p;
    p.start("xclip", { "-o", "-selection", "clipboard" });
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("<timeout>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestClipboardX11 : public QObject
{
    Q_OBJECT

private slots:
    void ourTextReadByOtherProcess_data();
    void ourTextReadByOtherProcess();
    void otherProcessTextReadByUs();
    void fromWorkerThread();
    void pasteIntoOtherProcessThenRestore();
    void clipboardManagerIsNotThePaste();
    void waitFetchedTimesOutWithoutRequester();
};

void TestClipboardX11::ourTextReadByOtherProcess_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << "hello plenvo";
    QTest::newRow("chinese") << QString::fromUtf8("自动化测试 123");
    QTest::newRow("multi-line") << "one\ntwo\n";
}

void TestClipboardX11::ourTextReadByOtherProcess()
{
    QFETCH(QString, text);
    auto &cb = platform::clipboard();
    const quint64 serial = cb.setText(text);
    QVERIFY(!cb.fetchedSince(serial));
    QCOMPARE(xclipOut(), text);
    QVERIFY(cb.fetchedSince(serial));
    QCOMPARE(cb.text(), text);
}

void TestClipboardX11::otherProcessTextReadByUs()
{
    QProcess xclip;
    xclip.start("xclip", { "-i", "-quiet", "-selection", "clipboard" });
    QVERIFY(xclip.waitForStarted());
    xclip.write(QString::fromUtf8("theirs 剪贴板").toUtf8());
    xclip.closeWriteChannel();
    QVERIFY(QTest::qWaitFor(
        [] { return platform::clipboard().text() == QString::fromUtf8("theirs 剪贴板"); }, 30000));
    xclip.kill();
    xclip.waitForFinished();
}

void TestClipboardX11::fromWorkerThread()
{
    QString readBack;
    quint64 serial = 0;
    QThread *worker = QThread::create([&] {
        serial = platform::clipboard().setText("from a worker");
        readBack = platform::clipboard().text();
    });
    worker->start();
    // The calls travel to this thread; keep serving events until the worker is done.
    QVERIFY(QTest::qWaitFor([&] { return worker->isFinished(); }, 30000));
    delete worker;
    QCOMPARE(readBack, QString("from a worker"));
    QCOMPARE(xclipOut(), QString("from a worker"));
    QVERIFY(platform::clipboard().fetchedSince(serial));
}

void TestClipboardX11::pasteIntoOtherProcessThenRestore()
{
    auto &cb = platform::clipboard();
    cb.setText("the user's own text");

    QProcess target;
    target.start(QCoreApplication::applicationDirPath() + "/paste_target", QStringList());
    QVERIFY(target.waitForStarted());
    QByteArray out;
    auto readUntil = [&](const QByteArray &line) {
        return QTest::qWaitFor(
            [&] {
                out += target.readAllStandardOutput();
                return out.split('\n').contains(line);
            },
            10000);
    };
    QVERIFY2(readUntil("ready"), out.constData());

    // What a text-input step does: offer the text, paste it, wait for the target to fetch it,
    // then give the user's text back.
    const QString previous = cb.text();
    const QString pasted = QString::fromUtf8("粘贴 paste ✓");
    const quint64 serial = cb.setText(pasted);
    auto &in = platform::input();
    in.keyDown(kVkControl);
    in.keyTap(kVkV);
    in.keyUp(kVkControl);
    QVERIFY(cb.waitFetched(serial, 30000));
    cb.setText(previous);

    QVERIFY2(readUntil("text:" + pasted.toUtf8()), out.constData());
    QCOMPARE(cb.text(), QString("the user's own text"));
    QCOMPARE(xclipOut(), QString("the user's own text"));

    target.kill();
    target.waitForFinished();
}

void TestClipboardX11::clipboardManagerIsNotThePaste()
{
    auto &cb = platform::clipboard();
    cb.setText("the user's own text");
    struct Helper
    {
        QProcess process;
        QByteArray out;
        bool waitForLine(const QByteArray &line)
        {
            return QTest::qWaitFor(
                [&] {
                    out += process.readAllStandardOutput();
                    return out.split('\n').contains(line);
                },
                10000);
        }
        ~Helper()
        {
            process.kill();
            process.waitForFinished();
        }
    } manager, target;
    manager.process.start(QCoreApplication::applicationDirPath() + "/clipboard_reader", QStringList());
    QVERIFY2(manager.waitForLine("watching"), manager.out.constData());
    target.process.start(QCoreApplication::applicationDirPath() + "/paste_target", QStringList());
    QVERIFY2(target.waitForLine("ready"), target.out.constData());

    // The clipboard manager reads the new text at once; that is not the paste.
    const QString pasted = QString::fromUtf8("给焦点窗口 for the focused window");
    const quint64 serial = cb.offerForPaste(pasted);
    QVERIFY2(manager.waitForLine("read:" + QByteArray::number(pasted.size())), manager.out.constData());
    QTest::qWait(50);
    QVERIFY(!cb.fetchedSince(serial));
    QVERIFY(!cb.waitFetched(serial, 100));

    // The focused target's request is.
    auto &in = platform::input();
    in.keyDown(kVkControl);
    in.keyTap(kVkV);
    in.keyUp(kVkControl);
    QVERIFY(cb.waitFetched(serial, 30000));
    cb.setText("the user's own text");
    QVERIFY2(target.waitForLine("text:" + pasted.toUtf8()), target.out.constData());
    QCOMPARE(xclipOut(), QString("the user's own text"));
}

void TestClipboardX11::waitFetchedTimesOutWithoutRequester()
{
    auto &cb = platform::clipboard();
    const quint64 serial = cb.setText("nobody asks");
    QElapsedTimer t;
    t.start();
    QVERIFY(!cb.waitFetched(serial, 150));
    QVERIFY(t.elapsed() >= 150);
}

QTEST_MAIN(TestClipboardX11)
#include "test_clipboard_x11.moc"
