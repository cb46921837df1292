// Shows every shared widget in its states, for checking their look by eye.
//   widget_gallery                 a window with the rendered states and buttons that open the
//                                  live widgets (prompt, dialog, ball, pickers, countdown)
//   widget_gallery --screenshot D  writes one PNG per state into folder D and exits
// Translucent windows are rendered over a light desktop colour, as a compositing desktop shows
// them (a bare X server without a compositor would show their transparent margins black).
#include "dialogs/dialog_factory.h"
#include "engine/action_kinds.h"
#include "engine/screen_capture.h"
#include "widgets/area_picker.h"
#include "widgets/colour_picker.h"
#include "widgets/countdown_overlay.h"
#include "widgets/dialog_frame.h"
#include "widgets/gui_setup.h"
#include "widgets/icon_cell.h"
#include "widgets/key_edits.h"
#include "widgets/point_picker.h"
#include "widgets/prompt_dialog.h"
#include "widgets/row_strips.h"
#include "widgets/status_ball.h"
#include "widgets/style_sheets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The light desktop colour that translucent windows are rendered over, so their transparent
// margins show as a desktop would and not black; `render` uses it unless given another backdrop.
const QColor kDesk(0xC9, 0xD3, 0xE3);

// One rendered state. In the `--screenshot` mode each is written as `name` plus ".png`; the
// gallery window shows only those under 1000 pixels high.
struct Shot
{
    QString name; // file name without extension
    QString caption; // what the picture shows
    // Any size. The gallery window scales pictures wider than 560 pixels down to 560 and leaves
    // out those 1000 or more pixels high.
    QPixmap picture;
};

// Renders a window (without showing it on the screen) over the desktop colour.
QPixmap render(QWidget *w, int margin = 16, const QColor &backdrop = kDesk)
{
    // The attribute must be set before `show()`, so the widget is polished, laid out and given its
    // style sheets without a window being mapped. `processEvents` then lets those pending events
    // run before the grab.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    QApplication::processEvents();
    const QPixmap own = w->grab();
    // Hidden again, so the widget is left as it was before the call.
    w->hide();
    // The window picture plus `margin` on every side: a 300 x 200 window with the default 16 gives
    // 332 x 232.
    QPixmap out(own.size() + QSize(2 * margin, 2 * margin));
    out.fill(backdrop);
    QPainter p(&out);
    // Drawn over the filled backdrop, so wherever the grab is transparent the backdrop colour
    // shows through.
    p.drawPixmap(margin, margin, own);
    return out;
}

// Several renders side by side with a caption under each.
QPixmap strip(const QList<QPair<QString, QPixmap>> &parts)
{
    // Each part adds its width plus a 20 pixel gap, and the strip is as tall as its tallest part.
    // For parts 100 x 80 and 150 x 120 this gives width 270 and height 120, so the strip is 290 x
    // 180.
    int width = 0, height = 0;
    for (const auto &part : parts) {
        width += part.second.width() + 20;
        height = std::max(height, part.second.height());
    }
    // The extra 20 in width gives a right margin equal to the left one. The extra 60 in height
    // holds the 20 pixels above the parts and the 30 pixel caption box that starts 4 pixels below
    // the tallest part.
    QPixmap out(width + 20, height + 60);
    out.fill(QColor(0xF0, 0xF2, 0xF6));
    QPainter p(&out);
    QFont f(QStringLiteral("黑体"));
    f.setPixelSize(14);
    p.setFont(f);
    // Parts are top-aligned at y 20 and advance by their own width plus 20. Each caption is
    // centred under its own part and placed below the tallest part, so all captions sit on one
    // line.
    int x = 20;
    for (const auto &part : parts) {
        p.drawPixmap(x, 20, part.second);
        p.drawText(
            QRect(x, 24 + height, part.second.width(), 30), Qt::AlignHCenter | Qt::AlignTop, part.first);
        x += part.second.width() + 20;
    }
    return out;
}

