#include "engine/ocr.h"

#include "engine/engine_log.h"
#include "engine/parallel_bands.h"

#include <QCoreApplication>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Tesseract's line recogniser splits every time step over four OpenMP threads. On a busy machine,
// or beside our own parallel searches, each of those thousands of barriers waits for a thread
// that is not running: a text search took seconds instead of tens of milliseconds. A parallel
// region with no active level allowed runs on the calling thread alone. The setting belongs to
// the calling thread, so every thread that recognises makes it. Looked up at run time: a
// Tesseract built without OpenMP has nothing to switch off.
void keepRecognitionOnThisThread()
{
    using SetMaxActiveLevels = void (*)(int);
    static const auto set = reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set)
        set(0);
}

// Loading the language data takes a few hundred milliseconds: once per thread, not per search.
class ThreadEngine
{
public:
    ~ThreadEngine()
    {
        if (m_api)
            m_api->End();
    }

    tesseract::TessBaseAPI *get()
    {
        if (m_api)
            return m_api.get();
        keepRecognitionOnThisThread();
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        const QByteArray path = ocrDataPath().toLocal8Bit();
        if (api->Init(path.constData(), "chi_sim") != 0) {
            qCWarning(lcEngine) << "Could not initialize tesseract." << ocrDataPath();
            return nullptr; // tried again on the next call: the data may have been installed since
        }
        // Its progress notes ("Estimating resolution as ...") would flood the standard error.
        api->SetVariable("debug_file", "/dev/null");
        m_api = std::move(api);
        return m_api.get();
    }

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

thread_local ThreadEngine t_engine;

bool cancelled(void *flag, int)
{
    return static_cast<const std::atomic<bool> *>(flag)->load();
}

// Reads the words of an 8-bit grey picture with the calling thread's engine; nothing when
// `stop` is set before the end (Tesseract asks between words).
QStringList readWords(const QImage &grey, QList<QRect> *boxes, const std::atomic<bool> &stop)
{
    QStringList words;
    if (stop)
        return words;
    tesseract::TessBaseAPI *api = t_engine.get();
    if (!api || stop)
        return words;
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, grey.bytesPerLine());
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelled;
    monitor.cancel_this = const_cast<std::atomic<bool> *>(&stop);
    // A stopped recognition leaves the words it had not reached blank: nothing is read then.
    if (api->Recognize(&monitor) == 0 && !stop) {
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it && !it->Empty(tesseract::RIL_WORD)) {
            do {
                const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                const QString word = QString::fromUtf8(text.get()).trimmed();
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!word.isEmpty() && it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                    words.append(word);
                    if (boxes)
                        boxes->append(QRect(left, top, right - left, bottom - top));
                }
            } while (it->Next(tesseract::RIL_WORD));
        }
    }
    api->Clear();
    api->ClearAdaptiveClassifier();
    if (stop && boxes)
        boxes->clear();
    return stop ? QStringList() : words;
}

// One recognition handed to a reader thread. Shared: a caller that was stopped leaves without
// it, and the reader finishes it alone.
struct ReadJob
{
    explicit ReadJob(QImage picture)
        : grey(std::move(picture))
    {
    }
    const QImage grey;
    std::atomic<bool> stop { false };
    bool done = false; // guarded by the readers' mutex, as are the results
    QStringList words;
    QList<QRect> boxes;
};

class Readers;
Readers &readers();

// Threads that read for searches that a stop must be able to end at once: Tesseract reads a
// line of text at a time, a second or more on a wide screen full of text, and loads its data
// longer still, with no way to be interrupted there. The caller waits for its reader and leaves
// as soon as it is asked to stop; the reader gives up at the next word and waits for the next
// job. Each reader keeps its engine; one that has had nothing to do for kIdleLife ends, and its
// engine with it.
class Readers
{
public:
    Readers()
    {
        // Tesseract's own globals must outlive every reading: the program waits at its end for
        // the readings that nobody waits for any more.
        qAddPostRoutine([] { readers().finishAll(); });
    }

    // The words of the job, or nothing when the watched thread is asked to stop first.
    QStringList read(const std::shared_ptr<ReadJob> &job, QList<QRect> *boxes)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_queue.push_back(job);
        if (m_idle < int(m_queue.size())) {
            ++m_idle; // counts the new reader until it takes a job
            std::thread([this] { serve(); }).detach();
        }
        m_work.notify_one();
        while (!job->done) {
            if (watchedStopRequested()) {
                job->stop = true;
                return {};
            }
            m_finished.wait_for(lock, kStopLook);
        }
        if (boxes)
            *boxes = job->boxes;
        return job->words;
    }

private:
    static constexpr std::chrono::milliseconds kStopLook { 5 };
    static constexpr std::chrono::seconds kIdleLife { 60 };
    static constexpr std::chrono::seconds kFinishWait { 10 };

    void serve()
    {
        pthread_setname_np(pthread_self(), "text reader");
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_work.wait_for(lock, kIdleLife, [this] { return !m_queue.empty(); })) {
                --m_idle;
                return; // the thread's engine goes with it
            }
            const std::shared_ptr<ReadJob> job = m_queue.front();
            m_queue.pop_front();
            --m_idle;
            m_reading.push_back(job);
            lock.unlock();
            QList<QRect> boxes;
            QStringList words = readWords(job->grey, &boxes, job->stop);
            lock.lock();
            m_reading.remove(job);
            job->words = std::move(words);
            job->boxes = std::move(boxes);
            job->done = true;
            ++m_idle;
            m_finished.notify_all();
        }
    }

    void finishAll()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (const std::shared_ptr<ReadJob> &job : m_queue)
            job->stop = true;
        for (const std::shared_ptr<ReadJob> &job : m_reading)
            job->stop = true;
        m_finished.wait_for(lock, kFinishWait, [this] { return m_reading.empty(); });
    }

    std::mutex m_mutex;
    std::condition_variable m_work, m_finished;
    std::deque<std::shared_ptr<ReadJob>> m_queue;
    std::list<std::shared_ptr<ReadJob>> m_reading;
    int m_idle = 0; // readers waiting for a job, or about to
};

// Never destroyed: its readers may still finish a job that nobody waits for when the process ends.
Readers &readers()
{
    static auto *instance = new Readers;
    return *instance;
}

} // namespace

QString ocrDataPath()
{
    return QCoreApplication::applicationDirPath() + "/data/";
}

QStringList ocrWords(const QImage &image, QList<QRect> *boxes)
{
    if (image.isNull() || watchedStopRequested())
        return {};
    const QImage grey = image.format() == QImage::Format_Grayscale8
        ? image
        : image.convertToFormat(QImage::Format_Grayscale8);
    if (stopIsWatched())
        return readers().read(std::make_shared<ReadJob>(grey), boxes);
    const std::atomic<bool> never { false };
    return readWords(grey, boxes, never);
}
