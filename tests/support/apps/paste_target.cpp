// A separate process with one line edit: prints "ready" once it has focus and then every text
// the edit holds, one line each, so a test can see what a paste delivered. With "--count" it
// prints "pasted:<length>" for each paste and empties the edit again, for long texts pasted
// many times, and takes the focus back whenever another window took it.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool count = app.arguments().contains(QStringLiteral("--count"));
    QLineEdit edit;
    edit.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    edit.setGeometry(200, 200, 600, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [&edit, count](const QString &t) {
        if (!count)
            std::printf("text:%s\n", t.toUtf8().constData());
        else if (!t.isEmpty())
            std::printf("pasted:%d\n", int(t.size()));
        std::fflush(stdout);
        if (count && !t.isEmpty())
            QTimer::singleShot(0, &edit, &QLineEdit::clear);
    });
    edit.show();
    QTimer poll;
    bool ready = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        edit.activateWindow();
        edit.setFocus();
        if (edit.hasFocus() && edit.isActiveWindow() && !ready) {
            ready = true;
            std::printf("ready\n");
            std::fflush(stdout);
            if (!count)
                poll.stop(); // with --count it takes the focus back whenever it loses it
        }
    });
    poll.start(20);
    return app.exec();
}