// Delivers a synthetic mouse move straight to the widget with `sendEvent`, which returns only
// after the widget has handled it. This lets the pickers be driven without moving the real
// pointer.
void sendMove(QWidget *w, QPoint pos)
{
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The left button is given both as the button that changed and as the held buttons, as in a real
// press. The global position comes from `mapToGlobal`, as in `sendMove`.
void sendPress(QWidget *w, QPoint pos)
{
    QMouseEvent e(
        QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Fills the dialog's `content` with a sample form: a combo box, a spin box, two radio buttons and
// two check boxes, each with its shared style sheet. Because the layout is parented to `content`,
// the dialog owns every widget made here. The radio buttons share one holder widget that carries
// the radio style sheet and spans both grid columns.
QWidget *actionForm(BaseDialog *d)
{
    auto *grid = new QGridLayout(&d->content);
    grid->setContentsMargins(30, 20, 30, 20);
    grid->setHorizontalSpacing(14);
    grid->addWidget(new QLabel(QStringLiteral("鼠标按键：")), 0, 0);
    auto *combo = new QComboBox;
    combo->addItems({ QStringLiteral("左键"), QStringLiteral("右键"), QStringLiteral("中键") });
    combo->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::ComboBox));
    combo->setFixedSize(160, 32);
    grid->addWidget(combo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("点击次数：")), 1, 0);
    auto *spin = new QSpinBox;
    spin->setValue(3);
    spin->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::SpinBox));
    spin->setFixedSize(160, 32);
    grid->addWidget(spin, 1, 1);
    auto *radios = new QWidget;
    radios->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::RadioButton));
    auto *radioRow = new QHBoxLayout(radios);
    radioRow->setContentsMargins(0, 0, 0, 0);
    auto *single = new QRadioButton(QStringLiteral("单击"));
    single->setChecked(true);
    radioRow->addWidget(single);
    radioRow->addWidget(new QRadioButton(QStringLiteral("双击")));
    grid->addWidget(radios, 2, 0, 1, 2);
    auto *check = new QCheckBox(QStringLiteral("保存坐标"));
    check->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::CheckBox));
    check->setChecked(true);
    grid->addWidget(check, 3, 0);
    auto *check2 = new QCheckBox(QStringLiteral("随机位置"));
    check2->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::CheckBox));
    grid->addWidget(check2, 3, 1);
    return &d->content;
}

// The form is filled first, then the content size is set to 420 x 200 before rendering.
QPixmap baseDialogShot()
{
    BaseDialog d(QStringLiteral("鼠标点击"));
    actionForm(&d);
    d.setContentSize(420, 200);
    return render(&d);
}

// `box` chooses whether the prompt has a check box, and `checked` sets that box's state. A
// non-empty `okText` renames the OK button, which is reached through the prompt's "ok" property
// holding a `QPushButton` pointer; an empty one keeps the default text.
QPixmap promptShot(const QString &text, bool box, bool checked, const QString &okText = QString())
{
    MyPrompt p(text, box);
    p.checkBox->setChecked(checked);
    if (!okText.isEmpty())
        p.property("ok").value<QPushButton *>()->setText(okText);
    return render(&p);
}

// Both timers are stopped right after `setStatus`, so the shown count stays as set. A given
// `counter` replaces the count: `CountDownPlain` shows it as a plain number, so -2 reads "-2",
// while other modes show it through `sphere::formatSeconds`.
QPixmap ballShot(int mode, const QString &text, int start, std::optional<int> counter = std::nullopt)
{
    sphere ball;
    ball.setStatus(mode, text, start, 1000);
    ball.tickTimer.stop();
    ball.dockTimer.stop();
    if (counter) {
        ball.counter = *counter;
        ball.counterLabel.setText(
            mode == sphere::CountDownPlain ? QString::number(*counter) : sphere::formatSeconds(*counter));
    }
    // The ball docks when shown; render it without that.
    ball.setAttribute(Qt::WA_DontShowOnScreen);
    return render(&ball, 12);
}

