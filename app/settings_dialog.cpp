/*
 * Builds the four-page settings dialog and copies values between its controls and a SetUpRecord.
 * The constructor builds the pages, connects the buttons, then calls loadFromSettings to fill the
 * controls from the record. Edits stay in the controls until "确定". onOk first checks that the
 * output folder fits the record's byte field and that the hot keys can be grabbed, then calls
 * saveToSettings and emits okSignalse. Hot-key slots line up by index across hotKeyLabels,
 * hotKeyEdits, clearButtons and the record's hotKeys.
 */
#include "app/settings_dialog.h"

#include "app/hot_key_widget.h"
#include "app/state_file.h"
#include "platform/qt_keysym.h"
#include "widgets/panel_shadow.h"
#include "widgets/prompt_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QTabBar>
#include <QVBoxLayout>
#include <QValidator>

namespace {

const char *const kHeadingSheet = "QLabel{font: 18px \"黑体\";color:#353D61;font-weight: bold;}";
const char *const kSpinSheet
    = "QSpinBox{font: 19px \"黑体\";color: rgb(93, 100, 129);border: 1px solid #eeeeee;background-color: "
      "#ffffff;"
      "border-radius: 6px;}"
      "QSpinBox::up-button{subcontrol-origin: border;subcontrol-position: top right;width: 16px;"
      "border-image: url(:/Plenvo/images/shangfan.png);}"
      "QSpinBox::down-button{subcontrol-origin: border;subcontrol-position: bottom right;width: 16px;"
      "border-image: url(:/Plenvo/images/xiafan.png);}";
const char *const kCheckSheet
    = "QCheckBox::indicator:checked{border-image: url(:/homePage/photo/homePage/checkBocYes.png);}"
      "QCheckBox::indicator:unchecked{border-image: url(:/homePage/photo/homePage/checkBocNo.png);}";
const char *const kRadioSheet
    = "QRadioButton::indicator:checked{border-image: url(:/homePage/photo/homePage/checkBocYes1.png);}"
      "QRadioButton::indicator:unchecked{border-image: url(:/homePage/photo/homePage/checkBocNo1.png);}";
const char *const kFieldSheet
    = "QWidget{\tborder: 1px solid #eeeeee;background-color: #ffffff;font: 14px \"黑体\";"
      "color:#1F2127;padding-left: 10px;}";
const char *const kBlueButtonSheet = "QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #ffffff; "
                                     "background-color: #3670F7;border: 0px solid #8f8f91;}";
const char *const kTabLabelSheet = "QLabel{background-color: transparent;border: 6px;padding-left: 16px;}";

// The byte size of the record's fixed output-folder field. fits() requires strictly fewer bytes,
// so with a field of 8 bytes a 7-byte path is taken and an 8-byte one is refused.
constexpr int kOutputDirBytes = sizeof(SetUpRecord::outputDir);

// The slot captions in slot order. They label the hot-key rows and name the slot in
// hotKeysCanFire's prompts, so their order must match hotKeyEdits and the record's hotKeys.
const QStringList &hotKeyLabels()
{
    static const QStringList labels { "鼠标连点开始/停止 快捷键", "录制开始/停止 快捷键",
        "运行录制开始/停止 快捷键", "创建宏 快捷键", "运行宏开始/停止 快捷键" };
    return labels;
}

// Whether two slots' combinations reach the same key (Return and Enter do).
bool sameCombination(const MyInputKeyWLineEdit *a, const MyInputKeyWLineEdit *b)
{
    // Different modifiers never match. With equal modifiers, any keysym shared by the two keys'
    // keysym lists makes the combinations the same.
    if (a->modifier != b->modifier)
        return false;
    for (unsigned long keysym : platform::keysymsForQtKey(a->key))
        if (platform::keysymsForQtKey(b->key).contains(keysym))
            return true;
    return false;
}

bool fits(const QString &text, int fieldSize)
{
    // Counts UTF-8 bytes, not characters: "录制" is 2 characters but 6 bytes, so Chinese folder
    // names reach the limit three times sooner than ASCII ones.
    return text.toUtf8().size() < fieldSize;
}

// Typing or pasting past what the record's field holds is refused as it happens.
class Utf8LengthValidator : public QValidator
{
public:
    Utf8LengthValidator(int fieldSize, QObject *parent)
        : QValidator(parent)
        , m_size(fieldSize)
    {
    }
    // Never answers Intermediate: a text is either taken whole or refused, so the edit rejects the
    // keystroke or paste that would cross the limit.
    State validate(QString &input, int &) const override
    {
        return fits(input, m_size) ? Acceptable : Invalid;
    }

private:
    int m_size;
};

// Every spin box starts its range at 0; the callers choose 10000 for the press time and 99 for the
// rest.
QSpinBox *spin(QSpinBox *s, int max)
{
    s->setRange(0, max);
    s->setStyleSheet(kSpinSheet);
    s->setFixedSize(90, 30);
    return s;
}

QPushButton *helpButton(const QString &tip)
{
    auto *b = new QPushButton;
    b->setFixedSize(16, 16);
    b->setIcon(QIcon(":/homePage/photo/homePage/prompt.png"));
    b->setToolTip(tip);
    b->setStyleSheet("QPushButton{border: 0px;background: transparent;}");
    return b;
}

QLabel *heading(const QString &text)
{
    auto *l = new QLabel(text);
    l->setStyleSheet(kHeadingSheet);
    return l;
}

// A row of widgets (a text makes a label) ending in a stretch.
QHBoxLayout *row(std::initializer_list<QVariant> items)
{
    auto *r = new QHBoxLayout;
    r->setSpacing(8);
    for (const QVariant &v : items) {
        if (v.canConvert<QWidget *>())
            r->addWidget(v.value<QWidget *>());
        else
            r->addWidget(new QLabel(v.toString()));
    }
    r->addStretch();
    return r;
}

// Wraps a widget pointer so that row() can tell it apart from a caption text.
QVariant w(QWidget *widget)
{
    return QVariant::fromValue(widget);
}

} // namespace

