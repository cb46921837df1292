#pragma once

#include "engine/action_records.h"

// What a step dialog may know of the macro being edited: how many steps it has. The dialogs
// that point at other steps read it once, while they build their forms, to bound their step
// numbers; they never see or change the steps themselves.
class StepListView
{
public:
    virtual ~StepListView() = default;
    virtual int stepCount() const = 0;
};

// The view of an editor's step list; the list must outlive the dialog's construction.
class StepListRef : public StepListView
{
public:
    explicit StepListRef(const StepList &steps)
        : m_steps(steps)
    {
    }
    int stepCount() const override { return m_steps.size(); }

private:
    const StepList &m_steps;
};

// A fixed number of steps.
class StepCount : public StepListView
{
public:
    explicit StepCount(int count)
        : m_count(count)
    {
    }
    int stepCount() const override { return m_count; }

private:
    int m_count;
};