// Three rows of 44 pixels. Column 0 holds an icon cell, column 1 holds a plain number item, and
// column 2 holds a strip widget pushed to the left by a stretch. Row 0 gets `OperateWidget`, row 1
// gets `OperateWidget1(1)` and row 2 gets `OperateWidget1(0)`. The column widths add up to 480,
// four pixels less than the table's width.
QPixmap rowsShot()
{
    QTableWidget table(3, 3);
    table.setHorizontalHeaderLabels(
        { QStringLiteral("名称"), QStringLiteral("循环次数"), QStringLiteral("操作") });
    table.verticalHeader()->hide();
    table.setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::WhiteListPanel));
    table.setColumnWidth(0, 200);
    table.setColumnWidth(1, 110);
    table.setColumnWidth(2, 170);
    const QStringList names { QStringLiteral("录制1"), QStringLiteral("自动签到"),
        QStringLiteral("批量点击") };
    for (int r = 0; r < 3; ++r) {
        table.setRowHeight(r, 44);
        auto *cell = new MyTableWidgetItem(names[r], QStringLiteral(":/operate/photo/operate/file.png"));
        cell->setPaddingWidths(4, 4);
        table.setCellWidget(r, 0, cell);
        table.setItem(r, 1, new QTableWidgetItem(QString::number(r + 1)));
        QWidget *stripWidget = r == 0 ? static_cast<QWidget *>(new OperateWidget)
                                      : static_cast<QWidget *>(new OperateWidget1(r == 1 ? 1 : 0));
        auto *holder = new QWidget;
        auto *l = new QHBoxLayout(holder);
        l->setContentsMargins(8, 0, 0, 0);
        l->addWidget(stripWidget);
        l->addStretch();
        table.setCellWidget(r, 2, holder);
    }
    table.resize(484, 170);
    return render(&table);
}

// The key events are sent synchronously before the render, so each edit already holds its key when
// it is grabbed. One plain edit gets F5 as an event, while Tab is given with `setKey` and not
// sent. One hotkey edit gets F5 with Ctrl and Shift, and the other gets a lone Control press.
QPixmap keyEditsShot()
{
    QWidget w;
    w.setStyleSheet(QStringLiteral("QWidget {font: 16px \"黑体\";color: rgb(53, 61, 97);} "));
    auto *grid = new QGridLayout(&w);
    auto *empty = new MyLineEdit;
    auto *captured = new MyLineEdit;
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(captured, &f5);
    auto *tab = new MyLineEdit;
    tab->setKey(Qt::Key_Tab);
    auto *hot = new MyInputKeyWLineEdit;
    QKeyEvent ctrlF5(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(hot, &ctrlF5);
    auto *hotCtrl = new MyInputKeyWLineEdit;
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(hotCtrl, &ctrl);
    const QList<QPair<QString, QWidget *>> rows { { QStringLiteral("按键（空）"), empty },
        { QStringLiteral("按键 F5"), captured }, { QStringLiteral("按键 Tab"), tab },
        { QStringLiteral("热键 Ctrl+Shift+F5"), hot }, { QStringLiteral("热键 仅 Ctrl"), hotCtrl } };
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first), i, 0);
        rows[i].second->setFixedSize(200, 32);
        grid->addWidget(rows[i].second, i, 1);
    }
    return render(&w);
}

