/*
 * Picks the mouse recording that a playback step replays. When no recording exists, a red notice
 * covers the empty file combo.
 */
#include "dialogs/flow_dialogs.h"

macroDialog_mousePlayback::macroDialog_mousePlayback(QWidget *parent)
    : FileStepDialog(ActionKind::mousePlayback, QStringLiteral("插入鼠标回放"),
        { 0, "All Files (*.tvmr)", "请选择一个鼠标录制文件" }, parent)
{
    buildForm<MousePlaybackData>(
        QStringLiteral("回放鼠标录制文件"), QStringLiteral("选择需要回放的鼠标录制文件"), 230);
    finishConstruction(579, 159);
}

void macroDialog_mousePlayback::restoreLists()
{
    // The cover lies over the combo and takes its clicks while no recording is known.
    coverButton = new QPushButton(QStringLiteral("暂无录制文件，先去录制一个吧"), fileCombo);
    // The cover sits at the combo's origin and matches the 230-wide combo built in the
    // constructor, so it covers the whole combo.
    coverButton->setGeometry(0, 0, 230, 36);
    coverButton->setStyleSheet(QStringLiteral("color: #ff0000"));
    coverButton->setAutoDefault(false);
    FileStepDialog::restoreLists();
    // The base call fills knownFiles, so the cover's visibility can only be decided after it.
    coverButton->setHidden(!knownFiles.isEmpty());
}

// The player appends the extension itself.
QString macroDialog_mousePlayback::storedForm(const QString &chosen) const
{
    const QString extension = QStringLiteral(".tvmr");
    // For run.TVMR the record keeps run; any other name is stored unchanged.
    return chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen.left(chosen.size() - extension.size())
                                                           : chosen;
}
