/*
 * Builds the shared scrolling form of the recognition step dialogs: a target block that can
 * include a search area, a threshold and a test button, then a block for attempt count and
 * interval, then a block for the follow-up on success or failure. The constructor sets up the
 * page, a subclass adds its target rows, and then finishForm, finishRecognition and
 * connectOwnSignals complete and wire the form. Rows land wherever formLayout points at that
 * moment, so the order of the layout switches decides which block gets each row. A test moves the
 * dialog off the desktop, waits on a single-shot timer and then runs against a scratch record
 * written from the form. A per-kind flag shared by all instances keeps a second test of the same
 * kind from starting while one is running.
 */
#include "dialogs/recognition_dialogs.h"

#include "widgets/area_picker.h"
#include "widgets/style_sheets.h"
#include "widgets/text_fit.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>

#include <array>

namespace {

// One running flag per recognition kind, shared by every dialog instance; as a function-local
// static it starts all false on first use.
std::array<bool, 4> &runningTests()
{
    static std::array<bool, 4> running {};
    return running;
}

bool &runningOf(ActionKind kind)
{
    // Slots are counted from findPicture, which maps to slot 0, so only the four kinds starting
    // there have a flag.
    return runningTests()[std::size_t(int(kind) - int(ActionKind::findPicture))];
}

QString sheet(int index)
{
    // Looks up one of the shared style sheets by its StyleSheetSet index.
    return MyDefine::styleSheets().at(index);
}

QWidget *makeBlock(QVBoxLayout **layout, const QMargins &margins)
{
    // Creates a parentless block and returns its vertical layout through the out-parameter, so the
    // caller can add the block to the page and then point formLayout at it; adding the block to
    // the page gives it its parent.
    auto *block = new QWidget;
    *layout = new QVBoxLayout(block);
    (*layout)->setContentsMargins(margins);
    (*layout)->setSpacing(20);
    return block;
}

// A modal dialog with an event loop of its own; the picker hides itself when it reports.
template <class Picker> void runPicker(Picker &picker)
{
    picker.exec();
    // The picker's cover must have left the screen before anything grabs it.
    QEventLoop settle;
    // A local event loop, unlike a sleep, keeps repaints flowing during the 150 ms wait.
    QTimer::singleShot(150, &settle, &QEventLoop::quit);
    settle.exec();
}

} // namespace

RecognitionDialog::RecognitionDialog(
    ActionKind kind, const Texts &texts, const StepListView &steps, QWidget *parent)
    : ActionDialog(kind, QString::fromUtf8(texts.title), parent)
    , m_texts(texts)
    , m_steps(steps.stepCount())
{
    // Here formLayout holds only the scroll area, so it gets no padding; the page inside carries
    // the 50/40 margins.
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    scrollArea = new QScrollArea(&content);
    // Resizable, so the page follows the viewport width and scrolls only when its rows outgrow the
    // height.
    scrollArea->setWidgetResizable(true);
    scrollArea->setStyleSheet(sheet(StyleSheetSet::GreyListPanel));
    scrollArea->setVerticalScrollBar(new QScrollBar(Qt::Vertical, scrollArea));
    formLayout->addWidget(scrollArea);
    auto *page = new QWidget;
    scrollArea->setWidget(page);
    m_pageLayout = new QVBoxLayout(page);
    m_pageLayout->setContentsMargins(50, 40, 50, 40);
    m_pageLayout->setSpacing(20);

    // Rows go where formLayout points: the page, then each block in turn.
    formLayout = m_pageLayout;
    // The header goes onto the page, because formLayout was just pointed there.
    addHeader(QString::fromUtf8(texts.description));
    m_pageLayout->addWidget(makeBlock(&targetLayout, QMargins(20, 20, 20, 20)));
    // Rows the subclass adds next, such as addAreaRows, fill the target block.
    formLayout = targetLayout;
    // Single shot: each click of the test button runs at most one test.
    m_testTimer.setSingleShot(true);
}

RecognitionDialog::~RecognitionDialog()
{
    // Releases the shared flag if this dialog was mid-test; otherwise no dialog of this kind could
    // start a test again.
    if (m_testing)
        runningOf(kind()) = false;
    if (foundMarker)
        foundMarker->deleteLater();
}

// Tells callers whether any dialog of this kind is testing right now.
bool RecognitionDialog::testRunning(ActionKind kind)
{
    return runningOf(kind);
}

