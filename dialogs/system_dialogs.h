#pragma once

// The dialogs of the system steps: start or close a program, open a web page, open a file and
// shut down, restart or suspend the computer (kinds 18 to 21).

#include "dialogs/action_dialog.h"
#include "services/net/installed_programs.h"

class macroDialog_exe : public ActionDialog
{
public:
    explicit macroDialog_exe(QWidget *parent = nullptr);

    QList<InstalledProgram> programs; // the combo's entries, index for index
    QString chosenPath;
    QString chosenName;
    QRadioButton *startRadio = nullptr; // "启动程序"
    QRadioButton *closeRadio = nullptr; // "关闭程序"
    QComboBox *programCombo = nullptr;
    QPushButton *chooseButton = nullptr;
    QLineEdit *argumentsEdit = nullptr;
    DelayPair delay;

private:
    void restoreLists() override;
    void connectOwnSignals() override;
    void addProgramItem(const QString &name);
    void onProgramActivated();
    void chooseProgram();
    void onArgumentsReturn();
};

class macroDialog_web : public ActionDialog
{
public:
    explicit macroDialog_web(QWidget *parent = nullptr);
    QString validate() override;

    // Whether the step would open the text as a web page (http or https with a host, read as
    // the step reads it); nothing that could pass for an option or a local file or command.
    static bool isWebAddress(const QString &text);

    QTextEdit *addressEdit = nullptr;
    DelayPair delay;
};

class macroDialog_file : public ActionDialog
{
public:
    explicit macroDialog_file(QWidget *parent = nullptr);
    QString validate() override;

    QLineEdit *pathEdit = nullptr;
    QPushButton *chooseButton = nullptr;
    DelayPair delay;

private:
    void connectOwnSignals() override;
    void chooseFile();
};

class macroDialog_computer : public ActionDialog
{
public:
    explicit macroDialog_computer(QWidget *parent = nullptr);

    QComboBox *actionCombo = nullptr;

private:
    void connectOwnSignals() override;
    void showAction();
};
