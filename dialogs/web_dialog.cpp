#include "dialogs/system_dialogs.h"

#include <QUrl>

macroDialog_web::macroDialog_web(QWidget *parent)
    : ActionDialog(ActionKind::web, QStringLiteral("打开网站"), parent)
{
    addHeader(QStringLiteral("使用默认浏览器，自动打开指定网页"));
    addRow({ makeLabel(QStringLiteral("请输入需要打开的网页地址")) });
    addressEdit = addTextBox(100, QStringLiteral("如：https://www.example.com"));
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    bind<WebData>()
        .plainText(addressEdit, &WebData::url)
        .delay(delay, &WebData::delayUnit, &WebData::delayValue);
    finishConstruction(600, 304);
}

bool macroDialog_web::isWebAddress(const QString &text)
{
    // The step trims the text, takes it as a URL and reads a text without a scheme as typed
    // into a browser's address bar; this follows the same steps.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('-')) || trimmed.contains(QLatin1Char('\n')))
        return false;
    QUrl url(trimmed, QUrl::TolerantMode);
    if (url.isRelative())
        url = QUrl::fromUserInput(trimmed);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString macroDialog_web::validate()
{
    const QString text = addressEdit->toPlainText();
    if (text.isEmpty())
        return QStringLiteral("请输入你想要访问的网站");
    if (!isWebAddress(text))
        return QStringLiteral("请输入正确的网页地址，如：https://www.example.com");
    return QString();
}
