#pragma once

#include "widgets/dialog_frame.h"

#include <QString>

class QLabel;

// Whether an update check's reply offers an update: a JSON object whose "code" is 200 and whose
// "msg" is not "更新完成！".
bool updateOffered(const QString &reply);

// The updater "Quorel" beside this program, started detached with the single argument "Show".
// False (with a diagnostic line) when it cannot be started.
bool startUpdaterProgram();
QString updaterPath();
// The folder the updater lies in: this program's folder unless set.
void setUpdaterFolder(const QString &folder);

// Asks "是否现在更新?" when the reply offers an update; the constructor runs the dialog modally
// and returns when it has closed. "确定" starts the updater.
class MyUpdate : public BaseDialog
{
    Q_OBJECT

public:
    explicit MyUpdate(const QString &reply, QWidget *parent = nullptr);

    void startUpdater();

    QLabel *question = nullptr;
};