SetUp::SetUp(WindowList *windows, SetUpRecord *settings, QWidget *parent)
    : DraggableDialog(parent)
    , m_settings(settings)
    , m_windows(windows)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The translucent window leaves its 10-pixel border around the card clear, so the card's panel
    // shadow can show there.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(750, 467);
    setStyleSheet("QWidget{background-color: #F5F6FA;border: 0px;border-radius: 6px;font: 16px \"黑体\";"
                  "color: rgb(93, 100, 129);}");

    auto *card = new QWidget(this);
    // The card is 20 pixels smaller than the 750×467 window in each direction, which leaves a
    // 10-pixel margin on every side.
    card->setGeometry(10, 10, 730, 447);
    plenvo::addPanelShadow(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *title = new QWidget;
    title->setFixedHeight(47);
    title->setStyleSheet(
        "QWidget{background-color: #ffffff;border: 0px;border-radius: 6px;font: 16px \"黑体\";"
        "color: rgb(93, 100, 129);}");
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(20, 12, 20, 12);
    titleRow->addWidget(new QLabel("设置"));
    titleRow->addStretch();
    closeButton.setFixedSize(23, 23);
    closeButton.setIcon(QIcon(":/title/photo/title/close.png"));
    closeButton.setStyleSheet(
        "QPushButton{background: #ffffff;border: 0px;} QPushButton:hover{background: #bbbbbb;"
        "border: 0px;}");
    titleRow->addWidget(&closeButton);
    layout->addWidget(title);

    auto *tabHolder = new QHBoxLayout;
    tabHolder->setContentsMargins(10, 10, 10, 10);
    tabWidget.setFixedSize(690, 328);
    tabWidget.setTabPosition(QTabWidget::West);
    tabWidget.setStyleSheet("QTabBar{background-color: transparent;}  QTabWidget::tab-bar {top: 0px;}"
                            "QTabWidget::pane { border:none; } QTabBar::tab{ padding: 1px;min-width: 0px; "
                            "min-height: 0px; background-color: rgba(245, 0, 0, 0);}");
    // The page builders fill clickSpinBoxes, recordChecks, hotKeyEdits, clearButtons and the other
    // lists. The clear-button connections and loadFromSettings below index those lists, so the
    // pages must be built first.
    m_pages = { buildClickPage(), buildRecordPage(), buildHotKeyPage(), buildMorePage() };
    const QStringList names { "鼠标连点", "录制动作", "快捷键", "更多" };
    for (int i = 0; i < m_pages.size(); ++i) {
        // Tabs carry no text of their own. The visible name is the QLabel placed as the tab's
        // button, and tabLabels[i] belongs to tab i, which onTabChanged relies on to restyle it.
        tabWidget.addTab(m_pages[i], QString());
        auto *tabLabel = new QLabel(names[i]);
        tabLabel->setFixedSize(150, 43);
        tabLabel->setStyleSheet(kTabLabelSheet);
        tabWidget.tabBar()->setTabButton(i, QTabBar::LeftSide, tabLabel);
        tabLabels.append(tabLabel);
    }
    tabHolder->addWidget(&tabWidget);
    layout->addLayout(tabHolder);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 10, 20, 10);
    buttons->addStretch();
    cancelButton.setText("取消");
    okButton.setText("确定");
    for (QPushButton *b : { &cancelButton, &okButton })
        b->setFixedSize(92, 32);
    cancelButton.setStyleSheet("QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #353D61; "
                               "background-color: #EEEEEE;border: 0px solid #8f8f91;}");
    okButton.setStyleSheet(kBlueButtonSheet);
    buttons->addWidget(&cancelButton);
    buttons->addWidget(&okButton);
    auto *buttonRow = new QWidget;
    buttonRow->setFixedHeight(52);
    buttonRow->setLayout(buttons);
    layout->addWidget(buttonRow);

    connect(&tabWidget, &QTabWidget::currentChanged, this, &SetUp::onTabChanged);
    // Hiding does not reload the record, unlike onCancel, so the controls keep whatever was typed.
    connect(&closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(&cancelButton, &QPushButton::clicked, this, &SetUp::onCancel);
    connect(&okButton, &QPushButton::clicked, this, &SetUp::onOk);
    connect(&restoreClickButton, &QPushButton::clicked, this, &SetUp::restoreClickDefaults);
    connect(&restoreHotKeyButton, &QPushButton::clicked, this, &SetUp::restoreHotKeyDefaults);
    for (int i = 0; i < clearButtons.size(); ++i)
        connect(clearButtons[i], &QPushButton::clicked, this, [this, i] { clearHotKey(i); });
    connect(&outputDirButton, &QPushButton::clicked, this, &SetUp::chooseOutputDir);

    // Runs last and overwrites the placeholder hot-key texts that buildHotKeyPage put in.
    loadFromSettings();
}

