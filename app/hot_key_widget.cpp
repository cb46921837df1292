/*
 * Registers the global hot keys with the platform layer and relays each activation by id through
 * keySignals. The constructor registers the force-stop combination once and keeps its result.
 * registerHotKeys frees the five slot ids, registers them again from a settings record and logs
 * each failure. modifiersToNative maps the single modifier stored for a slot.
 */
#include "app/hot_key_widget.h"

#include "app/hot_key_dispatcher.h"
#include "engine/setup_record.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppHotKeys, "plenvo.app.hotkeys", QtInfoMsg)

MyWidget_KEY::MyWidget_KEY(QWidget *parent)
    : QWidget(parent)
{
    // Every activation, force stop and slot keys alike, is passed on by its id.
    connect(&platform::hotKeys(), &platform::HotKeys::activated, this, &MyWidget_KEY::keySignals);
    m_forceStop = platform::hotKeys().registerKey(
        HotKeyForceStop, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Delete);
    // A failure is only logged. The widget is still built, and the result can be read through
    // forceStopResult.
    if (m_forceStop != platform::HotKeys::Result::Ok)
        qCWarning(lcAppHotKeys) << "Ctrl+Shift+Delete not registered:" << platform::resultName(m_forceStop);
}

Qt::KeyboardModifiers MyWidget_KEY::modifiersToNative(int qtModifier)
{
    // Example: Ctrl|Shift is a combined value that matches no case, so it gives Qt::NoModifier.
    switch (qtModifier) {
    case Qt::ShiftModifier: return Qt::ShiftModifier;
    case Qt::ControlModifier: return Qt::ControlModifier;
    case Qt::AltModifier: return Qt::AltModifier;
    default: return Qt::NoModifier;
    }
}

QVector<platform::HotKeys::Result> MyWidget_KEY::registerHotKeys(const SetUpRecord *settings)
{
    // All five ids are freed first, so a combination that moves from one slot to another is no
    // longer held by its old slot when the new slot registers.
    for (int id : kSlotHotKeyIds)
        platform::hotKeys().unregisterKey(id);
    QVector<platform::HotKeys::Result> results;
    for (int slot = 0; slot < 5; ++slot) {
        const HotKeyData &k = settings->hotKeys[slot];
        const auto result
            = platform::hotKeys().registerKey(kSlotHotKeyIds[slot], modifiersToNative(k.modifier), k.key);
        // A failure is logged and the loop goes on, so the result list always has five entries.
        if (result != platform::HotKeys::Result::Ok)
            qCInfo(lcAppHotKeys) << "hot key of slot" << slot
                                 << MyDefine::fieldText(k.keyText, sizeof k.keyText)
                                 << "not registered:" << platform::resultName(result);
        results.append(result);
    }
    return results;
}
