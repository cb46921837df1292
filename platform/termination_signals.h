#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed terminal) reach the event
// loop as the Qt signal `received`: the handler only writes the signal's number into a pipe,
// whose other end a socket notifier reads on the thread that made this object. Nothing else
// runs inside the handler. One object at a time; its end puts the default handling back.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up (said in a diagnostic): the signals
    // then end the program as they would without this object.
    bool isInstalled() const { return m_installed; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};

} // namespace platform