// Here the style sheets are picked by index, and each label starts with the index it shows. The
// host's background selector uses its object name, so the background colour applies only to the
// host and not to its children.
QPixmap styleSheetsShot()
{
    QWidget w;
    w.setStyleSheet(QStringLiteral("QWidget#sheetHost {background: #F5F6FA;} QLabel {font: 14px \"黑体\";}"));
    w.setObjectName(QStringLiteral("sheetHost"));
    auto *grid = new QGridLayout(&w);
    grid->setSpacing(14);
    auto *outlined = new QPushButton(QStringLiteral("测试"));
    outlined->setStyleSheet(MyDefine::styleSheets().at(6));
    outlined->setFixedSize(92, 32);
    auto *filled = new QPushButton(QStringLiteral("开始录制"));
    filled->setStyleSheet(MyDefine::styleSheets().at(9));
    filled->setFixedSize(120, 32);
    auto *panel = new QLabel(QStringLiteral("白色圆角面板"));
    panel->setStyleSheet(MyDefine::styleSheets().at(7));
    panel->setFixedSize(160, 40);
    auto *field = new QLabel(QStringLiteral("白色输入区"));
    field->setStyleSheet(MyDefine::styleSheets().at(8));
    field->setFixedSize(160, 40);
    grid->addWidget(new QLabel(QStringLiteral("6 描边按钮")), 0, 0);
    grid->addWidget(outlined, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("9 蓝色圆按钮")), 1, 0);
    grid->addWidget(filled, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("7 白色面板")), 2, 0);
    grid->addWidget(panel, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("8 白色字段")), 3, 0);
    grid->addWidget(field, 3, 1);
    // `sheet - 3` puts the list with sheet 3 in column 0 and the one with sheet 4 in column 1, on
    // rows 4 and 5. Twenty items fill each 150 pixel list.
    for (int sheet : { 3, 4 }) {
        auto *list = new QListWidget;
        for (int i = 1; i <= 20; ++i)
            list->addItem(QStringLiteral("宏文件 %1").arg(i));
        list->setStyleSheet(MyDefine::styleSheets().at(sheet));
        list->setFixedSize(180, 150);
        grid->addWidget(new QLabel(sheet == 3 ? QStringLiteral("3 白色列表") : QStringLiteral("4 灰色列表")),
            4, sheet - 3);
        grid->addWidget(list, 5, sheet - 3);
    }
    return render(&w);
}

// A margin of 0 makes the picture exactly the overlay's size. The dark backdrop shows only where
// the overlay itself is transparent.
QPixmap countdownShot()
{
    countdown overlay;
    overlay.numberLabel.setText(QStringLiteral("3"));
    overlay.messageLabel.setText(QStringLiteral("结束录制请按F9"));
    return render(&overlay, 0, QColor(0x50, 0x5A, 0x6E));
}

// A picker drawn at its window opacity over what the screen showed.
QPixmap overDesktop(const QPixmap &desktop, const QPixmap &picker, qreal opacity)
{
    QPixmap out = desktop;
    QPainter p(&out);
    p.setOpacity(opacity);
    p.drawPixmap(0, 0, picker);
    return out;
}

// The position text is fixed, and the refresh timer is stopped before the picker is shown so it
// does not run during the render.
QPixmap pointPickerShot(const QPixmap &desktop)
{
    FullScreen picker;
    picker.positionLabel.setText(QStringLiteral("(X:613,Y:427)"));
    picker.refreshTimer.stop();
    picker.setAttribute(Qt::WA_DontShowOnScreen);
    picker.show();
    QApplication::processEvents();
    const QPixmap own = picker.grab();
    picker.hide();
    return overDesktop(desktop, own, picker.windowOpacity());
}

// The press at (300, 200) and the move to (700, 480) drag out a 400 x 280 selection. The 640 x 480
// crop from (200, 120) to (840, 600) holds that selection with 100 pixels to its left, 80 above,
// 140 to its right and 120 below.
QPixmap areaPickerShot(const QPixmap &desktop)
{
    screenshot picker(nullptr);
    picker.setAttribute(Qt::WA_DontShowOnScreen);
    picker.show();
    sendPress(&picker, QPoint(300, 200));
    sendMove(&picker, QPoint(700, 480));
    QApplication::processEvents();
    const QPixmap own = picker.grab();
    picker.hide();
    return overDesktop(desktop, own, picker.windowOpacity()).copy(200, 120, 640, 480);
}

// The move to (160, 120) gives the picker a point to show. Unlike the other pickers, it is cropped
// to 400 x 420 from (40, 40) and not composited over the desktop.
QPixmap colourPickerShot()
{
    pixel1 picker(nullptr);
    picker.setAttribute(Qt::WA_DontShowOnScreen);
    picker.show();
    sendMove(&picker, QPoint(160, 120));
    QApplication::processEvents();
    const QPixmap own = picker.grab();
    picker.hide();
    return own.copy(40, 40, 400, 420);
}

