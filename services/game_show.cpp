/*
 * Implements the promoted-program tile: it lays out the logo, name, size and one action button,
 * decides the tile's state, and passes clicks to the page through insartAPP. updateState rebuilds
 * both shared lists on every call. It then tries, in order, a name match among installed programs,
 * the server's registry probe and a name match among downloaded installers, and otherwise offers a
 * download. Downloaded installers are recorded as registry marks named "ST_" plus the program
 * name, and stale marks are deleted while the lists are rebuilt. After an install starts,
 * watchInstall polls once a second until the program appears by name.
 */
#include "services/game_show.h"

#include "platform/registry_settings.h"
#include "services/promoted_log.h"
#include "widgets/dialog_frame.h"
#include "widgets/panel_shadow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Function-local statics shared by every tile. refreshProgramLists assigns new contents to them,
// so a pointer that findByName returned into them is only good until the next refresh.
QList<InstalledProgram> &sharedInstalled()
{
    static QList<InstalledProgram> list;
    return list;
}

QList<InstalledProgram> &sharedDownloaded()
{
    static QList<InstalledProgram> list;
    return list;
}

// Both views joined, the Wow6432Node list first; duplicates across the views stay.
QList<InstalledProgram> allInstalledPrograms()
{
    // The entries of the false view come first, and findByName returns the first match, so those
    // entries win when both views hold the same name.
    return MyDefine::listInstalledPrograms(false) + MyDefine::listInstalledPrograms(true);
}

// Exact, case-sensitive match on displayName. The result points into list, so list must outlive
// its use.
const InstalledProgram *findByName(const QList<InstalledProgram> &list, const QString &name)
{
    for (const InstalledProgram &p : list)
        if (p.displayName == name)
            return &p;
    return nullptr;
}

QString buttonSheet(const char *colour)
{
    return QStringLiteral("QPushButton{font: 14px \"黑体\";color: #ffffff;background-color: %1;"
                          "border-radius: 8px;} QPushButton:pressed{background-color: #35c9ff;}")
        .arg(QLatin1String(colour));
}

// The executable a probed value names: the Windows form (an icon reference or a command line
// ending in ".exe"), or, as this system names programs, an absolute path in optional quotes.
QString probedProgramPath(const QString &value)
{
    // One pair of surrounding quotes is stripped, so "\"/opt/app/run\"" becomes /opt/app/run. If
    // that is an existing absolute file it is used as is; otherwise extractExePath parses the
    // original value.
    QString bare = value.trimmed();
    if (bare.size() >= 2 && bare.startsWith(QLatin1Char('"')) && bare.endsWith(QLatin1Char('"')))
        bare = bare.mid(1, bare.size() - 2);
    if (QFileInfo(bare).isAbsolute() && QFileInfo(bare).isFile())
        return bare;
    return MyDefine::extractExePath(value);
}

const QString kDownloadText = QStringLiteral("下载");
const QString kOpenText = QStringLiteral("打开");

} // namespace

GameShow::InitStruct GameShow::InitStruct::fromJson(const QJsonObject &object)
{
    InitStruct item;
    item.logoUrl = object.value(QLatin1String("logo_img")).toString();
    item.fileName = object.value(QLatin1String("file_name")).toString();
    item.downloadUrl = object.value(QLatin1String("download_url")).toString();
    item.fileSize = object.value(QLatin1String("file_size")).toDouble();
    item.openCommand = object.value(QLatin1String("open_command")).toString().split(QLatin1Char(' '));
    item.registryProbe = object.value(QLatin1String("registry")).toString();
    return item;
}

GameShow::GameShow(const InitStruct &initItem, QWidget *parent)
    : MyWidget(1, parent)
    , item(initItem)
{
    // Created before buildForm, because buildForm sets its geometry and movie.
    busyLabel = new QLabel(this);
    setFixedSize(kWidth, kHeight);
    buildForm();
    // The button stays hidden except while the pointer is over the tile, where it takes the name
    // label's place.
    connect(this, &MyWidget::mouseEntered, this, [this] {
        nameLabel->hide();
        actionButton->show();
    });
    connect(this, &MyWidget::mouseLeave, this, [this] {
        nameLabel->show();
        actionButton->hide();
    });
    connect(actionButton, &QPushButton::clicked, this, &GameShow::onActionClicked);
    updateState();
}

