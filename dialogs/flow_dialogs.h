#pragma once

// The dialogs of the flow steps: play a recording, run a macro file, loop, jump, branch on a
// step's result and end the macro (kinds 12 to 17). None of them carries the shared last delay.

#include "dialogs/action_dialog.h"

class macroDialog_stopMacro : public ActionDialog
{
public:
    explicit macroDialog_stopMacro(QWidget *parent = nullptr);

    QRadioButton *thisMacroRadio = nullptr; // "结束本宏的运行"
    QRadioButton *wholeRunRadio = nullptr; // "结束整个宏的运行"
};

// The file choice of kinds 12 and 13: the known files in a combo, a chooser for others, and the
// chosen path, which changes only when the user picks an entry or a file.
class FileStepDialog : public ActionDialog
{
public:
    QString validate() override;

    QStringList knownFiles;
    QComboBox *fileCombo = nullptr;
    QPushButton *chooseButton = nullptr;
    QString chosenPath;

protected:
    struct Texts
    {
        int listMode; // MyDefine::listKnownFiles
        const char *filter;
        const char *missingMessage;
    };
    FileStepDialog(ActionKind kind, const QString &title, const Texts &texts, QWidget *parent);
    // Builds rows 1 and 2 and pairs the combo and the chosen path with the record.
    template <class T> void buildForm(const QString &description, const QString &caption, int comboWidth);
    // The form of a chosen file that the step stores.
    virtual QString storedForm(const QString &chosen) const { return chosen; }
    void restoreLists() override;
    void connectOwnSignals() override;

private:
    void chooseFile();
    void onFileActivated(int index);
    Texts m_texts;
};

class macroDialog_mousePlayback : public FileStepDialog
{
public:
    explicit macroDialog_mousePlayback(QWidget *parent = nullptr);

    QPushButton *coverButton = nullptr; // "暂无录制文件，先去录制一个吧"

private:
    QString storedForm(const QString &chosen) const override;
    void restoreLists() override;
};

class macroDialog_insertMacro : public FileStepDialog
{
public:
    explicit macroDialog_insertMacro(QWidget *parent = nullptr);
};

class macroDialog_cycle : public ActionDialog
{
public:
    macroDialog_cycle(const StepListView &steps, QWidget *parent = nullptr);

    QSpinBox *loopStartSpin = nullptr;
    QRadioButton *passesRadio = nullptr; // "循环"
    QSpinBox *passesSpin = nullptr;
    QRadioButton *foreverRadio = nullptr; // "一直运行，直到宏终止"
    QComboBox *afterLoopCombo = nullptr;
    QSpinBox *afterStepSpin = nullptr;
};

class macroDialog_jumpIndex : public ActionDialog
{
public:
    macroDialog_jumpIndex(const StepListView &steps, QWidget *parent = nullptr);

    QSpinBox *targetSpin = nullptr;
    QCheckBox *returnCheck = nullptr; // "执行"
    QSpinBox *returnStepsSpin = nullptr;
    QSpinBox *maxJumpsSpin = nullptr;
    QComboBox *afterMaxCombo = nullptr;
    QSpinBox *afterStepSpin = nullptr;
};

class macroDialog_IfjumpIndex : public ActionDialog
{
public:
    macroDialog_IfjumpIndex(int stepCount, QWidget *parent = nullptr);

    QStringList knownFiles;
    QSpinBox *judgeSpin = nullptr;
    QCheckBox *okCheck = nullptr;
    QSpinBox *okStepSpin = nullptr;
    QCheckBox *failCheck = nullptr;
    QSpinBox *failStepSpin = nullptr;
    // Carried unchanged: the run-a-macro choices no control shows.
    quint8 okRunMacro = 0;
    QString okMacro;
    quint8 failRunMacro = 0;
    QString failMacro;

private:
    void restoreLists() override;
};

template <class T>
void FileStepDialog::buildForm(const QString &description, const QString &caption, int comboWidth)
{
    addHeader(description);
    fileCombo = makeListCombo(QStringLiteral("暂无宏文件"), QSize(comboWidth, 36));
    chooseButton = makeIconButton(QStringLiteral(":/homePage/photo/homePage/newFile.png"));
    addRow({ makeLabel(caption), fileCombo, chooseButton });
    // The combo only shows where the path came from; the path changes only by a user's choice.
    bind<T>().custom(
        [this](const T &r) {
            fileCombo->setCurrentIndex(qint8(r.fileListIndex));
            chosenPath = r.path;
        },
        [this](T &r) {
            r.fileListIndex = quint8(fileCombo->currentIndex());
            r.path = chosenPath;
        });
}
