/*
 * Holds what all step dialogs share: a function-local static keeps one pending record per kind and
 * the last delay. setData binds a record and runs each binding's show; getData runs each write. OK
 * validates, clears the kind's pending record, emits the bound record, stores the last delay and
 * hides; Cancel turns an edited step's values into the pending record. finishConstruction fixes
 * the order: stretch, then restoring the delay, lists and pending record, then connections, then
 * sizing.
 */
#include "dialogs/action_dialog.h"

#include "widgets/style_sheets.h"
#include "widgets/text_fit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <array>

namespace {

// One pending node per ActionKind, indexed by the kind's value, plus the delay carried between
// dialogs; resetSharedState replaces the whole struct.
struct SharedState
{
    std::array<MacroDialogNode, kActionKindCount> pending;
    LastDelay lastDelay;
};

// The static is built on the first call, so every dialog and the static helpers see the same
// state.
SharedState &shared()
{
    static SharedState state;
    return state;
}

// The kind's value must be below kActionKindCount to index the array.
MacroDialogNode &pendingOf(ActionKind kind)
{
    return shared().pending[std::size_t(kind)];
}

// The position in this list is the DelayUnit; makeUnitCombo takes only a leading part of it.
const QStringList kUnits = { QStringLiteral("毫秒"), QStringLiteral("秒"), QStringLiteral("分"),
    QStringLiteral("时"), QStringLiteral("天"), QStringLiteral("月"), QStringLiteral("暂停") };

// Paired with the boxes "Ctrl", "Shift", "Alt", "Win".
const std::array<int, 4> kModifierCodes = { Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta };

QString sheet(int index)
{
    return MyDefine::styleSheets().at(index);
}

} // namespace

// Every box is cleared first, so a code missing from the list leaves its box unchecked; a repeated
// code just checks the same box again.
void ModifierBoxes::show(const QList<int> &codes) const
{
    for (QCheckBox *box : boxes)
        box->setChecked(false);
    for (int code : codes)
        for (std::size_t i = 0; i < kModifierCodes.size(); ++i)
            if (code == kModifierCodes[i])
                boxes[i]->setChecked(true);
}

// The order follows kModifierCodes, not the order of checking: Shift and Ctrl checked gives {
// Key_Control, Key_Shift }.
QList<int> ModifierBoxes::codes() const
{
    QList<int> out;
    for (std::size_t i = 0; i < kModifierCodes.size(); ++i)
        if (boxes[i]->isChecked())
            out << kModifierCodes[i];
    return out;
}

// The byte is read as signed, so 200 becomes -56 and gives index -1; 7 on a four-unit combo is
// also out of range. In both cases the combo has no current item.
void setDelayWidgets(QSpinBox *value, QComboBox *unit, qint32 v, quint8 u)
{
    const int index = qint8(u);
    unit->setCurrentIndex(index >= 0 && index < unit->count() ? index : -1);
    value->setValue(v);
}

// A combo with index -1 gives the fallback, e.g. 0 for milliseconds.
void getDelayWidgets(const QSpinBox *value, const QComboBox *unit, qint32 *v, quint8 *u, quint8 fallbackUnit)
{
    *v = value->value();
    *u = unit->currentIndex() >= 0 ? quint8(unit->currentIndex()) : fallbackUnit;
}

ActionDialog::ActionDialog(ActionKind kind, const QString &title, QWidget *parent)
    : BaseDialog(title, parent)
    , m_kind(kind)
{
    setWindowTitle(title);
    formLayout = new QVBoxLayout(&content);
    formLayout->setContentsMargins(50, 40, 50, 40);
    formLayout->setSpacing(20);
}

ActionDialog::~ActionDialog() = default;

// A record of another kind or an empty node leaves the binding and the form unchanged; each
// binding shows its field in the order it was made.
void ActionDialog::setData(const MacroDialogNode &record)
{
    if (record.kind != int(m_kind) || !record.hasRecord())
        return;
    m_bound = record;
    for (const Binding &b : m_bindings)
        b.show(m_bound.record.get());
}

// With nothing bound, createActionData makes a fresh record of the kind, which stays bound for
// later calls.
MacroDialogNode ActionDialog::getData()
{
    if (!m_bound.hasRecord())
        m_bound = createActionData(int(m_kind));
    for (const Binding &b : m_bindings)
        b.write(m_bound.record.get());
    return m_bound;
}

// An existing pending record is overwritten with assignActionData rather than replaced. The form
// is then bound to the pending record, so edits never reach the source record.
void ActionDialog::setDataCopy(const MacroDialogNode &record)
{
    if (record.kind != int(m_kind) || !record.hasRecord())
        return;
    MacroDialogNode &pending = pendingOf(m_kind);
    if (pending.hasRecord())
        assignActionData(pending, record);
    else
        pending = cloneActionData(record);
    setData(pending);
}

MacroDialogNode ActionDialog::pendingRecord(ActionKind kind)
{
    return pendingOf(kind);
}

