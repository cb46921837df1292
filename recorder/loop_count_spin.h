#pragma once

#include <QSpinBox>

// The loop count of a recording: 1 ... 999999 runs, or endless (-1, as the list stores it),
// shown as "无限循环" one step below 1. There is no 0: stepping down from 1 gives endless and
// stepping up from endless gives 1.
class LoopCountSpin : public QSpinBox
{
    Q_OBJECT
public:
    static constexpr int kEndless = -1;
    static constexpr int kMaximum = 999999;

    explicit LoopCountSpin(QWidget *parent = nullptr);

    // A stored count as the spin box takes it: endless stays endless, a count that is no count
    // (0, or below -1 in a damaged list) becomes 1, a count beyond the maximum the maximum.
    static int normalised(int stored);

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
};
