/*
 * Turns a step's kind and record into the texts of its row: title, parameter summary and delay,
 * plus the row icon. describeAction picks the record type from the kind at run time with
 * visitActionType, casts the untyped record to that type and calls the matching describe overload.
 * Each overload builds its texts from the record's fields with the small helpers above it.
 * delayText is shared by most overloads and is also exported on its own; the search and
 * control-flow steps show kNoDelay in their delay column.
 */
#include "engine/action_descriptions.h"

#include "engine/action_kinds.h"

#include <QFileInfo>

namespace {

// The three texts a describe overload returns; describeAction copies them into the quad one by
// one.
struct RowTexts
{
    QString title;
    QString parameters;
    QString delay;
};

// Delay column for steps without a wait of their own, and delayText's answer for a unit above the
// pause.
const QString kNoDelay = QStringLiteral("0ms(毫秒)");

// The word of a small code, or nothing for a code the table does not have.
template <std::size_t N> QString word(const char *const (&words)[N], unsigned code)
{
    // With buttons holding three entries, a button code of 3 gives an empty word, so that row
    // shows only the action and the position.
    return code < N ? QString::fromUtf8(words[code]) : QString();
}

// File name without folder and without everything from the first dot on.
QString baseName(const QString &path)
{
    return QFileInfo(path).baseName();
}

QString number(qint64 value)
{
    return QString::number(value);
}

QString point(QPoint p)
{
    return QStringLiteral("(%1,%2)").arg(number(p.x()), number(p.y()));
}

// The first ten characters and "...", without cutting a character out of a surrogate pair.
QString shortened(const QString &text)
{
    constexpr int kShown = 10;
    if (text.size() <= kShown)
        return text;
    // kShown is 10, so index 9 is the last unit kept; when it opens a surrogate pair the cut moves
    // to 11 to keep the low half. An 11-unit text ending in such a pair is then returned whole
    // without dots, while a 12-unit one gives 11 units and "...".
    const int cut = text.at(kShown - 1).isHighSurrogate() ? kShown + 1 : kShown;
    return cut >= text.size() ? text : text.left(cut) + QStringLiteral("...");
}

QString searchText(const char *what, Flag untilFound, qint32 count)
{
    const QString verb = QString::fromUtf8(what);
    // A set untilFound hides the count entirely; otherwise a count of 3 gives the verb followed by
    // 3次.
    return untilFound ? verb + QStringLiteral("直到找到为止") : verb + number(count) + QStringLiteral("次");
}

// Each record type's texts; the key-name function only matters to kind 3.
RowTexts describe(const MouseMoveData &r, const KeyNameFunction &)
{
    const QString pattern
        = r.relative ? QStringLiteral("当前坐标再在移动%1") : QStringLiteral("从当前鼠标移动到%1");
    return { QStringLiteral("鼠标移动"), pattern.arg(point(r.target)), delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const MouseClickData &r, const KeyNameFunction &)
{
    static const char *const buttons[] = { "左键", "右键", "中键" };
    static const char *const actions[] = { "单击", "双击", "按下", "松开" };
    // Without moveFirst the click happens wherever the pointer is, so no coordinates are shown.
    const QString where = r.moveFirst ? point(r.position) : QStringLiteral("(当前位置)");
    return { QStringLiteral("鼠标点击"), word(buttons, r.button) + word(actions, r.action) + where,
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const MouseRollerData &r, const KeyNameFunction &)
{
    const QString direction = r.horizontal
        ? (r.direction ? QStringLiteral("向右滚动") : QStringLiteral("向左滚动"))
        : (r.direction ? QStringLiteral("向下滚动") : QStringLiteral("向上滚动"));
    // Example: vertical, direction nonzero, 3 steps of 120 gives 向下滚动3×120度.
    return { QStringLiteral("鼠标滚轮"),
        direction + number(r.steps) + QChar(0x00D7) + number(r.deltaPerStep) + QStringLiteral("度"),
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const KeysetClideData &r, const KeyNameFunction &keyName)
{
    static const char *const actions[] = { "单击", "按下", "松开" };
    // An empty keyName is not called and leaves the key part blank; this is the only overload that
    // uses it.
    const QString key = keyName ? keyName(r.key) : QString();
    return { QStringLiteral("键盘点击"), key + word(actions, r.action),
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const KeysetInputData &r, const KeyNameFunction &)
{
    return { QStringLiteral("快捷输入"),
        QStringLiteral("重复输入文本%1次(%2)").arg(number(r.repeat), shortened(r.text)),
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const KeysetKeyData &r, const KeyNameFunction &)
{
    static const char *const shortcuts[] = { "Ctr+C(复制)", "Ctr+V(粘贴)", "Ctr+X(剪切)", "Ctr+A(全选)",
        "Ctr+F(查找)", "Ctr+Z(恢复)", "Ctr+Y(返回)" };
    return { QStringLiteral("快捷按键"), QStringLiteral("输入快捷键") + word(shortcuts, r.shortcut),
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const FindPictureData &r, const KeyNameFunction &)
{
    return { QStringLiteral("找图"), searchText("寻找图片", r.untilFound, r.count), kNoDelay };
}

RowTexts describe(const FindColorData &r, const KeyNameFunction &)
{
    return { QStringLiteral("找色"), searchText("寻找颜色", r.untilFound, r.count), kNoDelay };
}

RowTexts describe(const LanguageData &r, const KeyNameFunction &)
{
    return { QStringLiteral("文字识别"), searchText("寻找文字", r.untilFound, r.count), kNoDelay };
}

RowTexts describe(const MatchColorData &r, const KeyNameFunction &)
{
    return { QStringLiteral("匹配颜色"), searchText("匹配颜色", r.untilFound, r.count), kNoDelay };
}

RowTexts describe(const StopData &r, const KeyNameFunction &)
{
    return { QStringLiteral("等待"), QStringLiteral("等待"), delayText(r.unit, r.value) };
}

RowTexts describe(const RandomStopData &r, const KeyNameFunction &)
{
    // Random stop puts the whole range, first wait then second, into the parameters and a fixed
    // word into the delay column.
    return { QStringLiteral("随机等待"),
        delayText(r.firstUnit, r.firstValue) + QLatin1Char('~') + delayText(r.secondUnit, r.secondValue),
        QStringLiteral("随机") };
}

RowTexts describe(const MousePlaybackData &r, const KeyNameFunction &)
{
    return { QStringLiteral("插入鼠标回放"), QStringLiteral("运行录制文件：") + baseName(r.path), kNoDelay };
}

RowTexts describe(const InsertMacroData &r, const KeyNameFunction &)
{
    return { QStringLiteral("插入鼠标宏"), QStringLiteral("运行宏文件：") + baseName(r.path), kNoDelay };
}

RowTexts describe(const CycleData &r, const KeyNameFunction &)
{
    return { QStringLiteral("循环"),
        r.loopForever ? QStringLiteral("循环") : QStringLiteral("循环%1次").arg(r.passes), kNoDelay };
}

RowTexts describe(const JumpIndexData &r, const KeyNameFunction &)
{
    // A maxJumps of -1 shows as n; the tail after 执行 is returnSteps when returnBack is set and 全部
    // otherwise, so maxJumps 2, target 5 and no return give 2次跳转到5执行全部.
    const QString times = r.maxJumps == -1 ? QStringLiteral("n") : number(r.maxJumps);
    const QString tail = r.returnBack ? number(r.returnSteps) : QStringLiteral("全部");
    return { QStringLiteral("跳转到指定步骤"),
        QStringLiteral("%1次跳转到%2执行").arg(times, number(r.target)) + tail, kNoDelay };
}

RowTexts describe(const IfjumpIndexData &r, const KeyNameFunction &)
{
    return { QStringLiteral("判断跳转"), QStringLiteral("判断步骤") + number(r.judgeStep), kNoDelay };
}

RowTexts describe(const StopMacroData &r, const KeyNameFunction &)
{
    return { QStringLiteral("结束宏运行"),
        r.scope ? QStringLiteral("结束本宏") : QStringLiteral("结束整个宏"), kNoDelay };
}

RowTexts describe(const ExeData &r, const KeyNameFunction &)
{
    return { QStringLiteral("启动/关闭程序"),
        (r.start ? QStringLiteral("启动程序：") : QStringLiteral("关闭程序：")) + r.name,
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const WebData &r, const KeyNameFunction &)
{
    return { QStringLiteral("打开网页"), QStringLiteral("打开网页:") + r.url,
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const FileData &r, const KeyNameFunction &)
{
    return { QStringLiteral("打开文件"), QStringLiteral("打开文件:") + baseName(r.path),
        delayText(r.delayUnit, r.delayValue) };
}

RowTexts describe(const ComputerData &r, const KeyNameFunction &)
{
    static const char *const actions[] = { "关机", "重启", "休眠", "睡眠" };
    return { QStringLiteral("关机/重启/休眠"), word(actions, r.action), kNoDelay };
}

} // namespace

QString delayText(quint8 unit, qint32 value)
{
    static const char *const suffixes[] = { "ms(毫秒)", "s(秒)", "m(分)", "h(时)", "d(天)", "M(月)" };
    // The pause unit is tested before the table. Units below it index suffixes, so unit 1 with
    // value 5 gives 5s(秒), and one the table lacks shows only the number; units above it show
    // kNoDelay whatever the value.
    if (unit == quint8(DelayUnit::pause))
        return QStringLiteral("暂停");
    if (unit > quint8(DelayUnit::pause))
        return kNoDelay;
    return number(value) + word(suffixes, unit);
}

StringQuad describeAction(int kind, const void *record, const KeyNameFunction &keyName)
{
    StringQuad quad;
    // The rows are white: the mark in the accent colour.
    quad.iconPath = QStringLiteral(":/title/photo/title/logo_accent.png");
    // The icon is set before the null check, so a node without a record still gets it while its
    // texts stay empty.
    if (!record)
        return quad;
    // The lambda runs only for kinds 0..21, and the unchecked cast requires that record really has
    // the type the kind names.
    visitActionType(kind, [&](auto *type) {
        using T = std::remove_pointer_t<decltype(type)>;
        const RowTexts texts = describe(*static_cast<const T *>(record), keyName);
        quad.title = texts.title;
        quad.parameters = texts.parameters;
        quad.delayText = texts.delay;
    });
    return quad;
}
