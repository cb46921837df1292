// A separate process with one line edit: prints "ready" once it has focus and then every text
// the edit holds, one line each, so a test can see what a paste delivered.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    edit.setGeometry(200, 200, 600, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString &t) {
        std::printf("text:%s\n", t.toUtf8().constData());
        std::fflush(stdout);
    });
    edit.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        edit.activateWindow();
        edit.setFocus();
        if (edit.hasFocus() && edit.isActiveWindow()) {
            poll.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    poll.start(20);
    return app.exec();
}
