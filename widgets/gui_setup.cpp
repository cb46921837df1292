/*
 * Maps the "黑体" and "SimHei" font names to two CJK fonts. The compiled-in resources are registered
 * at most once per process through std::call_once.
 */
#include "widgets/gui_setup.h"

#include <QFont>
#include <QStringList>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPlenvoResources()
{
    Q_INIT_RESOURCE(plenvo);
}

namespace plenvo {

void installFontSubstitutions()
{
    const QStringList cjk { QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC") };
    QFont::insertSubstitutions(QStringLiteral("黑体"), cjk);
    QFont::insertSubstitutions(QStringLiteral("SimHei"), cjk);
}

void registerResources()
{
    static std::once_flag once;
    std::call_once(once, initPlenvoResources);
}

} // namespace plenvo
