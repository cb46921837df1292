// The settings dialog over the settings record: what it shows, what "确定" writes, what
// "取消" and the close button keep, and the output folder that must fit its field.
#include "app/settings_dialog.h"
#include "app/state_file.h"
#include "widgets/gui_setup.h"
#include "widgets/prompt_dialog.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <cstring>

namespace {

// The whole field is zeroed first and at most size-1 bytes are copied, so the last byte stays NUL
// and nothing follows the text. Whole-record byte comparisons depend on this.
void setText(char *field, std::size_t size, const char *text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

// A record in which every field the dialog shows differs from the defaults, and the fields it
// does not show hold something it must keep.
SetUpRecord sample()
{
    SetUpRecord r;
    r.pressMs = 25;
    r.randomIntervalOn = 1;
    r.randomIntervalMaxMs = 40;
    r.jitterOn = 1;
    r.jitterXpx = 3;
    r.jitterYpx = 7;
    r.clickCountdownS = 2;
    r.recordClicks = 1;
    r.recordWheel = 0;
    r.recordMoves = 1;
    r.keepIntervals = 0;
    r.randomPlaybackDelayOn = 1;
    // This is a nonzero byte in a field the dialog never shows; okWritesEveryControl checks that
    // it survives.
    r.reserved0[3] = 9;
    r.editorJitterOn = 1;
    r.editorJitterXpx = 11;
    r.editorJitterYpx = 12;
    r.recordCountdownS = 8;
    // The fifth hot key is left empty, with key and modifier 0, to check that an empty entry shows
    // as empty text.
    const char *texts[5] = { "Ctrl + R", "F10", ".", "Alt + 5", "" };
    const int mods[5] = { Qt::ControlModifier, 0, 0, Qt::AltModifier, 0 };
    const int keys[5] = { Qt::Key_R, Qt::Key_F10, Qt::Key_Period, Qt::Key_5, 0 };
    for (int i = 0; i < 5; ++i) {
        setText(r.hotKeys[i].keyText, sizeof r.hotKeys[i].keyText, texts[i]);
        r.hotKeys[i].modifier = mods[i];
        r.hotKeys[i].key = keys[i];
    }
    r.showFloatingBall = 0;
    r.autoHideMainWindow = 1;
    r.closeToTray = 0;
    // This is a long path with multibyte UTF-8 characters. okWritesEveryControl later replaces it
    // with a shorter one and checks that no bytes of it remain.
    setText(r.outputDir, sizeof r.outputDir, "/home/user/录制/一个很长的文件夹名字");
    // The dialog does not show fixedDelayMs; 33 is checked after OK to prove it is kept.
    r.fixedDelayMs = 33;
    return r;
}

QByteArray bytes(const SetUpRecord &r)
{
    // These are the record's object bytes, so one comparison covers every field at once, reserved
    // ones included.
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheRecord();
    void okWithoutChangesKeepsEveryByte();
    void okWritesEveryControl();
    void outOfRangeIsStoredLimited();
    void cancelAndDefaultsLeaveTheRecord();
    void closeKeepsEditsForLater();
    void clearedHotKey();
    void capturedHotKey();
    void outputFolder();
    void defaultFolderThatDoesNotFitIsRefused();
    void tabLabelsFollowThePage();
};

void TestSettingsDialog::initTestCase()
{
    plenvo::registerResources();
    plenvo::installFontSubstitutions();
    // In test mode QStandardPaths points at test directories. defaultFolderThatDoesNotFitIsRefused
    // relies on this when it checks that no ".qttest" folder appears under its HOME.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettingsDialog::showsTheRecord()
{
    SetUpRecord r = sample();
    SetUp dialog(nullptr, &r);
    // The spin boxes are, in order: press time, random interval maximum, jitter X and jitter Y.
    // They hold the sample's 25, 40, 3 and 7.
    QCOMPARE(dialog.clickSpinBoxes[0]->value(), 25);
    QCOMPARE(dialog.clickSpinBoxes[1]->value(), 40);
    QCOMPARE(dialog.clickSpinBoxes[2]->value(), 3);
    QCOMPARE(dialog.clickSpinBoxes[3]->value(), 7);
    QVERIFY(dialog.randomIntervalCheck.isChecked());
    QVERIFY(dialog.jitterCheck.isChecked());
    QCOMPARE(dialog.clickCountdownSpin.value(), 2);
    // The record checks are, in order: recordClicks, recordWheel, recordMoves and keepIntervals
    // (1, 0, 1, 0).
    QCOMPARE(dialog.recordChecks[0]->isChecked(), true);
    QCOMPARE(dialog.recordChecks[1]->isChecked(), false);
    QCOMPARE(dialog.recordChecks[2]->isChecked(), true);
    QCOMPARE(dialog.recordChecks[3]->isChecked(), false);
    QCOMPARE(dialog.recordCountdownSpin.value(), 8);
    QCOMPARE(dialog.hotKeyEdits[0]->text(), QString("Ctrl + R"));
    QCOMPARE(dialog.hotKeyEdits[0]->modifier, int(Qt::ControlModifier));
    QCOMPARE(dialog.hotKeyEdits[0]->key, int(Qt::Key_R));
    QCOMPARE(dialog.hotKeyEdits[2]->text(), QString("."));
    QCOMPARE(dialog.hotKeyEdits[4]->text(), QString());
    // windowChecks[0] is showFloatingBall and [1] is autoHideMainWindow. closeRadios[1] is checked
    // because closeToTray is 0.
    QCOMPARE(dialog.windowChecks[0]->isChecked(), false);
    QCOMPARE(dialog.windowChecks[1]->isChecked(), true);
    QCOMPARE(dialog.closeRadios[0]->isChecked(), false);
    QCOMPARE(dialog.closeRadios[1]->isChecked(), true);
    QCOMPARE(dialog.outputDirEdit.text(), QString("/home/user/录制/一个很长的文件夹名字"));
}

void TestSettingsDialog::okWithoutChangesKeepsEveryByte()
{
    SetUpRecord r = sample();
    const QByteArray before = bytes(r);
    SetUp dialog(nullptr, &r);
    // The spy counts emissions of okSignalse, spelled as it is in the dialog.
    QSignalSpy ok(&dialog, &SetUp::okSignalse);
    dialog.okButton.click();
    QCOMPARE(ok.size(), 1);
    // OK on unchanged controls writes the same values back, byte for byte, including the long
    // folder and the hot key texts.
    QCOMPARE(bytes(r), before);
}

void TestSettingsDialog::okWritesEveryControl()
{
    SetUpRecord r = sample();
    SetUp dialog(nullptr, &r);
    dialog.clickSpinBoxes[0]->setValue(50);
    dialog.clickSpinBoxes[1]->setValue(0);
    dialog.clickSpinBoxes[2]->setValue(99);
    dialog.clickSpinBoxes[3]->setValue(1);
    dialog.randomIntervalCheck.setChecked(false);
    dialog.jitterCheck.setChecked(false);
    dialog.clickCountdownSpin.setValue(0);
    // i % 2 == 1 gives false, true, false, true, which is stored as 0, 1, 0, 1.
    for (int i = 0; i < 4; ++i)
        dialog.recordChecks[i]->setChecked(i % 2 == 1);
    dialog.recordCountdownSpin.setValue(99);
    dialog.windowChecks[0]->setChecked(true);
    dialog.windowChecks[1]->setChecked(false);
    dialog.closeRadios[0]->setChecked(true);
    // Restoring the defaults sets F9, F10, F11, F5 and F6 with no modifiers, as the checks below
    // expect.
    dialog.restoreHotKeyDefaults();
    dialog.outputDirEdit.setText("/tmp/x");
    QSignalSpy ok(&dialog, &SetUp::okSignalse);
    dialog.okButton.click();
    QCOMPARE(ok.size(), 1);
    QVERIFY(dialog.isHidden());

    QCOMPARE(r.pressMs, 50);
    QCOMPARE(r.randomIntervalMaxMs, 0);
    QCOMPARE(r.jitterXpx, 99);
    QCOMPARE(r.jitterYpx, 1);
    QCOMPARE(r.randomIntervalOn, std::uint8_t(0));
    QCOMPARE(r.jitterOn, std::uint8_t(0));
    QCOMPARE(r.clickCountdownS, 0);
    QCOMPARE((QList<int> { r.recordClicks, r.recordWheel, r.recordMoves, r.keepIntervals }),
        (QList<int> { 0, 1, 0, 1 }));
    QCOMPARE(r.recordCountdownS, 99);
    const QStringList texts { "F9", "F10", "F11", "F5", "F6" };
    const int keys[5] = { Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F5, Qt::Key_F6 };
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(MyDefine::fieldText(r.hotKeys[i].keyText, sizeof r.hotKeys[i].keyText), texts[i]);
        QCOMPARE(r.hotKeys[i].key, keys[i]);
        QCOMPARE(r.hotKeys[i].modifier, 0);
    }
    QCOMPARE(r.showFloatingBall, std::uint8_t(1));
    QCOMPARE(r.autoHideMainWindow, std::uint8_t(0));
    QCOMPARE(r.closeToTray, std::uint8_t(1));
    // The shorter folder leaves nothing of the longer one behind.
    QCOMPARE(QByteArray(r.outputDir, sizeof r.outputDir), QByteArray("/tmp/x") + QByteArray(200 - 6, '\0'));
    // What the dialog does not show is kept.
    const SetUpRecord s = sample();
    QCOMPARE(r.randomPlaybackDelayOn, s.randomPlaybackDelayOn);
    // The first 7 reserved bytes are compared, including the 9 at index 3.
    QCOMPARE(QByteArray(r.reserved0, 7), QByteArray(s.reserved0, 7));
    QCOMPARE(r.editorJitterOn, s.editorJitterOn);
    QCOMPARE(r.editorJitterXpx, s.editorJitterXpx);
    QCOMPARE(r.editorJitterYpx, s.editorJitterYpx);
    QCOMPARE(r.fixedDelayMs, 33);
}

void TestSettingsDialog::outOfRangeIsStoredLimited()
{
    SetUpRecord r = sample();
    // These values lie outside the controls' ranges. The spin boxes limit them to 10000, 0 and 99,
    // and only OK stores the limited values.
    r.pressMs = 20000;
    r.jitterXpx = -4;
    r.clickCountdownS = 500;
    SetUp dialog(nullptr, &r);
    QCOMPARE(dialog.clickSpinBoxes[0]->value(), 10000);
    QCOMPARE(r.pressMs, 20000); // used unchanged until "确定"
    dialog.okButton.click();
    QCOMPARE(r.pressMs, 10000);
    QCOMPARE(r.jitterXpx, 0);
    QCOMPARE(r.clickCountdownS, 99);
}

void TestSettingsDialog::cancelAndDefaultsLeaveTheRecord()
{
    SetUpRecord r = sample();
    const QByteArray before = bytes(r);
    SetUp dialog(nullptr, &r);
    QSignalSpy ok(&dialog, &SetUp::okSignalse);
    // The restore buttons change only the controls: press time goes back to 10, the countdown to 5
    // and the first hot key to F9.
    dialog.restoreClickButton.click();
    dialog.restoreHotKeyButton.click();
    QCOMPARE(dialog.clickSpinBoxes[0]->value(), 10);
    QCOMPARE(dialog.clickCountdownSpin.value(), 5);
    QCOMPARE(dialog.hotKeyEdits[0]->text(), QString("F9"));
    // Cancel writes nothing and emits no OK. It also reloads the controls from the record, so 25
    // and "Ctrl + R" are shown again.
    dialog.cancelButton.click();
    QCOMPARE(bytes(r), before);
    QCOMPARE(ok.size(), 0);
    // The controls show the record again.
    QCOMPARE(dialog.clickSpinBoxes[0]->value(), 25);
    QCOMPARE(dialog.hotKeyEdits[0]->text(), QString("Ctrl + R"));
}

void TestSettingsDialog::closeKeepsEditsForLater()
{
    SetUpRecord r = sample();
    const QByteArray before = bytes(r);
    SetUp dialog(nullptr, &r);
    dialog.show();
    dialog.clickSpinBoxes[0]->setValue(42);
    // The close button hides the dialog without writing. Unlike cancel, it leaves the edited 42 in
    // the control, and a later OK stores it.
    dialog.closeButton.click();
    QVERIFY(dialog.isHidden());
    QCOMPARE(bytes(r), before);
    dialog.show();
    QCOMPARE(dialog.clickSpinBoxes[0]->value(), 42);
    dialog.okButton.click();
    QCOMPARE(r.pressMs, 42);
}

void TestSettingsDialog::clearedHotKey()
{
    SetUpRecord r = sample();
    SetUp dialog(nullptr, &r);
    dialog.clearButtons[0]->click();
    dialog.okButton.click();
    // A cleared hot key leaves its whole 50-byte text field zeroed, with key and modifier 0.
    QCOMPARE(QByteArray(r.hotKeys[0].keyText, 50), QByteArray(50, '\0'));
    QCOMPARE(r.hotKeys[0].key, 0);
    QCOMPARE(r.hotKeys[0].modifier, 0);
}

void TestSettingsDialog::capturedHotKey()
{
    SetUpRecord r = sample();
    SetUp dialog(nullptr, &r);
    // The hot key page is shown and the window exposed so that the key clicks reach the edits.
    dialog.setPage(SetUp::kHotKeyPage);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(dialog.hotKeyEdits[1], Qt::Key_R, Qt::ControlModifier);
    // A lone period is stored as "." with key Key_Period.
    QTest::keyClick(dialog.hotKeyEdits[3], Qt::Key_Period);
    QCOMPARE(dialog.hotKeyEdits[1]->text(), QString("Ctrl + R"));
    dialog.okButton.click();
    QCOMPARE(MyDefine::fieldText(r.hotKeys[1].keyText, 50), QString("Ctrl + R"));
    QCOMPARE(r.hotKeys[1].modifier, int(Qt::ControlModifier));
    QCOMPARE(r.hotKeys[1].key, int(Qt::Key_R));
    QCOMPARE(MyDefine::fieldText(r.hotKeys[3].keyText, 50), QString("."));
    QCOMPARE(r.hotKeys[3].key, int(Qt::Key_Period));
}

void TestSettingsDialog::outputFolder()
{
    SetUpRecord r = sample();
    SetUp dialog(nullptr, &r);

    // Empty becomes the default folder.
    dialog.outputDirEdit.clear();
    dialog.okButton.click();
    QCOMPARE(r.outputDirText(), statefile::defaultOutputFolder());
    QVERIFY(r.outputDirText().endsWith("/Tavrin鼠标连点器"));

    // 199 bytes fit; typing a 200th is refused as it happens.
    const QString fits = "/" + QString(66, QChar(0x5f55)); // 1 + 66 x 3 = 199 bytes
    dialog.outputDirEdit.clear();
    // The limit counts UTF-8 bytes, not characters: these 67 characters already fill it.
    dialog.outputDirEdit.insert(fits);
    QCOMPARE(dialog.outputDirEdit.text(), fits);
    dialog.outputDirEdit.insert("a");
    QCOMPARE(dialog.outputDirEdit.text(), fits);

    // A chosen folder that does not fit is refused with a prompt and the field keeps its text.
    QTimer::singleShot(200, [] {
        if (QWidget *prompt = QApplication::activeModalWidget())
            prompt->hide();
    });
    // 1 + 100 + 1 + 100 = 202 bytes, more than the 199 that fit.
    QVERIFY(!dialog.setOutputDir("/" + QString(100, 'x') + "/" + QString(100, 'y')));
    QCOMPARE(dialog.outputDirEdit.text(), fits);
    dialog.okButton.click();
    QCOMPARE(r.outputDirText(), fits);
    // Byte 199 is the terminator, which stays zero even with 199 bytes of text.
    QCOMPARE(r.outputDir[199], '\0');
}

void TestSettingsDialog::defaultFolderThatDoesNotFitIsRefused()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A HOME of 190 'h' characters under the temporary directory makes the default folder, home
    // plus the program's folder name, longer than 199 bytes.
    const QString home = root.filePath(QString(190, 'h'));
    QVERIFY(QDir().mkpath(home));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString folder = statefile::defaultOutputFolder();
    QVERIFY(folder.startsWith(home));
    QVERIFY(folder.toUtf8().size() > 199);

    SetUpRecord r = sample();
    const QByteArray before = bytes(r);
    SetUp dialog(nullptr, &r);
    dialog.show();
    dialog.outputDirEdit.clear();
    QString shown;
    QTimer watcher;
    // OK blocks while its prompt runs, so this timer checks every 10 ms for a MyPrompt, records
    // its text and hides it.
    connect(&watcher, &QTimer::timeout, [&] {
        if (auto *prompt = qobject_cast<MyPrompt *>(QApplication::activeModalWidget())) {
            shown = prompt->textLabel->text();
            prompt->hide();
        }
    });
    watcher.start(10);
    dialog.okButton.click();
    watcher.stop();
    // HOME is restored before the comparisons below, since a failing QCOMPARE returns at once and
    // would otherwise leave HOME changed.
    qputenv("HOME", oldHome);

    // Refused with the message a chosen folder gets: nothing stored, nothing made, still open.
    QCOMPARE(shown.trimmed(), QString("文件夹路径过长，请选择路径较短的文件夹。"));
    QCOMPARE(bytes(r), before);
    QVERIFY(dialog.isVisible());
    // Nothing is created on disk: neither the long default folder nor a test-mode directory under
    // the temporary HOME.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(home + "/.qttest"));
}

void TestSettingsDialog::tabLabelsFollowThePage()
{
    SetUpRecord r = sample();
    SetUp dialog(nullptr, &r);
    // After going from page 1 to the hot key page, the label at index 2 carries the highlight
    // colour and page 1's label no longer does.
    dialog.setPage(1);
    dialog.setPage(SetUp::kHotKeyPage);
    QVERIFY(dialog.tabLabels[2]->styleSheet().contains("#3670F7"));
    QVERIFY(!dialog.tabLabels[1]->styleSheet().contains("#3670F7"));
}

QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
