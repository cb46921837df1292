// Uninstall: hands the removal over to the full uninstaller beside it and ends with 1; its
// window shows only when that program cannot be started. Arguments are not read.
#include "uninstaller/xiezai.h"
#include "widgets/qt_translations.h"
#include "widgets/window_shapes.h"

#include <QApplication>
#include <QFont>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // No Debian font answers to the window's "微软雅黑".
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
        { QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC") });
    plenvo::installQtTranslations();
    plenvo::installWindowShapes();
    MyXiezai window;
    window.begin();
    return app.exec();
}
