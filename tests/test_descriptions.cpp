// The row texts of every step kind and the delay texts.
#include "engine/action_descriptions.h"

#include <QtTest>

#include <functional>

using Builder = std::function<MacroDialogNode()>;
// Registers the builder type with the meta-type system so a test row can carry it and QFETCH can
// return it.
Q_DECLARE_METATYPE(Builder)

class TestDescriptions : public QObject
{
    Q_OBJECT

private slots:
    void delayTexts_data();
    void delayTexts();
    void rows_data();
    void rows();
    void withoutRecord();
};

namespace {

// A stand-in for the key-capture edit's name table.
QString testKeyName(int key)
{
    // F5 maps to its own name and every other key to "key" plus its code, so an expected text
    // shows whether the name function was used.
    return key == Qt::Key_F5 ? QStringLiteral("F5") : QStringLiteral("key%1").arg(key);
}

// Returns a builder rather than a node: the record is default-constructed, filled and turned into
// a node only when rows() calls it, so every row starts from default fields.
template <class T> Builder build(std::function<void(T &)> fill)
{
    return [fill] {
        T record;
        fill(record);
        return makeActionNode(record);
    };
}

// Values are pushed in the order rows_data declares its columns: builder, title, parameters,
// delay.
void row(const char *name, Builder b, const char *title, const char *parameters, const char *delay)
{
    QTest::newRow(name) << b << QString::fromUtf8(title) << QString::fromUtf8(parameters)
                        << QString::fromUtf8(delay);
}

} // namespace

void TestDescriptions::delayTexts_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // Each unit code from 0 to 5 gives the value followed by that unit's own suffix.
    QTest::newRow("ms") << 0 << 10 << "10ms(毫秒)";
    QTest::newRow("s") << 1 << 5 << "5s(秒)";
    QTest::newRow("m") << 2 << 3 << "3m(分)";
    QTest::newRow("h") << 3 << 1 << "1h(时)";
    QTest::newRow("d") << 4 << 2 << "2d(天)";
    QTest::newRow("M") << 5 << 7 << "7M(月)";
    // A negative value keeps its sign in the text.
    QTest::newRow("negative") << 0 << -4 << "-4ms(毫秒)";
    // Unit 6 gives the pause text and drops the value.
    QTest::newRow("pause") << 6 << 10 << "暂停";
    // Codes past 6 fall back to a zero-millisecond text, discarding the value 10.
    QTest::newRow("unknown 7") << 7 << 10 << "0ms(毫秒)";
    QTest::newRow("unknown 9") << 9 << 10 << "0ms(毫秒)";
    QTest::newRow("unknown 255") << 255 << 10 << "0ms(毫秒)";
}

void TestDescriptions::delayTexts()
{
    QFETCH(int, unit);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(delayText(quint8(unit), value), text);
}