void GameShow::buildForm()
{
    setObjectName(QStringLiteral("my"));
    setStyleSheet(QStringLiteral("#my{background-color: transparent;} QWidget{font: 14px \"黑体\";"
                                 "color: rgb(93, 100, 129);}"));
    // With the 160 by 250 tile this gives a 150 by 200 logo, stretched without keeping its aspect
    // ratio.
    const QSize logoSize(kWidth - 10, kHeight - 50);
    auto *layout = new QVBoxLayout(this);
    logoLabel = new QLabel(this);
    logoLabel->setFixedSize(logoSize);
    if (!item.logo.isNull())
        logoLabel->setPixmap(
            QPixmap::fromImage(item.logo.scaled(logoSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    plenvo::ShadowLook look;
    look.blur = 5;
    look.color = QColor(QStringLiteral("#999999"));
    look.radius = 0;
    plenvo::addPanelShadow(logoLabel, look);
    layout->addWidget(logoLabel);

    nameLabel = new QLabel(item.fileName, this);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setFixedHeight(24);
    nameLabel->setStyleSheet(QStringLiteral("font: 14px \"黑体\";color: rgb(33, 33, 33);"));
    layout->addWidget(nameLabel);

    auto *buttonRow = new QHBoxLayout;
    actionButton = new QPushButton(kDownloadText, this);
    actionButton->setFixedSize(80, 24);
    actionButton->setStyleSheet(buttonSheet("#3670F7"));
    actionButton->setProperty("data", false);
    actionButton->hide();
    buttonRow->addStretch();
    buttonRow->addWidget(actionButton);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);

    // Name and size over the lower part of the logo.
    auto *info = new QWidget(this);
    // This widget is not in the layout, so it floats over the logo: with a 200-pixel logo it
    // starts at y = 160 and is 120 wide.
    info->setGeometry(10, logoSize.height() - 40, kWidth - 40, 50);
    info->setStyleSheet(QStringLiteral("font: 12px \"黑体\";color: rgb(93, 100, 129);"));
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(new QLabel(item.fileName, info));
    infoLayout->addStretch();
    // QString::number uses its default format, so 12.5 shows as "12.5" and 300 as "300".
    infoLayout->addWidget(new QLabel(QStringLiteral("大小：%1MB").arg(QString::number(item.fileSize)), info));
    infoLayout->addStretch();

    // Centred by hand: ((160 - 30) / 2, (250 - 30) / 2) = (65, 110).
    busyLabel->setGeometry((kWidth - 30) / 2, (kHeight - 30) / 2, 30, 30);
    busyLabel->setAlignment(Qt::AlignCenter);
    auto *movie = new QMovie(QStringLiteral(":/operate/photo/operate/q.gif"), QByteArray(), busyLabel);
    movie->setScaledSize(QSize(30, 30));
    busyLabel->setMovie(movie);
    movie->start();
    busyLabel->hide();
}

void GameShow::setButton(const QString &text, bool green)
{
    actionButton->setText(text);
    actionButton->setStyleSheet(buttonSheet(green ? "#00aa00" : "#3670F7"));
}

void GameShow::refreshProgramLists()
{
    sharedInstalled() = allInstalledPrograms();
    QList<InstalledProgram> downloaded;
    platform::RegistrySettings entry(platform::kUninstallEntryPath);
    bool removed = false;
    for (const QString &name : entry.childKeys()) {
        // Skips foreign values and the bare "ST_" mark, which would give an empty name. "ST_Foo"
        // gives the name "Foo".
        if (!name.startsWith(QLatin1String("ST_")) || name.size() == 3)
            continue;
        const QString path = entry.text(name);
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            downloaded.append({ name.mid(3), path, QString(), QString() });
        } else {
            // A mark with an empty path or a missing file is deleted. sync is only attempted when
            // something was removed.
            entry.remove(name);
            removed = true;
        }
    }
    if (removed && !entry.sync())
        qCDebug(lcPromoted) << "stale installer marks could not be removed";
    sharedDownloaded() = downloaded;
}

const QList<InstalledProgram> &GameShow::installedPrograms()
{
    return sharedInstalled();
}

const QList<InstalledProgram> &GameShow::downloadedInstallers()
{
    return sharedDownloaded();
}

void GameShow::writeMark(const QString &fileName, const QString &installerPath)
{
    platform::RegistrySettings entry(platform::kUninstallEntryPath);
    entry.setValue(markName(fileName), installerPath);
    if (!entry.sync())
        qCDebug(lcPromoted) << "installer mark not written:" << fileName;
}

void GameShow::removeMark(const QString &fileName)
{
    platform::RegistrySettings entry(platform::kUninstallEntryPath);
    entry.remove(markName(fileName));
    // The sync result is ignored here, unlike in writeMark.
    entry.sync();
}

bool GameShow::matchProbe()
{
    static const QString marker = QStringLiteral(" Value:");
    // lastIndexOf splits at the last " Value:", so "HKEY_LOCAL_MACHINE\\Software\\X
    // Value:InstallPath" gives the key "HKEY_LOCAL_MACHINE\\Software\\X" and the value
    // "InstallPath".
    const int at = item.registryProbe.lastIndexOf(marker);
    if (at < 0)
        return false;
    const QString keyPath = item.registryProbe.left(at);
    const QString valueName = item.registryProbe.mid(at + marker.size());
    platform::RegistrySettings key(keyPath, platform::RegView::Native);
    // The key counts as present only if it opens and holds at least one value or subkey.
    if (!key.isValid() || (key.childKeys().isEmpty() && key.childGroups().isEmpty()))
        return false;
    // State and button are set before the executable is checked. When the check fails, false lets
    // updateState go on, and its later steps overwrite both.
    state = Installed;
    setButton(kOpenText, true);
    program.displayName = key.text(QStringLiteral("DisplayName"));
    program.programPath = probedProgramPath(key.text(valueName));
    program.uninstallPath = MyDefine::extractExePath(key.text(QStringLiteral("UninstallString")));
    program.displayVersion = key.text(QStringLiteral("DisplayVersion"));
    return !program.programPath.isEmpty() && QFileInfo(program.programPath).isFile();
}

void GameShow::updateState()
{
    refreshProgramLists();
    if (const InstalledProgram *p = findByName(installedPrograms(), item.fileName)) {
        program = *p;
        state = Installed;
        setButton(kOpenText, true);
        return;
    }
    if (matchProbe())
        return;
    if (const InstalledProgram *p = findByName(downloadedInstallers(), item.fileName)) {
        program = *p;
        // The file is checked again, because an installer may have vanished since the marks were
        // read.
        if (QFileInfo(p->programPath).isFile()) {
            state = InstallerAvailable;
            setButton(QStringLiteral("安装"), false);
            return;
        }
    }
    state = DownloadOffered;
    setButton(kDownloadText, false);
}

void GameShow::onActionClicked()
{
    // The button text, not state, decides the branch: "安装" and "打开" forward the current state (2
    // or 3) to the page.
    if (actionButton->text() != kDownloadText) {
        emit insartAPP(this, state);
        return;
    }
    // The property is true when the page's list already has a row for this tile. yes starts true,
    // so OK keeps it, while Cancel and the close button clear it. self detects the tile being
    // deleted during exec's nested event loop.
    if (actionButton->property("data").toBool()) {
        BaseDialog ask(QStringLiteral("提示"));
        ask.setContentSize(400, 100);
        auto *label = new QLabel(QStringLiteral("该软件已经在下载列表中，是否再次下载"), &ask.content);
        label->setAlignment(Qt::AlignCenter);
        auto *layout = new QHBoxLayout(&ask.content);
        layout->addWidget(label);
        bool yes = true;
        connect(&ask.okButton, &QPushButton::clicked, &ask, &QWidget::hide);
        connect(&ask.cancelButton, &QPushButton::clicked, &ask, [&] {
            yes = false;
            ask.hide();
        });
        connect(ask.closeButton, &QPushButton::clicked, &ask, [&] { yes = false; });
        QPointer<GameShow> self(this);
        ask.exec();
        if (!self || !yes)
            return;
    }
    actionButton->setProperty("data", true);
    // The request is emitted as 0 before state changes, so slots still see the earlier state on
    // the tile.
    emit insartAPP(this, DownloadOffered);
    state = DownloadRequested;
}

void GameShow::watchInstall()
{
    // The timer is created once and parented to the tile, so it dies with the tile. Calling start
    // on a running timer restarts its interval.
    if (!m_installCheck) {
        m_installCheck = new QTimer(this);
        m_installCheck->setInterval(1000);
        connect(m_installCheck, &QTimer::timeout, this, &GameShow::checkInstalled);
    }
    m_installCheck->start();
}

bool GameShow::watchingInstall() const
{
    return m_installCheck && m_installCheck->isActive();
}

void GameShow::checkInstalled()
{
    // Reads the registry directly, leaving the shared lists and the marks untouched. Polling
    // continues until an exact name match appears.
    const QList<InstalledProgram> all = allInstalledPrograms();
    const InstalledProgram *p = findByName(all, item.fileName);
    if (!p)
        return;
    program = *p;
    state = Installed;
    setButton(kOpenText, true);
    // Hidden so that the new "打开" button only shows on the next hover.
    actionButton->hide();
    m_installCheck->stop();
}
