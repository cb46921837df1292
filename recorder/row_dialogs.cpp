/*
 * Builds the recording editor's two small dialogs: EditSet, with one millisecond box for a wait,
 * and MouseSet, with a point, jitter amounts and a delay for a mouse event. Both lay their rows
 * out in the BaseDialog's content widget. On both, OK emits the boxes' values through the dialog's
 * signal and then hides, and cancel only hides, so a dialog can be filled and shown again. Values
 * come in through setTime or setData, which widen a box's range to hold an out-of-range value
 * rather than clamp it. MouseSet's point can also be filled from a full-screen picker that is run
 * modally and listed in the window list while it runs.
 */
#include "recorder/row_dialogs.h"

#include "widgets/point_picker.h"
#include "widgets/style_sheets.h"
#include "widgets/text_fit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Points of a desktop left of or above the primary screen are negative, and X11 coordinates
// reach 32767: the boxes hold every such point, and a stored value beyond even that is shown
// as it is, never moved.
constexpr int kPointMin = -32768;
constexpr int kPointMax = 32767;

// The range is set before the value because setValue clamps to the current range: with range
// 0..100 and value 150 the range becomes 0..150 and 150 is shown, where setValue alone would show
// 100. The box is then refitted to the new range.
void setHolding(QSpinBox &box, int min, int max, int value)
{
    box.setRange(qMin(min, value), qMax(max, value));
    box.setValue(value);
    textfit::fitSpinToRange(&box);
}

// Sets the box's default range and style, fits its size through textfit with a base of width × 30,
// and returns the box so the call can sit inside addWidget.
QSpinBox &styled(QSpinBox &box, int min, int max, int width)
{
    box.setRange(min, max);
    box.setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::SpinBox));
    textfit::fitSpinToRange(&box, QSize(width, 30));
    return box;
}

// The label is created without a parent; adding it to a layout reparents it to the layout's
// widget, which then owns it.
QLabel *label(const QString &text)
{
    return new QLabel(text);
}

} // namespace

EditSet::EditSet(const QString &title, QWidget *parent)
    : BaseDialog(title, parent)
{
    setStyleSheet(
        QStringLiteral("QWidget{background-color: #ffffff;border: 0px;border-radius: 6px;font: 16px "
                       "\"黑体\";color: rgb(93, 100, 129);}"));
    setContentSize(377, 154);
    auto *column = new QVBoxLayout(&content);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(label(QStringLiteral("等待一会再进行下一个任务")));
    top->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(label(QStringLiteral("等待时间")));
    row->addWidget(&styled(timeBox, 0, 10000000, 120));
    row->addWidget(label(QStringLiteral("毫秒")));
    row->addStretch();
    column->addLayout(top);
    column->addLayout(row);
    // The dialog is only hidden, not closed or deleted, so setTime can fill it again for the next
    // edit.
    connect(&okButton, &QPushButton::clicked, this, [this] {
        emit timeSignalse(timeBox.value());
        hide();
    });
    connect(&cancelButton, &QPushButton::clicked, this, &QWidget::hide);
}

EditSet::~EditSet() = default;

void EditSet::setTime(int ms)
{
    // The default range is 0..10,000,000 ms, the same as the constructor's, and it is widened only
    // for a value outside it.
    setHolding(timeBox, 0, 10000000, ms);
}

