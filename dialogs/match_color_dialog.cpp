/*
 * Edits a colour-match step, which checks one screen point against a chosen colour within a
 * tolerance of 0 to 255, and lets the user test it. Unlike the other recognition dialogs it has no
 * search area, and its test runs on the GUI thread. The colour is read, endTest restores the form,
 * and then a modal prompt shows both colours as swatches with their RGB values.
 */
#include "dialogs/recognition_dialogs.h"

#include "dialogs/mouse_dialogs.h"
#include "engine/recognition.h"

macroDialog_matchColor::macroDialog_matchColor(const StepListView &steps, QWidget *parent)
    : RecognitionDialog(ActionKind::matchColor,
        { "匹配颜色", "检查指定坐标上的颜色是否与设定的颜色匹配", "颜色误差允许范围", 255, 10, false,
            "通过误差判断颜色查询结果，误差越底精准度越高，误差越高效率越高", "测试颜色匹配", "匹配次数",
            "识别", 0, "匹配坐标", {} },
        steps, parent)
{
    addColourRow(&colourRow, QStringLiteral("匹配颜色"));
    xSpin = makeSpin(-99999, 99999, 0);
    ySpin = makeSpin(-99999, 99999, 0, QSize(46, 30));
    namePoint(xSpin, ySpin);
    pickPointButton = makePickButton(&content);
    addRow({ makeLabel(QStringLiteral("指定坐标"), QSize(84, 23)), makeLabel(QStringLiteral("X1")), xSpin,
        makeLabel(QStringLiteral("Y1")), ySpin, pickPointButton,
        makeHelpIcon(QStringLiteral("选取屏幕上的一个点，检查它的颜色")) });
    finishForm();

    bind<MatchColorData>()
        .custom([this](const MatchColorData &r) { colourRow.show(r.colour.toQColor()); },
            [this](MatchColorData &r) { r.colour = StoredColor::fromQColor(colourRow.colour); })
        .custom(
            [this](const MatchColorData &r) {
                xSpin->setValue(r.point.x());
                ySpin->setValue(r.point.y());
            },
            [this](MatchColorData &r) { r.point = QPoint(xSpin->value(), ySpin->value()); });
    // bindShared leaves out the area fields for MatchColorData, so only the point above says where
    // to look.
    bindShared<MatchColorData>(&MatchColorData::tolerance);
    finishRecognition();
}

void macroDialog_matchColor::restoreLists()
{
    // Each list restore resets the colour row to white.
    colourRow.show(Qt::white);
}

void macroDialog_matchColor::connectOwnSignals()
{
    connectColourRow(&colourRow);
    connect(pickPointButton, &QPushButton::clicked, this, [this] { pickPointInto(xSpin, ySpin); });
    // The base call keeps the shared recognition signals connected alongside these.
    RecognitionDialog::connectOwnSignals();
}

void macroDialog_matchColor::runTest(const MacroDialogNode &scratch)
{
    const MatchColorData *r = scratch.as<MatchColorData>();
    QColor read;
    const bool ok = matchColorAtPoint(r, &read);
    // The test is ended before the prompt opens, so the busy state is cleared while the prompt
    // waits.
    endTest();
    const QColor wanted = r->colour.toQColor();
    const auto rgb = [](const QColor &c) {
        return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    BaseDialog prompt(QStringLiteral("提示"));
    prompt.setWindowTitle(QStringLiteral("提示"));
    prompt.setContentSize(300, 120);
    auto *layout = new QVBoxLayout(&prompt.content);
    auto *swatches = new QHBoxLayout;
    swatches->addStretch();
    for (const QColor &c : { wanted, read }) {
        auto *swatch = new QLabel(&prompt.content);
        swatch->setFixedSize(60, 20);
        // For (255, 128, 0) the sheet reads background-color:rgb(255, 128, 0).
        swatch->setStyleSheet(QStringLiteral("background-color:rgb") + rgb(c));
        swatches->addWidget(swatch);
    }
    swatches->addStretch();
    layout->addLayout(swatches);
    layout->addWidget(
        new QLabel(QStringLiteral("匹配颜色：RGB") + rgb(wanted) + QStringLiteral("\n坐标颜色：RGB")
                + rgb(read) + QStringLiteral("\n") + (ok ? QStringLiteral("匹配") : QStringLiteral("不匹配")),
            &prompt.content));
    // Either button only hides the prompt; hiding it ends exec(), and the prompt is destroyed when
    // the method returns.
    connect(&prompt.cancelButton, &QPushButton::clicked, &prompt, &QWidget::hide);
    connect(&prompt.okButton, &QPushButton::clicked, &prompt, &QWidget::hide);
    prompt.exec();
}
