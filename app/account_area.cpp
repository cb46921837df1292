// The account area of the main window's title bar: log-in, profile, avatar, user name and the
// account menu.
#include "app/main_window.h"

#include "services/account_menu.h"
#include "services/login_state.h"
#include "services/qr_login.h"
#include "widgets/dialog_placement.h"

#include <QFontMetrics>

namespace {

const char *const kDefaultAvatar = ":/title/photo/title/title.png";
// Where the avatar button stands while nobody is logged in.
constexpr QPoint kAvatarHome { 650, 10 };
// The account menu opens this far from the "more" button.
constexpr QPoint kMenuOffset { -60, 30 };

const char *const kNameSheet
    = "QLabel{font: 16px \"黑体\";color: rgb(93, 100, 129);color:qlineargradient(x1:0, y1:0.5, x2:1, "
      "y2:0.5, stop:0 rgba(49, 126, 252, 1), stop:1 rgba(159, 113, 252, 1));}";

} // namespace

// Creates the account menu with the window list as its argument and keeps it in m_user.menu. It
// also creates the profile loader, whose finished signal lands in onProfileLoaded. Run this before
// refreshUserProfile, which dereferences m_profileLoader.
void Plenvo::createAccountMenu()
{
    auto *menu = new Mine(&m_windows);
    m_user.menu = menu;
    m_profileLoader = std::make_unique<ProfileLoader>();
    connect(m_profileLoader.get(), &ProfileLoader::finished, this, &Plenvo::onProfileLoaded);
}

Mine *Plenvo::accountMenu() const
{
    return qobject_cast<Mine *>(m_user.menu.data());
}

void Plenvo::openWebsite()
{
    hideMineMenu();
    Mine::openWebsite();
}

void Plenvo::openCustomerService()
{
    hideMineMenu();
    Mine::openCustomerService();
}

// The menu is reparented to this window first, so its position is in this window's coordinates.
// The position is the menu button's top-left plus kMenuOffset: a button at (700, 10) puts the menu
// at (640, 40). Every toggle, open or close, also asks for a fresh profile.
void Plenvo::toggleAccountMenu()
{
    Mine *menu = accountMenu();
    if (!menu)
        return;
    if (menu->parentWidget() != this)
        menu->setParent(this);
    menu->move(menuButton->mapTo(this, QPoint(0, 0)) + kMenuOffset);
    if (menu->isVisible()) {
        menu->hide();
    } else {
        menu->show();
        menu->raise();
    }
    refreshUserProfile();
}

// Only n == 0 while the level is 0 opens the Qllq dialog modally over the window, and acceptance
// only sets m_user.accepted. The profile is refreshed either way.
void Plenvo::on_logon(int n)
{
    hideMineMenu();
    if (n == 0 && m_user.level == 0) {
        Qllq dialog;
        desktop::openOver(&dialog, this);
        if (dialog.exec() == QDialog::Accepted)
            m_user.accepted = true;
    }
    refreshUserProfile();
}

// Sends a copy of the five user fields to the loader. The answer comes back through
// onProfileLoaded, which writes the same five fields back and redraws.
void Plenvo::refreshUserProfile()
{
    ProfileState state;
    state.level = m_user.level;
    state.userId = m_user.userId;
    state.userName = m_user.userName;
    state.profile = m_user.profile;
    state.avatarPath = m_user.avatarPath;
    m_profileLoader->load(state);
}

void Plenvo::onProfileLoaded(const ProfileState &state)
{
    m_user.level = state.level;
    m_user.userId = state.userId;
    m_user.userName = state.userName;
    m_user.profile = state.profile;
    m_user.avatarPath = state.avatarPath;
    updateAccountArea();
}

void Plenvo::updateAccountArea()
{
    // A name label left empty by an earlier redraw is removed and the avatar goes home, so the
    // branch below builds the label again with the name.
    if (m_user.level > 0 && m_nameLabel && m_nameLabel->text().isEmpty() && !m_user.userName.isEmpty()) {
        // Logged in while the server could not be reached: the name comes with its first answer.
        delete m_nameLabel.data();
        avatarButton->move(kAvatarHome);
    }
    if (m_user.level > 0 && !m_nameLabel) {
        auto *label = new QLabel(m_user.userName, this);
        label->setObjectName(QStringLiteral("userName"));
        label->setStyleSheet(QLatin1String(kNameSheet));
        label->ensurePolished(); // the style sheet's font is what the name is measured in
        // Example: a name 80 px wide in the sheet's font gives int(1.3 × 80) + 10 = 114 px, and
        // the avatar moves 114 px left to make room.
        const int width = int(1.3 * QFontMetrics(label->font()).horizontalAdvance(m_user.userName)) + 10;
        label->setFixedSize(width, 24);
        avatarButton->move(avatarButton->pos() - QPoint(width, 0));
        label->show();
        m_nameLabel = label;
        const QPixmap avatar(m_user.avatarPath);
        avatarButton->setIcon(QIcon(avatar.isNull() ? QPixmap(QLatin1String(kDefaultAvatar)) : avatar));
        logonButton->hide();
    } else if (m_user.level == 0) {
        avatarButton->setIcon(QIcon(QLatin1String(kDefaultAvatar)));
        delete m_nameLabel.data();
        avatarButton->move(kAvatarHome);
        logonButton->setText(QStringLiteral("登录享受更多权益"));
        logonButton->show();
    }
    if (m_nameLabel) {
        // The label sits just right of the avatar, top-aligned. An avatar at (536, 10) that is 40
        // px wide has right() 575, so the label goes to x 576.
        const QRect avatar(avatarButton->mapTo(this, QPoint(0, 0)), avatarButton->size());
        m_nameLabel->move(avatar.right() + 1, avatar.top());
        m_nameLabel->raise();
    }
}
