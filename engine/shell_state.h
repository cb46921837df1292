#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

// The busy lock: the value of the main window's dynamic property "data". A page sets it when
// its activity starts and puts it back to 0 when it ends.
enum CurrentOperation : int {
    OperationIdle = 0,
    OperationClicking = 9,
    OperationRecording = 10,
    OperationPlaying = 11,
    OperationScheduled = 12,
};

// The top-level windows that activities hide and restore: element 0 the floating ball,
// element 1 the main window, then the editors and dialogs open at the moment. QPointer: a
// window that goes away without removing itself reads as null, never as a dangling pointer.
using WindowList = QList<QPointer<QWidget>>;

namespace shell {

constexpr int kBallIndex = 0;
constexpr int kMainWindowIndex = 1;

// The main window of the list, null before it is there.
inline QWidget *mainWindow(const WindowList *windows)
{
    return windows && windows->size() > kMainWindowIndex ? windows->at(kMainWindowIndex).data() : nullptr;
}

// The busy lock held by the main window ("data"); 0 without a main window.
inline int currentOperation(const WindowList *windows)
{
    QWidget *w = mainWindow(windows);
    return w ? w->property("data").toInt() : OperationIdle;
}

inline void setCurrentOperation(const WindowList *windows, int operation)
{
    if (QWidget *w = mainWindow(windows))
        w->setProperty("data", operation);
}

} // namespace shell

// The log-in record, owned by the main window and filled by the account services.
struct UserState
{
    bool accepted = false;
    std::int32_t userId = 0; // 0 while nobody is logged in
    std::int32_t level = 0; // 0 logged out, above 0 logged in
    QJsonObject profile;
    QString userName;
    QString avatarPath;
    QPointer<QWidget> menu; // the account menu (a Mine), once it exists
};
