// Recognition on the real X screen: a window shows known pictures, colours and text at known
// places, and the searches must find them there (and only there).
#include "engine/screen_capture.h"
#include "support/recognition_scene.h"

#include <QtTest>

using testsupport::RecognitionScene;
using testsupport::SceneWindow;

class TestRecognitionX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grabShowsTheScene();
    void pixelColor_data();
    void pixelColor();

private:
    RecognitionScene m_scene;
    std::unique_ptr<SceneWindow> m_window;
};

void TestRecognitionX11::initTestCase()
{
    m_window = std::make_unique<SceneWindow>(m_scene.image);
    QVERIFY(m_window->showSceneAndWait());
}

void TestRecognitionX11::grabShowsTheScene()
{
    const QPixmap grab = MyDefine::grabAllScreens();
    QCOMPARE(grab.size(), QSize(1920, 1080));
    QCOMPARE(grab.toImage().convertToFormat(QImage::Format_ARGB32), m_scene.image);
}

void TestRecognitionX11::pixelColor_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("block") << m_scene.blockRect.center() << QColor::fromRgb(RecognitionScene::blockColour);
    QTest::newRow("marker") << m_scene.markerLow << QColor::fromRgb(RecognitionScene::markerColour);
    QTest::newRow("corner") << QPoint(1919, 1079) << QColor::fromRgb(RecognitionScene::background);
    QTest::newRow("left of the picture") << QPoint(-1, 5) << QColor(0, 0, 0, 255);
    QTest::newRow("below the picture") << QPoint(5, 1080) << QColor(0, 0, 0, 255);
}

void TestRecognitionX11::pixelColor()
{
    QFETCH(QPoint, pos);
    QFETCH(QColor, colour);
    const QPixmap grab = MyDefine::grabAllScreens();
    if (!QRect(0, 0, 1920, 1080).contains(pos))
        QTest::ignoreMessage(QtWarningMsg, "The specified coordinates are out of the image bounds.");
    QCOMPARE(MyDefine::pixelColorAt(grab, pos.x(), pos.y()), colour);
}

QTEST_MAIN(TestRecognitionX11)
#include "test_recognition_x11.moc"
