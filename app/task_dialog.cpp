/*
 * Builds the scheduler's task dialog. buildSchedulerFrame makes the shared frameless frame with a
 * shadowed card and a title bar, and Create fills that card's layout with a body of four caption
 * and field rows plus a button bar. After building the form, the constructor connects cancel to
 * hide, the two radio buttons to startEdit's display format, and the list's highlighting to the
 * box's tooltip. refillRecordings and selectRecording keep the combo box, its tooltips and the
 * name label in step, while the public fields let the scheduler read the choice and connect
 * okButton.
 */
#include "app/task_dialog.h"

#include "widgets/dialog_frame.h"
#include "widgets/window_geometry.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

const char *const kFieldSheet
    = "QLabel{background-color: #ffffff;border: 1px solid #eeeeee;border-radius: 5px;"
      "font: 16px \"黑体\";color: rgb(93, 100, 129);padding-left: 10px;}";
const char *const kBoxSheet
    = "QComboBox{background-color: #ffffff;border: 1px solid #eeeeee;border-radius: 5px;font: 16px \"黑体\";"
      "color: rgb(93, 100, 129);padding-left: 10px;}"
      "QComboBox::drop-down{border: 0px;width: 30px;}"
      "QComboBox::down-arrow{image: url(:/homePage/photo/homePage/xioala.png);}"
      "QComboBox QAbstractItemView{background-color: #ffffff;font: 14px \"黑体\";color: rgb(93, 100, 129);"
      "outline: 0px;}"
      "QComboBox QAbstractItemView::item{height: 30px;}";
const char *const kRadioSheet
    = "QRadioButton{font: 16px \"黑体\";color: #3670F7;}"
      "QRadioButton::indicator:unchecked{image: url(:/homePage/photo/homePage/checkBocNo1.png);}"
      "QRadioButton::indicator:checked{image: url(:/homePage/photo/homePage/checkBocYes1.png);}";
const char *const kStartSheet
    = "QDateTimeEdit{background-color: #ffffff;border: 1px solid #eeeeee;border-radius: 5px;font: 19px "
      "\"黑体\";"
      "color: rgb(93, 100, 129);padding-left: 10px;}"
      "QDateTimeEdit::up-button{subcontrol-origin: border;subcontrol-position: top right;width: 16px;"
      "border-image: url(:/Plenvo/images/shangfan.png);}"
      "QDateTimeEdit::down-button{subcontrol-origin: border;subcontrol-position: bottom right;width: 16px;"
      "border-image: url(:/Plenvo/images/xiafan.png);}";
const char *const kCaptionSheet = "QLabel{font: 16px \"黑体\";color: #353D61;background: transparent;}";
// Display format of a one-time task; a daily task shows only the time.
const char *const kFullFormat = "yyyy-MM-dd HH:mm:ss";

// One form row: the caption on the left, a stretch, then the field fixed at 300 x 35 on the right.
// The row has no parent, so the caller must add it to a layout.
QHBoxLayout *fieldRow(const QString &caption, QWidget *field)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(caption);
    label->setStyleSheet(QLatin1String(kCaptionSheet));
    row->addWidget(label);
    row->addStretch();
    field->setFixedSize(300, 35);
    row->addWidget(field);
    return row;
}

} // namespace

// The card sits at (10, 10) inside the translucent window, leaving a transparent margin around it.
// The card's layout has no margins, so the title bar, fixed to the card's width, fills the card
// edge to edge.
QVBoxLayout *buildSchedulerFrame(
    QDialog *window, QSize windowSize, QSize cardSize, const QString &title, QPushButton *closeButton)
{
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setFixedSize(windowSize);
    window->setWindowTitle(title);

    auto *card = new QWidget(window);
    card->setObjectName(QStringLiteral("card"));
    card->setGeometry(QRect(QPoint(10, 10), cardSize));
    // Must come after setGeometry, since it is passed the card's final rectangle.
    desktop::setShownPart(window, card->geometry());
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#card{background-color: #F5F6FA;border-radius: 6px;}"));
    frame::addShadow(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleBar = new QWidget;
    titleBar->setFixedSize(cardSize.width(), 47);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("QWidget{background-color: #ffffff;}"));
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(20, 12, 20, 12);
    auto *titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(
        QStringLiteral("QLabel{background: transparent;font: 16px \"黑体\";color: rgb(93, 100, 129);}"));
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    closeButton->setFixedSize(23, 23);
    closeButton->setIcon(QIcon(QStringLiteral(":/title/photo/title/close.png")));
    closeButton->setIconSize(QSize(23, 23));
    closeButton->setStyleSheet(QStringLiteral("QPushButton{background: #ffffff;border: 0px;} "
                                              "QPushButton:hover{background: #bbbbbb;border: 0px;}"));
    // The close button only hides the window, so the same dialog is shown again later.
    QObject::connect(closeButton, &QPushButton::clicked, window, &QWidget::hide);
    titleRow->addWidget(closeButton);
    layout->addWidget(titleBar);
    return layout;
}

