#pragma once

#include "engine/shell_state.h"

#include <QList>
#include <QObject>

#include <memory>

class ProfileLoader;
class QLabel;
class QPushButton;
struct ProfileState;

// The account part of an editor's title bar: the avatar, the log-in button, the user's name and
// the account menu the main window shares. Both editors show the log-in the way the main
// window does.
class EditorAccountArea : public QObject
{
    Q_OBJECT

public:
    // titleButtons: avatar, log-in, account menu, then the window's own buttons.
    EditorAccountArea(QWidget *host, UserState *userState, WindowList *windowList,
        QList<QPushButton *> titleButtons, QLabel *userNameLabel);
    ~EditorAccountArea() override;

    void hideMenu();
    void toggleMenu();
    // 0: a click on the avatar or the log-in button (logs in when logged out); 1: the editor
    // opens; 2: the menu logged out.
    void refresh(int mode);
    // Gives the shared menu back to no parent while the editor goes.
    void releaseMenu();

private:
    void loadProfile();
    void onProfileLoaded(const ProfileState &state);
    void showState();

    QWidget *m_host;
    UserState *m_userState;
    WindowList *m_windowList;
    QList<QPushButton *> m_buttons;
    QLabel *m_userName;
    std::unique_ptr<ProfileLoader> m_profileLoader;
};