void RecognitionDialog::addAreaRows()
{
    // Adds the area rows to the layout formLayout currently points at, which is the target block
    // when called straight after the constructor.
    areaCheck = makeCheck(QStringLiteral("指定区域"));
    textfit::atLeast(areaCheck, QSize(84, 23));
    x1Spin = makeSpin(0, 99999, 0);
    y1Spin = makeSpin(0, 99999, 0);
    x2Spin = makeSpin(0, 99999, 0);
    y2Spin = makeSpin(0, 99999, 0);
    pickAreaButton = new QPushButton(QStringLiteral("选取区域"), &content);
    pickAreaButton->setFixedSize(74, 30);
    pickAreaButton->setStyleSheet(sheet(StyleSheetSet::OutlinedBlueButton));
    addRow({ areaCheck, makeLabel(QStringLiteral("X1")), x1Spin, makeLabel(QStringLiteral("Y1")), y1Spin,
        pickAreaButton, makeHelpIcon(QStringLiteral("指定区域越小效率越高")) });
    // The blank 84×23 label matches the checkbox's minimum width, so X2 and Y2 line up under X1
    // and Y1.
    addRow({ makeLabel(QString(), QSize(84, 23)), makeLabel(QStringLiteral("X2")), x2Spin,
        makeLabel(QStringLiteral("Y2")), y2Spin });
}

QRect RecognitionDialog::area() const
{
    // Built from two corners, so QRect's width is x2 - x1 + 1: x1=10 and x2=50 give a width of 41.
    return QRect(QPoint(x1Spin->value(), y1Spin->value()), QPoint(x2Spin->value(), y2Spin->value()));
}

// A rectangle with an empty side would be searched as the whole screen by the step: refused
// here instead. Corners the wrong way round are fine: the search puts them in order.
QString RecognitionDialog::areaRefusal() const
{
    // With no area box, or the box unchecked, there is nothing to refuse.
    if (!areaCheck || !areaCheck->isChecked())
        return QString();
    // Only a zero width or height is refused: x1=x2=100 fails, while x1=200 and x2=100 pass.
    return x2Spin->value() != x1Spin->value() && y2Spin->value() != y1Spin->value()
        ? QString()
        : QStringLiteral("查找区域不能为0");
}

void RecognitionDialog::finishForm()
{
    // Must run after the subclass's own target rows. It completes the target block, adds the two
    // further blocks by pointing formLayout at each block and back at the page, and leaves
    // formLayout on the page.
    thresholdSpin = makeSpin(0, m_texts.thresholdMaximum, m_texts.thresholdValue);
    auto *thresholdRow = addRow({ makeLabel(QString::fromUtf8(m_texts.thresholdCaption)), thresholdSpin });
    // Index 2 places the percent sign right after the caption and the spin box.
    if (m_texts.percent)
        thresholdRow->insertWidget(2, makeLabel(QStringLiteral("%")));
    // Inserting before the row's last item keeps the help icon ahead of whatever addRow put at the
    // end of the row.
    thresholdRow->insertWidget(
        thresholdRow->count() - 1, makeHelpIcon(QString::fromUtf8(m_texts.thresholdHelp)));
    testButton = new QPushButton(QString::fromUtf8(m_texts.testCaption), &content);
    testButton->setFixedSize(224, 32);
    testButton->setStyleSheet(sheet(StyleSheetSet::BlueRoundButton));
    QHBoxLayout *testRow = addRow({ testButton });
    testRow->insertStretch(0);

    formLayout = m_pageLayout;
    addSectionHeading(QStringLiteral("次数与间隔"));
    QVBoxLayout *attempts = nullptr;
    m_pageLayout->addWidget(makeBlock(&attempts, QMargins(20, 20, 20, 20)));
    formLayout = attempts;
    fixedCountRadio = makeRadio(QString::fromUtf8(m_texts.firstRadio));
    fixedCountRadio->setChecked(true);
    countSpin = makeSpin(m_texts.countMinimum, 9999, 1, QSize(64, 30));
    addRow({ makeLabel(QString::fromUtf8(m_texts.attemptsCaption), QSize(64, 23)), fixedCountRadio, countSpin,
        makeLabel(QStringLiteral("次")),
        makeHelpIcon(QStringLiteral("一般查找一次即可，多次一般用于查找动图")) });
    untilFoundRadio = makeRadio(QStringLiteral("循环识别，直到找到为止"));
    addRow({ makeLabel(QString(), QSize(64, 23)), untilFoundRadio });
    interval = { makeSpin(0, 999, 10), makeUnitCombo() };
    addRow({ makeLabel(QStringLiteral("时间间隔")), makeLabel(QStringLiteral("每隔")), interval.value,
        interval.unit, makeLabel(QStringLiteral("进行一次识别")) });
    // The interval is the one pair this form ties to the last-used delay.
    lastDelayPairs = { interval };

    formLayout = m_pageLayout;
    addSectionHeading(QStringLiteral("后续动作"));
    QVBoxLayout *follow = nullptr;
    m_pageLayout->addWidget(makeBlock(&follow, QMargins(0, 10, 0, 10)));
    formLayout = follow;
    onFoundCheck = makeCheck(QStringLiteral("鼠标动作"));
    onFoundCheck->setChecked(true);
    mouseActionCombo
        = makeCombo({ QStringLiteral("移动到"), QStringLiteral("左键单击"), QStringLiteral("左键双击"),
                        QStringLiteral("右键单击"), QStringLiteral("右键双击"), QStringLiteral("中键单击"),
                        QStringLiteral("中键双击"), QStringLiteral("保存坐标") },
            QSize(120, 36));
    QWidget *after = nullptr;
    // Kinds with an afterAction text show it as fixed text; the others offer a choice of click
    // point.
    if (m_texts.afterAction) {
        after = makeLabel(QString::fromUtf8(m_texts.afterAction));
    } else {
        clickPointCombo = makeCombo(m_texts.clickPoints, QSize(180, 36));
        after = clickPointCombo;
    }
    addRow(
        { makeLabel(QStringLiteral("若查找成功"), QSize(80, 23)), onFoundCheck, mouseActionCombo, after }, 4);
    // The order must match NextStep, because showStepBoxes compares the combo index with
    // NextStep::jumpToStep.
    const QStringList next = { QStringLiteral("继续下一个动作"), QStringLiteral("结束全部动作"),
        QStringLiteral("从第一个动作重新开始"), QStringLiteral("跳转到其他步骤") };
    foundNextCombo = makeCombo(next, QSize(200, 36));
    // The 8-bit step fields hold steps up to 127.
    foundStepSpin = makeStepSpin(m_steps, QSize(56, 36), 127);
    // Stays hidden until "跳转到其他步骤" is chosen; showStepBoxes toggles it.
    foundStepSpin->hide();
    addRow({ makeLabel(QString(), QSize(80, 23)), makeLabel(QStringLiteral("然后")), foundNextCombo,
               foundStepSpin },
        4);
    onMissingCheck = makeCheck(QStringLiteral("等待时长"));
    onMissingCheck->setChecked(true);
    missingWait = { makeSpin(0, 999, 10), makeUnitCombo() };
    addRow({ makeLabel(QStringLiteral("若查找失败"), QSize(80, 23)), onMissingCheck, missingWait.value,
               missingWait.unit },
        4);
    missingNextCombo = makeCombo(next, QSize(200, 36));
    // Only the find-picture kind lifts the 127 cap on the failure branch's jump step.
    missingStepSpin = makeStepSpin(m_steps, QSize(56, 36), kind() == ActionKind::findPicture ? INT_MAX : 127);
    missingStepSpin->hide();
    addRow({ makeLabel(QString(), QSize(80, 23)), makeLabel(QStringLiteral("然后")), missingNextCombo,
               missingStepSpin },
        4);
    // Later rows then go below the blocks, onto the page.
    formLayout = m_pageLayout;
}

