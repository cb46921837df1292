/*
 * Implements the macro editor's step row and its column header, both built from fixed-width cells
 * in one horizontal layout. A row binds a MacroDialogNode and derives its texts with
 * describeAction; edit and copy open the kind's action dialog and report the results through
 * signals. Dragging runs through moveThis. After enough moves with the button held, the row emits
 * moveThis(0), and startDrag makes a parentless, half-transparent copy that the row moves itself
 * while it keeps the pointer. On release the row emits moveThis(1) on the copy, whose dropCopy
 * reports the number and deletes the copy. A 50 ms watchdog calls the drag off when the release
 * never arrives.
 */
#include "editor/macro_table_item.h"

#include "dialogs/dialog_factory.h"
#include "engine/action_descriptions.h"
#include "widgets/dialog_placement.h"
#include "widgets/key_edits.h"
#include "widgets/row_strips.h"
#include "widgets/style_sheets.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>

namespace {

// Wait after the copy is shown before dragWatchdog checks whether the drag was lost.
constexpr int kWatchdogMs = 50;

// The colour goes into a sheet that styles the row and every child widget alike: rounded 6 px
// corners and a 16 px font.
QString rowSheet(const char *background)
{
    return QStringLiteral("QDialog, QWidget{background-color: %1;border: 0px;border-radius: 6px;"
                          "font: 16px \"黑体\";color: rgb(93, 100, 129);}")
        .arg(QLatin1String(background));
}

// The same margin goes on all four sides.
QHBoxLayout *cellLayout(QWidget *cell, int margins, int spacing)
{
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(margins, margins, margins, margins);
    layout->setSpacing(spacing);
    return layout;
}

// The number cell: check box and number label, 150 x 56.
QWidget *numberCell(QCheckBox *box, QLabel *number)
{
    auto *cell = new QWidget;
    cell->setFixedSize(150, MacroTableItem::kHeight);
    QHBoxLayout *layout = cellLayout(cell, 19, 19);
    box->setFixedSize(18, 18);
    // Stays hidden until setCheckable(true) turns on batch mode.
    box->hide();
    box->setStyleSheet(MyDefine::styleSheets()[StyleSheetSet::CheckBox]);
    layout->addWidget(box);
    // A 50-pixel box whose trailing stretch keeps the number left-aligned.
    auto *numberBox = new QWidget;
    numberBox->setFixedSize(50, 18);
    QHBoxLayout *inner = cellLayout(numberBox, 0, 0);
    inner->addWidget(number);
    inner->addStretch();
    layout->addWidget(numberBox);
    return cell;
}

// A cell of one label with its width rule, followed by a stretch unless `fixedOnly`.
QWidget *labelCell(QLabel *label, int width, bool minimumOnly, bool stretch)
{
    auto *cell = new QWidget;
    QHBoxLayout *layout = cellLayout(cell, 19, 0);
    // A minimum-only width lets the label grow; the parameter column uses it with stretch factor
    // 1.
    if (minimumOnly)
        label->setMinimumWidth(width);
    else
        label->setFixedWidth(width);
    layout->addWidget(label);
    if (stretch)
        layout->addStretch();
    return cell;
}

} // namespace

MacroTableItem::MacroTableItem(const MacroDialogNode &node, const StepList *steps, QWidget *parent)
    : MyWidget(1, parent)
    , m_steps(steps)
{
    // Until the list sets a number, index() reads this as 0.
    indexLabel.setText(QStringLiteral("0"));
    // buildRow must run before connectSignals, which connects to the operateStrip that buildRow
    // creates.
    buildRow();
    bind(node);
    connectSignals();
    setBackground("#F5F6FA");
}

// The header gets no signal connections, and m_header makes the press and move handlers return
// early, so it never edits, toggles or drags.
MacroTableItem::MacroTableItem(QWidget *parent)
    : MyWidget(0, parent)
    , m_header(true)
{
    buildHeader();
    setBackground("#F5F6FA");
}

MacroTableItem::~MacroTableItem()
{
    // A copy left on the screen would outlive the drag it belongs to.
    delete m_copy.data();
}

void MacroTableItem::setBackground(const char *colour)
{
    setStyleSheet(rowSheet(colour));
}

