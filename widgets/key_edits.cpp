#include "widgets/key_edits.h"

#include "platform/qt_keysym.h"
#include "widgets/widgets_log.h"

#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>

#include <functional>

namespace {

const QHash<int, QString> &keyNames()
{
    static const QHash<int, QString> names = [] {
        QHash<int, QString> n {
            { Qt::Key_Escape, "Esc" },
            { Qt::Key_Tab, "Tab" },
            { Qt::Key_Backtab, "Backtab" },
            { Qt::Key_Backspace, "Backspace" },
            { Qt::Key_Return, "Enter" },
            { Qt::Key_Enter, "Enter" },
            { Qt::Key_Insert, "Insert" },
            { Qt::Key_Delete, "Delete" },
            { Qt::Key_Pause, "Pause" },
            { Qt::Key_Print, "Print" },
            { Qt::Key_SysReq, "SysReq" },
            { Qt::Key_Clear, "Clear" },
            { Qt::Key_Home, "Home" },
            { Qt::Key_End, "End" },
            { Qt::Key_Shift, "Shift" },
            { Qt::Key_Control, "Ctrl" },
            { Qt::Key_Meta, "win" },
            { Qt::Key_Alt, "ALt" },
            { Qt::Key_CapsLock, "CapsLock" },
            { Qt::Key_NumLock, "KNumLock" },
            { Qt::Key_ScrollLock, "ScrollLock" },
            { Qt::Key_Menu, "Menu" },
            { Qt::Key_Left, "Left" },
            { Qt::Key_Up, "Up" },
            { Qt::Key_Right, "Right" },
            { Qt::Key_Down, "Down" },
            { Qt::Key_PageUp, "PageUp" },
            { Qt::Key_PageDown, "pageDown" },
        };
        for (int i = 0; i < 12; ++i)
            n.insert(Qt::Key_F1 + i, QStringLiteral("F%1").arg(i + 1));
        return n;
    }();
    return names;
}

// Special keys carry Qt's 0x01000000 bit; their low 16 bits are no character.
bool isSpecialKey(int key)
{
    return (key & 0x01000000) != 0;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

// Tab and Backtab reach keyPressEvent only if the edit claims them before focus handling, and a
// captured key must not trigger a window shortcut either. True when the event was handled.
bool captureKey(QEvent *e, const std::function<void(QKeyEvent *)> &press)
{
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            press(k);
            return true;
        }
    }
    return false;
}

} // namespace

MyLineEdit::MyLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("直接按下按键"));
}

void MyLineEdit::setKey(int k)
{
    key = k;
    setText(keyName(k));
}

QString MyLineEdit::keyName(int k)
{
    if (k == 0)
        return QString();
    const auto it = keyNames().constFind(k);
    if (it != keyNames().constEnd())
        return *it;
    // Special keys outside the table (F13, media keys ...) get Qt's own name rather than the
    // stray character their low bits would make.
    if (isSpecialKey(k))
        return QKeySequence(k).toString(QKeySequence::PortableText);
    return QString(QChar(ushort(k & 0xffff)));
}

bool MyLineEdit::event(QEvent *e)
{
    return captureKey(e, [this](QKeyEvent *k) { keyPressEvent(k); }) || QLineEdit::event(e);
}

void MyLineEdit::keyPressEvent(QKeyEvent *e)
{
    clear();
    key = e->key();
    setText(keyName(key));
    e->accept();
}

void MyLineEdit::focusOutEvent(QFocusEvent *e)
{
    setText(keyName(key));
    QLineEdit::focusOutEvent(e);
}

MyInputKeyWLineEdit::MyInputKeyWLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

QString MyInputKeyWLineEdit::hotKeyText(Qt::KeyboardModifiers modifiers, int k, int *keptModifier)
{
    QString text;
    int kept = 0;
    if (modifiers & Qt::ControlModifier) {
        kept = Qt::ControlModifier;
        text = QStringLiteral("Ctrl + ");
    } else if (modifiers & Qt::AltModifier) {
        kept = Qt::AltModifier;
        text = QStringLiteral("Alt + ");
    } else if (modifiers & Qt::ShiftModifier) {
        kept = Qt::ShiftModifier;
        text = QStringLiteral("Shift + ");
    }

    static const QHash<int, QString> names = [] {
        QHash<int, QString> n { { Qt::Key_Escape, "Esc" }, { Qt::Key_Tab, "Tab" },
            { Qt::Key_Backspace, "Backspace" }, { Qt::Key_Return, "Return" }, { Qt::Key_Enter, "Enter" },
            { Qt::Key_Delete, "Delete" } };
        for (int i = 0; i < 12; ++i)
            n.insert(Qt::Key_F1 + i, QStringLiteral("F%1").arg(i + 1));
        return n;
    }();
    const auto it = names.constFind(k);
    if (it != names.constEnd()) {
        text += *it;
    } else if (k != 0 && !isSpecialKey(k)) {
        text += QChar(ushort(k & 0xffff));
        qCDebug(lcWidgets) << "hot key text" << text << "code" << k;
    }
    // The plus key itself would read as a dangling separator.
    if (text.endsWith(QLatin1Char('+')))
        text.chop(1);
    if (keptModifier)
        *keptModifier = kept;
    return text;
}

bool MyInputKeyWLineEdit::event(QEvent *e)
{
    return captureKey(e, [this](QKeyEvent *k) { keyPressEvent(k); }) || QLineEdit::event(e);
}

void MyInputKeyWLineEdit::keyPressEvent(QKeyEvent *e)
{
    e->accept();
    int kept = 0;
    const QString text = hotKeyText(e->modifiers(), e->key(), &kept);
    // Stored alone, a modifier could never fire. It is also all this edit sees of a combination
    // that a hot key of ours already holds: the X server gives that key to the grab.
    if (isModifierKey(e->key())) {
        if (!m_previewing)
            m_storedText = this->text();
        m_previewing = true;
        setText(text);
        return;
    }
    if (platform::keysymsForQtKey(e->key()).isEmpty())
        return;
    m_previewing = false;
    modifier = kept;
    key = e->key();
    setText(text);
}

void MyInputKeyWLineEdit::keyReleaseEvent(QKeyEvent *e)
{
    e->accept();
    if (!m_previewing)
        return;
    // After a release, modifiers() no longer holds the key let go.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        setText(hotKeyText(e->modifiers(), 0));
    else
        endModifierPreview();
}

void MyInputKeyWLineEdit::focusOutEvent(QFocusEvent *e)
{
    if (m_previewing)
        endModifierPreview();
    QLineEdit::focusOutEvent(e);
}

void MyInputKeyWLineEdit::endModifierPreview()
{
    m_previewing = false;
    setText(m_storedText);
}