QWidget *SetUp::buildClickPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    // Eight rows in the page's 328 px: closer than the other pages.
    v->setSpacing(8);
    v->setContentsMargins(10, 4, 0, 0);
    v->addWidget(heading("鼠标连点"));
    for (int i = 0; i < 4; ++i)
        clickSpinBoxes.append(spin(new QSpinBox(page), i == 0 ? 10000 : 99));
    spin(&clickCountdownSpin, 99);
    randomIntervalCheck.setText("启动 随机间隔时间");
    jitterCheck.setText("启动 坐标随机抖动");
    for (QCheckBox *c : { &randomIntervalCheck, &jitterCheck })
        c->setStyleSheet(kCheckSheet);
    v->addLayout(row({ "点击按压时长", w(clickSpinBoxes[0]), "毫秒",
        w(helpButton(
            "按压时长添加在10毫秒到50毫秒之间，按压时长太短会被部分游戏屏蔽，（注：1秒 = 1000毫秒）")) }));
    v->addLayout(row({ w(&randomIntervalCheck),
        w(helpButton("勾选后，会在当前已设定的点击间隔之外，随机增加一小段额外时间，达到模拟人自然点击行为的"
                     "效果，（注：1秒 = "
                     "1000毫秒）")),
        " 最大随机间隔时间", w(clickSpinBoxes[1]), "毫秒" }));
    auto *jitter = new QVBoxLayout;
    jitter->setContentsMargins(0, 10, 0, 0);
    jitter->setSpacing(6);
    jitter->addLayout(row({ w(&jitterCheck),
        w(helpButton("开启后，在原始坐标的基础上加一个随机偏移量，模拟出更加真实的鼠标操作")) }));
    jitter->addLayout(row({ " 横坐标（X）随机抖动", w(clickSpinBoxes[2]), "像素" }));
    jitter->addLayout(row({ " 纵坐标（Y）随机抖动", w(clickSpinBoxes[3]), "像素" }));
    v->addLayout(jitter);
    v->addLayout(row({ "连点倒计时:", w(&clickCountdownSpin), "秒" }));
    restoreClickButton.setText("恢复默认设置");
    restoreClickButton.setFixedSize(120, 32);
    restoreClickButton.setStyleSheet(kBlueButtonSheet);
    v->addLayout(row({ w(&restoreClickButton) }));
    v->addStretch();
    return page;
}