// A parentless row (the floating copy) is a frameless translucent tool window; a row in the
// list is a plain child (a translucent child would leave stale pixels when the list scrolls).
void MacroTableItem::makeFloatingIfParentless()
{
    if (parentWidget())
        return;
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Columns from left to right: number cell (150 wide), icon plus 122-pixel title, stretching
// parameter, fixed 140-pixel delay, then the edit/delete/copy strip.
void MacroTableItem::buildRow()
{
    makeFloatingIfParentless();
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(numberCell(&checkBox, &indexLabel));

    auto *titleCell = new QWidget;
    QHBoxLayout *titleLayout = cellLayout(titleCell, 19, 4);
    iconLabel.setFixedSize(18, 18);
    iconLabel.setScaledContents(true);
    titleLabel.setFixedWidth(122);
    titleLayout->addWidget(&iconLabel);
    titleLayout->addWidget(&titleLabel);
    titleLayout->addStretch();
    row->addWidget(titleCell);

    // Stretch factor 1 gives the parameter column all the leftover width.
    row->addWidget(labelCell(&paramLabel, 100, true, true), 1);
    row->addWidget(labelCell(&delayLabel, 140, false, false));

    auto *operateCell = new QWidget;
    QHBoxLayout *operateLayout = cellLayout(operateCell, 19, 0);
    // addWidget reparents the strip into operateCell, so the row owns it through the widget tree.
    operateStrip = new OperateWidget1(1);
    operateStrip->setButton.setToolTip(QStringLiteral("修改/编辑当前步骤"));
    operateStrip->closeButton.setToolTip(QStringLiteral("删除当前步骤"));
    operateStrip->copyButton.setToolTip(QStringLiteral("复制当前步骤参数"));
    operateLayout->addWidget(operateStrip);
    row->addWidget(operateCell);
}

void MacroTableItem::buildHeader()
{
    makeFloatingIfParentless();
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    indexLabel.setText(QStringLiteral("序号"));
    row->addWidget(numberCell(&checkBox, &indexLabel));
    titleLabel.setText(QStringLiteral("动作"));
    row->addWidget(labelCell(&titleLabel, 140, false, true));
    paramLabel.setText(QStringLiteral("参数"));
    row->addWidget(labelCell(&paramLabel, 100, true, true), 1);
    delayLabel.setText(QStringLiteral("延时时间"));
    row->addWidget(labelCell(&delayLabel, 140, false, false));
    // Takes the place of the operate strip so the heading sits over it.
    auto *operate = new QLabel(QStringLiteral("操作"));
    operate->setFixedSize(142, 28);
    auto *operateCell = new QWidget;
    cellLayout(operateCell, 19, 0)->addWidget(operate);
    row->addWidget(operateCell);
}

// Clicking anywhere on the row flips the check box, but only while it is visible (batch mode).
void MacroTableItem::connectSignals()
{
    connect(operateStrip, &OperateWidget1::childe, this, &MacroTableItem::onOperate);
    connect(this, &MyWidget::clicked, this, [this] {
        if (checkBox.isVisible())
            checkBox.setChecked(!checkBox.isChecked());
    });
    // Toggles made while the box is hidden, such as the untick in setCheckable(false), are not
    // reported.
    connect(&checkBox, &QCheckBox::toggled, this, [this](bool on) {
        if (checkBox.isVisible())
            emit checkedByUser(index(), on);
    });
    connect(this, &MyWidget::mouseEntered, this, [this] { setBackground("#eeeeee"); });
    connect(this, &MyWidget::mouseLeave, this, [this] { setBackground("#F5F6FA"); });
    // Both slots hear every moveThis. startDrag acts only on 0 from a row in the list, dropCopy
    // only on 1 from a floating window, so each signal reaches exactly one of them.
    connect(this, &MacroTableItem::moveThis, this, &MacroTableItem::startDrag);
    connect(this, &MacroTableItem::moveThis, this, &MacroTableItem::dropCopy);
}

void MacroTableItem::bind(const MacroDialogNode &node)
{
    // An empty iconPath means nothing has been bound yet, so the first bind always sets the icon
    // and title.
    const bool sameKind = node.kind == m_node.kind && !m_texts.iconPath.isEmpty();
    if (node.record == m_node.record && sameKind)
        return;
    m_node = node;
    m_texts = describeAction(m_node, &MyLineEdit::keyName);
    // Binding another step of the same kind keeps the icon and title and only updates the
    // parameter and delay texts.
    if (!sameKind) {
        iconLabel.setPixmap(QPixmap(m_texts.iconPath));
        titleLabel.setText(m_texts.title);
    }
    paramLabel.setText(m_texts.parameters);
    delayLabel.setText(m_texts.delayText);
}

void MacroTableItem::setIndexText(const QString &text)
{
    // Skips setText on an unchanged number so the label does not lay out again.
    if (indexLabel.text() != text)
        indexLabel.setText(text);
}

// The header's "序号" is not a number, so it reads as 0.
int MacroTableItem::index() const
{
    bool ok = false;
    const int n = indexLabel.text().toInt(&ok);
    return ok ? n : 0;
}

void MacroTableItem::setParamText(const QString &text)
{
    paramLabel.setText(text);
    // repaint draws the label at once instead of queuing an update.
    paramLabel.repaint();
}

void MacroTableItem::setDelayText(const QString &text)
{
    delayLabel.setText(text);
    delayLabel.repaint();
}

void MacroTableItem::setCheckable(bool on)
{
    checkBox.setVisible(on);
    checkBox.setChecked(false);
}

// Unlike bind, this recomputes the texts even though the record is the same one, which is how
// in-place edits become visible.
void MacroTableItem::refresh()
{
    m_texts = describeAction(m_node, &MyLineEdit::keyName);
    setParamText(m_texts.parameters);
    setDelayText(m_texts.delayText);
}

void MacroTableItem::onOperate(int n)
{
    switch (n) {
    case 1: editStep(); break;
    case 2: emit removeSinalse(index()); break;
    case 3: copyStep(); break;
    default: break;
    }
}

void MacroTableItem::editStep()
{
    // Cloned before the dialog, which edits the record in place, so the prior state survives for
    // the quorelSinalse receiver.
    const MacroDialogNode before = cloneActionData(m_node);
    // The row may be handed to another step while the dialog runs (the list reuses its rows):
    // the edit belongs to the step and number it was opened for.
    const MacroDialogNode node = m_node;
    const int number = index();
    // Invalid kinds or steps without a record open no dialog.
    if (isValidActionKind(node.kind) && node.hasRecord()) {
        const StepList none;
        std::unique_ptr<ActionDialog> dialog
            = createActionDialog(node.kind, StepListRef(m_steps ? *m_steps : none));
        if (dialog) {
            dialog->setData(node);
            // number and before are captured by value, so a row rebound during exec still reports
            // the step it was opened for.
            connect(dialog.get(), &ActionDialog::senderPointer, this,
                [this, number, before] { emit quorelSinalse(number, before); });
            desktop::openOver(dialog.get(), window());
            dialog->exec();
        }
    }
    // An accepted edit's copy now belongs to the editor's undo entry; otherwise it is dropped
    // with `before`.
    if (m_node.record == node.record)
        refresh();
}

// Opens the kind's dialog prefilled from this step. Whatever the dialog makes is passed on through
// addItemSignalse, for the receiver to add as a new step.
void MacroTableItem::copyStep()
{
    const MacroDialogNode node = m_node;
    if (!isValidActionKind(node.kind) || !node.hasRecord())
        return;
    const StepList none;
    std::unique_ptr<ActionDialog> dialog
        = createActionDialog(node.kind, StepListRef(m_steps ? *m_steps : none));
    if (!dialog)
        return;
    dialog->setDataCopy(node);
    connect(dialog.get(), &ActionDialog::senderPointer, this,
        [this](const MacroDialogNode &made) { emit addItemSignalse(made); });
    desktop::openOver(dialog.get(), window());
    dialog->exec();
}

// grabOffset is the pointer's distance from the row's top-left corner: a press at global (500,
// 320) on a row whose corner is at (400, 300) gives (100, 20).
void MacroTableItem::mousePressEvent(QMouseEvent *e)
{
    MyWidget::mousePressEvent(e);
    if (m_header)
        return;
    pressed = 1;
    moveCount = 0;
    grabOffset = e->globalPos() - mapToGlobal(QPoint(0, 0));
    // Ignored so the parent also sees the press.
    e->ignore();
}

void MacroTableItem::mouseMoveEvent(QMouseEvent *e)
{
    e->ignore();
    // startDrag uses lastPos to place the copy with the same offset under the pointer.
    lastPos = e->pos();
    QWidget::mouseMoveEvent(e);
    if (!pressed || m_header)
        return;
    if (m_copy) {
        // The row keeps the pointer for the whole drag (no synthetic press hands it over to
        // the copy), so it moves the copy itself.
        m_copy->followPointer(e->globalPos());
        return;
    }
    // With kMovesBeforeDrag 3, moves 1 to 3 only count; the fourth makes moveCount 4 > 3 and
    // starts the drag. Setting it to -1 stops counting until the next press resets it to 0.
    if (moveCount >= 0 && ++moveCount > kMovesBeforeDrag) {
        moveCount = -1;
        emit moveThis(0);
    }
}

void MacroTableItem::mouseReleaseEvent(QMouseEvent *e)
{
    QWidget::mouseReleaseEvent(e);
    pressed = 0;
    grabOffset = QPoint();
    // A floating window dragged above the top of the screen is brought back to y 0.
    if (pos().y() < 0 && isWindow())
        move(x(), 0);
    // m_copy is cleared before the emit, so the watchdog finds no drag and this row's destructor
    // no longer deletes the copy. The copy's dropCopy then reports and deletes itself.
    if (m_copy) {
        MacroTableItem *copy = m_copy;
        m_copy = nullptr;
        emit copy->moveThis(1);
    }
    e->ignore();
}

void MacroTableItem::followPointer(QPoint global)
{
    // Keeps the grabbed point of the row under the pointer; newStaticITEN(1) lets the list move
    // its drop marker.
    move(global - grabOffset);
    emit newStaticITEN(1, QPoint(0, 0));
}

void MacroTableItem::startDrag(int st)
{
    // Only a row in the list with no drag running starts one; the floating copy is a window and is
    // refused.
    if (st != 0 || isWindow() || m_copy)
        return;
    // Parentless, so makeFloatingIfParentless makes it a frameless translucent tool window.
    auto *copy = new MacroTableItem(m_node, m_steps, nullptr);
    // The copy only shows where the row goes; the pointer stays with this row.
    copy->setAttribute(Qt::WA_TransparentForMouseEvents);
    copy->setWindowFlag(Qt::WindowTransparentForInput);
    copy->setWindowFlag(Qt::WindowStaysOnTopHint);
    copy->setWindowOpacity(0.5);
    m_copy = copy;
    // Emitted before any newStaticITEN, so the receiver can connect to the copy's signals first.
    emit moveObject(copy);
    copy->setIndexText(indexLabel.text());
    copy->resize(size());
    copy->grabOffset = lastPos;
    // placedAt is remembered so the watchdog can tell whether the copy ever moved.
    const QPoint placedAt = QCursor::pos() - lastPos;
    copy->move(placedAt);
    emit newStaticITEN(0, QPoint(0, 0));
    copy->show();
    // The timer has no parent. It is deleted when it fires, or with this row through the destroyed
    // connection; with this row as context, the lambda never runs after the row is gone.
    auto *watchdog = new QTimer;
    watchdog->setSingleShot(true);
    connect(watchdog, &QTimer::timeout, this, [this, watchdog, placedAt] {
        watchdog->deleteLater();
        dragWatchdog(placedAt);
    });
    connect(this, &QObject::destroyed, watchdog, &QObject::deleteLater);
    watchdog->start(kWatchdogMs);
}

// Calls a drag off when its copy has not moved and no button is held any more: the release
// never reached the row (the row was hidden or the pointer went to another program).
void MacroTableItem::dragWatchdog(QPoint placedAt)
{
    // Checked once only: a copy that has moved, or a button still held, leaves the drag to the
    // normal release.
    if (!m_copy || m_copy->pos() != placedAt || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    MacroTableItem *copy = m_copy;
    m_copy = nullptr;
    pressed = 0;
    // Emitted from the source row with the copy's number, the called-off case in the signal's
    // contract; the copy's deletion then ends tracking through its destroyed signal.
    emit setIndexSignalse(copy->index());
    copy->deleteLater();
}

void MacroTableItem::dropCopy(int st)
{
    // Only a floating copy on release; the st 0 emit from the source row is ignored here.
    if (st == 0 || !isWindow())
        return;
    // The copy carries the source row's number from startDrag, so this reports which row was
    // dragged.
    emit setIndexSignalse(index());
    deleteLater();
}
