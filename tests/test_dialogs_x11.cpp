// The step dialogs on the X server, driven through their real controls: what each hands over
// for a new, an edited and a copied step, the validation prompts, Return and Esc, the delay that
// carries from one dialog to the next, and that every control fits inside its window.
#include "dialogs/dialog_factory.h"
#include "dialogs/flow_dialogs.h"
#include "dialogs/keyboard_dialogs.h"
#include "dialogs/mouse_dialogs.h"
#include "dialogs/recognition_dialogs.h"
#include "dialogs/system_dialogs.h"
#include "dialogs/wait_dialogs.h"
#include "engine/action_json.h"
#include "engine/macro_list.h"
#include "engine/playback_step.h"
#include "engine/recording_reader.h"
#include "engine/screen_capture.h"
#include "platform/input.h"
#include "recorder/recording_list.h"
#include "support/dialog_driver.h"
#include "support/modal_watchdog.h"
#include "support/recognition_scene.h"
#include "support/screen_truth.h"
#include "support/text_fit_check.h"
#include "support/x11_windows.h"
#include "widgets/gui_setup.h"
#include "widgets/key_edits.h"
#include "widgets/point_picker.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QJsonDocument>
#include <QtTest>

#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

using namespace testsupport;

namespace {

// Where the X server shows the widget's window (a null point while it has none).
QPoint x11Place(const QWidget *w)
{
    // Queries the X server by window id; a window at the origin gives the same null point as no
    // window.
    const std::optional<X11Window> info = windowInfo(w->winId());
    return info ? info->geometry.topLeft() : QPoint();
}

// Which comes first in a text test: the user's 取消 (at which point of the search) or the result.
enum TextTestOrder { CancelBeforeSearch, CancelWhileSearching, CancelWithResultQueued, ResultFirst };

// Holds every text search of the dialogs' workers until the test opens the gate, so the test
// chooses whether the search's result or the user's cancel comes first.
class SearchGate
{
public:
    // Installs a hook that each text worker runs before its search. The hook captures the shared
    // State by value, so the state outlives the gate if a worker finishes later.
    SearchGate()
        : m_state(std::make_shared<State>())
    {
        // The direct connection runs on the worker thread as threadEndSignalse is emitted. By then
        // the dialog's own queued connection has posted the result, so `reported` means the result
        // is waiting in the GUI queue.
        MyThared::setBeforeSearch([state = m_state](MyThared *worker) {
            // After the dialog's own connection: when this runs, the result is in its queue.
            QObject::connect(
                worker, &MyThared::threadEndSignalse, worker, [state] { state->reported.release(); },
                Qt::DirectConnection);
            // Counts searches that got this far, then tells the test one is held and blocks until
            // the gate opens.
            ++state->searches;
            state->held.release();
            // Each passing search takes the single token and puts it back, so once open the gate
            // lets every later search through.
            state->open.acquire();
            state->open.release();
        });
    }
    // Opens the gate first, so no worker stays blocked, then removes the hook.
    ~SearchGate()
    {
        open();
        MyThared::setBeforeSearch({});
    }
    void open()
    {
        // The exchange makes open() idempotent: only the first call adds the token, and the count
        // never grows past one.
        if (!m_state->opened.exchange(true))
            m_state->open.release();
    }
    // Serving events (the worker starts from a timer of the dialog) until a search waits here.
    bool waitUntilHeld(int timeoutMs = 30000)
    {
        // The worker is started from a timer of the dialog, so qWait must keep serving events;
        // polling the semaphore alone would never see it. Returns false after timeoutMs.
        QElapsedTimer clock;
        clock.start();
        while (!m_state->held.tryAcquire()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    // Without serving events: the result stays queued for the dialog.
    bool waitUntilReportedBlocking(int timeoutMs = 60000) { return m_state->reported.tryAcquire(1, timeoutMs); }
    // Read after the gate is opened; stays 0 when the test was given up before the worker reached
    // its search.
    int searches() const { return m_state->searches; }

private:
    struct State
    {
        // held: one token per search that reached the gate. open: the single pass token. reported:
        // one token per search that emitted its end signal.
        QSemaphore held, open, reported;
        std::atomic<bool> opened { false };
        std::atomic<int> searches { 0 };
    };
    std::shared_ptr<State> m_state;
};

// One row per kind: a stored step with a value in every field (fields without a control
// included), how a user sets every control, and what that setting means for a record.
struct KindCase
{
    // -1 marks an empty case; caseOf returns one when no row has the kind.
    int kind = -1;
    // The step used for the edit and copy phases, with every field set to a value the driven form
    // does not produce.
    MacroDialogNode stored;
    // Sets each control through simulated user input on the real widgets.
    std::function<void(ActionDialog *)> drive;
    std::function<void(void *)> apply; // the driven values written onto a record
    std::function<void(void *)> fresh; // what a new record takes besides the defaults
};

// The recordings and macro files the lists offer, and the programs the desktop lists.
const QStringList kRecordings = { QStringLiteral("/r/a"), QStringLiteral("/r/b.x") };
// Two macro rows. The insert-macro combo lists them bottom row first, so index 1 is "A".
const QList<MacroListRow> kMacroRows = { { QStringLiteral("A"), QStringLiteral("/m/A.tvmc") },
    { QStringLiteral("B"), QStringLiteral("/m/B.tvmc") } };

// A harmless program of the test build, which the desktop entries name.
QString fixtureProgram()
{
    // The desktop entries written in initTestCase point Exec at this binary, found beside the test
    // executable.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper");
}

// D is the dialog class and T the record type, whose static actionKind gives the kind. The typed
// lambdas are wrapped behind static_casts, so a D or T that does not match the kind would cast to
// the wrong type. fresh is left empty.
template <class D, class T, class Drive, class Apply> KindCase kindCase(T stored, Drive drive, Apply apply)
{
    return KindCase { int(T::actionKind), makeActionNode(std::move(stored)),
        [drive](ActionDialog *d) { drive(static_cast<D *>(d)); },
        [apply](void *r) { apply(*static_cast<T *>(r)); }, {} };
}

// Declared ahead because the cases drive these file and colour choosers before they are defined.
void chooseInFileDialog(QAbstractButton *chooser, const QString &file);
void chooseColour(QAbstractButton *palette, const QColor &colour);
QString importedPicturePath();

// Rebuilt on every call. Each caller gets its own copies, and the captured lambdas hold no state
// between tests.
QList<KindCase> kindCases()
{
    QList<KindCase> cases;
    MouseMoveData move;
    move.useSavedPoint = 1;
    move.target = QPoint(5, 6);
    move.duration = 2000;
    move.tickMs = 7;
    move.jitterX = 1;
    move.jitterY = 2;
    move.delayUnit = 2;
    move.delayValue = 3;
    // With useSavedPoint set in the stored step, the drive unchecks it first so that the
    // coordinate boxes are used.
    cases << kindCase<macroDialog_mouseMove>(
        move,
        [](macroDialog_mouseMove *d) {
            clickToState(d->savedPointCheck, false);
            clickToState(d->relativeCheck, true);
            typeSpin(d->xSpin, -250);
            typeSpin(d->ySpin, 1080);
            typeSpin(d->duration.seconds, 3600);
            typeSpin(d->duration.milliseconds, 250);
            clickToState(d->tickCheck, true);
            typeSpin(d->tickSpin, 20);
            clickToState(d->jitterCheck, true);
            typeSpin(d->jitterXSpin, 3);
            typeSpin(d->jitterYSpin, 4);
            typeDelay(d->delay, 1500, 0);
        },
        [](MouseMoveData &r) {
            r.relative = 1;
            r.useSavedPoint = 0;
            r.target = QPoint(-250, 1080);
            // 3600 s and 250 ms combine as 3600 * 1000 + 250 = 3600250 ms.
            r.duration = 3600250;
            r.tickMs = 20;
            // Ticking the tick check sets both autoTick and the 20 ms tick.
            r.autoTick = 1;
            r.jitter = 1;
            r.jitterX = 3;
            r.jitterY = 4;
            r.delayUnit = 0;
            r.delayValue = 1500;
        });

    MouseClickData mouseClick;
    mouseClick.position = QPoint(10, 20);
    mouseClick.holdMs = 250; // no control: kept by an edit
    mouseClick.doubleGapMs = 40;
    mouseClick.button = 1;
    mouseClick.modifiers = { Qt::Key_Control };
    mouseClick.delayUnit = 1;
    mouseClick.delayValue = 2;
    cases << kindCase<macroDialog_mouseClick>(
        mouseClick,
        [](macroDialog_mouseClick *d) {
            clickToState(d->moveFirstCheck, true);
            typeSpin(d->xSpin, 1919);
            typeSpin(d->ySpin, -5);
            pickCombo(d->buttonCombo, 2);
            pickCombo(d->actionCombo, 1);
            // Ticking every modifier box gives the four modifiers in box order: Control, Shift,
            // Alt, Meta.
            for (QCheckBox *box : d->modifiers.boxes)
                clickToState(box, true);
            typeDelay(d->delay, 5, 1);
        },
        [](MouseClickData &r) {
            r.position = QPoint(1919, -5);
            r.moveFirst = 1;
            r.button = 2;
            r.action = 1;
            r.modifiers = { Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta };
            r.delayUnit = 1;
            r.delayValue = 5;
        });

    MouseRollerData roller;
    roller.direction = 1;
    roller.steps = 3;
    roller.deltaPerStep = 15;
    roller.duration = 1000;
    roller.delayValue = 6;
    cases << kindCase<macroDialog_mouseRoller>(
        roller,
        [](macroDialog_mouseRoller *d) {
            pickCombo(d->typeCombo, 1);
            pickCombo(d->directionCombo, 1);
            typeSpin(d->stepsSpin, 0); // handled by the step, not refused
            typeSpin(d->amountSpin, 120);
            typeSpin(d->duration.seconds, 10);
            typeSpin(d->duration.milliseconds, 5);
            typeDelay(d->delay, 2, 2);
        },
        [](MouseRollerData &r) {
            r.horizontal = 1;
            r.direction = 1;
            r.steps = 0;
            r.deltaPerStep = 120;
            // 10 s and 5 ms give 10 * 1000 + 5 = 10005.
            r.duration = 10005;
            r.delayUnit = 2;
            r.delayValue = 2;
        });

    // The shared part of the recognition forms, driven the same way for all four kinds.
    const auto driveShared = [](RecognitionDialog *d) {
        // Not every recognition dialog has an area check or a click-point combo (matching a colour
        // at a point has no area), so those controls are driven only where they exist.
        if (d->areaCheck) {
            clickToState(d->areaCheck, true);
            typeSpin(d->x1Spin, 10);
            typeSpin(d->y1Spin, 20);
            typeSpin(d->x2Spin, 300);
            typeSpin(d->y2Spin, 400);
        }
        typeSpin(d->thresholdSpin, 75);
        typeSpin(d->countSpin, 3);
        // Choosing "until found" turns off the fixed count; applyShared expects fixedCount 0 and
        // untilFound 1.
        click(d->untilFoundRadio);
        typeDelay(d->interval, 2, 1);
        clickToState(d->onFoundCheck, false);
        pickCombo(d->mouseActionCombo, 7);
        if (d->clickPointCombo)
            pickCombo(d->clickPointCombo, 5);
        pickCombo(d->foundNextCombo, 3);
        typeSpin(d->foundStepSpin, 4);
        clickToState(d->onMissingCheck, false);
        typeDelay(d->missingWait, 7, 2);
        pickCombo(d->missingNextCombo, 2);
        typeSpin(d->missingStepSpin, 2);
    };
    // The threshold box stores into similarity for picture and text searches and into tolerance
    // for both colour kinds. Only picture and text have a click point, and every kind but matching
    // a colour stores an area.
    const auto applyShared = [](auto &r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (!std::is_same_v<T, MatchColorData>) {
            r.useArea = 1;
            r.areaTopLeft = QPoint(10, 20);
            r.areaBottomRight = QPoint(300, 400);
        }
        if constexpr (std::is_same_v<T, FindPictureData> || std::is_same_v<T, LanguageData>) {
            r.similarity = 75;
            r.clickPoint = 5;
        } else {
            r.tolerance = 75;
        }
        r.fixedCount = 0;
        r.count = 3;
        r.untilFound = 1;
        r.intervalUnit = 1;
        r.intervalValue = 2;
        r.onFound = 0;
        r.mouseAction = 7;
        r.foundNext = 3;
        r.foundStep = 4;
        r.onMissing = 0;
        r.missingUnit = 2;
        r.missingValue = 7;
        r.missingNext = 2;
        r.missingStep = 2;
        r.macroMode = 1;
    };
    // Stored values chosen to differ from the driven ones, so the edit and copy phases show which
    // fields the form changed.
    const auto storeShared = [](auto &r) {
        r.fixedCount = 1;
        r.count = 5;
        r.intervalValue = 9;
        r.onFound = 1;
        r.foundNext = 3;
        r.foundStep = 2;
        r.onMissing = 1;
        r.missingValue = 4;
        r.missingNext = 3;
        r.missingStep = 1;
        r.reportEach = 0; // no control: kept
        r.macroMode = 1; // every OK sets it
    };

    FindPictureData findPicture;
    // texturedPicture is the fixture helper's picture of the given size and seed.
    findPicture.picture = texturedPicture(30, 20, 5);
    findPicture.similarity = 80;
    storeShared(findPicture);
    cases << kindCase<macroDialog_findPicture>(
        findPicture,
        [driveShared](macroDialog_findPicture *d) {
            // Imports the file importedPicturePath writes. The apply step loads the same file, so
            // the stored picture must equal what was imported.
            chooseInFileDialog(d->importButton, importedPicturePath());
            driveShared(d);
        },
        [applyShared](FindPictureData &r) {
            r.picture = QImage(importedPicturePath());
            applyShared(r);
        });

    FindColorData findColour;
    findColour.colour = StoredColor::fromQColor(QColor(1, 2, 3));
    findColour.tolerance = 4;
    storeShared(findColour);
    cases << kindCase<macroDialog_findColor>(
        findColour,
        [driveShared](macroDialog_findColor *d) {
            // Picked through the real colour dialog that the palette button opens.
            chooseColour(d->colourRow.paletteButton, QColor(18, 52, 86));
            driveShared(d);
        },
        [applyShared](FindColorData &r) {
            r.colour = StoredColor::fromQColor(QColor(18, 52, 86));
            applyShared(r);
        });

    LanguageData language;
    language.text = QStringLiteral("旧的");
    language.similarity = 50;
    storeShared(language);
    cases << kindCase<macroDialog_language>(
        language,
        [driveShared](macroDialog_language *d) {
            typePlainText(d->textEdit, QStringLiteral("自动化测试"));
            driveShared(d);
        },
        [applyShared](LanguageData &r) {
            r.text = QStringLiteral("自动化测试");
            applyShared(r);
        });

    MatchColorData matchColour;
    matchColour.colour = StoredColor::fromQColor(QColor(9, 9, 9));
    matchColour.point = QPoint(7, 8);
    matchColour.tolerance = 200;
    storeShared(matchColour);
    cases << kindCase<macroDialog_matchColor>(
        matchColour,
        [driveShared](macroDialog_matchColor *d) {
            chooseColour(d->colourRow.paletteButton, QColor(250, 3, 0));
            // A far negative X is accepted as typed and stored as -5000.
            typeSpin(d->xSpin, -5000);
            typeSpin(d->ySpin, 20);
            driveShared(d);
        },
        [applyShared](MatchColorData &r) {
            r.colour = StoredColor::fromQColor(QColor(250, 3, 0));
            r.point = QPoint(-5000, 20);
            applyShared(r);
        });

    KeysetClideData keyClick;
    keyClick.key = Qt::Key_Q;
    keyClick.action = 2;
    keyClick.reserved = 77; // no control: kept by an edit
    keyClick.modifiers = { Qt::Key_Control, Qt::Key_Meta };
    keyClick.delayUnit = 3;
    keyClick.delayValue = 41;
    cases << kindCase<macroDialog_keysetclide>(
        keyClick,
        [](macroDialog_keysetclide *d) {
            // The key is captured by pressing F5 in the key edit, not typed as text.
            QTest::keyClick(d->keyEdit, Qt::Key_F5);
            pickCombo(d->actionCombo, 1);
            // Boxes in the order Control, Shift, Alt, Meta. Only Shift and Alt end up ticked,
            // replacing the stored Control and Meta.
            clickToState(d->modifiers.boxes[0], false);
            clickToState(d->modifiers.boxes[1], true);
            clickToState(d->modifiers.boxes[2], true);
            clickToState(d->modifiers.boxes[3], false);
            typeDelay(d->delay, 7, 1);
        },
        [](KeysetClideData &r) {
            r.key = Qt::Key_F5;
            r.action = 1;
            r.modifiers = { Qt::Key_Shift, Qt::Key_Alt };
            r.delayUnit = 1;
            r.delayValue = 7;
        });

    KeysetInputData input;
    input.text = QStringLiteral("旧文本");
    input.repeat = 12;
    input.delayUnit = 2;
    input.delayValue = 5;
    cases << kindCase<macroDialog_keysetInput>(
        input,
        [](macroDialog_keysetInput *d) {
            typePlainText(d->textEdit, QStringLiteral("第一行\nsecond line"));
            // A repeat of 0 is accepted and stored.
            typeSpin(d->repeatSpin, 0);
            typeDelay(d->delay, 250, 2);
        },
        [](KeysetInputData &r) {
            r.text = QStringLiteral("第一行\nsecond line");
            r.repeat = 0;
            r.delayUnit = 2;
            r.delayValue = 250;
        });

    KeysetKeyData shortcut;
    shortcut.shortcut = 2;
    shortcut.delayUnit = 1;
    shortcut.delayValue = 99;
    cases << kindCase<macroDialog_keysetKey>(
        shortcut,
        [](macroDialog_keysetKey *d) {
            pickCombo(d->shortcutCombo, 6);
            // A delay of 0 in unit 3 is stored as given.
            typeDelay(d->delay, 0, 3);
        },
        [](KeysetKeyData &r) {
            r.shortcut = 6;
            r.delayUnit = 3;
            r.delayValue = 0;
        });

    StopData wait;
    wait.timed = 1;
    wait.value = 45;
    wait.unit = 2;
    cases << kindCase<macroDialog_stop>(
        wait, [](macroDialog_stop *d) { typeDelay(d->wait, 3, 4); },
        [](StopData &r) {
            r.timed = 1;
            r.value = 3;
            r.unit = 4;
        });

    RandomStopData randomWait;
    randomWait.firstValue = 1;
    randomWait.firstUnit = 3;
    randomWait.secondValue = 2;
    randomWait.secondUnit = 3;
    cases << kindCase<macroDialog_randomStop>(
        randomWait,
        [](macroDialog_randomStop *d) {
            typeDelay(d->first, 30, 1);
            typeDelay(d->second, 12, 5);
        },
        [](RandomStopData &r) {
            r.firstValue = 30;
            r.firstUnit = 1;
            r.secondValue = 12;
            r.secondUnit = 5;
        });

    MousePlaybackData playback;
    playback.fileListIndex = 0;
    playback.path = QStringLiteral("/old/rec");
    cases << kindCase<macroDialog_mousePlayback>(
        playback, [](macroDialog_mousePlayback *d) { pickCombo(d->fileCombo, 1); },
        [](MousePlaybackData &r) {
            r.fileListIndex = 1;
            r.path = kRecordings.at(1);
        });

    InsertMacroData insert;
    insert.fileListIndex = 0;
    insert.path = QStringLiteral("/old/m.tvmc");
    cases << kindCase<macroDialog_insertMacro>(
        insert, [](macroDialog_insertMacro *d) { pickCombo(d->fileCombo, 1); },
        [](InsertMacroData &r) {
            r.fileListIndex = 1;
            r.path = kMacroRows.at(0).path; // the list offers the bottom row first
        });

    CycleData cycle;
    cycle.loopStart = 2;
    cycle.passes = 4;
    cycle.afterLoop = 1;
    cycle.afterStep = 1;
    cases << kindCase<macroDialog_cycle>(
        cycle,
        [](macroDialog_cycle *d) {
            typeSpin(d->loopStartSpin, 3);
            click(d->foreverRadio);
            typeSpin(d->passesSpin, 0);
            pickCombo(d->afterLoopCombo, 3);
            typeSpin(d->afterStepSpin, 5);
        },
        [](CycleData &r) {
            r.loopStart = 3;
            r.loopForever = 1;
            r.passes = 0;
            r.afterLoop = 3;
            r.afterStep = 5;
        });

    JumpIndexData jump;
    jump.target = 1;
    jump.returnSteps = 1;
    jump.maxJumps = 7;
    jump.afterStep = 2;
    cases << kindCase<macroDialog_jumpIndex>(
        jump,
        [](macroDialog_jumpIndex *d) {
            typeSpin(d->targetSpin, 4);
            clickToState(d->returnCheck, true);
            typeSpin(d->returnStepsSpin, 2);
            typeSpin(d->maxJumpsSpin, 0);
            pickCombo(d->afterMaxCombo, 2);
            typeSpin(d->afterStepSpin, 3);
        },
        [](JumpIndexData &r) {
            r.target = 4;
            r.returnBack = 1;
            r.returnSteps = 2;
            // Typing 0 for the maximum jumps is stored as -1.
            r.maxJumps = -1;
            r.afterMax = 2;
            r.afterStep = 3;
        });

    IfjumpIndexData ifJump;
    ifJump.judgeStep = 1;
    ifJump.okStep = 1;
    ifJump.failJump = 1;
    ifJump.failStep = 2;
    ifJump.okRunMacro = 3; // carried byte for byte
    ifJump.okMacro = QStringLiteral("/x/ok.tvmc");
    ifJump.failMacro = QStringLiteral("/x/fail.tvmc");
    KindCase ifCase = kindCase<macroDialog_IfjumpIndex>(
        ifJump,
        [](macroDialog_IfjumpIndex *d) {
            typeSpin(d->judgeSpin, 2);
            clickToState(d->okCheck, true);
            typeSpin(d->okStepSpin, 5);
            clickToState(d->failCheck, false);
            typeSpin(d->failStepSpin, 1);
        },
        [](IfjumpIndexData &r) {
            r.judgeStep = 2;
            r.okJump = 1;
            r.okStep = 5;
            r.failJump = 0;
            r.failStep = 1;
        });
    // A new if-jump record gets the last macro row's path for both macro fields, on top of the
    // kind's defaults. Edits and copies keep the stored paths.
    ifCase.fresh = [](void *r) {
        auto *d = static_cast<IfjumpIndexData *>(r);
        d->okMacro = d->failMacro = kMacroRows.last().path;
    };
    cases << ifCase;

    StopMacroData stopMacro;
    stopMacro.scope = 1;
    cases << kindCase<macroDialog_stopMacro>(
        stopMacro, [](macroDialog_stopMacro *d) { click(d->wholeRunRadio); },
        [](StopMacroData &r) { r.scope = 0; });

    ExeData exe;
    exe.start = 1;
    exe.programIndex = 0;
    exe.path = QStringLiteral("/opt/old/tool");
    exe.name = QStringLiteral("tool");
    exe.arguments = QStringList { QStringLiteral("-x") };
    exe.delayUnit = 1;
    exe.delayValue = 1;
    cases << kindCase<macroDialog_exe>(
        exe,
        [](macroDialog_exe *d) {
            click(d->closeRadio);
            pickCombo(d->programCombo, 1);
            // Runs of blanks separate arguments, so "a  b c" becomes three arguments.
            typeLine(d->argumentsEdit, QStringLiteral("a  b c"));
            typeDelay(d->delay, 4, 1);
        },
        [](ExeData &r) {
            r.start = 0;
            r.programIndex = 1;
            r.path = fixtureProgram();
            // Index 1 of the program combo is the entry written under "sys"; its name and the
            // fixture program become the stored name and path.
            r.name = QStringLiteral("夹具查看器");
            r.arguments = QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
            r.delayUnit = 1;
            r.delayValue = 4;
        });

    WebData web;
    web.url = QStringLiteral("www.example.org");
    web.delayUnit = 1;
    web.delayValue = 3;
    cases << kindCase<macroDialog_web>(
        web,
        [](macroDialog_web *d) {
            // The address is stored exactly as typed, query included.
            typePlainText(d->addressEdit, QStringLiteral("https://www.example.com/a?b=1"));
            typeDelay(d->delay, 9, 0);
        },
        [](WebData &r) {
            r.url = QStringLiteral("https://www.example.com/a?b=1");
            r.delayUnit = 0;
            r.delayValue = 9;
        });

    FileData file;
    file.path = QStringLiteral("/home/u/旧.txt");
    file.delayUnit = 2;
    file.delayValue = 8;
    cases << kindCase<macroDialog_file>(
        file,
        [](macroDialog_file *d) {
            typeLine(d->pathEdit, QStringLiteral("/tmp/some folder/文件.txt"));
            typeDelay(d->delay, 3, 1);
        },
        [](FileData &r) {
            r.path = QStringLiteral("/tmp/some folder/文件.txt");
            r.delayUnit = 1;
            r.delayValue = 3;
        });

    ComputerData computer;
    computer.action = 1;
    cases << kindCase<macroDialog_computer>(
        computer, [](macroDialog_computer *d) { pickCombo(d->actionCombo, 3); },
        [](ComputerData &r) { r.action = 3; });

    return cases;
}

// Returns a copy of the matching case, or an empty KindCase whose functions are empty. Calling an
// empty drive or apply throws std::bad_function_call.
KindCase caseOf(int kind)
{
    for (const KindCase &c : kindCases())
        if (c.kind == kind)
            return c;
    return KindCase();
}

QByteArray json(const MacroDialogNode &node)
{
    // Compact JSON gives one byte string per record, so records are compared field by field
    // through equal bytes.
    return QJsonDocument(actionToJson(node)).toJson(QJsonDocument::Compact);
}

// A record of the kind: the default one, or a copy of `base`, with the driven values.
MacroDialogNode expectedRecord(const KindCase &c, const MacroDialogNode &base)
{
    // A base with a record is deep-cloned; otherwise the kind's default record is created and the
    // case's fresh extras are added. Then apply writes the driven values onto it.
    MacroDialogNode r = base.hasRecord() ? cloneActionData(base) : createActionData(c.kind);
    if (!base.hasRecord() && c.fresh)
        c.fresh(r.record.get());
    c.apply(r.record.get());
    return r;
}

std::unique_ptr<ActionDialog> openDialog(int kind, int steps = 5)
{
    // steps sets how many steps the macro has, which bounds the step-number boxes.
    return createActionDialog(kind, StepCount(steps));
}

// The delay pair a kind stores last into the shared last delay; none for kinds that do not.
DelayPair delayPairOf(ActionDialog *d)
{
    // A kind with no delay pair gives a default DelayPair whose value pointer is null; lastDelay
    // checks for that before typing.
    return d->lastDelayBlocks().empty() ? DelayPair() : d->lastDelayBlocks().back();
}

// Opens a new dialog of the kind, lets `drive` set it and confirms; the handed-over records.
QList<MacroDialogNode> confirmNew(int kind, const std::function<void(ActionDialog *)> &drive)
{
    auto d = openDialog(kind);
    QList<MacroDialogNode> out;
    // runModal runs the lambda inside the dialog's modal loop and collects whatever the dialog
    // hands over into out.
    runModal(
        d.get(),
        [&] {
            drive(d.get());
            click(&d->okButton);
        },
        &out);
    return out;
}

template <class W> W *visibleTopLevel()
{
    // The first visible top level of type W, or null. Hidden instances left over from earlier
    // dialogs are skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// Clicks `chooser` and picks `file` in the file dialog it opens.
void chooseInFileDialog(QAbstractButton *chooser, const QString &file)
{
    // click(chooser) blocks in the file dialog's modal loop, so the picking is queued first and
    // runs inside that loop. QTRY_VERIFY waits until the dialog is visible.
    QTimer::singleShot(0, [file] {
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = visibleTopLevel<QFileDialog>()) != nullptr);
        dialog->selectFile(file);
        // Its own accept(), through the public one of the base.
        static_cast<QDialog *>(dialog)->accept();
    });
    click(chooser);
}

// A picture file for the import button, written once.
QString importedPicturePath()
{
    // The static directory lives until the process exits. The picture is written once, so drive
    // and apply read the same file in every test.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wanted.png"));
    if (!QFile::exists(path))
        texturedPicture(40, 30, 77).save(path);
    return path;
}

// Clicks `palette` and picks the colour in the colour dialog it opens.
void chooseColour(QAbstractButton *palette, const QColor &colour)
{
    QTimer::singleShot(0, [colour] {
        QColorDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = visibleTopLevel<QColorDialog>()) != nullptr);
        // The colour dialog is expected to open at white, whatever the form shows.
        QCOMPARE(dialog->currentColor(), QColor(Qt::white));
        dialog->setCurrentColor(colour);
        static_cast<QDialog *>(dialog)->accept();
    });
    click(palette);
}

