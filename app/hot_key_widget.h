#pragma once

#include "platform/hot_keys.h"

#include <QVector>
#include <QWidget>

struct SetUpRecord;

// Owner of the global hot keys. Ctrl+Shift+Delete is registered at construction and kept; the
// five keys of the settings record are registered again whenever the settings are applied.
// Every press, repeats included, comes out as keySignals(id). The widget is never shown.
class MyWidget_KEY : public QWidget
{
    Q_OBJECT
public:
    explicit MyWidget_KEY(QWidget *parent = nullptr);

    // Registers slot i of the record under its id; an earlier slot keeps a combination that a
    // later one repeats. Returns each slot's result, in slot order.
    static QVector<platform::HotKeys::Result> registerHotKeys(const SetUpRecord *settings);

    // Exactly one of Shift, Ctrl and Alt is taken; any other value, combinations included,
    // gives no modifier.
    static Qt::KeyboardModifiers modifiersToNative(int qtModifier);

    platform::HotKeys::Result forceStopResult() const { return m_forceStop; }

signals:
    void keySignals(int key);

private:
    platform::HotKeys::Result m_forceStop;
};
