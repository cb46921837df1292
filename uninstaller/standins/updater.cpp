// Stand-in for the updater, which is not part of Plenvo and lies in the install folder as
// "Quorel": it records that it was started and with what, and changes nothing.
#include "standins/standin.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return recordStart(QStringLiteral("Quorel"), app.arguments().mid(1)) ? 0 : 1;
}
