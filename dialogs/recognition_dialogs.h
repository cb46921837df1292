#pragma once

// The dialogs of the recognition steps: find a picture, find a colour, find a text and match
// the colour at a point (kinds 6 to 9). They share one scrolling form (what to look for and
// where; attempts and interval; what follows success and failure) and a test button that runs
// the step's search on the real screen.

#include "dialogs/action_dialog.h"

#include <QPointer>
#include <QScrollArea>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>

// The colour row of kinds 7 and 9: a swatch, the screen colour picker and the colour dialog.
struct ColourRow
{
    QColor colour = Qt::white;
    QLabel *swatch = nullptr;
    QPushButton *pickButton = nullptr;
    QPushButton *paletteButton = nullptr;

    void show(const QColor &c);
};

class RecognitionDialog : public ActionDialog
{
public:
    ~RecognitionDialog() override;

    // Whether a test of the kind's dialogs runs (one at a time per kind).
    static bool testRunning(ActionKind kind);

    // The area corners, in the picker's (the screen picture's) coordinates.
    QRect area() const;
    // A checked area must enclose pixels: neither side empty nor the corners the wrong way round.
    QString areaRefusal() const;

    QScrollArea *scrollArea = nullptr;
    QCheckBox *areaCheck = nullptr; // "指定区域"
    QSpinBox *x1Spin = nullptr;
    QSpinBox *y1Spin = nullptr;
    QSpinBox *x2Spin = nullptr;
    QSpinBox *y2Spin = nullptr;
    QPushButton *pickAreaButton = nullptr;
    QSpinBox *thresholdSpin = nullptr;
    QPushButton *testButton = nullptr;
    QRadioButton *fixedCountRadio = nullptr;
    QSpinBox *countSpin = nullptr;
    QRadioButton *untilFoundRadio = nullptr;
    DelayPair interval;
    QCheckBox *onFoundCheck = nullptr; // "鼠标动作"
    QComboBox *mouseActionCombo = nullptr;
    QComboBox *clickPointCombo = nullptr; // kinds 6 and 8
    QComboBox *foundNextCombo = nullptr;
    QSpinBox *foundStepSpin = nullptr;
    QCheckBox *onMissingCheck = nullptr; // "等待时长"
    DelayPair missingWait;
    QComboBox *missingNextCombo = nullptr;
    QSpinBox *missingStepSpin = nullptr;
    // The marker of the last test's find; it stays until the next click.
    QPointer<QWidget> foundMarker;

protected:
    struct Texts
    {
        const char *title;
        const char *description;
        const char *thresholdCaption;
        int thresholdMaximum;
        int thresholdValue;
        bool percent;
        const char *thresholdHelp;
        const char *testCaption;
        const char *attemptsCaption;
        const char *firstRadio;
        int countMinimum;
        const char *afterAction; // the label after the action combo, or nullptr for the click-point combo
        QStringList clickPoints;
    };
    RecognitionDialog(ActionKind kind, const Texts &texts, const StepListView &steps, QWidget *parent);

    // Rows of the target block go here while the kind builds them, then the shared rows.
    QVBoxLayout *targetLayout = nullptr;
    void addAreaRows();
    // The threshold row and the test row close the target block; then the other blocks.
    void finishForm();
    // Pairs the shared controls with the fields of T; `threshold` is similarity or tolerance.
    template <class T> void bindShared(quint8 T::*threshold);
    void finishRecognition();

    // Ends a test that has not shown its result yet.
    virtual void cancelTest();
    void hideEvent(QHideEvent *e) override;
    void showStepBoxes();
    void addColourRow(ColourRow *row, const QString &caption);
    void connectColourRow(ColourRow *row);
    void addSectionHeading(const QString &text);

    // Checks before the busy check (the area, an empty text) and after it (no picture).
    virtual QString testRefusal() { return areaRefusal(); }
    virtual QString testRefusalWhenIdle() { return QString(); }
    // Runs the search over the scratch record; the kind shows its result.
    virtual void runTest(const MacroDialogNode &scratch) = 0;
    // The test has shown its result (or was given up): the button and the busy flag return.
    void endTest();

    // A marker over a found place, until the next click anywhere.
    void showFoundMarker(QWidget *marker, QPoint topLeft);
    // The form's values as a new record, for a test; the bound record is not touched.
    MacroDialogNode scratchRecord();
    // Out of the way of the screen while a test grabs it, and back.
    void stepAside();
    void stepBack();

    QRect pickAreaRect(); // runs the area picker; an empty rectangle when nothing was picked

protected:
    void connectOwnSignals() override;

private:
    void startTest();
    void onNextActivated(QComboBox *combo, QSpinBox *step);

    Texts m_texts;
    QVBoxLayout *m_pageLayout = nullptr;
    int m_steps = 0;
    QTimer m_testTimer;
    bool m_testing = false;
    QPoint m_placeBeforeTest;
};

