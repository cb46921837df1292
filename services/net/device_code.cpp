/*
 * Builds the device code by appending a fixed suffix to the platform's machine SID text.
 */
#include "services/net/device_code.h"

#include "platform/identity.h"

bool MyDefine::machineSidString(QString &sid)
{
    sid = platform::machineSidString();
    return true;
}

QString DeviceCode()
{
    QString sid;
    MyDefine::machineSidString(sid);
    return sid + QStringLiteral("KWZT");
}
