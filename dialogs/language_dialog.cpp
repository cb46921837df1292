/*
 * Builds the text-recognition form and runs its test off the GUI thread. A test copies the form
 * into a MyThared worker, moves the worker to a new QThread and starts it. The thread's started
 * signal runs work(), which calls an optional hook, then the screen search, and reports through
 * threadEndSignalse. The dialog accepts a report only if its serial still matches, so cancelTest,
 * the destructor and a newer test all retire an older one. The worker and the thread delete
 * themselves once the thread has finished.
 */
#include "dialogs/recognition_dialogs.h"

#include "engine/recognition.h"

#include <QMutex>

#include <atomic>

namespace {
// Constructors and destructors run on whichever thread they are on, so the counter is atomic.
std::atomic<int> g_liveWorkers { 0 };
// Guards g_beforeSearch, which one thread sets and each worker reads.
QMutex g_hookLock;
std::function<void(MyThared *)> g_beforeSearch;
}

MyThared::MyThared(std::unique_ptr<LanguageData> scratch)
    : record(std::move(scratch))
{
    ++g_liveWorkers;
}

MyThared::~MyThared()
{
    --g_liveWorkers;
}

int MyThared::live()
{
    return g_liveWorkers;
}

void MyThared::setBeforeSearch(std::function<void(MyThared *)> hook)
{
    QMutexLocker lock(&g_hookLock);
    g_beforeSearch = std::move(hook);
}

void MyThared::work()
{
    std::function<void(MyThared *)> hook;
    {
        QMutexLocker lock(&g_hookLock);
        // The hook is copied under the lock and called outside it, so a hook that blocks never
        // holds up setBeforeSearch.
        hook = g_beforeSearch;
    }
    if (hook)
        hook(this);
    // foundRect is written before the signal is emitted, so the receiver reads a finished value.
    const bool found = findTextOnScreen(record.get(), &foundRect);
    emit threadEndSignalse(found);
}

macroDialog_language::macroDialog_language(const StepListView &steps, QWidget *parent)
    : RecognitionDialog(ActionKind::language,
        { "文字识别", "识别指定区域内特定文字，建议查找色差明显的区域", "文本匹配度大于", 100, 60, true,
            "通过匹配度判断文本查询结果，匹配度越高精准度越高，匹配度越底效率越高", "测试查找文字",
            "识别次数", "识别", 0, nullptr,
            { QStringLiteral("查找文字中心"), QStringLiteral("垂直文字左上角"),
                QStringLiteral("垂直文字左下角"), QStringLiteral("垂直文字右上角"),
                QStringLiteral("垂直文字右下角"), QStringLiteral("随机") } },
        steps, parent)
{
    addRow({ makeLabel(QStringLiteral("需要识别的文字")) });
    textEdit = addTextBox(100, QString());
    textEdit->setFixedWidth(440);
    addAreaRows();
    finishForm();

    bind<LanguageData>().plainText(textEdit, &LanguageData::text);
    bindShared<LanguageData>(&LanguageData::similarity);
    finishRecognition();
}

// A test still searching is left to finish on its own thread, which then deletes itself.
macroDialog_language::~macroDialog_language()
{
    cancelTest();
}

QString macroDialog_language::validate()
{
    if (textEdit->toPlainText().isEmpty())
        return QStringLiteral("请先选择你需要查找的文本");
    return areaRefusal();
}

QString macroDialog_language::testRefusal()
{
    if (textEdit->toPlainText().isEmpty())
        return QStringLiteral("查找文本不能为空");
    return areaRefusal();
}

void macroDialog_language::runTest(const MacroDialogNode &scratch)
{
    // The worker owns its own copy, so nothing it reads depends on the scratch node after runTest
    // returns.
    auto record = std::make_unique<LanguageData>(*scratch.as<LanguageData>());
    m_thread = new QThread;
    m_worker = new MyThared(std::move(record));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, &MyThared::work);
    // A result queued before its test was given up still arrives after the disconnect.
    const quint64 serial = ++m_testSerial;
    connect(m_worker, &MyThared::threadEndSignalse, this, [this, serial](bool ok) {
        if (serial == m_testSerial && m_worker)
            onTestFinished(ok);
    });
    // Both go when the thread has ended, whoever asked it to.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // work() returns into the thread's event loop, so the thread keeps running until
    // onTestFinished or cancelTest calls quit().
    m_thread->start(QThread::InheritPriority);
}

void macroDialog_language::cancelTest()
{
    ++m_testSerial;
    if (m_worker) {
        disconnect(m_worker, nullptr, this, nullptr);
        // A search already under way still finishes; the thread ends after work() returns, and
        // then both objects are deleted.
        m_thread->quit();
        m_worker = nullptr;
        m_thread = nullptr;
    }
    RecognitionDialog::cancelTest();
}

void macroDialog_language::onTestFinished(bool ok)
{
    // The rectangle is read before quit(), since the worker may be deleted at any point after
    // that.
    QRect found = m_worker->foundRect;
    m_thread->quit();
    m_worker = nullptr;
    m_thread = nullptr;
    // For a find at (100, 50) that is 40 by 20, the prompt shows the corners (100,50) and
    // (140,70).
    endTest();
    // The search reports screen positions: the area's corner is already in them.
    if (ok)
        showValidationPrompt(QStringLiteral("找到文本位置(左上角:(%1,%2)右下角:(%3,%4))")
                                 .arg(found.x())
                                 .arg(found.y())
                                 .arg(found.x() + found.width())
                                 .arg(found.y() + found.height()),
            QSize(400, 100));
    else
        showValidationPrompt(QStringLiteral("没有找到对应的文本\n也许可以降低相似度试试"));
}
