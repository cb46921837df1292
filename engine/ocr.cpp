#include "engine/ocr.h"

#include "engine/engine_log.h"

#include <QCoreApplication>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <memory>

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

} // namespace

QString ocrDataPath()
{
    return QCoreApplication::applicationDirPath() + "/data/";
}

QStringList ocrWords(const QImage &image, QList<QRect> *boxes)
{
    QStringList words;
    if (image.isNull())
        return words;
    tesseract::TessBaseAPI *api = t_engine.get();
    if (!api)
        return words;

    const QImage grey = image.format() == QImage::Format_Grayscale8
        ? image
        : image.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, grey.bytesPerLine());
    if (api->Recognize(nullptr) == 0) {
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
    return words;
}