// A window with a top row of buttons that open the live widgets, plus a label reporting their
// results. Below it, a scroll area holds the rendered states in two columns.
class Gallery : public QWidget
{
public:
    explicit Gallery(const QList<Shot> &shots)
    {
        setWindowTitle(QStringLiteral("Plenvo 控件一览"));
        setStyleSheet(QStringLiteral("QWidget {font: 14px \"黑体\";color: rgb(53, 61, 97);}"));
        auto *outer = new QVBoxLayout(this);
        auto *buttons = new QHBoxLayout;
        m_result = new QLabel(QStringLiteral("结果：无"));
        // Caption and action for each live button. Each action is connected to the button's
        // `clicked` signal with the gallery as context.
        const QList<QPair<QString, std::function<void()>>> live {
            { QStringLiteral("提示框"), [this] { openPrompt(); } },
            { QStringLiteral("对话框"), [this] { openDialog(); } },
            { QStringLiteral("悬浮球"), [this] { toggleBall(); } },
            { QStringLiteral("取点"), [this] { pickPoint(); } },
            { QStringLiteral("框选"), [this] { pickArea(); } },
            { QStringLiteral("取色"), [this] { pickColour(); } },
            { QStringLiteral("倒计时"), [this] { showCountdown(); } },
        };
        for (const auto &entry : live) {
            auto *b = new QPushButton(entry.first);
            b->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::OutlinedBlueButton));
            b->setFixedSize(80, 32);
            connect(b, &QPushButton::clicked, this, entry.second);
            buttons->addWidget(b);
        }
        buttons->addWidget(m_result);
        buttons->addStretch();
        outer->addLayout(buttons);

        auto *scroll = new QScrollArea;
        auto *page = new QWidget;
        auto *grid = new QGridLayout(page);
        int i = 0;
        for (const Shot &s : shots) {
            if (s.picture.height() >= 1000)
                continue; // full-screen states are only written as files
            auto *cell = new QVBoxLayout;
            auto *img = new QLabel;
            // Scaling to 560 keeps the aspect ratio, so two columns fit in the window's 1240 pixel
            // width.
            img->setPixmap(
                s.picture.width() > 560 ? s.picture.scaledToWidth(560, Qt::SmoothTransformation) : s.picture);
            cell->addWidget(img);
            cell->addWidget(new QLabel(s.caption));
            // `i / 2` gives the row and `i % 2` the column, so the shown states fill rows left to
            // right: 0 and 1 go on row 0, 2 and 3 on row 1, and so on. Skipped shots do not
            // advance `i`.
            grid->addLayout(cell, i / 2, i % 2, Qt::AlignTop | Qt::AlignLeft);
            ++i;
        }
        scroll->setWidget(page);
        outer->addWidget(scroll);
        resize(1240, 900);
    }