void TestDescriptions::rows_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("delay");

    // Each row name begins with the step kind's number; fields left unset keep their defaults, so
    // the delay unit here is 0 (ms).
    row("0 move to", build<MouseMoveData>([](auto &r) {
        r.target = QPoint(10, -20);
        r.delayValue = 10;
    }),
        "鼠标移动", "从当前鼠标移动到(10,-20)", "10ms(毫秒)");
    // Setting relative switches from the absolute-target text to the move-by text.
    row("0 move by", build<MouseMoveData>([](auto &r) {
        r.relative = 1;
        r.target = QPoint(3, 4);
        r.delayUnit = 1;
        r.delayValue = 2;
    }),
        "鼠标移动", "当前坐标再在移动(3,4)", "2s(秒)");
    row("1 right double at point", build<MouseClickData>([](auto &r) {
        r.button = 1;
        r.action = 1;
        r.moveFirst = 1;
        r.position = QPoint(5, 6);
    }),
        "鼠标点击", "右键双击(5,6)", "0ms(毫秒)");
    row("1 middle release here", build<MouseClickData>([](auto &r) {
        r.button = 2;
        r.action = 3;
    }),
        "鼠标点击", "中键松开(当前位置)", "0ms(毫秒)");
    // Button 3 and action 4 lie past the known codes, so their words are left out and only the
    // position part remains; delay unit 6 puts the pause text in the delay column.
    row("1 odd codes", build<MouseClickData>([](auto &r) {
        r.button = 3;
        r.action = 4;
        r.delayUnit = 6;
    }),
        "鼠标点击", "(当前位置)", "暂停");
    row("2 down", build<MouseRollerData>([](auto &r) {
        r.direction = 1;
        r.steps = 3;
        r.deltaPerStep = 120;
    }),
        "鼠标滚轮", "向下滚动3×120度", "0ms(毫秒)");
    row("2 up", build<MouseRollerData>([](auto &r) {
        r.steps = 1;
        r.deltaPerStep = 5;
    }),
        "鼠标滚轮", "向上滚动1×5度", "0ms(毫秒)");
    row("2 right", build<MouseRollerData>([](auto &r) {
        r.horizontal = 1;
        r.direction = 1;
        r.steps = 2;
        r.deltaPerStep = 1;
    }),
        "鼠标滚轮", "向右滚动2×1度", "0ms(毫秒)");
    row("2 left", build<MouseRollerData>([](auto &r) {
        r.horizontal = 1;
        r.steps = 2;
        r.deltaPerStep = 1;
    }),
        "鼠标滚轮", "向左滚动2×1度", "0ms(毫秒)");
    // The key name comes from testKeyName; delay unit 3 with value 1 gives the one-hour text.
    row("3 press", build<KeysetClideData>([](auto &r) {
        r.key = Qt::Key_F5;
        r.action = 1;
        r.delayUnit = 3;
        r.delayValue = 1;
    }),
        "键盘点击", "F5按下", "1h(时)");
    // Action 3 adds no word after the key name.
    row("3 odd action", build<KeysetClideData>([](auto &r) {
        r.key = Qt::Key_F5;
        r.action = 3;
    }),
        "键盘点击", "F5", "0ms(毫秒)");
    // Exactly ten characters are shown in full, without the ellipsis.
    row("4 ten characters", build<KeysetInputData>([](auto &r) {
        r.repeat = 2;
        r.text = "0123456789";
    }),
        "快捷输入", "重复输入文本2次(0123456789)", "0ms(毫秒)");
    // Eleven characters are cut to the first ten plus "...", counted in characters, not bytes.
    row("4 eleven characters", build<KeysetInputData>([](auto &r) {
        r.repeat = 1;
        r.text = "一二三四五六七八九十壹";
    }),
        "快捷输入", "重复输入文本1次(一二三四五六七八九十...)", "0ms(毫秒)");
    row("5 paste", build<KeysetKeyData>([](auto &r) {
        r.shortcut = 1;
        r.delayUnit = 2;
        r.delayValue = 1;
    }),
        "快捷按键", "输入快捷键Ctr+V(粘贴)", "1m(分)");
    row("5 redo", build<KeysetKeyData>([](auto &r) { r.shortcut = 6; }), "快捷按键", "输入快捷键Ctr+Y(返回)",
        "0ms(毫秒)");
    // Shortcut 7 lies past the table, so only the prefix remains.
    row("5 odd", build<KeysetKeyData>([](auto &r) { r.shortcut = 7; }), "快捷按键", "输入快捷键",
        "0ms(毫秒)");
    // intervalValue does not reach the delay column, which comes only from the delay unit and
    // value.
    row("6 count", build<FindPictureData>([](auto &r) {
        r.count = 3;
        r.intervalValue = 9;
    }),
        "找图", "寻找图片3次", "0ms(毫秒)");
    // untilFound replaces the count text.
    row("6 until found", build<FindPictureData>([](auto &r) { r.untilFound = 1; }), "找图",
        "寻找图片直到找到为止", "0ms(毫秒)");
    row("7 count", build<FindColorData>([](auto &r) { r.count = 4; }), "找色", "寻找颜色4次", "0ms(毫秒)");
    // A value of 2 selects the until-found text too, not only 1.
    row("7 until found", build<FindColorData>([](auto &r) { r.untilFound = 2; }), "找色",
        "寻找颜色直到找到为止", "0ms(毫秒)");
    row("8 count", build<LanguageData>([](auto &r) { r.count = 5; }), "文字识别", "寻找文字5次", "0ms(毫秒)");
    row("8 until found", build<LanguageData>([](auto &r) { r.untilFound = 1; }), "文字识别",
        "寻找文字直到找到为止", "0ms(毫秒)");
    // missingUnit and missingValue do not reach the delay column.
    row("9 count", build<MatchColorData>([](auto &r) {
        r.count = 6;
        r.missingUnit = 3;
        r.missingValue = 7;
    }),
        "匹配颜色", "匹配颜色6次", "0ms(毫秒)");
    row("9 until found", build<MatchColorData>([](auto &r) { r.untilFound = 1; }), "匹配颜色",
        "匹配颜色直到找到为止", "0ms(毫秒)");
    // For a wait step the delay column comes from its own unit and value fields.
    row("10 wait", build<StopData>([](auto &r) {
        r.timed = 1;
        r.unit = 4;
        r.value = 2;
    }),
        "等待", "等待", "2d(天)");
    row("10 pause", build<StopData>([](auto &r) {
        r.unit = 6;
        r.value = 10;
    }),
        "等待", "等待", "暂停");
    // The parameters join both bounds' delay texts, and the delay column holds a fixed text
    // instead of a duration.
    row("11 random", build<RandomStopData>([](auto &r) {
        r.firstUnit = 1;
        r.firstValue = 1;
        r.secondUnit = 2;
        r.secondValue = 2;
    }),
        "随机等待", "1s(秒)~2m(分)", "随机");
    // Only the last path component is shown.
    row("12 playback", build<MousePlaybackData>([](auto &r) { r.path = "/home/u/录制/第一次"; }),
        "插入鼠标回放", "运行录制文件：第一次", "0ms(毫秒)");
    // The name is cut at its first dot: "a.b.tvmc" gives "a", not "a.b".
    row("13 macro with dots", build<InsertMacroData>([](auto &r) { r.path = "D:/macros/a.b.tvmc"; }),
        "插入鼠标宏", "运行宏文件：a", "0ms(毫秒)");
    // With loopForever set, the count of 3 is left out.
    row("14 passes", build<CycleData>([](auto &r) { r.passes = 3; }), "循环", "循环3次", "0ms(毫秒)");
    row("14 forever", build<CycleData>([](auto &r) {
        r.loopForever = 1;
        r.passes = 3;
    }),
        "循环", "循环", "0ms(毫秒)");
    // maxJumps -1 is shown as n; with returnBack 0 the all-steps text replaces a step count.
    row("15 unlimited, all", build<JumpIndexData>([](auto &r) {
        r.maxJumps = -1;
        r.target = 3;
    }),
        "跳转到指定步骤", "n次跳转到3执行全部", "0ms(毫秒)");
    // With returnBack set, returnSteps (4) is shown in place of the all-steps text.
    row("15 twice and back", build<JumpIndexData>([](auto &r) {
        r.maxJumps = 2;
        r.target = 5;
        r.returnBack = 1;
        r.returnSteps = 4;
    }),
        "跳转到指定步骤", "2次跳转到5执行4", "0ms(毫秒)");
    row("16 judge", build<IfjumpIndexData>([](auto &r) { r.judgeStep = 7; }), "判断跳转", "判断步骤7",
        "0ms(毫秒)");
    row("17 this macro", build<StopMacroData>([](auto &r) { r.scope = 1; }), "结束宏运行", "结束本宏",
        "0ms(毫秒)");
    // The default scope of 0 gives the whole-run text.
    row("17 whole run", build<StopMacroData>([](auto &) {}), "结束宏运行", "结束整个宏", "0ms(毫秒)");
    // The parameters show the program's name, not its path.
    row("18 start", build<ExeData>([](auto &r) {
        r.start = 1;
        r.name = "终端";
        r.path = "/usr/bin/xterm";
        r.delayValue = 3;
    }),
        "启动/关闭程序", "启动程序：终端", "3ms(毫秒)");
    row("18 close", build<ExeData>([](auto &r) { r.name = "终端"; }), "启动/关闭程序", "关闭程序：终端",
        "0ms(毫秒)");
    row("19 web", build<WebData>([](auto &r) {
        r.url = "https://example.org/a.b";
        r.delayUnit = 1;
        r.delayValue = 1;
    }),
        "打开网页", "打开网页:https://example.org/a.b", "1s(秒)");
    // The same first-dot cut as for macro files: "报告.final.txt" gives "报告".
    row("20 file", build<FileData>([](auto &r) { r.path = "/home/u/文档/报告.final.txt"; }), "打开文件",
        "打开文件:报告", "0ms(毫秒)");
    row("21 sleep", build<ComputerData>([](auto &r) { r.action = 3; }), "关机/重启/休眠", "睡眠",
        "0ms(毫秒)");
    row("21 shut down", build<ComputerData>([](auto &r) { r.action = 0; }), "关机/重启/休眠", "关机",
        "0ms(毫秒)");
    // Action 4 lies past the known codes and leaves the parameters empty.
    row("21 odd", build<ComputerData>([](auto &r) { r.action = 4; }), "关机/重启/休眠", "", "0ms(毫秒)");
}

