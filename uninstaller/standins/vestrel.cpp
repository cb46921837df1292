// Stand-in for the full uninstaller "Vestrel", which is not part of Plenvo: it records that it
// was started and with what, and removes nothing.
#include "standins/standin.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return recordStart(QStringLiteral("Vestrel"), app.arguments().mid(1)) ? 0 : 1;
}