LastDelay ActionDialog::lastDelay()
{
    return shared().lastDelay;
}

void ActionDialog::resetSharedState()
{
    shared() = SharedState();
}

void ActionDialog::showValidationPrompt(const QString &message, QSize contentSize)
{
    BaseDialog prompt(QStringLiteral("提示"));
    prompt.setWindowTitle(QStringLiteral("提示"));
    prompt.setContentSize(contentSize.width(), contentSize.height());
    auto *layout = new QVBoxLayout(&prompt.content);
    auto *label = new QLabel(message, &prompt.content);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    connect(&prompt.cancelButton, &QPushButton::clicked, &prompt, &QWidget::hide);
    connect(&prompt.okButton, &QPushButton::clicked, &prompt, &QWidget::hide);
    prompt.exec();
}

// Nothing is written or emitted while validate returns a message. Each delay pair overwrites the
// shared delay, so the last pair's values remain.
void ActionDialog::onOk()
{
    const QString message = validate();
    if (!message.isEmpty()) {
        showValidationPrompt(message);
        return;
    }
    // The pending record, if it was the bound one, lives on as the emitted record.
    pendingOf(m_kind) = MacroDialogNode();
    const MacroDialogNode record = getData();
    emit senderPointer(record);
    for (const DelayPair &pair : lastDelayPairs) {
        LastDelay &last = shared().lastDelay;
        getDelayWidgets(pair.value, pair.unit, &last.value, &last.unit, quint8(DelayUnit::milliseconds));
    }
    hide();
}

// A form bound to nothing, or to the pending record itself, changes no shared state.
void ActionDialog::onCancel()
{
    MacroDialogNode &pending = pendingOf(m_kind);
    // An edited step's values become the start of the next new dialog; the step keeps its own
    // record. A pending record that was bound simply stays.
    if (m_bound.hasRecord() && m_bound.record != pending.record) {
        if (pending.hasRecord())
            assignActionData(pending, m_bound);
        else
            pending = cloneActionData(m_bound);
    }
    hide();
}

// Esc goes through the same path as the Cancel button.
void ActionDialog::reject()
{
    onCancel();
}

// The pending record is shown last, so its own delay fields win over the shared last delay in any
// pair bound to it.
void ActionDialog::restoreLastState()
{
    const LastDelay last = shared().lastDelay;
    for (const DelayPair &pair : lastDelayPairs) {
        // A unit this combo cannot show (a wait in days or a pause, into a four-unit block)
        // starts as milliseconds with the same value: the form never opens without a unit.
        const quint8 unit = last.unit < pair.unit->count() ? last.unit : quint8(DelayUnit::milliseconds);
        setDelayWidgets(pair.value, pair.unit, last.value, unit);
    }
    restoreLists();
    const MacroDialogNode pending = pendingOf(m_kind);
    if (pending.hasRecord())
        setData(pending);
}

void ActionDialog::connectSignals()
{
    connect(&okButton, &QPushButton::clicked, this, &ActionDialog::onOk);
    connect(&cancelButton, &QPushButton::clicked, this, &ActionDialog::onCancel);
    connectOwnSignals();
}

// Example: a height of 300 with a layout that needs 320 px gives 328. The minimum size is taken
// after the lists and pending record are restored.
void ActionDialog::finishConstruction(int contentWidth, int contentHeight)
{
    formLayout->addStretch();
    restoreLastState();
    connectSignals();
    // The content area is the given height less the title and button bars' excess (8 px).
    const QSize needed = formLayout->minimumSize();
    setContentSize(std::max(contentWidth, needed.width()), std::max(contentHeight, needed.height() + 8));
}

void ActionDialog::addHeader(const QString &description)
{
    auto *icon = new QLabel(&content);
    icon->setPixmap(QPixmap(QStringLiteral(":/macro/photo/macro/提示@1x.png")));
    addRow({ icon, makeLabel(description) }, 8);
}

// A spacing of -1 keeps the layout's default; the closing stretch keeps the widgets to the left.
QHBoxLayout *ActionDialog::addRow(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *row = new QHBoxLayout;
    if (spacing >= 0)
        row->setSpacing(spacing);
    for (QWidget *w : widgets)
        row->addWidget(w);
    row->addStretch();
    formLayout->addLayout(row);
    return row;
}

// The value runs from 0 to `maximum`, starting at 10, and the unit combo offers the default four
// units.
DelayPair ActionDialog::addDelayBlock(int maximum)
{
    DelayPair pair { makeSpin(0, maximum, 10), makeUnitCombo() };
    addRow({ makeLabel(QStringLiteral("延时")), pair.value, pair.unit,
        makeLabel(QStringLiteral("执行下一个动作")) });
    return pair;
}