QWidget *SetUp::buildRecordPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setSpacing(10);
    v->addWidget(heading("录制动作"));
    auto *block = new QWidget;
    block->setFixedHeight(90);
    auto *h = new QHBoxLayout(block);
    auto *caption = new QLabel("录制的鼠标动作");
    caption->setFixedSize(144, 23);
    h->addWidget(caption, 0, Qt::AlignTop);
    auto *grid = new QVBoxLayout;
    const QStringList names { "鼠标点击", "滚轮滚动", "鼠标移动", "动作间隔时间等待" };
    for (int i = 0; i < 4; ++i) {
        auto *c = new QCheckBox(names[i], page);
        c->setFixedSize(200, 23);
        c->setStyleSheet(kCheckSheet);
        // The order is clicks, wheel, moves, interval waiting, matching the four-flag arrays in
        // loadFromSettings and saveToSettings.
        recordChecks.append(c);
    }
    grid->addLayout(row({ w(recordChecks[0]), w(recordChecks[1]) }));
    grid->addLayout(row({ w(recordChecks[2]), w(recordChecks[3]) }));
    h->addLayout(grid);
    v->addWidget(block);
    spin(&recordCountdownSpin, 99);
    recordCountdownSpin.setFixedHeight(20);
    v->addLayout(row({ "录制倒计时：", w(&recordCountdownSpin), "秒" }));
    v->addStretch();
    return page;
}

QWidget *SetUp::buildHotKeyPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setSpacing(20);
    v->addWidget(heading("快捷键"));
    const QStringList &labels = hotKeyLabels();
    // These texts set neither key nor modifier. They are shown until loadFromSettings replaces
    // them with the record's texts and codes.
    const QStringList texts { "F9", "F10", "F11", "F5", "F6" };
    for (int i = 0; i < 5; ++i) {
        auto *edit = new MyInputKeyWLineEdit(page);
        edit->setFixedSize(144, 30);
        edit->setStyleSheet(kFieldSheet);
        edit->setText(texts[i]);
        hotKeyEdits.append(edit);
        auto *clear = new QPushButton("清除", page);
        clear->setFixedSize(54, 30);
        clear->setStyleSheet(
            "QPushButton{background-color: #EDF2FC;border: 0px;font: 14px \"黑体\";color: #3670F7;}");
        clearButtons.append(clear);
        auto *caption = new QLabel(labels[i]);
        caption->setFixedWidth(230);
        v->addLayout(row({ w(caption), w(edit), w(clear) }));
    }
    restoreHotKeyButton.setText("恢复默认设置");
    restoreHotKeyButton.setFixedSize(120, 32);
    restoreHotKeyButton.setStyleSheet(kBlueButtonSheet);
    v->addLayout(row({ w(&restoreHotKeyButton) }));
    v->addStretch();
    return page;
}

