#pragma once

#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "widgets/draggable_dialog.h"
#include "widgets/key_edits.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

// The settings dialog: four pages over the settings record. The controls are written into the
// record only by "确定", which then emits okSignalse (the main window applies the settings);
// "取消" shows the record again; the close button keeps the unsaved edits for the next opening.
class SetUp : public DraggableDialog
{
    Q_OBJECT
public:
    static constexpr int kHotKeyPage = 2;

    SetUp(WindowList *windows, SetUpRecord *settings, QWidget *parent = nullptr);

    void setPage(int index);
    // controls := record
    void loadFromSettings();
    // record := controls (only the fields the dialog shows)
    void saveToSettings();

    void restoreClickDefaults();
    void restoreHotKeyDefaults();
    void clearHotKey(int slot);
    void chooseOutputDir();
    // Takes a folder for the output field: false (and a prompt) when it does not fit the
    // record's field, and the field keeps its text.
    bool setOutputDir(const QString &folder);

    QPushButton closeButton;
    QPushButton okButton;
    QPushButton cancelButton;
    QTabWidget tabWidget;
    QList<QLabel *> tabLabels;
    QList<QSpinBox *> clickSpinBoxes; // press, random interval, jitter X, jitter Y
    QCheckBox randomIntervalCheck;
    QCheckBox jitterCheck;
    QSpinBox clickCountdownSpin;
    QList<QCheckBox *> recordChecks;
    QSpinBox recordCountdownSpin;
    QList<MyInputKeyWLineEdit *> hotKeyEdits;
    QList<QPushButton *> clearButtons;
    QList<QCheckBox *> windowChecks; // floating ball, automatic hiding
    QList<QRadioButton *> closeRadios; // to the tray, exit
    QLineEdit outputDirEdit;
    QPushButton outputDirButton;
    QPushButton restoreClickButton;
    QPushButton restoreHotKeyButton;

signals:
    void okSignalse();

private:
    QWidget *buildClickPage();
    QWidget *buildRecordPage();
    QWidget *buildHotKeyPage();
    QWidget *buildMorePage();
    void onTabChanged(int index);
    void onOk();
    void onCancel();
    bool hotKeysCanFire();

    SetUpRecord *m_settings;
    WindowList *m_windows;
    QList<QWidget *> m_pages;
};