// The boxes' order matches kModifierCodes, so show() and codes() pair them by index.
ModifierBoxes ActionDialog::addModifierRows()
{
    ModifierBoxes m;
    const char *names[] = { "Ctrl", "Shift", "Alt", "Win" };
    for (std::size_t i = 0; i < m.boxes.size(); ++i)
        m.boxes[i] = makeCheck(QString::fromLatin1(names[i]));
    addRow({ makeLabel(QStringLiteral("同时按下键盘"), QSize(96, 23)), m.boxes[0], m.boxes[1] });
    addRow({ makeLabel(QString(), QSize(96, 23)), m.boxes[2], m.boxes[3] });
    return m;
}

// For an empty macro the maximum is first 0; setMinimum(1) then raises it, giving 1 to 1. For 50
// steps with fieldMaximum 20 the range is 1 to 20. The width is fitted after the final range is
// set.
QSpinBox *ActionDialog::makeStepSpin(int steps, QSize fixed, int fieldMaximum)
{
    QSpinBox *box = makeSpin(1, 1, 1, fixed);
    box->setObjectName(QStringLiteral("stepNumber"));
    box->setMaximum(std::min(steps, fieldMaximum));
    box->setMinimum(1);
    textfit::fitSpinToRange(box);
    return box;
}

QComboBox *ActionDialog::makeNextStepCombo()
{
    return makeCombo({ QStringLiteral("继续下一个动作"), QStringLiteral("结束全部动作"),
                         QStringLiteral("重新开始宏"), QStringLiteral("跳转其他步骤") },
        QSize(175, 36));
}

// When the form is bound to the pending record or to nothing, getData writes straight into the
// pending record. Otherwise the step's record is cloned and the form is written into the clone, so
// the step keeps its own values.
void ActionDialog::keepFormAsPending()
{
    MacroDialogNode &pending = pendingOf(m_kind);
    if (!m_bound.hasRecord() || m_bound.record == pending.record) {
        pending = getData();
        return;
    }
    const MacroDialogNode values = cloneActionData(m_bound);
    writeForm(values);
    pending = values;
}

// The same guard as setData: another kind or an empty node is left untouched.
void ActionDialog::writeForm(const MacroDialogNode &target)
{
    if (target.kind != int(m_kind) || !target.hasRecord())
        return;
    for (const Binding &b : m_bindings)
        b.write(target.record.get());
}

QTextEdit *ActionDialog::addTextBox(int height, const QString &placeholder)
{
    auto *box = new QTextEdit(&content);
    box->setFixedHeight(height);
    box->setPlaceholderText(placeholder);
    box->setStyleSheet(sheet(StyleSheetSet::WhiteListPanel));
    box->setVerticalScrollBar(new QScrollBar(Qt::Vertical, box));
    box->setAcceptRichText(false);
    formLayout->addWidget(box);
    return box;
}

QLabel *ActionDialog::makeLabel(const QString &text, QSize fixed)
{
    auto *label = new QLabel(text, &content);
    if (fixed.isValid())
        textfit::atLeast(label, fixed);
    return label;
}

QSpinBox *ActionDialog::makeSpin(int minimum, int maximum, int value, QSize fixed)
{
    auto *box = new QSpinBox(&content);
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setStyleSheet(sheet(StyleSheetSet::SpinBox));
    textfit::fitSpinToRange(box, fixed);
    return box;
}

QComboBox *ActionDialog::makeCombo(const QStringList &items, QSize fixed)
{
    auto *box = new QComboBox(&content);
    box->setView(new QListView(box));
    box->addItems(items);
    box->setFixedSize(fixed);
    box->setStyleSheet(sheet(StyleSheetSet::ComboBox));
    return box;
}

// The field is read-only, so a value can only come from the list.
QComboBox *ActionDialog::makeListCombo(const QString &placeholder, QSize fixed)
{
    QComboBox *box = makeCombo({}, fixed);
    auto *field = new QLineEdit(box);
    field->setReadOnly(true);
    field->setPlaceholderText(placeholder);
    box->setLineEdit(field);
    textfit::showNameStart(box);
    return box;
}

// `units` past the list's length gives all seven entries, "暂停" last.
QComboBox *ActionDialog::makeUnitCombo(int units)
{
    return makeCombo(kUnits.mid(0, units), QSize(80, 30));
}

QCheckBox *ActionDialog::makeCheck(const QString &text)
{
    auto *box = new QCheckBox(text, &content);
    box->setStyleSheet(sheet(StyleSheetSet::CheckBox));
    return box;
}

QRadioButton *ActionDialog::makeRadio(const QString &text)
{
    auto *button = new QRadioButton(text, &content);
    button->setStyleSheet(sheet(StyleSheetSet::RadioButton));
    return button;
}

QPushButton *ActionDialog::makeHelpIcon(const QString &toolTip)
{
    QPushButton *b = makeIconButton(QStringLiteral(":/homePage/photo/homePage/prompt.png"));
    b->setToolTip(toolTip);
    return b;
}

QPushButton *ActionDialog::makeIconButton(const QString &icon)
{
    auto *b = new QPushButton(&content);
    b->setFixedSize(16, 16);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(16, 16));
    b->setAutoDefault(false);
    b->setFlat(true);
    return b;
}