QWidget *SetUp::buildMorePage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setSpacing(20);
    v->addWidget(heading("更多"));
    windowChecks = { new QCheckBox("连点/录制/运行时，显示悬浮球", page),
        new QCheckBox("启用连点/录制/回放后自动隐藏主窗口", page) };
    for (QCheckBox *c : qAsConst(windowChecks))
        c->setStyleSheet(kCheckSheet);
    v->addLayout(row({ w(windowChecks[0]) }));
    v->addLayout(row({ w(windowChecks[1]),
        w(helpButton("勾选选项后，执行操作后主窗口会被隐藏；若主窗口在最上层，操作完成后，主窗口会重新弹出并"
                     "回到最上层")) }));
    outputDirEdit.setFixedSize(256, 30);
    outputDirEdit.setStyleSheet(kFieldSheet);
    // The validator is parented to the edit, which deletes it. It limits typing to the same byte
    // size that onOk and setOutputDir check.
    outputDirEdit.setValidator(new Utf8LengthValidator(kOutputDirBytes, &outputDirEdit));
    outputDirButton.setFixedSize(30, 30);
    outputDirButton.setIcon(QIcon(":/operate/photo/operate/file.png"));
    outputDirButton.setStyleSheet("QPushButton{border: 0px;background: transparent;}");
    v->addLayout(row({ "录制文件输出目栏", w(&outputDirEdit), w(&outputDirButton) }));
    v->addWidget(new QLabel("关闭软件"));
    // Both radios share the page as parent, so Qt makes them mutually exclusive.
    closeRadios
        = { new QRadioButton("最小化至系统托盘，不退出程序", page), new QRadioButton("退出程序", page) };
    for (QRadioButton *r : qAsConst(closeRadios))
        r->setStyleSheet(kRadioSheet);
    v->addLayout(row({ w(closeRadios[0]), w(closeRadios[1]) }));
    v->addStretch();
    return page;
}

void SetUp::setPage(int index)
{
    tabWidget.setCurrentIndex(index);
}

void SetUp::onTabChanged(int index)
{
    for (QLabel *l : qAsConst(tabLabels))
        l->setStyleSheet(
            "QLabel{background-color: transparent;border: 6px;padding-left: 16px;color:rgb(93, 100, 129);}");
    // currentChanged reports -1 when there is no current tab, so only an index inside the label
    // list is highlighted.
    if (index >= 0 && index < tabLabels.size())
        tabLabels[index]->setStyleSheet(
            "QLabel{background-color: #EDF2FC;border: 6px;padding-left: 16px;color:#3670F7;}");
}

void SetUp::loadFromSettings()
{
    const SetUpRecord &r = *m_settings;
    clickSpinBoxes[0]->setValue(r.pressMs);
    clickSpinBoxes[1]->setValue(r.randomIntervalMaxMs);
    clickSpinBoxes[2]->setValue(r.jitterXpx);
    clickSpinBoxes[3]->setValue(r.jitterYpx);
    randomIntervalCheck.setChecked(r.randomIntervalOn);
    jitterCheck.setChecked(r.jitterOn);
    clickCountdownSpin.setValue(r.clickCountdownS);
    // A copy of the four record flags in recordChecks order, so one loop can set all four boxes.
    const std::uint8_t options[4] = { r.recordClicks, r.recordWheel, r.recordMoves, r.keepIntervals };
    for (int i = 0; i < 4; ++i)
        recordChecks[i]->setChecked(options[i]);
    recordCountdownSpin.setValue(r.recordCountdownS);
    for (int i = 0; i < 5; ++i) {
        const HotKeyData &k = r.hotKeys[i];
        hotKeyEdits[i]->setText(MyDefine::fieldText(k.keyText, sizeof k.keyText));
        // The edit's text is only what the user sees. The key and modifier codes stored here are
        // what hotKeysCanFire registers and saveToSettings writes back.
        hotKeyEdits[i]->key = k.key;
        hotKeyEdits[i]->modifier = k.modifier;
    }
    windowChecks[0]->setChecked(r.showFloatingBall);
    windowChecks[1]->setChecked(r.autoHideMainWindow);
    closeRadios[0]->setChecked(r.closeToTray);
    // Both radios are set explicitly, so loading always leaves exactly one of them checked.
    closeRadios[1]->setChecked(!r.closeToTray);
    outputDirEdit.setText(r.outputDirText());
}