void RecognitionDialog::addSectionHeading(const QString &text)
{
    QLabel *label = makeLabel(text);
    // A grey caption next to a 380×1 horizontal rule, added to the page, since every caller points
    // formLayout there first.
    label->setStyleSheet(QStringLiteral("color: #a6a6a6;"));
    auto *line = new QFrame(&content);
    line->setFrameShape(QFrame::HLine);
    line->setFixedSize(380, 1);
    line->setStyleSheet(QStringLiteral("background-color: #a6a6a6;"));
    addRow({ label, line });
}

void RecognitionDialog::showStepBoxes()
{
    foundStepSpin->setHidden(foundNextCombo->currentIndex() != int(NextStep::jumpToStep));
    missingStepSpin->setHidden(missingNextCombo->currentIndex() != int(NextStep::jumpToStep));
}

void RecognitionDialog::finishRecognition()
{
    // Called after finishForm, once every row exists.
    finishConstruction(600, 570);
    // The page scrolls: the window keeps its height whatever the rows need.
    setContentSize(600, 570);
}

void RecognitionDialog::connectOwnSignals()
{
    // The button exists only when the subclass called addAreaRows.
    if (pickAreaButton) {
        connect(pickAreaButton, &QPushButton::clicked, this, [this] {
            const QRect r = pickAreaRect();
            // A null rectangle means the picker closed without a selection, and the spin boxes
            // keep their values.
            if (r.isNull())
                return;
            x1Spin->setValue(r.x());
            y1Spin->setValue(r.y());
            // x2 is one past QRect's right edge: a pick at x=10 with width 40 stores x2=50, which
            // area() turns back into a width of 41.
            x2Spin->setValue(r.x() + r.width());
            y2Spin->setValue(r.y() + r.height());
        });
    }
    connect(testButton, &QPushButton::clicked, this, &RecognitionDialog::startTest);
    connect(foundNextCombo, QOverload<int>::of(&QComboBox::activated), this, [this] { showStepBoxes(); });
    connect(missingNextCombo, QOverload<int>::of(&QComboBox::activated), this, [this] { showStepBoxes(); });
    // Each firing tests a fresh record written from the current form, so unsaved edits are what
    // gets tested.
    connect(&m_testTimer, &QTimer::timeout, this, [this] { runTest(scratchRecord()); });
}