// Kind 6.
class macroDialog_findPicture : public RecognitionDialog
{
public:
    macroDialog_findPicture(const StepListView &steps, QWidget *parent = nullptr);
    QString validate() override;

    QImage picture; // null until one is cut or imported
    QPushButton *previewButton = nullptr;
    QPushButton *cutButton = nullptr;
    QPushButton *importButton = nullptr;

    void cutPicture();
    void importPicture();
    // Takes the part of a fresh desktop grab inside rect (virtual-desktop coordinates).
    void takePicture(const QRect &rect);

private:
    void connectOwnSignals() override;
    void showPicture();
    QString testRefusalWhenIdle() override;
    void runTest(const MacroDialogNode &scratch) override;
};

// Kind 7.
class macroDialog_findColor : public RecognitionDialog
{
public:
    macroDialog_findColor(const StepListView &steps, QWidget *parent = nullptr);
    QString validate() override;

    ColourRow colourRow;

private:
    void restoreLists() override;
    void connectOwnSignals() override;
    void runTest(const MacroDialogNode &scratch) override;
};

// The worker of a text test: searches on its own thread and reports through threadEndSignalse.
class MyThared : public QObject
{
    Q_OBJECT
public:
    explicit MyThared(std::unique_ptr<LanguageData> record);
    ~MyThared() override;
    void work();
    // Workers not yet destroyed (an abandoned test's included).
    static int live();
    // Called on the worker's thread before each search; tests hold the search there to choose
    // whether its result or the user's cancel comes first. Empty: nothing is called.
    static void setBeforeSearch(std::function<void(MyThared *)> hook);

    std::unique_ptr<LanguageData> record;
    QRect foundRect;

signals:
    void threadEndSignalse(bool ok);
};

// Kind 8.
class macroDialog_language : public RecognitionDialog
{
public:
    macroDialog_language(const StepListView &steps, QWidget *parent = nullptr);
    ~macroDialog_language() override;
    QString validate() override;

    QTextEdit *textEdit = nullptr;

private:
    QString testRefusal() override;
    void runTest(const MacroDialogNode &scratch) override;
    void cancelTest() override;
    void onTestFinished(bool ok);

    QThread *m_thread = nullptr; // the running test's; it deletes itself when it ends
    MyThared *m_worker = nullptr;
    // Counts tests started and given up: a result already queued when its test was given up
    // carries an older number and is dropped.
    quint64 m_testSerial = 0;
};

// Kind 9.
class macroDialog_matchColor : public RecognitionDialog
{
public:
    macroDialog_matchColor(const StepListView &steps, QWidget *parent = nullptr);

    ColourRow colourRow;
    QSpinBox *xSpin = nullptr;
    QSpinBox *ySpin = nullptr;
    QPushButton *pickPointButton = nullptr;

private:
    void restoreLists() override;
    void connectOwnSignals() override;
    QString testRefusal() override { return QString(); }
    void runTest(const MacroDialogNode &scratch) override;
};

template <class T> void RecognitionDialog::bindShared(quint8 T::*threshold)
{
    FieldBinder<T> b = bind<T>();
    if constexpr (!std::is_same_v<T, MatchColorData>) {
        b.check(areaCheck, &T::useArea)
            .custom(
                [this](const T &r) {
                    x1Spin->setValue(r.areaTopLeft.x());
                    y1Spin->setValue(r.areaTopLeft.y());
                    x2Spin->setValue(r.areaBottomRight.x());
                    y2Spin->setValue(r.areaBottomRight.y());
                },
                [this](T &r) {
                    r.areaTopLeft = QPoint(x1Spin->value(), y1Spin->value());
                    r.areaBottomRight = QPoint(x2Spin->value(), y2Spin->value());
                });
    }
    b.spin(thresholdSpin, threshold)
        .check(fixedCountRadio, &T::fixedCount)
        .spin(countSpin, &T::count)
        .check(untilFoundRadio, &T::untilFound)
        .check(onFoundCheck, &T::onFound)
        .combo(mouseActionCombo, &T::mouseAction);
    if constexpr (std::is_same_v<T, FindPictureData> || std::is_same_v<T, LanguageData>)
        b.combo(clickPointCombo, &T::clickPoint);
    b.combo(foundNextCombo, &T::foundNext)
        .spin(foundStepSpin, &T::foundStep)
        .check(onMissingCheck, &T::onMissing)
        .combo(missingNextCombo, &T::missingNext)
        .spin(missingStepSpin, &T::missingStep)
        .delay(interval, &T::intervalUnit, &T::intervalValue)
        .delay(missingWait, &T::missingUnit, &T::missingValue)
        .custom([this](const T &) { showStepBoxes(); }, [](T &r) { r.macroMode = 1; });
}
