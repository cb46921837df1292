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

// When each unexpected box was first seen; shared, so a box keeps its time when the innermost
// watchdog changes.
QHash<QWidget *, QElapsedTimer> &seen()
{
    static QHash<QWidget *, QElapsedTimer> firstSeen;
    return firstSeen;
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
        QElapsedTimer since = seen().value(w);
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
    seen() = still;
}

namespace {

class PendingAnswer : public QObject
{
public:
    PendingAnswer(std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> act, QObject *owner)
        : QObject(owner)
        , m_matches(std::move(matches))
        , m_act(std::move(act))
        , m_watchdog(
              [this](QWidget *w) { return m_answered ? w == m_box && answeredBoxMayStay() : m_matches(w); })
        , m_came(std::make_shared<bool>(false))
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &PendingAnswer::poll);
        m_poll.start();
    }
    std::shared_ptr<bool> came() const { return m_came; }

private:
    // An answer that left its box up would otherwise hold the test in the box's modal run for
    // good: past the limit the watchdogs fail the test on it, name it and close it.
    bool answeredBoxMayStay() const
    {
        return !m_actReturned.isValid() || !m_actReturned.hasExpired(kBoxWaitMs);
    }

    void poll()
    {
        if (m_answered) {
            // Answered: expected until it went.
            if (!m_box || !m_box->isVisible()) {
                m_poll.stop();
                deleteLater();
            }
            return;
        }
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || !m_matches(box))
            return;
        m_answered = true;
        m_box = box;
        *m_came = true;
        // An answer may run a modal loop of its own; no poll may end this meanwhile.
        m_poll.stop();
        m_act(box);
        m_actReturned.start();
        m_poll.start();
    }

    std::function<bool(QWidget *)> m_matches;
    std::function<void(QWidget *)> m_act;
    ModalWatchdog m_watchdog;
    std::shared_ptr<bool> m_came;
    QTimer m_poll;
    bool m_answered = false;
    QPointer<QWidget> m_box;
    QElapsedTimer m_actReturned;
};

} // namespace

std::shared_ptr<bool> answerNextBox(std::function<bool(QWidget *)> matches,
    std::function<void(QWidget *)> act, QObject *owner)
{
    // Without an owner the application holds it, so a watch the test outlives ends with it.
    return (new PendingAnswer(std::move(matches), std::move(act), owner ? owner : QCoreApplication::instance()))
        ->came();
}

} // namespace testsupport
