/*
 * Ties an editor's title-bar buttons to the account state and the account menu that other windows
 * share. Button 2 toggles the menu, which the area reparents to its host and places under that
 * button. Buttons 0 and 1, and a log-out from the menu, first hide the menu and then refresh. A
 * refresh may run the log-in dialog modally, shows what is known, and asks a lazily created
 * ProfileLoader for the profile. The loader's answer is copied back into the shared UserState and
 * the title bar is drawn again.
 */
#include "services/editor_account_area.h"

#include "services/account_menu.h"
#include "services/login_state.h"
#include "services/qr_login.h"
#include "widgets/dialog_placement.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

EditorAccountArea::EditorAccountArea(QWidget *host, UserState *userState, WindowList *windowList,
    QList<QPushButton *> titleButtons, QLabel *userNameLabel)
    : QObject(host)
    , m_host(host)
    , m_userState(userState)
    , m_windowList(windowList)
    , m_buttons(std::move(titleButtons))
    , m_userName(userNameLabel)
{
    // Wraps a handler so the open menu always hides before the handler runs.
    auto hiding = [this](auto handler) {
        return [this, handler] {
            hideMenu();
            handler();
        };
    };
    // The constructor indexes entries 0 to 2 directly, so titleButtons must hold at least three
    // buttons.
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { toggleMenu(); });
    for (int i : { 0, 1 })
        connect(m_buttons[i], &QPushButton::clicked, this, hiding([this] { refresh(0); }));
    // If the shared menu is missing or is not a Mine, the log-out signal is simply not connected.
    if (auto *mine = userState ? qobject_cast<Mine *>(userState->menu.data()) : nullptr)
        connect(mine, &Mine::exitLogOn, this, hiding([this] { refresh(2); }));
}

EditorAccountArea::~EditorAccountArea() = default;

void EditorAccountArea::hideMenu()
{
    if (m_userState && m_userState->menu)
        m_userState->menu->hide();
}

void EditorAccountArea::releaseMenu()
{
    // The menu is only let go when this host currently owns it. Another window may have taken it
    // with its own toggleMenu, and without the check the menu would be destroyed together with
    // this host.
    if (m_userState && m_userState->menu && m_userState->menu->parent() == m_host) {
        m_userState->menu->hide();
        m_userState->menu->setParent(nullptr);
    }
}

void EditorAccountArea::toggleMenu()
{
    QWidget *menu = m_userState ? m_userState->menu.data() : nullptr;
    if (!menu)
        return;
    if (menu->isVisible()) {
        menu->hide();
        return;
    }
    // Passing the menu's current flags keeps its window type. The one-argument setParent drops the
    // type, which would turn the menu into an ordinary child widget inside the host.
    menu->setParent(m_host, menu->windowFlags());
    const QPoint at = m_buttons[2]->mapTo(m_host, QPoint(0, 0));
    // The menu goes 60 pixels left of and 30 below the button's top-left corner; a button at (400,
    // 10) in the host puts the menu at (340, 40).
    menu->move(at.x() - 60, at.y() + 30);
    menu->show();
    menu->raise();
    loadProfile();
}

void EditorAccountArea::refresh(int mode)
{
    // Only a click while logged out (level 0) opens the log-in dialog. Modes 1 and 2 go straight
    // to loading and showing.
    if (mode == 0 && m_userState && m_userState->level == 0) {
        Qllq dialog;
        desktop::openOver(&dialog, m_host);
        if (m_windowList)
            m_windowList->append(&dialog);
        // Acceptance only sets the flag. The level and name change when the profile load answers.
        if (dialog.exec() == QDialog::Accepted)
            m_userState->accepted = true;
        if (m_windowList)
            m_windowList->removeAll(&dialog);
    }
    loadProfile();
    // Draws the current state at once; onProfileLoaded draws again when the answer arrives.
    showState();
}

// The profile comes back from the account server later; the area shows what is known until then.
void EditorAccountArea::loadProfile()
{
    if (!m_userState)
        return;
    // The loader and its connection are created once, so repeated loads never connect the slot
    // twice.
    if (!m_profileLoader) {
        m_profileLoader = std::make_unique<ProfileLoader>();
        connect(m_profileLoader.get(), &ProfileLoader::finished, this, &EditorAccountArea::onProfileLoaded);
    }
    ProfileState state;
    state.level = m_userState->level;
    state.userId = m_userState->userId;
    state.userName = m_userState->userName;
    state.profile = m_userState->profile;
    state.avatarPath = m_userState->avatarPath;
    m_profileLoader->load(state);
}

void EditorAccountArea::onProfileLoaded(const ProfileState &state)
{
    // m_userState is not checked here because loadProfile only creates the loader when a user
    // state exists.
    m_userState->level = state.level;
    m_userState->userId = state.userId;
    m_userState->userName = state.userName;
    m_userState->profile = state.profile;
    m_userState->avatarPath = state.avatarPath;
    showState();
}

void EditorAccountArea::showState()
{
    if (!m_userState || m_userState->level == 0) {
        m_buttons[0]->setIcon(QIcon(QStringLiteral(":/title/photo/title/title.png")));
        m_buttons[1]->setText(QStringLiteral("登录享受更多权益"));
        m_buttons[1]->setFixedSize(133, 28);
        m_userName->hide();
        return;
    }
    // Name and avatar are set only while the label is hidden, which is the step from the
    // logged-out look to the logged-in one.
    if (m_userName->isHidden()) {
        m_userName->setStyleSheet(QStringLiteral(
            "QLabel{font: 16px \"黑体\";color: rgb(93, 100, 129);color:qlineargradient(x1:0, y1:0.5, x2:1, "
            "y2:0.5, stop:0 rgba(49, 126, 252, 1), stop:1 rgba(159, 113, 252, 1));}"));
        // Polishing first applies the style sheet's 16px font, so the font metrics below measure
        // the text at the size it is drawn.
        m_userName->ensurePolished();
        m_userName->setText(m_userState->userName);
        m_userName->setFixedSize(
            m_userName->fontMetrics().horizontalAdvance(m_userState->userName + QChar(0x14)), 24);
        m_userName->show();
        // A missing or unreadable avatar file gives a null pixmap, and the default title image is
        // used instead.
        const QPixmap avatar(m_userState->avatarPath);
        m_buttons[0]->setIcon(
            QIcon(avatar.isNull() ? QPixmap(QStringLiteral(":/title/photo/title/title.png")) : avatar));
    }
}
