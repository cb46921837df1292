/*
 * Checks that widgets show their text uncut. Each widget goes by type to a check that returns an
 * empty string when the text fits, or a line naming the class, the text, and the pixels needed and
 * available. textFitProblems runs that over a widget tree, skipping hidden widgets, and joins the
 * lines. keepScreenShot saves the window's part of a root-window grab when the screenshot folder
 * variable is set.
 */
#include "support/text_fit_check.h"

#include "support/x11_windows.h"
#include "widgets/text_fit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <algorithm>

namespace testsupport {

namespace {

QString describe(const QWidget *w, const QString &text)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text);
}

// QLineEdit keeps 2 px on each side of its text.
int lineEditRoom(const QLineEdit *edit)
{
    const QMargins m = edit->textMargins();
    // Room for text is the contents width minus the line edit's fixed 2 px per side and its text
    // margins; 100 px of contents with no margins leaves 96.
    return edit->contentsRect().width() - 4 - m.left() - m.right();
}

QString labelProblem(const QLabel *label)
{
    if (auto *eliding = qobject_cast<const ElidingLabel *>(label)) {
        const QString shown = eliding->shownText();
        const int room = eliding->contentsRect().width();
        // An ElidingLabel is judged by what it shows: unchanged text passes, while shortened text
        // must end in the ellipsis and fit its contents width.
        if (shown != label->text()) {
            if (!shown.endsWith(QChar(0x2026)))
                return describe(label, shown) + QStringLiteral(" is cut without \"…\"");
            if (label->fontMetrics().horizontalAdvance(shown) > room)
                return describe(label, shown) + QStringLiteral(" is wider than its %1 px").arg(room);
        }
        return QString();
    }
    if (label->text().isEmpty())
        return QString();
    if (label->wordWrap()) {
        // Wrapped text must fit in height at the current width, not in width.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            return describe(label, label->text())
                + QStringLiteral(" needs %1 px of height, has %2").arg(needed).arg(label->height());
        return QString();
    }
    const QSize hint = label->sizeHint();
    if (hint.width() > label->width())
        return describe(label, label->text())
            + QStringLiteral(" needs %1 px, has %2").arg(hint.width()).arg(label->width());
    // A label lower than its font's em square cuts the glyphs' tops and bottoms.
    const int em = QFontInfo(label->font()).pixelSize();
    if (em > label->contentsRect().height())
        return describe(label, label->text())
            + QStringLiteral(" needs %1 px of height, has %2").arg(em).arg(label->contentsRect().height());
    return QString();
}

QString buttonProblem(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return QString();
    const int needed = button->sizeHint().width();
    if (needed > button->width())
        return describe(button, button->text())
            + QStringLiteral(" needs %1 px, has %2").arg(needed).arg(button->width());
    return QString();
}

QString spinProblem(const QSpinBox *box)
{
    const QLineEdit *edit = box->findChild<QLineEdit *>();
    if (!edit)
        return QString();
    const QFontMetrics fm(edit->font());
    const int room = lineEditRoom(edit);
    for (int v : { box->minimum(), box->maximum() }) {
        const QString text = box->prefix() + QString::number(v) + box->suffix();
        // Both range ends are measured with prefix and suffix, since a negative minimum can be
        // wider than the maximum; the one extra pixel is for the cursor.
        const int needed = fm.horizontalAdvance(text) + 1; // and the cursor
        if (needed > room)
            return describe(box, text) + QStringLiteral(" needs %1 px, its field has %2").arg(needed).arg(room);
    }
    return QString();
}

QString comboProblem(const QComboBox *combo)
{
    const QLineEdit *edit = combo->lineEdit();
    if (!edit || !edit->isReadOnly() || edit->text().isEmpty())
        return QString();
    // Only a read-only combo whose name overflows its field is checked, and then it must be
    // scrolled to its start, with the cursor at 0.
    if (edit->fontMetrics().horizontalAdvance(edit->text()) + 1 <= lineEditRoom(edit))
        return QString();
    if (edit->cursorPosition() != 0)
        return describe(combo, edit->text()) + QStringLiteral(" shows the end of the name, not its start");
    return QString();
}

} // namespace

QString textFitProblem(const QWidget *w)
{
    // Widgets of types other than these four get an empty string and so pass.
    if (auto *label = qobject_cast<const QLabel *>(w))
        return labelProblem(label);
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return buttonProblem(button);
    if (auto *spin = qobject_cast<const QSpinBox *>(w))
        return spinProblem(spin);
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return comboProblem(combo);
    return QString();
}

QString textFitProblems(const QWidget *root)
{
    QStringList out;
    QList<const QWidget *> widgets { root };
    // findChildren returns every descendant, not only direct children, so nested widgets are
    // checked too; visibility is then tested per widget.
    for (const QWidget *w : root->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        if (!w->isVisible())
            continue;
        const QString problem = textFitProblem(w);
        if (!problem.isEmpty())
            out << problem;
    }
    return out.join(QLatin1Char('\n'));
}

void keepScreenShot(const QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("PLENVO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window)
        return;
    // After the pause, the top-level window's frame rectangle, decorations included, is cut out of
    // the whole-screen grab.
    QTest::qWait(300); // the last paint reaches the screen
    grabScreen().copy(window->window()->frameGeometry()).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace testsupport
