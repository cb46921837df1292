#pragma once

// The shape every step dialog shares: a BaseDialog whose form is bound to one record of its
// kind, the per-kind pending record that the next new dialog starts from, the delay that
// carries from one dialog to the next, one validation path and the hand-over on OK.
//
// How a kind's dialog is written (one source per kind):
//  1. Derive from ActionDialog, pass the kind and its title, build the rows with addHeader,
//     addRow and the make* helpers, so every control gets the shared size and style.
//  2. Pair each control with its record field through bind<Record>() (spin, check, combo,
//     delay, text or custom); the pairs are shown in order by setData and written by getData.
//  3. Name the delay pairs that restore and store the shared last delay (lastDelayPairs).
//  4. Override validate() when OK must refuse a form; the message shows in the "提示" prompt.
//  5. End the constructor with finishConstruction().
//  6. Add the kind's line to dialog_factory.cpp.

#include "dialogs/step_list_view.h"
#include "engine/action_kinds.h"
#include "widgets/dialog_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <array>
#include <climits>
#include <functional>
#include <vector>

// A value spin box and its unit combo, whose index is the DelayUnit.
struct DelayPair
{
    QSpinBox *value = nullptr;
    QComboBox *unit = nullptr;
};

// The four modifier check boxes "Ctrl", "Shift", "Alt", "Win" of the click dialogs.
struct ModifierBoxes
{
    std::array<QCheckBox *, 4> boxes {};
    // Checks the box of every known code in the list; other codes are ignored.
    void show(const QList<int> &codes) const;
    // The codes of the checked boxes, always in the order Ctrl, Shift, Alt, Win.
    QList<int> codes() const;
};

// The delay that OK stores and the next dialog starts from.
struct LastDelay
{
    qint32 value = 10;
    quint8 unit = 0; // DelayUnit
};

// Puts value and unit into a pair. A unit the combo does not offer leaves it without a current
// item (a record read from a file may hold any byte).
void setDelayWidgets(QSpinBox *value, QComboBox *unit, qint32 v, quint8 u);
// The pair's value and unit; a combo without a current item gives `fallbackUnit`.
void getDelayWidgets(const QSpinBox *value, const QComboBox *unit, qint32 *v, quint8 *u, quint8 fallbackUnit);

class ActionDialog;

// Pairs the controls of a form with the fields of its record type T. Each pair is shown by
// setData and written by getData, in the order the pairs were made.
template <class T> class FieldBinder
{
public:
    explicit FieldBinder(ActionDialog *dialog)
        : m_dialog(dialog)
    {
    }

    // Shows the record through `show` and writes it through `write`.
    FieldBinder &custom(std::function<void(const T &)> show, std::function<void(T &)> write);

    // Fields may be members of the record's stored base.
    template <class F, class C> FieldBinder &spin(QSpinBox *box, F C::*field)
    {
        return custom([box, field](const T &r) { box->setValue(int(r.*field)); },
            [box, field](T &r) { r.*field = F(box->value()); });
    }
    // Checked when the byte is not 0; writes 1 or 0.
    template <class C> FieldBinder &check(QAbstractButton *box, quint8 C::*field)
    {
        return custom([box, field](const T &r) { box->setChecked(r.*field != 0); },
            [box, field](T &r) { r.*field = box->isChecked() ? 1 : 0; });
    }
    // The current index is the byte read as signed; written truncated to a byte.
    template <class F, class C> FieldBinder &combo(QComboBox *box, F C::*field)
    {
        return custom([box, field](const T &r) { box->setCurrentIndex(qint8(r.*field)); },
            [box, field](T &r) { r.*field = F(quint8(box->currentIndex())); });
    }
    // A combo left without a current item keeps the record's unit.
    template <class C> FieldBinder &delay(DelayPair pair, quint8 C::*unit, qint32 C::*value)
    {
        return custom(
            [pair, unit, value](const T &r) { setDelayWidgets(pair.value, pair.unit, r.*value, r.*unit); },
            [pair, unit, value](
                T &r) { getDelayWidgets(pair.value, pair.unit, &(r.*value), &(r.*unit), r.*unit); });
    }
    template <class C> FieldBinder &text(QLineEdit *edit, QString C::*field)
    {
        return custom([edit, field](const T &r) { edit->setText(r.*field); },
            [edit, field](T &r) { r.*field = edit->text(); });
    }
    template <class C> FieldBinder &plainText(QTextEdit *edit, QString C::*field)
    {
        return custom([edit, field](const T &r) { edit->setPlainText(r.*field); },
            [edit, field](T &r) { r.*field = edit->toPlainText(); });
    }

private:
    ActionDialog *m_dialog;
};

class ActionDialog : public BaseDialog
{
    Q_OBJECT
public:
    ~ActionDialog() override;

    ActionKind kind() const { return m_kind; }

