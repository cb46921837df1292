#pragma once

#include <QDateTime>
#include <QString>

// What the macro editor is built with, as far as macro files go. The editor adds the settings
// record, the user state and the window list it is also given.
struct MacroEditInfo
{
    QString path; // the macro file the editor loads and saves, with ".tvmc"
    QDateTime created; // written as the file's "time"
    QDateTime modified;
    QString name; // written as "name"
};