void TestDescriptions::rows()
{
    QFETCH(Builder, build);
    QFETCH(QString, title);
    QFETCH(QString, parameters);
    QFETCH(QString, delay);

    // The builder is called here, so each row's record is created afresh.
    const StringQuad quad = describeAction(build(), testKeyName);
    // Every step kind shares this one icon path.
    QCOMPARE(quad.iconPath, QStringLiteral(":/title/photo/title/logo_accent.png"));
    QCOMPARE(quad.title, title);
    QCOMPARE(quad.parameters, parameters);
    QCOMPARE(quad.delayText, delay);
}

void TestDescriptions::withoutRecord()
{
    // Nodes with no record, whether their kind is 22, -1 or a known kind such as 3, give empty
    // texts but still the icon.
    for (const MacroDialogNode &node : { MacroDialogNode { nullptr, 22 }, MacroDialogNode { nullptr, -1 },
             MacroDialogNode { nullptr, 3 } }) {
        const StringQuad quad = describeAction(node, testKeyName);
        QCOMPARE(quad.iconPath, QStringLiteral(":/title/photo/title/logo_accent.png"));
        QVERIFY(quad.title.isEmpty() && quad.parameters.isEmpty() && quad.delayText.isEmpty());
    }
    // No key-name function: the key part stays empty.
    KeysetClideData clide;
    // Only the key is set, so action 0 gives the action word alone.
    clide.key = Qt::Key_A;
    QCOMPARE(describeAction(makeActionNode(clide), nullptr).parameters, QStringLiteral("单击"));
    // A text cut at ten characters keeps a character of two code units whole.
    KeysetInputData input;
    // Nine digits plus an emoji take eleven UTF-16 code units; a cut at ten would split the
    // emoji's surrogate pair, so the expected text keeps the emoji whole and cuts after it, with
    // repeat left at 0.
    input.text = QStringLiteral("123456789\U0001F600x");
    QCOMPARE(describeAction(makeActionNode(input), nullptr).parameters,
        QStringLiteral("重复输入文本0次(123456789\U0001F600...)"));
}

QTEST_GUILESS_MAIN(TestDescriptions)
#include "test_descriptions.moc"