void SetUp::saveToSettings()
{
    // Only fields the dialog shows are written; the rest of the record keeps its values.
    SetUpRecord &r = *m_settings;
    r.pressMs = clickSpinBoxes[0]->value();
    r.randomIntervalMaxMs = clickSpinBoxes[1]->value();
    r.jitterXpx = clickSpinBoxes[2]->value();
    r.jitterYpx = clickSpinBoxes[3]->value();
    r.randomIntervalOn = randomIntervalCheck.isChecked();
    r.jitterOn = jitterCheck.isChecked();
    r.clickCountdownS = clickCountdownSpin.value();
    // Pointers into the record, in recordChecks order, so the loop writes each box's state (0 or
    // 1) into the matching flag.
    std::uint8_t *options[4] = { &r.recordClicks, &r.recordWheel, &r.recordMoves, &r.keepIntervals };
    for (int i = 0; i < 4; ++i)
        *options[i] = recordChecks[i]->isChecked();
    r.recordCountdownS = recordCountdownSpin.value();
    for (int i = 0; i < 5; ++i) {
        HotKeyData &k = r.hotKeys[i];
        MyDefine::setFieldText(k.keyText, sizeof k.keyText, hotKeyEdits[i]->text());
        k.key = hotKeyEdits[i]->key;
        k.modifier = hotKeyEdits[i]->modifier;
    }
    r.showFloatingBall = windowChecks[0]->isChecked();
    r.autoHideMainWindow = windowChecks[1]->isChecked();
    r.closeToTray = closeRadios[0]->isChecked();
    // An emptied field is filled with the default folder, so the record never stores an empty
    // output folder.
    if (outputDirEdit.text().isEmpty()) {
        outputDirEdit.setText(statefile::defaultOutputFolder());
        statefile::ensureFolder(outputDirEdit.text()); // the folder stored is one that exists
    }
    // onOk refused anything longer than the field, so this never cuts a path.
    MyDefine::setFieldText(r.outputDir, sizeof r.outputDir, outputDirEdit.text());
}

void SetUp::onOk()
{
    // An empty folder stands for the default one, which may not fit either (a long data folder).
    const QString folder
        = outputDirEdit.text().isEmpty() ? statefile::defaultOutputFolder() : outputDirEdit.text();
    // A folder that does not fit goes through setOutputDir only for its prompt. It returns false
    // and leaves the edit as it was.
    if (!fits(folder, kOutputDirBytes)) {
        setOutputDir(folder); // explains, and the dialog stays open
        return;
    }
    // On failure, hotKeysCanFire has already prompted and re-registered the stored keys, so
    // nothing is saved.
    if (!hotKeysCanFire())
        return;
    saveToSettings();
    // Emitted after the record is written, so receivers read the new values.
    emit okSignalse();
    hide();
}

