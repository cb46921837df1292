#pragma once

// The table that turns a step's kind into its runner object, so the macro runner never names a
// kind. How a kind joins it:
//
//  1. Write the runner class, derived from StepRunner (step_runner.h; LoopStepRunner for an
//     object that outlives its step). Give it a constructor that takes the record,
//     `run_x(const XData &record)`, or, when it reads or steers the run's course (recognition,
//     flow), `run_x(const XData &record, StepState &state)`. Start the action in start()
//     (or in the constructor, as long as the signals come from the event loop).
//  2. Add one line to the table in engine/step_table.cpp and include your header there:
//         {ActionKind::findPicture, &makeStep<run_findPicture, FindPictureData>},
//
// Nothing registers itself: the table is one array that the factory reads, so no entry can be
// dropped by the linker. A kind without a line (or a node without a record) is skipped by the
// runner with result 0 and a diagnostic.

#include "engine/action_records.h"
#include "engine/step_runner.h"

#include <cstddef>
#include <memory>
#include <type_traits>

using StepCreator = std::unique_ptr<StepRunner> (*)(const MacroDialogNode &node, StepState &state);

struct StepKindEntry
{
    ActionKind kind;
    StepCreator create;
};

// The entries of engine/step_table.cpp.
struct StepTable
{
    const StepKindEntry *entries;
    std::size_t count;
};
StepTable stepTable();

// The creator of a table line: builds Runner over the node's record of type Record.
template <class Runner, class Record>
std::unique_ptr<StepRunner> makeStep(const MacroDialogNode &node, StepState &state)
{
    static_assert(std::is_base_of_v<StepRunner, Runner>, "a step runner derives from StepRunner");
    const Record *record = node.as<Record>();
    if (!record)
        return nullptr;
    std::unique_ptr<StepRunner> runner;
    if constexpr (std::is_constructible_v<Runner, const Record &, StepState &>)
        runner = std::make_unique<Runner>(*record, state);
    else
        runner = std::make_unique<Runner>(*record);
    // The step list may drop the node while the step still runs (an edited macro).
    runner->holdRecord(node.record);
    return runner;
}

// The runner object for a node, or nullptr when its kind has no line in the table or the node
// has no record of that kind.
std::unique_ptr<StepRunner> createStepRunner(const MacroDialogNode &node, StepState &state);
