#pragma once

#include <QString>

// Input and utility functions shared by the step runners, the player and the dialogs.
namespace MyDefine {

// Windows virtual-key code of a Qt key code (what key-capture edits store). rightHand picks
// the right-hand Shift, Control, Alt or Meta key. Keys without an entry come back unchanged:
// letters and digits share their codes with their virtual keys.
int qtKeyToVirtualKey(int qtKey, bool rightHand);

// Puts text on the clipboard. Returns the clipboard's serial of this offer, which
// platform::clipboard().waitFetched() takes to learn when a program has pasted it; 0 when a
// stop of the calling thread gave the call up (nothing changed).
quint64 setClipboardText(const QString &text);
// The clipboard's text; empty when it holds none.
QString clipboardText();

// Uniform integer in [a, b], both ends included; bounds given the wrong way round are swapped.
int randomInt(int a, int b);

// Opens an address with the default program. An address typed without a scheme
// ("www.example.com") is read as a web address. Returns whether a program took it.
bool openUrl(const QString &text);

} // namespace MyDefine