// Grabs the keys the fields show, as the main window will once they are stored. A key that
// cannot fire (none on this keyboard layout, held by another program or by another field) is
// named in a prompt, the record's keys are grabbed again and the dialog stays open.
bool SetUp::hotKeysCanFire()
{
    // A copy of the record whose keys and modifiers come from the edits. m_settings itself stays
    // unchanged until saveToSettings.
    SetUpRecord shown = *m_settings;
    for (int i = 0; i < 5; ++i) {
        shown.hotKeys[i].key = hotKeyEdits[i]->key;
        shown.hotKeys[i].modifier = hotKeyEdits[i]->modifier;
    }
    // Registering both grabs the keys and reports one result per slot. On success the shown keys
    // stay grabbed, which matches what saveToSettings stores next.
    const QVector<platform::HotKeys::Result> results = MyWidget_KEY::registerHotKeys(&shown);
    QString problem;
    // The loop stops at the first problem, so only one slot is named. If slot 1 had no key and
    // slot 3 were refused, the prompt speaks of slot 1 alone.
    for (int i = 0; i < results.size() && problem.isEmpty(); ++i) {
        // A cleared slot has key 0 and is never reported, whatever its result.
        if (hotKeyEdits[i]->key == 0)
            continue; // a cleared field
        const QString named = QStringLiteral("“%1”的 %2").arg(hotKeyLabels()[i], hotKeyEdits[i]->text());
        switch (results[i]) {
        case platform::HotKeys::Result::Ok:
        case platform::HotKeys::Result::Unavailable: // no X server: nothing to check against
            break;
        case platform::HotKeys::Result::NoKey:
            problem = QStringLiteral("%1 在当前键盘布局上没有对应的按键。").arg(named);
            break;
        case platform::HotKeys::Result::Refused:
            problem = QStringLiteral("%1 已被其他程序占用。").arg(named);
            break;
        case platform::HotKeys::Result::Duplicate: {
            QString holder = QStringLiteral("其他快捷键");
            // Only earlier slots are searched for the clashing one. If none of them matches under
            // sameCombination, the text falls back to "其他快捷键".
            for (int j = 0; j < i; ++j) {
                if (sameCombination(hotKeyEdits[j], hotKeyEdits[i])) {
                    holder = QStringLiteral("“%1”").arg(hotKeyLabels()[j]);
                    break;
                }
            }
            problem = QStringLiteral("%1 与%2相同。").arg(named, holder);
            break;
        }
        }
    }
    if (problem.isEmpty())
        return true;
    // Grabs the stored keys again, so the keys in effect match the record while the dialog stays
    // open.
    MyWidget_KEY::registerHotKeys(m_settings);
    MyPrompt prompt(QStringLiteral("    %1请换一个快捷键。").arg(problem), false);
    // The prompt only informs: with its cancel button hidden, it can only be acknowledged.
    prompt.cancelButton->hide();
    prompt.exec();
    return false;
}

void SetUp::onCancel()
{
    // Discards every edit, including cleared hot keys, by showing the record again.
    loadFromSettings();
    hide();
}

void SetUp::restoreClickDefaults()
{
    // Press 10 ms, random interval and both jitters 0, countdown 5 s. Only the controls change;
    // the record changes only on "确定".
    const int values[4] = { 10, 0, 0, 0 };
    for (int i = 0; i < 4; ++i)
        clickSpinBoxes[i]->setValue(values[i]);
    randomIntervalCheck.setChecked(false);
    jitterCheck.setChecked(false);
    clickCountdownSpin.setValue(5);
}

void SetUp::restoreHotKeyDefaults()
{
    const QStringList texts { "F9", "F10", "F11", "F5", "F6" };
    // Each key code matches the text at the same index. Modifier 0 means the key alone.
    const int keys[5] = { Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F5, Qt::Key_F6 };
    for (int i = 0; i < 5; ++i) {
        hotKeyEdits[i]->setText(texts[i]);
        hotKeyEdits[i]->key = keys[i];
        hotKeyEdits[i]->modifier = 0;
    }
}

void SetUp::clearHotKey(int slot)
{
    hotKeyEdits[slot]->setText(QString());
    hotKeyEdits[slot]->modifier = 0;
    // Key 0 marks the slot as cleared, and hotKeysCanFire skips it.
    hotKeyEdits[slot]->key = 0;
}

void SetUp::chooseOutputDir()
{
    const QString folder
        = QFileDialog::getExistingDirectory(nullptr, "选择文件夹", QString(), QFileDialog::ShowDirsOnly);
    // The folder dialog returns an empty string when cancelled, and the field is then left as it
    // was.
    if (!folder.isEmpty())
        setOutputDir(folder);
}

bool SetUp::setOutputDir(const QString &folder)
{
    // The same byte limit as the validator, which a path chosen in the folder dialog would not
    // otherwise pass through.
    if (!fits(folder, kOutputDirBytes)) {
        MyPrompt prompt(QStringLiteral("    文件夹路径过长，请选择路径较短的文件夹。"), false);
        prompt.cancelButton->hide();
        prompt.exec();
        return false;
    }
    outputDirEdit.setText(folder);
    return true;
}
