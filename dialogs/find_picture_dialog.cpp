/*
 * Builds the find-picture recognition step: a preview button next to a column of capture and
 * import buttons, followed by the shared area rows. picture holds the image to search for. It is
 * bound to the record, replaced by a screen capture or an imported file, and shown on the preview.
 * Validation and the idle test both refuse an empty picture, and a successful test marks the match
 * with a red block the size of the picture.
 */
#include "dialogs/recognition_dialogs.h"

#include "engine/recognition.h"
#include "engine/screen_capture.h"

#include <QFileDialog>

macroDialog_findPicture::macroDialog_findPicture(const StepListView &steps, QWidget *parent)
    : RecognitionDialog(ActionKind::findPicture,
        { "找图", "在指定区域查找到符合相似度的图片", "图片相似度大于", 100, 60, true,
            "通过相似度判断图片查询结果，相似度越高精准度越高，相似度越低效率越高", "测试找图", "待查找图",
            "共查找图", 1, nullptr,
            { QStringLiteral("查找图片中心"), QStringLiteral("垂直图片左上角"),
                QStringLiteral("垂直图片左下角"), QStringLiteral("垂直图片右上角"),
                QStringLiteral("垂直图片右下角"), QStringLiteral("随机") } },
        steps, parent)
{
    // Starts with the same placeholder icon that showPicture uses for a null picture.
    previewButton = makeIconButton(QStringLiteral(":/macro/photo/macro/图片显示.png"));
    previewButton->setFixedSize(96, 80);
    previewButton->setIconSize(QSize(96, 80));
    cutButton = makeIconButton(QStringLiteral(":/macro/photo/macro/截屏截图.png"));
    cutButton->setFixedSize(92, 36);
    cutButton->setIconSize(QSize(92, 36));
    importButton = makeIconButton(QStringLiteral(":/macro/photo/macro/导入图片.png"));
    importButton->setFixedSize(92, 36);
    importButton->setIconSize(QSize(92, 36));
    QHBoxLayout *row = addRow({ makeLabel(QStringLiteral("待查找的图")), previewButton });
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(cutButton);
    column->addWidget(importButton);
    // Index 2 puts the button column after the caption label and the preview button.
    row->insertLayout(2, column);
    addAreaRows();
    finishForm();

    bind<FindPictureData>().custom(
        [this](const FindPictureData &r) {
            picture = r.picture;
            showPicture();
        },
        [this](FindPictureData &r) { r.picture = picture; });
    // Similarity goes through the shared recognition binding rather than a custom pair.
    bindShared<FindPictureData>(&FindPictureData::similarity);
    finishRecognition();
}

QString macroDialog_findPicture::validate()
{
    if (picture.isNull())
        return QStringLiteral("请先选择你需要查找的图片");
    return areaRefusal();
}

void macroDialog_findPicture::connectOwnSignals()
{
    // Clicking cut re-emits the preview's clicked signal, so both buttons run cutPicture.
    connect(cutButton, &QPushButton::clicked, previewButton, &QPushButton::clicked);
    connect(previewButton, &QPushButton::clicked, this, &macroDialog_findPicture::cutPicture);
    connect(importButton, &QPushButton::clicked, this, &macroDialog_findPicture::importPicture);
    RecognitionDialog::connectOwnSignals();
}

void macroDialog_findPicture::showPicture()
{
    // A null picture falls back to the placeholder icon.
    previewButton->setIcon(picture.isNull() ? QIcon(QStringLiteral(":/macro/photo/macro/图片显示.png"))
                                            : QIcon(QPixmap::fromImage(picture)));
}

void macroDialog_findPicture::cutPicture()
{
    const QRect rect = pickAreaRect();
    // An empty rectangle takes no picture and keeps the current one.
    if (!rect.isEmpty())
        takePicture(rect);
}

void macroDialog_findPicture::takePicture(const QRect &rect)
{
    // The grab spans all screens; a null grab leaves the old picture in place.
    const QPixmap desktop = MyDefine::grabAllScreens();
    if (desktop.isNull())
        return;
    picture = desktop.copy(rect).toImage();
    showPicture();
}

void macroDialog_findPicture::importPicture()
{
    // No parent is given, so this chooser is not tied to the dialog's window.
    const QString file = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open File"), QString(),
        QStringLiteral("PNG Files (*.png);;JPG Files (*.jpg);;All Files (*.*)"));
    if (file.isEmpty())
        return;
    const QImage loaded(file);
    // A file that fails to load leaves the current picture and shows a larger prompt.
    if (loaded.isNull()) {
        showValidationPrompt(
            QStringLiteral("加载图片失败\n也许可以更换图片或者更换不同格式的图片"), QSize(400, 100));
        return;
    }
    picture = loaded;
    showPicture();
}

QString macroDialog_findPicture::testRefusalWhenIdle()
{
    // Unlike validate, this checks only the picture and not the area.
    return picture.isNull() ? QStringLiteral("查找图片不能为空") : QString();
}

void macroDialog_findPicture::runTest(const MacroDialogNode &scratch)
{
    QPoint found;
    // The search uses the scratch copy of the form, so unsaved edits are what get tested.
    const bool ok = findPictureOnScreen(scratch.as<FindPictureData>(), &found);
    endTest();
    if (!ok) {
        showValidationPrompt(QStringLiteral("没有找到对应的图片\n也许可以降低相似度试试"));
        return;
    }
    auto *marker = new QLabel;
    marker->setStyleSheet(QStringLiteral("QWidget{background-color: #ff0000; }"));
    // Sized to the picture, the red block covers the matched region on screen.
    marker->setFixedSize(picture.size());
    // The search reports screen positions: the area's corner is already in them.
    showFoundMarker(marker, found);
}