    // Binds the form to the record and shows all its fields. The form then edits that record
    // in place: OK writes it, Cancel leaves it as it was.
    void setData(const MacroDialogNode &record);
    // Writes the form into the bound record, creating one of the kind first when none is bound.
    MacroDialogNode getData();
    // Copies the record into the kind's pending record and binds the form to that.
    void setDataCopy(const MacroDialogNode &record);
    MacroDialogNode boundRecord() const { return m_bound; }
    // The pairs that restore and store the shared last delay; empty for kinds without one.
    const std::vector<DelayPair> &lastDelayBlocks() const { return lastDelayPairs; }

    // The record the next new dialog of the kind starts from; an empty node when none.
    static MacroDialogNode pendingRecord(ActionKind kind);
    static LastDelay lastDelay();
    // Back to the state at program start: no pending records, last delay 10 ms.
    static void resetSharedState();

    // The message of a form that OK must refuse; empty when it may be handed over.
    virtual QString validate() { return QString(); }

    // Runs the "提示" prompt with the message (modal); the dialog stays as it is.
    static void showValidationPrompt(const QString &message, QSize contentSize = QSize(300, 100));

signals:
    // Emitted once, by OK, with the bound record. For a new or copied step the receiver takes
    // the record as the new step's; for an edited step the step's record has been changed.
    void senderPointer(const MacroDialogNode &record);

public:
    void onOk();
    void onCancel();
    // Esc cancels.
    void reject() override;

    // The content area's rows, top to bottom.
    QVBoxLayout *formLayout = nullptr;

protected:
    ActionDialog(ActionKind kind, const QString &title, QWidget *parent);

    template <class T> FieldBinder<T> bind() { return FieldBinder<T>(this); }

    // The pairs the shared last delay is restored into (all of them) and stored from (in
    // order, so the last pair's values remain).
    std::vector<DelayPair> lastDelayPairs;

    // Fills what the form offers before the pending record is shown (lists of files, programs).
    virtual void restoreLists() { }
    // The kind's own handlers, connected after OK and Cancel.
    virtual void connectOwnSignals() { }
    // Runs restoreLastState and connectSignals, then fits the content: a kind's size unless
    // its rows need more.
    void finishConstruction(int contentWidth, int contentHeight);

    // Form building: rows are horizontal layouts closed by a stretch.
    void addHeader(const QString &description);
    QHBoxLayout *addRow(std::initializer_list<QWidget *> widgets, int spacing = -1);
    DelayPair addDelayBlock(int maximum = 999);
    // A box for a step number of a macro with `steps` steps: 1 to the count (1 to 1 for an
    // empty macro), and never past what the record's field holds.
    QSpinBox *makeStepSpin(int steps, QSize fixed, int fieldMaximum = INT_MAX);
    // "继续下一个动作", "结束全部动作", "重新开始宏", "跳转其他步骤": the NextStep codes.
    QComboBox *makeNextStepCombo();
    // Writes the form into a record of the kind that the form is not bound to.
    void writeForm(const MacroDialogNode &target);
    // The form's values become the kind's pending record without touching a step's own record.
    void keepFormAsPending();
    // A plain-text box across the form, with a scroll bar of its own.
    QTextEdit *addTextBox(int height, const QString &placeholder);
    QLabel *makeLabel(const QString &text, QSize fixed = QSize());
    QSpinBox *makeSpin(int minimum, int maximum, int value, QSize fixed = QSize(56, 30));
    QComboBox *makeCombo(const QStringList &items, QSize fixed);
    QCheckBox *makeCheck(const QString &text);
    QRadioButton *makeRadio(const QString &text);
    QPushButton *makeHelpIcon(const QString &toolTip);
    // A 16 x 16 button with only an icon.
    QPushButton *makeIconButton(const QString &icon);
    // The rows "同时按下键盘" Ctrl, Shift and (empty caption) Alt, Win.
    ModifierBoxes addModifierRows();
    // A combo whose field is a read-only line edit with a placeholder.
    QComboBox *makeListCombo(const QString &placeholder, QSize fixed);
    // The unit combos: "毫秒", "秒", "分", "时" and as many further units as `units` asks for.
    QComboBox *makeUnitCombo(int units = 4);

private:
    template <class T> friend class FieldBinder;
    struct Binding
    {
        std::function<void(const void *)> show;
        std::function<void(void *)> write;
    };
    void addBinding(Binding b) { m_bindings.push_back(std::move(b)); }
    void restoreLastState();
    void connectSignals();

    ActionKind m_kind;
    MacroDialogNode m_bound;
    std::vector<Binding> m_bindings;
};

template <class T>
FieldBinder<T> &FieldBinder<T>::custom(std::function<void(const T &)> show, std::function<void(T &)> write)
{
    m_dialog->addBinding({ [show](const void *r) { show(*static_cast<const T *>(r)); },
        [write](void *r) { write(*static_cast<T *>(r)); } });
    return *this;
}