QRect RecognitionDialog::pickAreaRect()
{
    // Stays null unless the picker reports a rectangle.
    QRect picked;
    screenshot picker(nullptr);
    connect(&picker, &screenshot::rectSignalse, &picker, [&picked, &picker](QRect r) {
        picked = r;
        // Hiding the picker is what ends its exec in runPicker.
        picker.hide();
    });
    runPicker(picker);
    return picked;
}

void RecognitionDialog::startTest()
{
    // A form refusal is shown even while another test of this kind runs. With a valid form, a
    // running test turns the click into a no-op. The idle-only check is asked only when no test is
    // running.
    QString message = testRefusal();
    if (message.isEmpty() && testRunning(kind()))
        return;
    if (message.isEmpty())
        message = testRefusalWhenIdle();
    if (!message.isEmpty()) {
        showValidationPrompt(message);
        return;
    }
    testButton->setText(QStringLiteral("检测中..."));
    // Both flags are set, so endTest and the destructor release the shared flag only when this
    // dialog took it.
    runningOf(kind()) = true;
    m_testing = true;
    stepAside();
    // The screen shows what lay under the dialog by the time the timer fires.
    m_testTimer.start(100);
}

void RecognitionDialog::endTest()
{
    stepBack();
    testButton->setText(QString::fromUtf8(m_texts.testCaption));
    // An idle dialog ending a test must not clear a flag another dialog holds.
    if (m_testing)
        runningOf(kind()) = false;
    m_testing = false;
}

void RecognitionDialog::cancelTest()
{
    // Stopping the timer first keeps a pending test from firing after the dialog has been moved
    // back.
    m_testTimer.stop();
    endTest();
}

void RecognitionDialog::fitWidthToPage()
{
    QWidget *page = scrollArea->widget();
    // Width = the page's minimum hint + the scroll bar + the frame on both sides, e.g. 520 + 17 +
    // 2 = 539. The window only grows, and its height stays 570.
    const int needed = page->minimumSizeHint().width() + scrollArea->verticalScrollBar()->sizeHint().width()
        + 2 * scrollArea->frameWidth();
    if (needed > content.width())
        setContentSize(needed, 570);
}

void RecognitionDialog::showEvent(QShowEvent *e)
{
    // Only now are the rows polished with the fonts of the style sheets.
    if (!e->spontaneous())
        fitWidthToPage();
    ActionDialog::showEvent(e);
}

void RecognitionDialog::hideEvent(QHideEvent *e)
{
    // A closed dialog shows no result: its test ends here and the next may start at once.
    if (m_testing)
        cancelTest();
    ActionDialog::hideEvent(e);
}

MacroDialogNode RecognitionDialog::scratchRecord()
{
    // A new record of this kind, filled from the form only for the test and never handed to the
    // editor.
    const MacroDialogNode scratch = createActionData(int(kind()));
    writeForm(scratch);
    return scratch;
}

// Moved beyond the desktop rather than hidden: hiding would end the dialog's modal run.
void RecognitionDialog::stepAside()
{
    // Remembered so stepBack can return the dialog to this spot.
    m_placeBeforeTest = pos();
    const QRect desktop = QApplication::primaryScreen()->virtualGeometry();
    // x = desktop left - width - 100: a desktop starting at 0 and a 600 px dialog give x = -700,
    // off every screen.
    move(desktop.left() - width() - 100, desktop.top());
}

void RecognitionDialog::stepBack()
{
    if (!m_placeBeforeTest.isNull() || pos() != m_placeBeforeTest)
        move(m_placeBeforeTest);
}

void RecognitionDialog::showFoundMarker(QWidget *marker, QPoint topLeft)
{
    // Only one marker at a time: the previous one is scheduled for deletion.
    if (foundMarker)
        foundMarker->deleteLater();
    marker->setWindowFlag(Qt::FramelessWindowHint);
    marker->setWindowFlag(Qt::Tool);
    marker->setWindowFlag(Qt::WindowStaysOnTopHint);
    // At 30% opacity the found spot stays visible under the marker.
    marker->setWindowOpacity(0.3);
    marker->move(topLeft);
    marker->show();
    foundMarker = marker;
    // An empty popup closes at the next click anywhere and takes the marker with it.
    auto *menu = new QMenu;
    // The marker is the connection's context, so if the marker is destroyed first the slot is
    // dropped.
    connect(menu, &QMenu::aboutToHide, marker, [marker, menu] {
        marker->deleteLater();
        menu->deleteLater();
    });
    menu->popup(QCursor::pos());
}
