// Test helper: one-colour pictures searched on the X screen of DISPLAY, whatever its depth.
// usage: flat_picture_search SIDE:SIMILARITY...
// Shows testsupport::ShadesScene over the whole screen, waits until the screen shows its two
// blocks, then searches a SIDE x SIDE picture of the scene's colour at each similarity given.
// Prints one line a search: "SIDE:SIMILARITY found X Y" or "SIDE:SIMILARITY not found".
#include "engine/recognition.h"
#include "platform/screen.h"
#include "support/recognition_scene.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList searches = app.arguments().mid(1);
    if (searches.isEmpty()) {
        std::fprintf(stderr, "usage: flat_picture_search SIDE:SIMILARITY...\n");
        return 2;
    }
    const testsupport::ShadesScene scene;
    testsupport::SceneWindow window(scene.image);
    // Below 24 bits the screen cannot show the scene pixel for pixel: it is there once the grey,
    // the shade and the colour read apart.
    auto shown = [&] {
        const QImage grab = platform::screen().grab();
        if (grab.size() != scene.image.size())
            return false;
        const QRgb grey = grab.pixel(500, 300);
        const QRgb shade = grab.pixel(scene.shadeRect.center());
        const QRgb colour = grab.pixel(scene.colourRect.center());
        return grey != shade && grey != colour && shade != colour;
    };
    if (!window.showAndWait(20000) || !QTest::qWaitFor(shown, 20000)) {
        std::fprintf(stderr, "flat_picture_search: the scene did not appear on the screen\n");
        return 1;
    }
    for (const QString &search : searches) {
        const QStringList parts = search.split(QLatin1Char(':'));
        if (parts.size() != 2) {
            std::fprintf(stderr, "flat_picture_search: not SIDE:SIMILARITY: %s\n", qPrintable(search));
            return 2;
        }
        FindPictureData record;
        record.picture = QImage(parts[0].toInt(), parts[0].toInt(), QImage::Format_ARGB32);
        record.picture.fill(testsupport::ShadesScene::colour);
        record.similarity = quint8(parts[1].toInt());
        QPoint at;
        if (findPictureOnScreen(&record, &at))
            std::printf("%s found %d %d\n", qPrintable(search), at.x(), at.y());
        else
            std::printf("%s not found\n", qPrintable(search));
    }
    return 0;
}
