#pragma once

#include "engine/shell_state.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

struct SetUpRecord;

// What a macro editor is built with. The three records behind the pointers belong to the main
// window; the editor reads and updates them but never frees them.
struct MacroEditInfo
{
    // The date-time a creator that sets none leaves behind.
    static QDateTime defaultTime() { return QDateTime(QDate(1949, 10, 1), QTime(10, 10, 10, 10)); }

    SetUpRecord *settings = nullptr; // run hot key and autoHideMainWindow
    UserState *userState = nullptr;
    WindowList *windowList = nullptr; // the editor lists itself while it exists
    QString path; // the macro file the editor loads and saves, with ".tvmc"
    QDateTime created = defaultTime(); // written as the file's "time"
    QDateTime modified = defaultTime();
    QString name; // written as "name"
};
