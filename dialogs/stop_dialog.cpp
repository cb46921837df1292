/*
 * Builds the wait step's dialog: one value-and-unit pair, tied to the last-used delay, bound to
 * StopData through custom read and write functions.
 */
#include "dialogs/wait_dialogs.h"

macroDialog_stop::macroDialog_stop(QWidget *parent)
    : ActionDialog(ActionKind::stop, QStringLiteral("等待时间"), parent)
{
    addHeader(QStringLiteral("等待一会，或者被唤醒"));
    wait = { makeSpin(0, 999, 10), makeUnitCombo(7) };
    addRow({ makeLabel(QStringLiteral("等待时间")), wait.value, wait.unit });
    lastDelayPairs = { wait };

    // A pause has no length: the value box keeps what it showed.
    bind<StopData>().custom(
        [this](const StopData &r) {
            // Only a timed record has a length to show.
            if (r.timed != 0)
                wait.value->setValue(r.value);
            setDelayWidgets(wait.value, wait.unit, wait.value->value(), r.unit);
        },
        [this](StopData &r) {
            getDelayWidgets(wait.value, wait.unit, &r.value, &r.unit, r.unit);
            // timed follows from the unit alone: the pause unit stores 0, and any other unit
            // stores 1.
            r.timed = r.unit == quint8(DelayUnit::pause) ? 0 : 1;
        });
    finishConstruction(332, 153);
}
