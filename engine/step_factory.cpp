/*
 * Scans the kind table linearly and lets the first entry whose kind matches the node build the
 * runner.
 */
#include "engine/step_factory.h"

std::unique_ptr<StepRunner> createStepRunner(const MacroDialogNode &node, StepState &state)
{
    if (!node.hasRecord())
        return nullptr;
    const StepTable table = stepTable();
    for (std::size_t i = 0; i < table.count; ++i)
        if (int(table.entries[i].kind) == node.kind)
            return table.entries[i].create(node, state);
    return nullptr;
}
