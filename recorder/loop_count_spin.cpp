#include "recorder/loop_count_spin.h"

LoopCountSpin::LoopCountSpin(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(kEndless, kMaximum);
    setSpecialValueText(QStringLiteral("无限循环"));
}

int LoopCountSpin::normalised(int stored)
{
    if (stored == kEndless)
        return kEndless;
    return qBound(1, stored, kMaximum);
}

void LoopCountSpin::stepBy(int steps)
{
    const int from = value();
    // Counted from 0 = endless, so that one step spans the gap between endless and 1.
    const qint64 step = qint64(from == kEndless ? 0 : from) + steps;
    setValue(step <= 0 ? kEndless : int(qMin<qint64>(step, kMaximum)));
    selectAll();
}

QValidator::State LoopCountSpin::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    // "0" is no loop count; typing on ("05") or replacing it stays possible.
    if (state == QValidator::Acceptable && input != specialValueText() && valueFromText(input) == 0)
        return QValidator::Intermediate;
    return state;
}