private:
    // Modal and on the stack. Each of the prompt's three signals is reported in the result label,
    // the first two with the number they carry.
    void openPrompt()
    {
        MyPrompt p(QStringLiteral("确定删除此宏文件吗？"), true, this);
        connect(&p, &MyPrompt::OKSignalse, this, [this](int n) { report(QStringLiteral("确定 %1").arg(n)); });
        connect(
            &p, &MyPrompt::ClearSignalse, this, [this](int n) { report(QStringLiteral("取消 %1").arg(n)); });
        connect(&p, &MyPrompt::closeSignalse, this, [this] { report(QStringLiteral("关闭")); });
        p.exec();
    }
    void openDialog()
    {
        BaseDialog d(QStringLiteral("鼠标点击"), this);
        actionForm(&d);
        d.setContentSize(420, 200);
        // Both buttons only hide the dialog, which ends its `exec()` loop.
        connect(&d.okButton, &QPushButton::clicked, &d, &QWidget::hide);
        connect(&d.cancelButton, &QPushButton::clicked, &d, &QWidget::hide);
        d.exec();
    }
    // The ball is built once, on the first click, and kept in `m_ball`. Every click after that
    // flips its visibility.
    void toggleBall()
    {
        if (!m_ball) {
            m_ball = std::make_unique<sphere>();
            connect(
                m_ball.get(), &sphere::doubleChlide, this, [this] { report(QStringLiteral("悬浮球双击")); });
            m_ball->setStatus(sphere::CountUp, QStringLiteral("录制中(F9)"), 0, 1000);
        }
        m_ball->setVisible(!m_ball->isVisible());
    }
    void pickPoint()
    {
        FullScreen picker;
        connect(&picker, &FullScreen::posSignals, this,
            [this](QPoint p) { report(QStringLiteral("点 (%1,%2)").arg(p.x()).arg(p.y())); });
        picker.exec();
    }
    void pickArea()
    {
        screenshot picker(nullptr);
        // The picker is the connection's context, so the connection goes with it. The lambda
        // reports the rectangle, then hides the picker.
        connect(&picker, &screenshot::rectSignalse, &picker, [this, &picker](QRect r) {
            report(QStringLiteral("区域 (%1,%2,%3,%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
            picker.hide();
        });
        picker.exec();
    }
    void pickColour()
    {
        pixel1 picker(nullptr);
        connect(&picker, &pixel1::pointSignalse, &picker, [this, &picker](QColor c) {
            report(QStringLiteral("颜色 %1").arg(c.name()));
            picker.hide();
        });
        picker.exec();
    }
    // The overlay is reused across calls. `m_left` starts at 3, and a one second timer lowers it:
    // the first tick shows "2", the second "1", and the third reaches 0, hides the overlay and
    // deletes the timer. Each number therefore stays up for one second.
    void showCountdown()
    {
        if (!m_countdown)
            m_countdown = std::make_unique<countdown>();
        m_countdown->numberLabel.setText(QStringLiteral("3"));
        m_countdown->messageLabel.setText(QStringLiteral("结束录制请按F9"));
        m_countdown->showMaximized();
        m_left = 3;
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (--m_left <= 0) {
                m_countdown->hide();
                timer->deleteLater();
                return;
            }
            m_countdown->numberLabel.setText(QString::number(m_left));
        });
        timer->start(1000);
    }
    // Every live widget reports through here, and each report replaces the previous one.
    void report(const QString &s) { m_result->setText(QStringLiteral("结果：") + s); }

    QLabel *m_result = nullptr;
    std::unique_ptr<sphere> m_ball;
    std::unique_ptr<countdown> m_countdown;
    // Seconds left on the countdown, shared between `showCountdown` and its timer's lambda.
    int m_left = 0;
};

// Every step dialog as a new step opens it, in a macro of five steps.
QList<Shot> dialogShots()
{
    QList<Shot> shots;
    for (int kind = 0; kind < kActionKindCount; ++kind) {
        const auto d = createActionDialog(kind, StepCount(5));
        if (!d)
            continue;
        const QString name = QStringLiteral("20_dialog_%1_%2")
                                 .arg(kind, 2, 10, QLatin1Char('0'))
                                 .arg(actionKindInfo(kind)->name);
        // Prints the dialog's width less 40 and height less 129 next to the shot name.
        printf("%s: content %dx%d\n", qPrintable(name), d->width() - 40, d->height() - 129);
        shots << Shot { name, QString(), render(d.get()) };
    }
    return shots;
}

