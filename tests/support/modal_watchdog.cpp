#include "modal_watchdog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace testsupport {

namespace {

QList<ModalWatchdog *> &live()
{
    static QList<ModalWatchdog *> watchdogs;
    return watchdogs;
}

bool isModal(const QWidget *w)
{
    return w->isVisible() && (w->isModal() || w->windowModality() != Qt::NonModal);
}

} // namespace

QString describeBox(const QWidget *box)
{
    QStringList texts;
    if (auto *message = qobject_cast<const QMessageBox *>(box))
        texts << message->text();
    for (const QLabel *label : box->findChildren<QLabel *>())
        if (label->isVisibleTo(box) && !label->text().isEmpty() && !texts.contains(label->text()))
            texts << label->text();
    return QStringLiteral("\"%1\" (%2): %3")
        .arg(box->windowTitle(), QString::fromLatin1(box->metaObject()->className()),
            texts.join(QStringLiteral(" | ")));
}

ModalWatchdog::ModalWatchdog(Expected expected, int graceMs)
    : m_expected(std::move(expected))
    , m_graceMs(graceMs)
{
    live() << this;
    m_timer.setInterval(100);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
    m_timer.start();
}

ModalWatchdog::ModalWatchdog(QWidget *expected, int graceMs)
    : ModalWatchdog(Expected(), graceMs)
{
    expect(expected);
}

ModalWatchdog::~ModalWatchdog()
{
    live().removeOne(this);
}

bool ModalWatchdog::expects(QWidget *w) const
{
    for (const QPointer<QWidget> &box : m_boxes)
        if (box == w)
            return true;
    return m_expected && m_expected(w);
}

void ModalWatchdog::check()
{
    // The innermost watchdog speaks for all of them.
    if (live().isEmpty() || live().last() != this)
        return;
    QHash<QWidget *, QElapsedTimer> still;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!isModal(w))
            continue;
        bool expected = false;
        for (const ModalWatchdog *dog : live())
            expected = expected || dog->expects(w);
        if (expected)
            continue;
        QElapsedTimer since = m_seen.value(w);
        if (!since.isValid())
            since.start();
        if (since.elapsed() < m_graceMs) {
            still.insert(w, since);
            continue;
        }
        const QString what = describeBox(w);
        m_caught << what;
        QTest::qFail(qPrintable(QStringLiteral("unexpected modal box %1").arg(what)), __FILE__, __LINE__);
        // Closed, so the modal run that holds the test returns and the test can end.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        w->hide();
    }
    m_seen = still;
}

} // namespace testsupport
