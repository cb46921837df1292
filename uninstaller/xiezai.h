#pragma once

#include "uninstaller/xiezai_form.h"

#include <QWidget>

#include <functional>

// Ends the front end at once with code (1 on every path). Tests replace the hook; the default
// leaves the process without returning to the event loop.
void exitFrontEnd(int code);
std::function<void(int)> setExitFrontEndHook(std::function<void(int)> hook);

// Starts the full uninstaller "Vestrel" in folder, detached, with "Show". False when it is
// missing, not executable or does not start. Needs no display.
bool startFullUninstaller(const QString &folder);

// The window of the uninstall front end. It only hands the removal over to the full
// uninstaller "Vestrel" beside the program; it shows itself when that cannot be started.
class MyXiezai : public QWidget
{
    Q_OBJECT

public:
    explicit MyXiezai(QWidget *parent = nullptr);

    void initWindow();
    void connectSignals();
    // The first hand-over, hidden; shows the window when it failed.
    void begin();

    // The folder where "Vestrel" is looked for: the program's own.
    QString programFolder;
    Form ui;

public slots:
    void onUninstallAnyway();
    void onGiveUp();

private:
    bool m_beginning = false;
    bool m_handedOver = false;
};