bool insideTextEdit(const QWidget *w, const QWidget *form)
{
    // Walks up the parents until form. A widget counts as inside a text edit when any ancestor
    // below form is a QTextEdit.
    for (; w && w != form; w = w->parentWidget())
        if (qobject_cast<const QTextEdit *>(w))
            return true;
    return false;
}

void addKindRows()
{
    QTest::addColumn<int>("kind");
    // One row per kind, named by the kind's name from actionKindInfo.
    for (const KindCase &c : kindCases())
        QTest::newRow(actionKindInfo(c.kind)->name) << c.kind;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    void writeLists()
    {
        QList<RecordingRow> rows;
        for (const QString &path : kRecordings)
            rows << RecordingRow { QFileInfo(path).fileName(), QFileInfo(path).path() };
        QString error;
        QVERIFY(QDir().mkpath(QFileInfo(MyDefine::recordingListPath()).path()));
        QVERIFY2(recordinglist::save(MyDefine::recordingListPath(),
                     recordinglist::toBytes(recordinglist::entriesFromRows(rows)), &error),
            qPrintable(error));
        QVERIFY(saveMacroList(kMacroRows));
    }

    static void writeDesktopEntry(const QString &file, const QString &name)
    {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The " %U" after the program is the desktop-entry placeholder for file arguments.
        f.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8()
            + "\nExec=" + fixtureProgram().toUtf8() + " %U\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Pointing the XDG data, data-dirs and config paths into the temporary root means the two
        // entries written here are the programs the exe dialog finds. The registry variable
        // likewise keeps the lists and settings inside the root.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath("sys")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath("config")));
        qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_root.filePath("registry")));
        plenvo::installFontSubstitutions();
        plenvo::registerResources();
        writeLists();
        writeDesktopEntry(
            m_root.filePath("home/applications/fixture-editor.desktop"), QStringLiteral("夹具编辑器"));
        writeDesktopEntry(
            m_root.filePath("sys/applications/fixture-viewer.desktop"), QStringLiteral("夹具查看器"));
    }
    // QTest calls init before each test function and each data row, so pending records and the
    // last delay never carry from one row to another.
    void init() { ActionDialog::resetSharedState(); }

    // The screen follows every row that shows or hides: each check box and radio button
    // clicked both ways and each choice of each drop-down, the X server's picture of the
    // dialog compared with the dialog's own.
    void screenFollowsRowChanges_data() { addKindRows(); }
    void screenFollowsRowChanges()
    {
        QFETCH(int, kind);
        auto d = openDialog(kind);
        d->move(300, 120);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        VERIFY_SCREEN_SHOWS(d.get());
        const auto switches = d->content.findChildren<QAbstractButton *>();
        // Each visible, enabled checkable button is clicked twice, so it ends in its starting
        // state. The screen is compared after each click.
        for (QAbstractButton *b : switches) {
            if (!b->isCheckable() || !b->isVisible() || !b->isEnabled())
                continue;
            for (int pass = 0; pass < 2; ++pass) {
                click(b);
                QString why;
                QVERIFY2(testsupport::screenShowsWindow(d.get(), &why),
                    qPrintable(QStringLiteral("after clicking \"%1\": %2").arg(b->text(), why)));
            }
        }
        const auto combos = d->content.findChildren<QComboBox *>();
        for (QComboBox *c : combos) {
            if (!c->isVisible() || !c->isEnabled() || c->count() == 0)
                continue;
            // Runs one past the last index; i % count then picks index 0 again, so each combo ends
            // back on its first entry.
            for (int i = 0; i <= c->count(); ++i) {
                pickCombo(c, i % c->count()); // and back to the first
                QString why;
                QVERIFY2(testsupport::screenShowsWindow(d.get(), &why),
                    qPrintable(QStringLiteral("after choosing \"%1\": %2").arg(c->currentText(), why)));
            }
        }
    }

    void newEditCopy_data() { addKindRows(); }
    void newEditCopy()
    {
        QFETCH(int, kind);
        const KindCase c = caseOf(kind);

        // New: the record the dialog creates carries exactly the driven values.
        QList<MacroDialogNode> out = confirmNew(kind, c.drive);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].kind, kind);
        QCOMPARE(json(out[0]), json(expectedRecord(c, MacroDialogNode())));
        // OK of a new dialog leaves no pending record for the next new dialog.
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());

        // Edit without changes: every byte of the step stays.
        const MacroDialogNode step = cloneActionData(c.stored);
        const QByteArray before = json(step);
        {
            auto d = openDialog(kind);
            // setData binds the step itself, not a copy.
            d->setData(step);
            out.clear();
            QVERIFY(runModal(
                d.get(), [&] { click(&d->okButton); }, &out));
            QCOMPARE(out.size(), 1);
            // OK without changes hands over the step's own record, the same object, and its bytes
            // stay unchanged.
            QCOMPARE(out[0].record, step.record);
            QCOMPARE(json(step), before);
        }

        // Edit with changes: the step's own record changes in place, the editor's clone not.
        const MacroDialogNode undoClone = cloneActionData(step);
        {
            auto d = openDialog(kind);
            d->setData(step);
            out.clear();
            QVERIFY(runModal(
                d.get(),
                [&] {
                    c.drive(d.get());
                    click(&d->okButton);
                },
                &out));
            QCOMPARE(out.size(), 1);
            // The handed-over record is still the step's own, now changed in place.
            QCOMPARE(out[0].record, step.record);
        }
        QCOMPARE(json(step), json(expectedRecord(c, c.stored)));
        // cloneActionData made a deep copy: the change through the dialog leaves the clone at the
        // old bytes.
        QCOMPARE(json(undoClone), before);

        // Copy: a record of its own with the copied values, changed only by the form.
        {
            auto d = openDialog(kind);
            d->setDataCopy(c.stored);
            out.clear();
            QVERIFY(runModal(
                d.get(),
                [&] {
                    c.drive(d.get());
                    click(&d->okButton);
                },
                &out));
            QCOMPARE(out.size(), 1);
            // A copy is a record of its own, never the stored one.
            QVERIFY(out[0].record != c.stored.record);
            QCOMPARE(json(out[0]), json(expectedRecord(c, c.stored)));
            // Editing the copy leaves the stored step's bytes untouched.
            QCOMPARE(json(c.stored), before);
            QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());
        }
    }

    // Cancel, Esc and the close button hand nothing over; after Cancel of an edit the next new
    // dialog starts from the step's values, yet makes a record of its own.
    void cancelPaths_data() { addKindRows(); }
    void cancelPaths()
    {
        QFETCH(int, kind);
        const KindCase c = caseOf(kind);
        const MacroDialogNode step = cloneActionData(c.stored);
        const QByteArray before = json(step);
        QList<MacroDialogNode> out;

        // The three ways out without OK, each run after driving every control.
        const QList<std::function<void(ActionDialog *)>> endings = {
            [](ActionDialog *d) { click(&d->cancelButton); },
            [](ActionDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
            [](ActionDialog *d) { click(d->closeButton); },
        };
        for (const auto &end : endings) {
            auto d = openDialog(kind);
            d->setData(step);
            QVERIFY(runModal(
                d.get(),
                [&] {
                    c.drive(d.get());
                    end(d.get());
                },
                &out));
        }
        // None of the endings hands anything over, and the step keeps its bytes despite the driven
        // controls.
        QVERIFY(out.isEmpty());
        QCOMPARE(json(step), before);

        // The pending record holds the step's values (Cancel and Esc of the edits).
        const MacroDialogNode pending = ActionDialog::pendingRecord(ActionKind(kind));
        QVERIFY(pending.hasRecord());
        // The pending record is a separate object from the step's.
        QVERIFY(pending.record != step.record);
        out = confirmNew(kind, [](ActionDialog *) {});
        QCOMPARE(out.size(), 1);
        QVERIFY(out[0].record != step.record);
        // The next new dialog hands over a new record with the step's original bytes.
        QCOMPARE(json(out[0]), before);
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());

        // A copy that is cancelled stays pending, and the next new dialog hands it over; the
        // one after starts from the defaults again.
        {
            auto d = openDialog(kind);
            d->setDataCopy(c.stored);
            QVERIFY(runModal(
                d.get(), [&] { click(&d->cancelButton); }, &out));
        }
        // After a cancelled copy, the pending record's bytes equal the stored step's.
        QCOMPARE(json(ActionDialog::pendingRecord(ActionKind(kind))), before);
        out = confirmNew(kind, [](ActionDialog *) {});
        // value(0) gives an empty node if nothing was handed over, so the comparison fails rather
        // than crashing.
        QCOMPARE(json(out.value(0)), before);
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());

        // Cancel of a new dialog without any record leaves no pending record.
        auto d = openDialog(kind);
        QList<MacroDialogNode> none;
        QVERIFY(runModal(
            d.get(), [&] { click(&d->cancelButton); }, &none));
        QVERIFY(none.isEmpty());
        // A new dialog that had no record and was cancelled leaves none pending.
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());
    }

    // Return in any field neither confirms nor closes, and the form keeps what it shows.
    void returnKeepsForm_data() { addKindRows(); }
    void returnKeepsForm()
    {
        QFETCH(int, kind);
        const KindCase c = caseOf(kind);
        auto d = openDialog(kind);
        QList<MacroDialogNode> out;
        int fields = 0;
        QVERIFY(runModal(
            d.get(),
            [&] {
                c.drive(d.get());
                const QVariantList shown = formState(&d->content);
                for (QWidget *w : d->content.findChildren<QWidget *>()) {
                    // The key edit captures Return as the step's key, a text box types a new line.
                    if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<MyLineEdit *>(w)
                        || insideTextEdit(w, &d->content))
                        continue;
                    w->setFocus();
                    QTest::keyClick(w, Qt::Key_Return);
                    // The keypad modifier makes this the keypad Enter key, not a second Return.
                    QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
                    ++fields;
                    QVERIFY2(d->isVisible(), w->metaObject()->className());
                }
                // Return and Enter changed no control's value.
                QCOMPARE(formState(&d->content), shown);
                click(&d->cancelButton);
            },
            &out));
        // Proves the loop reached at least one field, so the test cannot pass vacuously.
        QVERIFY(fields > 0);
        QVERIFY(out.isEmpty());
    }

    void validationMessages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("bad"); // what the user leaves in the checked field
        QTest::addColumn<QString>("message");
        const QString noAddress = QStringLiteral("请输入你想要访问的网站");
        const QString badAddress = QStringLiteral("请输入正确的网页地址，如：https://www.example.com");
        // Kind 3 is the key-click dialog, 19 the web dialog and 20 the file dialog. Every web
        // address here is refused, including blanks, options, local paths, file URLs and other
        // schemes.
        QTest::newRow("key: none pressed") << 3 << QString() << QStringLiteral("请选择需要模拟的键盘控件");
        QTest::newRow("web: empty") << 19 << QString() << noAddress;
        QTest::newRow("web: blanks") << 19 << QStringLiteral("   ") << badAddress;
        QTest::newRow("web: option") << 19 << QStringLiteral("--new-window") << badAddress;
        QTest::newRow("web: local file") << 19 << QStringLiteral("/usr/bin/xterm") << badAddress;
        QTest::newRow("web: file url") << 19 << QStringLiteral("file:///etc/passwd") << badAddress;
        QTest::newRow("web: command scheme") << 19 << QStringLiteral("javascript:alert(1)") << badAddress;
        QTest::newRow("file: empty") << 20 << QString() << QStringLiteral("请选择你想要打开的文件");
    }
    void validationMessages()
    {
        QFETCH(int, kind);
        QFETCH(QString, bad);
        QFETCH(QString, message);
        const KindCase c = caseOf(kind);
        auto d = openDialog(kind);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                // Only the web dialog gets the bad text; the key and file dialogs are left empty.
                if (auto *web = dynamic_cast<macroDialog_web *>(d.get()))
                    typePlainText(web->addressEdit, bad);
                const QVariantList shown = formState(&d->content);
                QCOMPARE(clickOkExpectingPrompt(d.get()), message);
                QVERIFY(d->isVisible());
                QVERIFY(out.isEmpty());
                QCOMPARE(formState(&d->content), shown);
                // A refused OK binds no record to the dialog.
                QVERIFY(!d->boundRecord().hasRecord());
                // Corrected, OK hands over exactly one record.
                c.drive(d.get());
                click(&d->okButton);
            },
            &out));
        QCOMPARE(out.size(), 1);
        QCOMPARE(json(out[0]), json(expectedRecord(c, MacroDialogNode())));
    }

    void webAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // From the rows: http and https in any letter case, no scheme, and surrounding blanks are
        // accepted. A leading dash, other schemes, a relative path, more than one line and a
        // scheme without a host are refused.
        QTest::newRow("https") << "https://www.example.com/x?y=1" << true;
        QTest::newRow("http upper-case scheme") << "HTTP://example.com" << true;
        QTest::newRow("no scheme") << "www.example.com" << true;
        QTest::newRow("blanks round") << "  example.com/a  " << true;
        QTest::newRow("option") << "-incognito" << false;
        QTest::newRow("ftp") << "ftp://example.com" << false;
        QTest::newRow("file") << "file:///home" << false;
        QTest::newRow("relative path") << "./run.sh" << false;
        QTest::newRow("two lines") << "example.com\nexample.org" << false;
        QTest::newRow("no host") << "http://" << false;
    }
    void webAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(macroDialog_web::isWebAddress(text), accepted);
    }

    // The last delay: each row confirms a dialog with a wait or delay, then opens another kind
    // and reads what its delay pair shows and what it hands over untouched.
    void lastDelay_data()
    {
        QTest::addColumn<int>("firstKind"); // -1: nothing confirmed first
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("nextKind");
        QTest::addColumn<int>("shownValue");
        QTest::addColumn<int>("shownUnit");
        // Before anything is confirmed the delay shows 10 in unit 0. A unit the next block does
        // not offer (units 4 to 6 into a four-unit block) shows unit 0 while the value carries.
        // The wait (10) and random wait (11) keep the larger units. Stop-macro (17) and power (21)
        // leave the default in place.
        QTest::newRow("program start") << -1 << 0 << 0 << 3 << 10 << 0;
        QTest::newRow("5 s carries to a key click") << 5 << 5 << 1 << 3 << 5 << 1;
        QTest::newRow("3 days into a four-unit block") << 10 << 3 << 4 << 19 << 3 << 0;
        QTest::newRow("1 month into a four-unit block") << 10 << 1 << 5 << 4 << 1 << 0;
        QTest::newRow("pause into a four-unit block") << 10 << 8 << 6 << 20 << 8 << 0;
        QTest::newRow("pause into the wait") << 10 << 8 << 6 << 10 << 8 << 6;
        QTest::newRow("pause into the random wait") << 10 << 8 << 6 << 11 << 8 << 0;
        QTest::newRow("days into the random wait") << 10 << 2 << 4 << 11 << 2 << 4;
        QTest::newRow("random wait leaves its second pair") << 11 << 6 << 2 << 5 << 6 << 2;
        QTest::newRow("stop-macro leaves it alone") << 17 << 0 << 0 << 3 << 10 << 0;
        QTest::newRow("power step leaves it alone") << 21 << 0 << 0 << 3 << 10 << 0;
    }
    void lastDelay()
    {
        QFETCH(int, firstKind);
        QFETCH(int, value);
        QFETCH(int, unit);
        QFETCH(int, nextKind);
        QFETCH(int, shownValue);
        QFETCH(int, shownUnit);
        if (firstKind >= 0) {
            const auto out = confirmNew(firstKind, [&](ActionDialog *d) {
                // For the random wait the first pair gets 99 in unit 3, so a carried value of
                // `value` proves that the second pair is the one stored.
                if (auto *r = dynamic_cast<macroDialog_randomStop *>(d)) {
                    typeDelay(r->first, 99, 3);
                    typeDelay(r->second, value, unit);
                } else if (DelayPair p = delayPairOf(d); p.value) {
                    typeDelay(p, value, unit);
                }
            });
            QCOMPARE(out.size(), 1);
        }
        auto d = openDialog(nextKind);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                const DelayPair shown = delayPairOf(d.get());
                QCOMPARE(shown.value->value(), shownValue);
                QCOMPARE(shown.unit->currentIndex(), shownUnit);
                // The random wait shows the carried unit in its first pair as well.
                if (auto *r = dynamic_cast<macroDialog_randomStop *>(d.get()))
                    QCOMPARE(r->first.unit->currentIndex(), shownUnit);
                // These kinds refuse OK while their required field is empty (as validationMessages
                // shows), so they are filled.
                if (auto *k = dynamic_cast<macroDialog_keysetclide *>(d.get()))
                    QTest::keyClick(k->keyEdit, Qt::Key_A);
                if (auto *w = dynamic_cast<macroDialog_web *>(d.get()))
                    typePlainText(w->addressEdit, QStringLiteral("example.com"));
                if (auto *f = dynamic_cast<macroDialog_file *>(d.get()))
                    typeLine(f->pathEdit, QStringLiteral("/tmp"));
                click(&d->okButton);
            },
            &out));
        QCOMPARE(out.size(), 1);
        // The unit handed over is the one shown: never a byte without meaning.
        const QByteArray bytes = actionDataBytes(out[0]);
        // No byte of the handed-over record may be 0xff.
        QVERIFY(!bytes.contains(char(0xff)));
        // OK stores what was shown into the shared last delay.
        QCOMPARE(ActionDialog::lastDelay().value, shownValue);
        QCOMPARE(int(ActionDialog::lastDelay().unit), shownUnit);
    }

    // A stored step whose unit the combo does not offer keeps its unit through an edit.
    void unknownStoredUnitIsKept()
    {
        KeysetKeyData r;
        r.delayUnit = 9;
        r.delayValue = 4;
        const MacroDialogNode step = makeActionNode(r);
        // Kind 5, the shortcut dialog.
        auto d = openDialog(5);
        d->setData(step);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(), [&] { click(&d->okButton); }, &out));
        // The step keeps unit 9 through the edit, while the shared last delay takes unit 0 with
        // value 4.
        QCOMPARE(int(step.as<KeysetKeyData>()->delayUnit), 9);
        QCOMPARE(ActionDialog::lastDelay().unit, quint8(0));
        QCOMPARE(ActionDialog::lastDelay().value, 4);
    }

    // A wait that pauses stores no length; a stored pause shows the value the box had.
    void pauseKeepsShownValue()
    {
        auto out = confirmNew(
            10, [](ActionDialog *d) { typeDelay(static_cast<macroDialog_stop *>(d)->wait, 42, 6); });
        QCOMPARE(out.size(), 1);
        const StopData *r = out[0].as<StopData>();
        // Choosing unit 6 makes the wait untimed, yet the value and unit shown are stored as they
        // were.
        QCOMPARE(int(r->timed), 0);
        QCOMPARE(r->value, 42);
        QCOMPARE(int(r->unit), 6);
        StopData stored;
        stored.timed = 0;
        stored.value = 500;
        stored.unit = 6;
        auto d = openDialog(10);
        d->setData(makeActionNode(stored));
        // The stored step's 500 is not shown; the box keeps 42, the value it had from the previous
        // confirmation.
        QCOMPARE(static_cast<macroDialog_stop *>(d.get())->wait.value->value(), 42);
        QCOMPARE(static_cast<macroDialog_stop *>(d.get())->wait.unit->currentIndex(), 6);
    }

    void powerOkNamesTheAction()
    {
        auto d = openDialog(21);
        auto *c = static_cast<macroDialog_computer *>(d.get());
        // The OK caption follows the action: chosen in the combo or set by setData.
        QCOMPARE(c->okButton.text(), QStringLiteral("确定关机"));
        pickCombo(c->actionCombo, 1);
        QCOMPARE(c->okButton.text(), QStringLiteral("确定重启"));
        ComputerData sleep;
        sleep.action = 3;
        d->setData(makeActionNode(sleep));
        QCOMPARE(c->okButton.text(), QStringLiteral("确定睡眠"));
    }

    // Every control lies inside the content area, which lies inside the window, at least at
    // the kind's own content size.
    void controlsInsideWindow_data() { addKindRows(); }
    void controlsInsideWindow()
    {
        QFETCH(int, kind);
        auto d = openDialog(kind);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const QRect area = d->content.rect();
        // The content area, mapped into the dialog, must lie inside the dialog's own rectangle.
        QVERIFY(QRect(QPoint(), d->size()).contains(QRect(d->content.mapTo(d.get(), QPoint()), area.size())));
        QList<QRect> placed;
        for (QWidget *w : d->content.findChildren<QWidget *>()) {
            // Only direct, visible children of the content are checked; nested widgets are placed
            // by their own parents.
            if (!w->isVisible() || w->parentWidget() != &d->content)
                continue;
            const QRect g = w->geometry();
            QVERIFY2(area.contains(g),
                qPrintable(w->metaObject()->className()
                    + QStringLiteral(" at %1,%2 %3x%4")
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height())));
            // Every new child is compared with all the ones before it, so no two controls overlap.
            for (const QRect &other : placed)
                QVERIFY2(!other.intersects(g), w->metaObject()->className());
            placed << g;
        }
        d->hide();
    }

    // The point picker fills X and Y with the point an XTest click chose; Esc leaves them.
    void pickPoint_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("escape");
        QTest::newRow("move: click") << 0 << false;
        QTest::newRow("move: Esc") << 0 << true;
        QTest::newRow("click: click") << 1 << false;
        QTest::newRow("click: Esc") << 1 << true;
    }
    void pickPoint()
    {
        QFETCH(int, kind);
        QFETCH(bool, escape);
        // A point away from the dialog's own spin boxes, so a click there picks a real screen
        // position.
        const QPoint point(613, 427);
        auto d = openDialog(kind);
        // Found by object name, so the same code serves the move and click dialogs.
        QSpinBox *x = d->findChild<QSpinBox *>(QStringLiteral("pointX"));
        QSpinBox *y = d->findChild<QSpinBox *>(QStringLiteral("pointY"));
        QPushButton *pick = d->findChild<QPushButton *>(QStringLiteral("pickPoint"));
        QVERIFY(x && y && pick);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                typeSpin(x, -7);
                typeSpin(y, 9);
                // click(pick) blocks while the picker is up, so the driving is queued to run
                // inside the picker's loop.
                QTimer::singleShot(0, [&] {
                    QPointer<QWidget> picker;
                    // A picker that stays up is closed, so that the test goes on to say why.
                    auto closePicker = qScopeGuard([&] {
                        if (picker && picker->isVisible())
                            picker->close();
                    });
                    // Up to 30 s for the full-screen picker to appear on a loaded machine.
                    QTRY_VERIFY_WITH_TIMEOUT(!(picker = visibleTopLevel<FullScreen>()).isNull(), 30000);
                    QVERIFY(QTest::qWaitForWindowExposed(picker));
                    picker->activateWindow();
                    // Esc reaches it once it has the keyboard (late on a busy machine).
                    QTRY_VERIFY_WITH_TIMEOUT(picker->isActiveWindow(), 30000);
                    QVERIFY(platform::input().moveTo(point));
                    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), point, 30000);
                    if (escape) {
                        // The key with code 0x1B, Esc here, cancels the picker without changing
                        // the boxes.
                        QVERIFY(platform::input().keyTap(0x1B));
                    } else {
                        QVERIFY(platform::input().press(platform::MouseButton::Left));
                        // The picker must close on the press; the release follows only after it
                        // has gone.
                        QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), 30000);
                        QVERIFY(platform::input().release(platform::MouseButton::Left));
                    }
                    QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), 30000);
                });
                // The picker is this test's own, up for as long as a busy machine keeps it.
                testsupport::ModalWatchdog pickerIsExpected(
                    [](QWidget *w) { return qobject_cast<FullScreen *>(w) != nullptr; });
                // Returns once the picker's loop ends.
                click(pick);
                QVERIFY(!visibleTopLevel<FullScreen>());
                // A click fills the boxes with the point. Esc leaves the values typed just before.
                QCOMPARE(QPoint(x->value(), y->value()), escape ? QPoint(-7, 9) : point);
                click(&d->cancelButton);
            },
            &out));
        // Lets go of any key or button the XTest input still holds, so later tests start with
        // nothing pressed.
        platform::input().releaseAll();
    }

    // "移动到保存坐标" hides the coordinates and the relative choice; "以当前坐标为原点进行移动"
    // renames X and hides the picker button. Hidden values are still stored.
    void moveVisibility()
    {
        auto d = openDialog(0);
        auto *m = static_cast<macroDialog_mouseMove *>(d.get());
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Typed before any box is hidden, to show the hidden value is still stored.
        typeSpin(m->xSpin, 77);
        click(m->relativeCheck);
        QCOMPARE(m->xCaption->text(), QStringLiteral("增加坐标  X"));
        QVERIFY(m->pickButton->isHidden());
        click(m->savedPointCheck);
        for (QWidget *w : std::initializer_list<QWidget *> {
                 m->xCaption, m->xSpin, m->yCaption, m->ySpin, m->pickButton, m->relativeCheck })
            QVERIFY(w->isHidden());
        click(m->savedPointCheck);
        QVERIFY(m->xSpin->isVisible() && m->relativeCheck->isVisible());
        QVERIFY(m->pickButton->isHidden()); // still relative
        click(m->relativeCheck);
        QVERIFY(m->pickButton->isVisible());
        QCOMPARE(m->xCaption->text(), QStringLiteral("移动到坐标  X"));
        click(m->savedPointCheck);
        // With the saved point on, the hidden X still holds 77 and getData stores it.
        const MacroDialogNode r = d->getData();
        QCOMPARE(r.as<MouseMoveData>()->target.x(), 77);
        QCOMPARE(int(r.as<MouseMoveData>()->useSavedPoint), 1);
        d->hide();
    }

    void rollerDirections()
    {
        auto d = openDialog(2);
        auto *m = static_cast<macroDialog_mouseRoller *>(d.get());
        const auto items = [m] {
            QStringList out;
            for (int i = 0; i < m->directionCombo->count(); ++i)
                out << m->directionCombo->itemText(i);
            return out;
        };
        QCOMPARE(items(), QStringList({ QStringLiteral("向上"), QStringLiteral("向下") }));
        // Switching to horizontal replaces the items with left and right and selects the first.
        pickCombo(m->typeCombo, 1);
        QCOMPARE(items(), QStringList({ QStringLiteral("向左"), QStringLiteral("向右") }));
        QCOMPARE(m->directionCombo->currentIndex(), 0);
        pickCombo(m->directionCombo, 1);
        pickCombo(m->typeCombo, 0);
        // Switching back resets the direction to the first item, so the earlier choice of index 1
        // is not kept.
        QCOMPARE(m->directionCombo->currentText(), QStringLiteral("向上"));
        MouseRollerData r;
        r.horizontal = 1;
        r.direction = 1;
        // setData sets the type before the direction, so horizontal direction 1 shows as 向右.
        d->setData(makeActionNode(r));
        QCOMPARE(m->typeCombo->currentText(), QStringLiteral("水平"));
        QCOMPARE(m->directionCombo->currentText(), QStringLiteral("向右"));
    }

    // A stored duration shows as seconds and milliseconds; a day or more cannot be stored.
    void durations_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("refused");
        // A total must be under 86400 s. 86399 s and 999 ms are the longest accepted; a whole day
        // or more is refused.
        QTest::newRow("move: last ms of a day") << 0 << 86399 << 999 << false;
        QTest::newRow("move: a day") << 0 << 86400 << 0 << true;
        QTest::newRow("move: 90000 s") << 0 << 90000 << 0 << true;
        QTest::newRow("wheel: 1 h") << 2 << 3600 << 0 << false;
        QTest::newRow("wheel: 999999 s") << 2 << 999999 << 999 << true;
    }
    void durations()
    {
        QFETCH(int, kind);
        QFETCH(int, seconds);
        QFETCH(int, milliseconds);
        QFETCH(bool, refused);
        auto d = openDialog(kind);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                QSpinBox *s = d->findChild<QSpinBox *>(QStringLiteral("durationSeconds"));
                QSpinBox *ms = d->findChild<QSpinBox *>(QStringLiteral("durationMilliseconds"));
                QVERIFY(s && ms);
                typeSpin(s, seconds);
                typeSpin(ms, milliseconds);
                if (refused) {
                    // A refused OK shows the limit; the test then sets 1 s and confirms.
                    QCOMPARE(clickOkExpectingPrompt(d.get()), QStringLiteral("总时长需少于一天（86400秒）"));
                    typeSpin(s, 1);
                }
                click(&d->okButton);
            },
            &out));
        QCOMPARE(out.size(), 1);
        const qint64 stored
            = kind == 0 ? out[0].as<MouseMoveData>()->duration : out[0].as<MouseRollerData>()->duration;
        // A refused row stores 1 s plus its milliseconds: 999999 s 999 ms becomes 1000 + 999 =
        // 1999. Otherwise it stores seconds * 1000 + ms.
        QCOMPARE(stored, refused ? qint64(1000) + milliseconds : qint64(seconds) * 1000 + milliseconds);
        auto again = openDialog(kind);
        again->setData(out[0]);
        QCOMPARE(
            again->findChild<QSpinBox *>(QStringLiteral("durationSeconds"))->value(), refused ? 1 : seconds);
    }

    // The file lists fill the combos in the lists' order; the combo only shows where a step's
    // path came from.
    void fileLists()
    {
        auto d = openDialog(12);
        auto *p = static_cast<macroDialog_mousePlayback *>(d.get());
        QCOMPARE(p->fileCombo->count(), 2);
        // The playback combo shows file names without extension ("b.x" shows as "b"), with the
        // full path as the item's tool tip.
        QCOMPARE(p->fileCombo->itemText(0), QStringLiteral("a"));
        QCOMPARE(p->fileCombo->itemText(1), QStringLiteral("b"));
        QCOMPARE(p->fileCombo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/r/b.x"));
        // With a readable list the cover button stays hidden, and the first recording is
        // preselected.
        QVERIFY(p->coverButton->isHidden());
        QCOMPARE(p->chosenPath, QStringLiteral("/r/a"));

        auto m = openDialog(13);
        auto *i = static_cast<macroDialog_insertMacro *>(m.get());
        // The insert-macro combo lists the rows in reverse order.
        QCOMPARE(i->fileCombo->itemText(0), QStringLiteral("B"));
        QCOMPARE(i->fileCombo->itemText(1), QStringLiteral("A"));

        // An index past the list shows nothing; OK keeps the path and stores 255.
        MousePlaybackData stored;
        stored.fileListIndex = 5;
        stored.path = QStringLiteral("/old/rec");
        const MacroDialogNode step = makeActionNode(stored);
        auto e = openDialog(12);
        e->setData(step);
        auto *pe = static_cast<macroDialog_mousePlayback *>(e.get());
        // An index past the list selects nothing and shows empty text.
        QCOMPARE(pe->fileCombo->currentIndex(), -1);
        QCOMPARE(pe->fileCombo->lineEdit()->text(), QString());
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            e.get(), [&] { click(&e->okButton); }, &out));
        // OK keeps the stored path and stores 255 as the list index.
        QCOMPARE(int(step.as<MousePlaybackData>()->fileListIndex), 255);
        QCOMPARE(step.as<MousePlaybackData>()->path, QStringLiteral("/old/rec"));
    }

    // A missing or damaged list gives an empty choice and the message on OK; a chosen file
    // (upper-case extension included) is then what the step stores.
    void missingLists_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("listBytes"); // empty: no list file
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // below the chooser's folder
        const QString noRecording = QStringLiteral("请选择一个鼠标录制文件");
        const QString noMacro = QStringLiteral("请选择一个宏文件");
        // Recordings are stored without their extension ("rec.tvmr" becomes "rec"); macros keep
        // theirs. An upper-case extension is accepted in both.
        QTest::newRow("recordings missing") << 12 << QByteArray() << "rec.tvmr" << noRecording << "rec";
        QTest::newRow("recordings damaged, upper-case")
            << 12 << QByteArray("\x01garbage") << "REC.TVMR" << noRecording << "REC";
        QTest::newRow("macros missing") << 13 << QByteArray() << "m.tvmc" << noMacro << "m.tvmc";
        QTest::newRow("macros damaged, upper-case")
            << 13 << QByteArray("{\"data\": [") << "M.TVMC" << noMacro << "M.TVMC";
    }
    void missingLists()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, listBytes);
        QFETCH(QString, fileName);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        const QString list = kind == 12 ? MyDefine::recordingListPath() : macroListPath();
        // Removes the list, then writes the damaged bytes for the rows that have them.
        QFile::remove(list);
        if (!listBytes.isEmpty()) {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(listBytes);
        }
        QTemporaryDir folder;
        QFile file(folder.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        auto d = openDialog(kind);
        auto *f = static_cast<FileStepDialog *>(d.get());
        // A missing or unreadable list leaves the combo empty.
        QCOMPARE(f->fileCombo->count(), 0);
        if (kind == 12)
            QVERIFY(!static_cast<macroDialog_mousePlayback *>(d.get())->coverButton->isHidden());
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                QCOMPARE(clickOkExpectingPrompt(d.get()), message);
                QVERIFY(d->isVisible());
                chooseInFileDialog(f->chooseButton, file.fileName());
                // The chosen file's full path becomes the combo's current text.
                QCOMPARE(f->fileCombo->currentText(), file.fileName());
                click(&d->okButton);
            },
            &out));
        // Restores the lists this row removed or damaged, for the tests after it.
        writeLists();
        QCOMPARE(out.size(), 1);
        const auto *r = static_cast<const FileStepStored *>(out[0].record.get());
        // A file chosen by hand is stored with list index 0.
        QCOMPARE(int(r->fileListIndex), 0);
        const QString path
            = kind == 12 ? out[0].as<MousePlaybackData>()->path : out[0].as<InsertMacroData>()->path;
        QCOMPARE(path, folder.filePath(stored));
        // The step finds the chosen recording from what it stores.
        if (kind == 12)
            QCOMPARE(recordingFileFor(path), file.fileName());
        // The cover button stays visible after a file was chosen.
        if (kind == 12)
            QVERIFY(!static_cast<macroDialog_mousePlayback *>(d.get())->coverButton->isHidden());
    }

    // The step-number boxes follow the macro's length, and an empty macro offers step 1 only.
    void stepBounds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("steps");
        // Kinds 14 to 16 have at least two step-number boxes each.
        for (int kind : { 14, 15, 16 }) {
            QTest::addRow("%s, empty macro", actionKindInfo(kind)->name) << kind << 0;
            QTest::addRow("%s, 300 steps", actionKindInfo(kind)->name) << kind << 300;
        }
    }
    void stepBounds()
    {
        QFETCH(int, kind);
        QFETCH(int, steps);
        StepList list;
        for (int i = 0; i < steps; ++i)
            list << createActionData(int(ActionKind::stop));
        auto d = createActionDialog(kind, StepListRef(list));
        const QList<QSpinBox *> boxes = d->findChildren<QSpinBox *>(QStringLiteral("stepNumber"));
        QVERIFY(boxes.size() >= 2);
        for (QSpinBox *box : boxes) {
            QCOMPARE(box->minimum(), 1);
            // The range is 1 to the step count; an empty macro still offers 1..1.
            QCOMPARE(box->maximum(), std::max(1, steps));
            QCOMPARE(box->value(), 1);
        }
    }

    // The program list: the desktop's programs by name, with the name as tool tip; a program
    // chosen by file joins the list under its base name.
    void programList()
    {
        auto d = openDialog(18);
        auto *e = static_cast<macroDialog_exe *>(d.get());
        QStringList names;
        for (int i = 0; i < e->programCombo->count(); ++i) {
            names << e->programCombo->itemText(i);
            QCOMPARE(e->programCombo->itemData(i, Qt::ToolTipRole).toString(), names.last());
        }
        // Exactly the two programs from the desktop entries written in initTestCase, shown by
        // name, with the first one preselected.
        QCOMPARE(names, QStringList({ QStringLiteral("夹具编辑器"), QStringLiteral("夹具查看器") }));
        QCOMPARE(e->chosenName, QStringLiteral("夹具编辑器"));
        QCOMPARE(e->chosenPath, fixtureProgram());

        QTemporaryDir folder;
        // "my.tool.bin" joins the list as "my", everything from the first dot on dropped.
        QFile tool(folder.filePath(QStringLiteral("my.tool.bin")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.close();
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                chooseInFileDialog(e->chooseButton, tool.fileName());
                QCOMPARE(e->programCombo->currentText(), QStringLiteral("my"));
                // The chosen program is added after the two desktop programs, at index 2.
                QCOMPARE(e->programCombo->currentIndex(), 2);
                click(&d->okButton);
            },
            &out));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].as<ExeData>()->path, tool.fileName());
        QCOMPARE(out[0].as<ExeData>()->name, QStringLiteral("my"));
        QCOMPARE(int(out[0].as<ExeData>()->programIndex), 2);
    }

    // Return in the arguments keeps the form as the next new dialog's start, never touching an
    // edited step's own record.
    void programArgumentsReturn()
    {
        auto d = openDialog(18);
        auto *e = static_cast<macroDialog_exe *>(d.get());
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                typeLine(e->argumentsEdit, QStringLiteral("--a b"));
                // Return in the arguments does not close the dialog. It saves the form as the
                // pending record, split into arguments.
                QTest::keyClick(e->argumentsEdit, Qt::Key_Return);
                QVERIFY(d->isVisible());
                click(d->closeButton);
            },
            &out));
        QVERIFY(out.isEmpty());
        const MacroDialogNode pending = ActionDialog::pendingRecord(ActionKind::exe);
        QVERIFY(pending.hasRecord());
        QCOMPARE(
            pending.as<ExeData>()->arguments, QStringList({ QStringLiteral("--a"), QStringLiteral("b") }));

        ExeData stored;
        stored.arguments = QStringList { QStringLiteral("x") };
        const MacroDialogNode step = makeActionNode(stored);
        auto edit = openDialog(18);
        edit->setData(step);
        auto *ee = static_cast<macroDialog_exe *>(edit.get());
        QVERIFY(runModal(
            edit.get(),
            [&] {
                typeLine(ee->argumentsEdit, QStringLiteral("y z"));
                QTest::keyClick(ee->argumentsEdit, Qt::Key_Return);
                // During an edit, Return leaves the step's own record unchanged and writes a
                // separate pending record.
                QCOMPARE(step.as<ExeData>()->arguments, QStringList({ QStringLiteral("x") }));
                QCOMPARE(ActionDialog::pendingRecord(ActionKind::exe).as<ExeData>()->arguments,
                    QStringList({ QStringLiteral("y"), QStringLiteral("z") }));
                QVERIFY(ActionDialog::pendingRecord(ActionKind::exe).record != step.record);
                click(&edit->okButton);
            },
            &out));
        // OK of the edit clears the pending record and writes the arguments into the step.
        QVERIFY(!ActionDialog::pendingRecord(ActionKind::exe).hasRecord());
        QCOMPARE(step.as<ExeData>()->arguments, QStringList({ QStringLiteral("y"), QStringLiteral("z") }));
    }

    // Recognition: the test button runs the step's search on the real screen.
    void recognitionFindsTarget_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("useArea");
        // Kind 6 searches for a picture, kind 7 for a colour, each over the whole screen and
        // within an area around the target.
        QTest::newRow("picture") << 6 << false;
        QTest::newRow("picture in an area") << 6 << true;
        QTest::newRow("colour") << 7 << false;
        QTest::newRow("colour in an area") << 7 << true;
    }
    void recognitionFindsTarget()
    {
        QFETCH(int, kind);
        QFETCH(bool, useArea);
        RecognitionScene scene;
        SceneWindow window(scene.image);
        QVERIFY(window.showSceneAndWait());
        auto d = openDialog(kind);
        auto *r = static_cast<RecognitionDialog *>(d.get());
        QRect expected;
        if (auto *p = dynamic_cast<macroDialog_findPicture *>(d.get())) {
            // The dialog is given the scene's own picture to find.
            p->picture = scene.picture;
            expected = scene.pictureRect;
        } else {
            static_cast<macroDialog_findColor *>(d.get())->colourRow.show(QColor(scene.blockColour));
            // For the colour search, the marker covers 120x120 from the block's top-left.
            expected = QRect(scene.blockRect.topLeft(), QSize(120, 120));
        }
        if (useArea) {
            // The area reaches 37 px left, 23 above, 41 right and 29 below the target, so the
            // target lies well inside it.
            const QRect around = (kind == 6 ? scene.pictureRect : scene.blockRect).adjusted(-37, -23, 41, 29);
            clickToState(r->areaCheck, true);
            typeSpin(r->x1Spin, around.left());
            typeSpin(r->y1Spin, around.top());
            typeSpin(r->x2Spin, around.right());
            typeSpin(r->y2Spin, around.bottom());
        }
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                // The dialog stands over the target: the test must look past it.
                d->move(expected.topLeft() - QPoint(30, 30));
                // Waits until the X server has placed the dialog over the target before the test
                // starts.
                QTRY_COMPARE_WITH_TIMEOUT(x11Place(d.get()), d->pos(), 5000);
                click(r->testButton);
                QCOMPARE(r->testButton->text(), QStringLiteral("检测中..."));
                QVERIFY(RecognitionDialog::testRunning(ActionKind(kind)));
                // Polls until the found marker exists and is shown; foundMarker is null while
                // there is none.
                QTRY_VERIFY(r->foundMarker);
                QTRY_VERIFY(r->foundMarker->isVisible());
                QCOMPARE(r->foundMarker->geometry(), expected);
                // Once the marker is up, the busy flag for the kind is clear.
                QVERIFY(!RecognitionDialog::testRunning(ActionKind(kind)));
                // What the screen shows there is the marker.
                const QImage own = r->foundMarker->grab().toImage().convertToFormat(QImage::Format_RGB32);
                // The screen's pixels at the expected rectangle must equal the marker's own
                // rendering, proving the marker shows on top.
                QTRY_COMPARE_WITH_TIMEOUT(
                    MyDefine::grabAllScreens().copy(expected).toImage().convertToFormat(QImage::Format_RGB32),
                    own, 5000);
                dismissPopup();
                // Dismissing the popup removes the marker, and foundMarker becomes null again.
                QTRY_VERIFY(!r->foundMarker);
                click(&d->cancelButton);
            },
            &out));
    }

    // Nothing to find (or only the dialog's own swatch, preview or text box): "not found".
    void recognitionNotFound_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sceneShown");
        QTest::addColumn<QString>("message");
        const QString noPicture = QStringLiteral("没有找到对应的图片\n也许可以降低相似度试试");
        const QString noColour = QStringLiteral("没有找到对应的颜色\n也许可以增加误差试试");
        const QString noText = QStringLiteral("没有找到对应的文本\n也许可以降低相似度试试");
        // With the scene shown, the target is simply absent. With a plain grey screen, the only
        // copy is in the dialog's own preview, swatch or text box.
        QTest::newRow("picture absent") << 6 << true << noPicture;
        QTest::newRow("picture only in the preview") << 6 << false << noPicture;
        QTest::newRow("colour absent") << 7 << true << noColour;
        QTest::newRow("colour only in the swatch") << 7 << false << noColour;
        QTest::newRow("text only in the text box") << 8 << false << noText;
    }
    void recognitionNotFound()
    {
        QFETCH(int, kind);
        QFETCH(bool, sceneShown);
        QFETCH(QString, message);
        RecognitionScene scene;
        QImage plain(1920, 1080, QImage::Format_RGB32);
        plain.fill(QColor(0x80, 0x80, 0x80));
        SceneWindow window(sceneShown ? scene.image : plain);
        QVERIFY(window.showSceneAndWait());
        auto d = openDialog(kind);
        auto *r = static_cast<RecognitionDialog *>(d.get());
        if (auto *p = dynamic_cast<macroDialog_findPicture *>(d.get())) {
            // The preview shows it at its own size.
            p->picture = texturedPicture(96, 80, 4242);
            // Setting the data back refreshes the preview with the picture just assigned.
            p->setData(p->getData());
        } else if (auto *c = dynamic_cast<macroDialog_findColor *>(d.get())) {
            c->colourRow.show(QColor(scene.absentColour));
            // Tolerance 0, so only the exact absent colour would match.
            c->thresholdSpin->setValue(0);
        } else if (auto *l = dynamic_cast<macroDialog_language *>(d.get())) {
            typePlainText(l->textEdit, scene.chineseText);
        }
        QList<MacroDialogNode> out;
        // The desk as the scene window shows it, to tell when the dialog has been drawn over it.
        const QImage desk = (sceneShown ? scene.image : plain).convertToFormat(QImage::Format_RGB32);
        QVERIFY(runModal(
            d.get(),
            [&] {
                // The dialog (its preview, swatch or text) stands on the screen before the test.
                const QRect place = d->frameGeometry();
                // Waits until the screen under the dialog differs from the desk, so the dialog's
                // own pixels are on screen during the search.
                QTRY_VERIFY_WITH_TIMEOUT(
                    MyDefine::grabAllScreens().copy(place).toImage().convertToFormat(QImage::Format_RGB32)
                        != desk.copy(place),
                    5000);
                // Up to 60 s for the not-found prompt.
                QCOMPARE(clickExpectingPrompt(r->testButton, 60000), message);
                QVERIFY(!r->foundMarker);
                QTRY_VERIFY(!RecognitionDialog::testRunning(ActionKind(kind)));
                // The test button's caption returns to the kind's idle text after the search.
                QCOMPARE(r->testButton->text(),
                    QString::fromUtf8(kind == 6 ? "测试找图"
                            : kind == 7         ? "测试找色"
                                                : "测试查找文字"));
                click(&d->cancelButton);
            },
            &out));
    }

    // Every text of a step dialog shows whole in the font in use: the spin boxes hold their
    // range's widest value (step numbers of a long macro, "-9999" of the point boxes), labels
    // and boxes their captions, and a long file name in a list combo shows its start.
    void textsFit_data() { addKindRows(); }
    void textsFit()
    {
        QFETCH(int, kind);
        // 99999 steps gives the step-number boxes their widest value.
        auto d = openDialog(kind, 99999);
        if (auto *f = dynamic_cast<FileStepDialog *>(d.get())) {
            // A long name is appended and selected, so the combo must show its start.
            f->fileCombo->addItem(QStringLiteral("一个很长很长的录制文件名称_%1").arg(QString(40, QLatin1Char('x'))));
            f->fileCombo->setCurrentIndex(f->fileCombo->count() - 1);
        }
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Keeps a screenshot of each kind's dialog under a name with the kind number.
        testsupport::keepScreenShot(d.get(), QStringLiteral("step-dialog-%1").arg(kind));
        const QString problems = testsupport::textFitProblems(d.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        d->hide();
    }

    // The text test reads on its worker thread: the dialog keeps serving events meanwhile. It
    // stands over the text, steps aside only for the grab and is back in its place, shown,
    // while the worker reads. The reading is made slow on purpose (a pause on the reading
    // thread before it reads): read on the GUI thread, it would stall that thread for the whole
    // pause, whatever the speed of the reader and the load of the machine.
    void textTestOnWorker()
    {
        // The pause runs on the reading thread before each search. If the reading ran on the GUI
        // thread, the timer below would see a gap of at least this length.
        constexpr int kReadingPauseMs = 4000;
        MyThared::setBeforeSearch([](MyThared *) { QThread::msleep(kReadingPauseMs); });
        // Removes the pause hook however the test ends.
        auto noPause = qScopeGuard([] { MyThared::setBeforeSearch({}); });
        RecognitionScene scene;
        SceneWindow window(scene.image);
        QVERIFY(window.showSceneAndWait());
        auto d = openDialog(8);
        auto *l = static_cast<macroDialog_language *>(d.get());
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                typePlainText(l->textEdit, scene.chineseText);
                d->move(scene.chineseRect.topLeft() - QPoint(30, 30));
                // Gives the window manager a moment to apply the move before the home position is
                // read.
                QTest::qWait(100);
                const QPoint home = d->pos();
                // Workers alive before the click; a higher count later means the test's worker is
                // running.
                const int workersBefore = MyThared::live();
                int readingSamples = 0;
                QStringList asideWhileReading;
                QElapsedTimer clock;
                qint64 last = 0, longest = 0;
                QTimer tick;
                // Fires every 5 ms. longest is the greatest gap between ticks, which is how long
                // the GUI thread went without serving events.
                QObject::connect(&tick, &QTimer::timeout, [&] {
                    longest = std::max(longest, clock.elapsed() - last);
                    last = clock.elapsed();
                    // Samples taken while the worker lives and the test is busy check that the
                    // dialog is at home and shown.
                    if (MyThared::live() > workersBefore && RecognitionDialog::testRunning(ActionKind::language)) {
                        ++readingSamples;
                        if (d->pos() != home || !d->isVisible())
                            asideWhileReading << QStringLiteral("at %1 ms: (%2, %3)")
                                                     .arg(clock.elapsed())
                                                     .arg(d->pos().x())
                                                     .arg(d->pos().y());
                    }
                });
                clock.start();
                tick.start(5);
                const QString shown = clickExpectingPrompt(l->testButton, 60000);
                const qint64 took = clock.elapsed();
                tick.stop();
                // Counts the gap after the last tick up to the prompt.
                longest = std::max(longest, took - last);
                // The found prompt gives the top-left and bottom-right corners, which are parsed
                // into a rectangle below.
                QRegularExpression format(QStringLiteral(
                    "^找到文本位置\\(左上角:\\((\\d+),(\\d+)\\)右下角:\\((\\d+),(\\d+)\\)\\)$"));
                const QRegularExpressionMatch m = format.match(shown);
                QVERIFY2(m.hasMatch(), qPrintable(shown));
                const QRect box(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                    QPoint(m.captured(3).toInt(), m.captured(4).toInt()));
                // Recognition boxes hug the glyphs within a few pixels.
                QVERIFY2(box.adjusted(-4, -4, 4, 4).contains(scene.chineseRect)
                        && scene.chineseRect.adjusted(-20, -20, 20, 20).contains(box),
                    qPrintable(shown));
                // The GUI thread never stalled for more than a fraction of the reading's pause.
                QVERIFY2(took >= kReadingPauseMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
                // With a 4000 ms pause, no gap may reach 1000 ms.
                QVERIFY2(longest < kReadingPauseMs / 4,
                    qPrintable(QStringLiteral("longest stall %1 ms of %2 ms").arg(longest).arg(took)));
                // At least one sample fell inside the reading, so the position check ran.
                QVERIFY(readingSamples > 0);
                QVERIFY2(asideWhileReading.isEmpty(), qPrintable(asideWhileReading.join(QLatin1Char('\n'))));
                QCOMPARE(d->pos(), home);
                click(&d->cancelButton);
            },
            &out));
    }

    // A dialog closed during its text test, in each order the worker and the user's 取消 can
    // come: a test given up shows no result (not even one already queued), the busy flag is
    // clear at once and the next dialog can test; the abandoned worker ends on its own. A result
    // that comes first shows its prompt, which the user answers.
    void closeDuringTextTest_data()
    {
        QTest::addColumn<int>("order");
        // The orders: cancel before the worker reaches its search, cancel while it is held at the
        // gate, cancel after its result is already queued, or the result first.
        QTest::newRow("cancel before the search starts") << int(CancelBeforeSearch);
        QTest::newRow("cancel while it searches") << int(CancelWhileSearching);
        QTest::newRow("cancel with its result queued") << int(CancelWithResultQueued);
        QTest::newRow("result first") << int(ResultFirst);
    }
    void closeDuringTextTest()
    {
        QFETCH(int, order);
        RecognitionScene scene;
        SceneWindow window(scene.image);
        QVERIFY(window.showSceneAndWait());
        SearchGate gate;
        auto d = openDialog(8);
        auto *l = static_cast<macroDialog_language *>(d.get());
        QList<MacroDialogNode> out;
        QString shown;
        QVERIFY(runModal(
            d.get(),
            [&] {
                typePlainText(l->textEdit, scene.chineseText);
                // The gate opens before the click, so the search runs through and its prompt
                // appears while the dialog is up.
                if (order == ResultFirst) {
                    gate.open();
                    shown = clickExpectingPrompt(l->testButton, 60000);
                    QVERIFY(!RecognitionDialog::testRunning(ActionKind::language));
                    QCOMPARE(l->testButton->text(), QStringLiteral("测试查找文字"));
                    click(&d->cancelButton);
                    return;
                }
                click(l->testButton);
                QVERIFY(RecognitionDialog::testRunning(ActionKind::language));
                // Except for cancelling before the search, the worker must first be held at the
                // gate.
                if (order != CancelBeforeSearch)
                    QVERIFY(gate.waitUntilHeld());
                if (order == CancelWithResultQueued) {
                    // Its result waits in the queue while the user's click comes first.
                    gate.open();
                    // Blocks without serving events, so the result stays queued and the Cancel
                    // click below comes before it.
                    QVERIFY(gate.waitUntilReportedBlocking());
                }
                click(&d->cancelButton);
                // Cancelling clears the busy flag at once, even with the worker still alive.
                QVERIFY(!RecognitionDialog::testRunning(ActionKind::language));
                QCOMPARE(l->testButton->text(), QStringLiteral("测试查找文字"));
            },
            &out));
        QVERIFY(out.isEmpty());
        if (order == ResultFirst)
            QVERIFY2(shown.startsWith(QStringLiteral("找到文本位置")), qPrintable(shown));
        {
            // The worker, let go, ends; what it found reaches nobody while the dialog still lives.
            testsupport::ModalWatchdog watchdog;
            gate.open();
            QTRY_COMPARE_WITH_TIMEOUT(MyThared::live(), 0, 60000);
            // Delivers every queued event now, so a stray result would be caught while the dialog
            // still lives.
            QCoreApplication::sendPostedEvents();
            QVERIFY2(watchdog.caught().isEmpty(), qPrintable(watchdog.caught().join('\n')));
        }
        QVERIFY(!RecognitionDialog::testRunning(ActionKind::language));
        QCOMPARE(l->testButton->text(), QStringLiteral("测试查找文字"));
        if (order == CancelBeforeSearch)
            QCOMPARE(gate.searches(), 0);
        // Destroys the first dialog before the next opens.
        d.reset();

        // The next dialog's test starts at once.
        auto next = openDialog(8);
        auto *n = static_cast<macroDialog_language *>(next.get());
        QVERIFY(runModal(
            next.get(),
            [&] {
                typePlainText(n->textEdit, scene.chineseText);
                click(n->testButton);
                // The next dialog's test starts straight away.
                QCOMPARE(n->testButton->text(), QStringLiteral("检测中..."));
                click(&next->cancelButton);
            },
            &out));
        QVERIFY(!RecognitionDialog::testRunning(ActionKind::language));
    }

    void matchColourTest_data()
    {
        QTest::addColumn<bool>("onBlock");
        QTest::newRow("match") << true;
        QTest::newRow("no match") << false;
    }
    void matchColourTest()
    {
        QFETCH(bool, onBlock);
        RecognitionScene scene;
        SceneWindow window(scene.image);
        QVERIFY(window.showSceneAndWait());
        auto d = openDialog(9);
        auto *m = static_cast<macroDialog_matchColor *>(d.get());
        // The centre of the block for a match, the centre of the decoy for none.
        const QPoint at = onBlock ? scene.blockRect.center() : scene.decoyRect.center();
        m->colourRow.show(QColor(scene.blockColour));
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                typeSpin(m->xSpin, at.x());
                typeSpin(m->ySpin, at.y());
                const QColor read(onBlock ? scene.blockColour : scene.decoyColour);
                const QString rgb = QStringLiteral("RGB(%1, %2, %3)");
                // The prompt lists the match colour, whose RGB numbers are fixed here, then the
                // colour read at the point, then 匹配 or 不匹配.
                QCOMPARE(clickExpectingPrompt(m->testButton, kBoxWaitMs),
                    QStringLiteral("匹配颜色：") + rgb.arg(37).arg(201).arg(90)
                        + QStringLiteral("\n坐标颜色：")
                        + rgb.arg(read.red()).arg(read.green()).arg(read.blue()) + QStringLiteral("\n")
                        + (onBlock ? QStringLiteral("匹配") : QStringLiteral("不匹配")));
                click(&d->cancelButton);
            },
            &out));
    }

    // Areas without pixels are refused by OK and by the test; corners the wrong way round are
    // taken (the search puts them in order).
    void recognitionAreas_data()
    {
        QTest::addColumn<int>("kind");
        // Refused: any area whose corners share an x or a y, as in (5,5)-(5,5), or zero height at
        // y 50. Corners the wrong way round, such as x2 100 left of x1 300, are accepted.
        QTest::addColumn<QRect>("corners"); // x1, y1 as topLeft; x2, y2 as the size fields
        QTest::addColumn<bool>("refused");
        for (int kind : { 6, 7, 8 }) {
            const char *name = actionKindInfo(kind)->name;
            QTest::addRow("%s: all zero", name) << kind << QRect(0, 0, 0, 0) << true;
            QTest::addRow("%s: 5,5,5,5", name) << kind << QRect(5, 5, 5, 5) << true;
            QTest::addRow("%s: zero width", name) << kind << QRect(0, 0, 0, 100) << true;
            QTest::addRow("%s: zero height", name) << kind << QRect(10, 50, 300, 50) << true;
            QTest::addRow("%s: second corner left", name) << kind << QRect(300, 300, 100, 400) << false;
            QTest::addRow("%s: second corner above and left", name)
                << kind << QRect(400, 300, 100, 100) << false;
            QTest::addRow("%s: proper", name) << kind << QRect(100, 50, 300, 130) << false;
        }
    }
    void recognitionAreas()
    {
        QFETCH(int, kind);
        QFETCH(QRect, corners);
        QFETCH(bool, refused);
        auto d = openDialog(kind);
        auto *r = static_cast<RecognitionDialog *>(d.get());
        // The picture and text kinds are given something to find, so only the area can make OK
        // refuse.
        if (auto *p = dynamic_cast<macroDialog_findPicture *>(d.get()))
            p->picture = texturedPicture(20, 20, 1);
        if (auto *l = dynamic_cast<macroDialog_language *>(d.get()))
            l->textEdit->setPlainText(QStringLiteral("字"));
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                clickToState(r->areaCheck, true);
                typeSpin(r->x1Spin, corners.x());
                typeSpin(r->y1Spin, corners.y());
                typeSpin(r->x2Spin, corners.width());
                typeSpin(r->y2Spin, corners.height());
                if (refused) {
                    // OK and the test button both refuse with the same prompt, and no test is left
                    // running.
                    QCOMPARE(clickOkExpectingPrompt(d.get()), QStringLiteral("查找区域不能为0"));
                    QCOMPARE(clickExpectingPrompt(r->testButton, kBoxWaitMs), QStringLiteral("查找区域不能为0"));
                    QVERIFY(!RecognitionDialog::testRunning(ActionKind(kind)));
                    click(&d->cancelButton);
                } else {
                    click(&d->okButton);
                }
            },
            &out));
        QCOMPARE(out.size(), refused ? 0 : 1);
    }

    // Step boxes show only for "跳转到其他步骤", and the 8-bit fields stop at step 127.
    void recognitionStepBoxes()
    {
        StepList list;
        // 300 steps, past the 127 that an 8-bit step field can hold.
        for (int i = 0; i < 300; ++i)
            list << createActionData(int(ActionKind::stop));
        for (int kind : { 6, 7, 8, 9 }) {
            auto d = createActionDialog(kind, StepListRef(list));
            auto *r = static_cast<RecognitionDialog *>(d.get());
            // The found-step box stops at 127 for every kind. The missing-step box allows all 300
            // steps only for kind 6 and stops at 127 for the others.
            QCOMPARE(r->foundStepSpin->maximum(), 127);
            QCOMPARE(r->missingStepSpin->maximum(), kind == 6 ? 300 : 127);
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d.get()));
            // Both step boxes start hidden and appear only while index 3 of the next-step combo is
            // chosen.
            QVERIFY(r->foundStepSpin->isHidden() && r->missingStepSpin->isHidden());
            pickCombo(r->foundNextCombo, 3);
            QVERIFY(r->foundStepSpin->isVisible());
            pickCombo(r->foundNextCombo, 1);
            QVERIFY(r->foundStepSpin->isHidden());
            d->hide();
        }
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs_x11.moc"