MouseSet::MouseSet(WindowList *windowList, const QString &title, QWidget *parent)
    : BaseDialog(title, parent)
    , windowList(windowList)
{
    setStyleSheet(
        QStringLiteral("QWidget{background-color: #ffffff;border: 0px;border-radius: 6px;font: 14px "
                       "\"黑体\";color: rgb(93, 100, 129);}"));
    // This is the drawn size; the end of the constructor grows it if the rows need more.
    setContentSize(544, 293);
    auto *column = new QVBoxLayout(&content);
    column->setContentsMargins(50, 40, 50, 40);
    column->setSpacing(20);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *info = new QLabel;
    info->setPixmap(QPixmap(QStringLiteral(":/homePage/photo/homePage/prompt.png")));
    head->addWidget(info);
    caption.setText(QStringLiteral("将鼠标移动到或(点击)指定位置"));
    head->addWidget(&caption);
    head->addStretch();
    column->addLayout(head);

    auto *point = new QHBoxLayout;
    point->addWidget(label(QStringLiteral("移动到坐标  X")));
    point->addWidget(&styled(xBox, kPointMin, kPointMax, 90));
    point->addWidget(label(QStringLiteral("Y")));
    point->addWidget(&styled(yBox, kPointMin, kPointMax, 90));
    pickButton.setText(QStringLiteral("选取坐标"));
    pickButton.setFixedSize(84, 30);
    pickButton.setStyleSheet(QStringLiteral(
        "QPushButton{font: 14px \"黑体\";color: #3670F7; border-radius: 6px;background-color: "
        "transparent;border: 1px solid #3670F7;} QPushButton:hover{ background-color: #aaaaaa;}"));
    point->addWidget(&pickButton);
    point->addStretch();
    column->addLayout(point);

    auto *jitter = new QHBoxLayout;
    jitterBox.setText(QStringLiteral("添加坐标随机抖动"));
    jitterBox.setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::CheckBox));
    jitter->addWidget(&jitterBox);
    auto *help = new QPushButton;
    help->setFixedSize(16, 16);
    help->setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/prompt.png")));
    help->setToolTip(QStringLiteral("开启后，在原始坐标的基础上加一个随机偏移量，模拟出更加真实的鼠标操作"));
    help->setAutoDefault(false);
    jitter->addWidget(help);
    jitter->addStretch();
    auto *amounts = new QVBoxLayout;
    // Both jitter rows are built the same way from this table, each with a box of 0..100 pixels.
    const struct
    {
        const char *text;
        QSpinBox *box;
    } lines[] = { { "横坐标（X）随机抖动", &jitterXBox }, { "纵坐标（Y）随机抖动", &jitterYBox } };
    for (const auto &l : lines) {
        auto *line = new QHBoxLayout;
        line->addWidget(label(QString::fromUtf8(l.text)));
        line->addWidget(&styled(*l.box, 0, 100, 70));
        line->addWidget(label(QStringLiteral("像素")));
        amounts->addLayout(line);
    }
    jitter->addLayout(amounts);
    column->addLayout(jitter);

    auto *delay = new QHBoxLayout;
    delay->addWidget(label(QStringLiteral("延迟")));
    delay->addWidget(&styled(delayBox, 0, 1000000, 120));
    delay->addWidget(label(QStringLiteral("毫秒执行该动作")));
    delay->addStretch();
    column->addLayout(delay);

    // With autoDefault off, pressing Enter in a box does not start the point picker.
    pickButton.setAutoDefault(false);
    connectButtons();
    // As large as the rows need in the font in use, at least the size the dialog is drawn at.
    content.ensurePolished();
    const QSize needed = column->totalMinimumSize();
    // For example, if the rows need 600 × 250 the content becomes 600 × 293, because each side
    // takes the larger of the needed size and the drawn size.
    setContentSize(std::max(544, needed.width()), std::max(293, needed.height()));
}

MouseSet::~MouseSet() = default;

void MouseSet::connectButtons()
{
    connect(&pickButton, &QPushButton::clicked, this, &MouseSet::pickPoint);
    connect(&okButton, &QPushButton::clicked, this, [this] {
        emit mouseSignalse(data());
        hide();
    });
    connect(&cancelButton, &QPushButton::clicked, this, &QWidget::hide);
}

// Each box takes its value unchanged even when it is outside the box's default range.
void MouseSet::setData(const MouseSetData &d)
{
    setHolding(xBox, kPointMin, kPointMax, d.point.x());
    setHolding(yBox, kPointMin, kPointMax, d.point.y());
    setHolding(jitterXBox, 0, 100, d.jitterX);
    setHolding(jitterYBox, 0, 100, d.jitterY);
    setHolding(delayBox, 0, 1000000, d.delay);
    jitterBox.setChecked(d.jitter);
}

// The jitter amounts are read whether or not the jitter box is checked.
MouseSetData MouseSet::data() const
{
    MouseSetData d;
    d.point = QPoint(xBox.value(), yBox.value());
    d.jitter = jitterBox.isChecked();
    d.jitterX = jitterXBox.value();
    d.jitterY = jitterYBox.value();
    d.delay = delayBox.value();
    return d;
}

// The picker lives only for the duration of this call: it is destroyed on return, after exec has
// ended, and that destruction also drops the connection made here. While it runs it is listed in
// the window list, when there is one.
void MouseSet::pickPoint()
{
    auto picker = std::make_unique<FullScreen>();
    connect(picker.get(), &FullScreen::posSignals, this, [this, p = picker.get()](QPoint pos) {
        p->hide();
        setHolding(xBox, kPointMin, kPointMax, pos.x());
        setHolding(yBox, kPointMin, kPointMax, pos.y());
    });
    if (windowList)
        windowList->append(picker.get());
    picker->exec();
    if (windowList)
        windowList->removeAll(picker.get());
}