// These seven shots are rendered off-screen and need nothing from the screen, so they are ready
// before the gallery window is built.
QList<Shot> renderStates()
{
    QList<Shot> shots;
    shots << Shot { "01_base_dialog", QStringLiteral("BaseDialog：内容 420×200，样式表 0/1/2/5"),
        baseDialogShot() };
    shots << Shot { "02_prompts",
        QStringLiteral("MyPrompt：无勾选框 / 勾选框已选 / 确定改为“继续退出” / 长文本换行"),
        strip({ { QStringLiteral("无勾选框"),
                    promptShot(QStringLiteral("确定删除此宏文件吗？"), false, false) },
            { QStringLiteral("勾选框已选"), promptShot(QStringLiteral("确定删除此录制吗？"), true, true) },
            { QStringLiteral("按钮改名"),
                promptShot(
                    QStringLiteral("正在运行，确定退出吗？"), false, false, QStringLiteral("继续退出")) },
            { QStringLiteral("长文本"),
                promptShot(QStringLiteral(
                               "当前宏文件正在运行，关闭编辑器之前请先停止运行，否则未保存的修改将会丢失。"),
                    false, false) } }) };
    shots << Shot {
        "03_ball_states", QStringLiteral("sphere：空闲 / 录制计时 1:15 / 倒计时 1:2 / 长文本 8px / 负数"),
        strip({ { QStringLiteral("空闲"), ballShot(sphere::Idle, QStringLiteral("Tavrin鼠标"), 0) },
            { QStringLiteral("计时"), ballShot(sphere::CountUp, QStringLiteral("录制中(F9)"), 0, 75) },
            { QStringLiteral("倒计时"), ballShot(sphere::CountDown, QStringLiteral("播放中(F10)"), 3725) },
            { QStringLiteral("11 字"), ballShot(sphere::CountUp, QStringLiteral("运行中(Alt+F6)"), 0, 8) },
            { QStringLiteral("负数"), ballShot(sphere::CountDownPlain, QStringLiteral("倒计时"), 0, -2) } })
    };
    shots << Shot { "04_rows",
        QStringLiteral("MyTableWidgetItem 与 OperateWidget / OperateWidget1(1) / OperateWidget1(0)"),
        rowsShot() };
    shots << Shot { "05_key_edits", QStringLiteral("MyLineEdit 与 MyInputKeyWLineEdit"), keyEditsShot() };
    shots << Shot { "06_style_sheets", QStringLiteral("样式表 3、4、6、7、8、9"), styleSheetsShot() };
    shots << Shot { "07_countdown", QStringLiteral("countdown：主屏大小，数字 90px、文字 50px"),
        countdownShot() };
    return shots;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Font substitutions and resources are set up before any widget is built or rendered.
    plenvo::installFontSubstitutions();
    plenvo::registerResources();

    const QStringList args = app.arguments();
    // `--screenshot` needs a folder after it. Without one, as when it is the last argument, the
    // gallery opens interactively.
    const int at = args.indexOf(QStringLiteral("--screenshot"));
    QList<Shot> shots = renderStates();
    // The gallery is built from the shots as they are now, so the shots appended below are only
    // written to files.
    Gallery gallery(shots);
    if (at < 0 || at + 1 >= args.size()) {
        gallery.show();
        return app.exec();
    }

    const QDir out(args.at(at + 1));
    QDir().mkpath(out.path());
    // The gallery is placed at the origin, shown, and waited for until exposed, then given 200 ms
    // more. The screen grab then shows it drawn, and that grab serves as the desktop the two
    // picker shots are composited over.
    gallery.move(0, 0);
    gallery.show();
    if (!QTest::qWaitForWindowExposed(&gallery))
        return 1;
    QTest::qWait(200);
    const QPixmap desktop = MyDefine::grabAllScreens();
    shots << Shot { "00_gallery", QString(), desktop };
    shots << Shot { "08_point_picker", QString(), pointPickerShot(desktop) };
    shots << Shot { "09_area_picker", QString(), areaPickerShot(desktop) };
    shots << Shot { "10_colour_picker", QString(), colourPickerShot() };
    shots << dialogShots();
    int failures = 0;
    // Every shot is tried even after a failed save. Each failure is reported on stderr, and any
    // failure makes the exit status 1.
    for (const Shot &s : shots) {
        const QString file = out.filePath(s.name + QStringLiteral(".png"));
        if (!s.picture.save(file)) {
            fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
