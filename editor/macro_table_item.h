#pragma once

#include "engine/action_records.h"
#include "widgets/mouse_widget.h"
#include "widgets/text_fit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

class OperateWidget1;
class QTimer;

// One row of the macro editor's step list: number, kind icon and title, parameter and delay
// texts and the edit/delete/copy strip. It edits its step's record in place through the
// kind's dialog and reports everything else through signals; it never changes the step list.
// A row in the list can be picked up and dragged: it then shows a floating copy of itself
// that follows the pointer and reports where it was released.
//
// The second constructor builds the list's column header.
class MacroTableItem : public MyWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    // Moves with the button held before a row is picked up.
    static constexpr int kMovesBeforeDrag = 3;

    // steps: the editor's step list, which the step dialogs bound their step numbers by.
    MacroTableItem(const MacroDialogNode &node, const StepList *steps, QWidget *parent = nullptr);
    // The column header: "序号", "动作", "参数", "延时时间", "操作".
    explicit MacroTableItem(QWidget *parent);
    ~MacroTableItem() override;

    // Shows another step; the texts are recomputed only when the record changes.
    void bind(const MacroDialogNode &node);
    const MacroDialogNode &node() const { return m_node; }
    bool isHeader() const { return m_header; }

    void setIndexText(const QString &text);
    // The number shown; 0 when it is not a number.
    int index() const;
    QString title() const { return m_texts.title; }
    QString paramText() const { return paramLabel.text(); }
    QString delayText() const { return delayLabel.text(); }
    void setParamText(const QString &text);
    void setDelayText(const QString &text);
    // Shows or hides the batch check box; unticks it either way.
    void setCheckable(bool on);
    bool isChecked() const { return checkBox.isChecked(); }
    void setChecked(bool on) { checkBox.setChecked(on); }
    // Reads the record again (after it changed in place).
    void refresh();

    // Strip buttons: 1 edit, 2 delete, 3 copy.
    void onOperate(int n);
    void editStep();
    void copyStep();

    // The floating copy of a drag in progress, or null.
    MacroTableItem *floatingCopy() const { return m_copy; }

    QCheckBox checkBox;
    QLabel indexLabel;
    QLabel iconLabel;
    ElidingLabel titleLabel;
    ElidingLabel paramLabel;
    ElidingLabel delayLabel;
    OperateWidget1 *operateStrip = nullptr;

signals:
    // 0: a row of the list starts a drag; 1: a floating copy was released.
    void moveThis(int st = 0);
    // Copy: dropped, with the dragged row's number. Source row: the drag was called off.
    void setIndexSignalse(int s);
    void moveObject(MacroTableItem *item);
    void newStaticITEN(int st = 0, QPoint pos = QPoint());
    void addItemSignalse(const MacroDialogNode &node);
    void removeSinalse(int n);
    void quorelSinalse(int n, const MacroDialogNode &ptr);
    // The user ticked or unticked the batch check box.
    void checkedByUser(int n, bool on);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void makeFloatingIfParentless();
    void buildRow();
    void buildHeader();
    void connectSignals();
    void setBackground(const char *colour);
    void startDrag(int st);
    void dropCopy(int st);
    void dragWatchdog(QPoint placedAt);
    // The copy follows the pointer and tells the list it moved.
    void followPointer(QPoint global);

    bool m_header = false;
    QPoint grabOffset;
    int pressed = 0;
    int moveCount = 0;
    QPoint lastPos;
    const StepList *m_steps = nullptr;
    MacroDialogNode m_node;
    StringQuad m_texts;
    QPointer<MacroTableItem> m_copy;
};
