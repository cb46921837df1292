/*
 * Installs one application-wide translator for Qt's base Chinese catalogue and reports whether it
 * loaded.
 */
#include "widgets/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace plenvo {

namespace {
Q_LOGGING_CATEGORY(lcTranslations, "plenvo.translations")
}

bool installQtTranslations(const QString &folder)
{
    // An empty folder selects Qt's own translations path.
    const QString from = folder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : folder;
    // Parented to the application so it outlives this call; when loading fails it is deleted at
    // once instead.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), from)) {
        qCWarning(lcTranslations) << "Qt's Chinese texts (qtbase_zh_CN) are not in" << from
                                  << "- standard dialogs stay English";
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace plenvo
