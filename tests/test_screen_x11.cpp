// Screen grabs return the exact pixels a window shows, from the GUI thread and from a worker.
#include "platform/screen.h"

#include <QPainter>
#include <QThread>
#include <QWidget>
#include <QtTest>

namespace {

// Every pixel differs from its neighbours, so an off-by-one grab cannot pass.
QImage pattern(QSize size)
{
    // The grab must come back as ARGB32 (grabGuiThread checks this), so the pattern uses the same
    // format and opaque qRgb values, and the two images can be compared directly with ==.
    QImage img(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7 + y) & 0xff, (y * 5 + x * 3) & 0xff, (x ^ y) & 0xff));
    return img;
}

class PatternWindow : public QWidget
{
public:
    explicit PatternWindow(const QImage &img)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_img(img)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // The window is frameless, so its contents start exactly at m_where's top-left. It stays on
    // top, so no other window covers the area being grabbed.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_img);
    }

private:
    QImage m_img;
};

} // namespace

class TestScreenX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grabGuiThread();
    void grabWorkerThread();
    void pixel_data();
    void pixel();
    void wholeScreenAndOutside();

private:
    bool waitPainted();

    QImage m_pattern = pattern(QSize(256, 160));
    // This must have the same size as m_pattern. Its odd offset means a grab that ignores the
    // origin, or the window frame, cannot match by chance.
    QRect m_where = QRect(QPoint(333, 211), QSize(256, 160));
    std::unique_ptr<PatternWindow> m_window;
};

bool TestScreenX11::waitPainted()
{
    // Exposure alone does not mean the pattern is on screen yet, so this polls for up to 20 s
    // until a grab matches it exactly.
    return QTest::qWaitFor([this] { return platform::screen().grab(m_where) == m_pattern; }, 20000);
}

void TestScreenX11::initTestCase()
{
    m_window = std::make_unique<PatternWindow>(m_pattern);
    m_window->setGeometry(m_where);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(waitPainted());
}

void TestScreenX11::grabGuiThread()
{
    const QImage got = platform::screen().grab(m_where);
    QCOMPARE(got.format(), QImage::Format_ARGB32);
    QCOMPARE(got.size(), m_pattern.size());
    QCOMPARE(got, m_pattern);
    // A part of it, at an odd offset.
    QCOMPARE(platform::screen().grab(QRect(m_where.topLeft() + QPoint(17, 9), QSize(31, 5))),
             m_pattern.copy(17, 9, 31, 5));
}

void TestScreenX11::grabWorkerThread()
{
    QImage got;
    // The lambda captures got by reference, so the thread must have finished before got is read.
    // wait() guarantees this, and only after that is the thread deleted.
    QThread *worker = QThread::create([&] { got = platform::screen().grab(m_where); });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    QCOMPARE(got, m_pattern);
}

void TestScreenX11::pixel_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("top-left") << QPoint(0, 0);
    QTest::newRow("inner") << QPoint(100, 77);
    // (255,159) is the last pixel of the 256x160 pattern.
    QTest::newRow("bottom-right") << QPoint(255, 159);
}

void TestScreenX11::pixel()
{
    QFETCH(QPoint, offset);
    const QColor c = platform::screen().pixel(m_where.topLeft() + offset);
    QCOMPARE(c.rgb(), m_pattern.pixel(offset));
}

void TestScreenX11::wholeScreenAndOutside()
{
    const QImage all = platform::screen().grab();
    // These checks assume the test screen is 1920x1080.
    QCOMPARE(all.size(), QSize(1920, 1080));
    QCOMPARE(all.copy(m_where), m_pattern);
    QCOMPARE(platform::screen().screenGeometries(), QList<QRect>{QRect(0, 0, 1920, 1080)});
    // Partly outside: only the part on the desktop; wholly outside: nothing.
    QCOMPARE(platform::screen().grab(QRect(1900, 1000, 100, 100)).size(), QSize(20, 80));
    QVERIFY(platform::screen().grab(QRect(3000, 3000, 10, 10)).isNull());
    // A point off the screen gives an invalid QColor rather than some colour.
    QVERIFY(!platform::screen().pixel(QPoint(-1, 5)).isValid());
}

QTEST_MAIN(TestScreenX11)
#include "test_screen_x11.moc"
