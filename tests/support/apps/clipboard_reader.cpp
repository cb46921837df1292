// What a clipboard manager does: reads every new text of the clipboard the moment it changes,
// without a window or the input focus. Prints "watching" once it listens, then
// "read:<length>" for every text it read.
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, [clipboard](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard)
            return;
        std::printf("read:%d\n", int(clipboard->text(QClipboard::Clipboard).size()));
        std::fflush(stdout);
    });
    std::printf("watching\n");
    std::fflush(stdout);
    return app.exec();
}