Create::Create()
{
    buildForm();
    connect(&cancelButton, &QPushButton::clicked, this, &QWidget::hide);
    // Only the display format changes; startEdit keeps its full date and time in both modes.
    connect(&onceButton, &QRadioButton::clicked, this, [this] { startEdit.setDisplayFormat(kFullFormat); });
    connect(&dailyButton, &QRadioButton::clicked, this, [this] { startEdit.setDisplayFormat("HH:mm:ss"); });
    // highlighted fires as the pointer moves over the popup list, so the tooltip follows the item
    // under it rather than the current one.
    connect(&recordingBox, qOverload<int>(&QComboBox::highlighted), this,
        [this](int i) { recordingBox.setToolTip(recordingBox.itemText(i)); });
}

void Create::buildForm()
{
    // Card height 385 = title bar 47 + body 286 + button bar 52.
    QVBoxLayout *layout = buildSchedulerFrame(
        this, QSize(760, 585), QSize(560, 385), QStringLiteral("添加定时任务"), &closeButton);

    auto *body = new QWidget;
    body->setFixedSize(560, 286);
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("QWidget{background-color: #F5F6FA;}"));
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(40, 50, 40, 50);
    rows->setSpacing(20);

    nameLabel.setStyleSheet(QLatin1String(kFieldSheet));
    rows->addLayout(fieldRow(QStringLiteral("任务名字"), &nameLabel));

    // An editable box with a read-only line edit can show the placeholder when it has no items,
    // while the user still cannot type a path.
    recordingBox.setEditable(true);
    recordingBox.lineEdit()->setReadOnly(true);
    recordingBox.lineEdit()->setPlaceholderText(QStringLiteral("暂无录制文件"));
    // A plain list view with a styled delegate makes the style sheet's item rules, such as the
    // 30px item height, apply to the popup.
    recordingBox.setView(new QListView(&recordingBox));
    recordingBox.setItemDelegate(new QStyledItemDelegate(&recordingBox));
    recordingBox.setStyleSheet(QLatin1String(kBoxSheet));
    rows->addLayout(fieldRow(QStringLiteral("选择定时运行录制文件"), &recordingBox));

    auto *modes = new QWidget;
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    onceButton.setText(QStringLiteral("定时"));
    dailyButton.setText(QStringLiteral("每天"));
    onceButton.setStyleSheet(QLatin1String(kRadioSheet));
    dailyButton.setStyleSheet(QLatin1String(kRadioSheet));
    // One-time is the default, which matches the full format set on startEdit below. Both buttons
    // share the modes widget, so they exclude each other.
    onceButton.setChecked(true);
    modeRow->addWidget(&onceButton);
    modeRow->addWidget(&dailyButton);
    rows->addLayout(fieldRow(QStringLiteral("触发时间"), modes));

    startEdit.setDisplayFormat(kFullFormat);
    startEdit.setStyleSheet(QLatin1String(kStartSheet));
    rows->addLayout(fieldRow(QStringLiteral("开始时间"), &startEdit));
    layout->addWidget(body);

    auto *buttonBar = new QWidget;
    buttonBar->setFixedHeight(52);
    buttonBar->setAttribute(Qt::WA_StyledBackground);
    buttonBar->setStyleSheet(QStringLiteral("QWidget{background-color: #ffffff;}"));
    auto *barRow = new QHBoxLayout(buttonBar);
    barRow->setContentsMargins(30, 10, 30, 10);
    barRow->setSpacing(10);
    barRow->addStretch();
    // okButton is not connected here; the scheduler connects it.
    frame::styleRoundButton(&cancelButton, QStringLiteral("取消"), frame::kCancelButtonSheet);
    frame::styleRoundButton(&okButton, QStringLiteral("确定"), frame::kOkButtonSheet);
    barRow->addWidget(&cancelButton);
    barRow->addWidget(&okButton);
    layout->addWidget(buttonBar);
}

void Create::refillRecordings(const QList<RecordingFileEntry> &recordings)
{
    recordingBox.clear();
    for (const RecordingFileEntry &e : recordings) {
        recordingBox.addItem(e.pathText());
        // Each item carries its full path as a tooltip, shown while it is highlighted in the list.
        recordingBox.setItemData(recordingBox.count() - 1, e.pathText(), Qt::ToolTipRole);
    }
    if (!recordings.isEmpty())
        nameLabel.setText(recordings.first().nameText());
    // After a refill this is the first path, or empty when there are no recordings.
    recordingBox.setToolTip(recordingBox.currentText());
}

void Create::selectRecording(int i)
{
    recordingBox.setToolTip(recordingBox.itemText(i));
    recordingBox.setCurrentIndex(i);
    // The name is the last part of the path, so "C:/rec/macro1" gives "macro1". This differs from
    // nameText, which refillRecordings uses.
    nameLabel.setText(QDir(recordingBox.itemText(i)).dirName());
}
