/*
 * Builds the find-colour recognition step: a colour row above the shared area rows, with the
 * colour bound by hand and the tolerance bound through the shared recognition fields. A test
 * searches the screen for the colour using a scratch copy of the form and marks the point where it
 * was found.
 */
#include "dialogs/recognition_dialogs.h"

#include "engine/recognition.h"

macroDialog_findColor::macroDialog_findColor(const StepListView &steps, QWidget *parent)
    : RecognitionDialog(ActionKind::findColor,
        { "找色", "查找指定区域内特定颜色值，查找目标值", "颜色误差允许范围", 100, 10, false,
            "通过误差判断颜色查询结果，误差越底精准度越高，误差越高效率越高", "测试找色", "找色次数", "找色",
            0, "查找到的颜色位置", {} },
        steps, parent)
{
    addColourRow(&colourRow, QStringLiteral("查找颜色"));
    addAreaRows();
    finishForm();

    // The row's colour field, not the swatch, is what is saved, converted through StoredColor.
    bind<FindColorData>().custom([this](const FindColorData &r) { colourRow.show(r.colour.toQColor()); },
        [this](FindColorData &r) { r.colour = StoredColor::fromQColor(colourRow.colour); });
    bindShared<FindColorData>(&FindColorData::tolerance);
    finishRecognition();
}

QString macroDialog_findColor::validate()
{
    // Only the area is checked; any colour, white included, is a valid target.
    return areaRefusal();
}

void macroDialog_findColor::restoreLists()
{
    // Each fresh form starts at white, which matches the swatch's initial style.
    colourRow.show(Qt::white);
}

void macroDialog_findColor::connectOwnSignals()
{
    connectColourRow(&colourRow);
    RecognitionDialog::connectOwnSignals();
}

void macroDialog_findColor::runTest(const MacroDialogNode &scratch)
{
    QPoint found;
    const bool ok = findColorOnScreen(scratch.as<FindColorData>(), &found);
    // The test ends before any prompt or marker appears.
    endTest();
    if (!ok) {
        showValidationPrompt(QStringLiteral("没有找到对应的颜色\n也许可以增加误差试试"));
        return;
    }
    // A parentless label scaled to 120 by 120; showFoundMarker places it at the found point.
    auto *marker = new QLabel;
    marker->setFixedSize(120, 120);
    marker->setPixmap(QPixmap(QStringLiteral(":/macro/photo/macro/定位.png"))
                          .scaled(120, 120, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    showFoundMarker(marker, found);
}
