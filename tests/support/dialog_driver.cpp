/*
 * Simulates user input on step dialogs with QTest key and mouse events and input-method commits,
 * so each value passes through the widgets' own handling. runModal runs the driving callback
 * inside the dialog's own exec loop and closes whatever that callback leaves open.
 * clickExpectingPrompt polls the top-level windows for the prompt, reads its label and answers it
 * with OK. In both cases a ModalWatchdog stops an unexpected modal window from blocking the test.
 */
#include "dialog_driver.h"

#include "modal_watchdog.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>

namespace testsupport {

void typeSpin(QSpinBox *box, int value)
{
    // Ctrl+A selects the current text, so the typed digits replace it instead of being appended.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::number(value));
}

void pickCombo(QComboBox *box, int index)
{
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

void clickToState(QAbstractButton *box, bool checked)
{
    // Clicks only when the state must change, 8 pixels from the left and half way down.
    if (box->isChecked() != checked)
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            // Only code points below 0x80 become a single char key click; for example 'a' is
            // clicked, while any other character is committed as one input-method event.
            QTest::keyClick(w, char(ch.unicode()));
        } else {
            // Chinese arrives committed by the input method.
            QInputMethodEvent e;
            e.setCommitString(QString(ch));
            QApplication::sendEvent(w, &e);
        }
    }
}

void typeLine(QLineEdit *edit, const QString &text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

void typePlainText(QTextEdit *edit, const QString &text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(edit, Qt::Key_Return);
        typeText(edit, lines[i]);
    }
}

void typeDelay(const DelayPair &pair, int value, int unit)
{
    typeSpin(pair.value, value);
    pickCombo(pair.unit, unit);
}

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

bool runModal(ActionDialog *dialog, const std::function<void()> &during, QList<MacroDialogNode> *handedOver)
{
    QObject::connect(dialog, &ActionDialog::senderPointer, dialog,
        [handedOver](const MacroDialogNode &record) { handedOver->append(record); });
    bool leftOpen = false;
    // Anything else modal that stays up fails the test instead of holding `during` for good.
    ModalWatchdog watchdog(dialog);
    // The zero-delay timer fires only after exec has entered its event loop, so during runs while
    // the dialog is modal; hiding the dialog ends exec.
    QTimer::singleShot(0, dialog, [dialog, &during, &leftOpen] {
        if (!QTest::qWaitForWindowExposed(dialog)) {
            leftOpen = true;
            dialog->hide();
            return;
        }
        during();
        if (dialog->isVisible()) {
            leftOpen = true;
            dialog->hide();
        }
    });
    dialog->exec();
    return !leftOpen;
}

namespace {

QWidget *visiblePrompt()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("提示") && qobject_cast<BaseDialog *>(w))
            return w;
    return nullptr;
}

} // namespace

QString clickExpectingPrompt(QAbstractButton *button, int timeoutMs)
{
    ModalWatchdog watchdog([](QWidget *w) { return w == visiblePrompt(); });
    QString message;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, &message, &answered] {
        if (auto *prompt = qobject_cast<BaseDialog *>(visiblePrompt())) {
            // The first label with non-empty text supplies the message.
            for (const QLabel *label : prompt->content.findChildren<QLabel *>())
                if (message.isEmpty())
                    message = label->text();
            answered = true;
            poll.stop();
            click(&prompt->okButton);
        }
    });
    poll.start(20);
    click(button);
    QElapsedTimer waited;
    waited.start();
    // If the button opens the prompt modally, click returns only after the poll has answered it;
    // otherwise this loop keeps events flowing in 20 ms steps for up to timeoutMs.
    while (!answered && waited.elapsed() < timeoutMs)
        QTest::qWait(20);
    poll.stop();
    return message;
}

QString clickOkExpectingPrompt(ActionDialog *dialog)
{
    return clickExpectingPrompt(&dialog->okButton, kBoxWaitMs);
}

void dismissPopup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

QVariantList formState(const QWidget *form)
{
    QVariantList out;
    for (const QWidget *w : form->findChildren<QWidget *>()) {
        // Controls add their values in findChildren order; a combo adds two, so one with 3 items
        // showing the second adds 1 then 3.
        if (auto *s = qobject_cast<const QSpinBox *>(w))
            out << s->value();
        else if (auto *c = qobject_cast<const QComboBox *>(w))
            out << c->currentIndex() << c->count();
        else if (auto *b = qobject_cast<const QAbstractButton *>(w))
            out << b->isChecked();
        else if (auto *l = qobject_cast<const QLineEdit *>(w))
            out << l->text();
        else if (auto *t = qobject_cast<const QTextEdit *>(w))
            out << t->toPlainText();
    }
    return out;
}

} // namespace testsupport
