#pragma once

#include "services/net/installed_programs.h"
#include "widgets/mouse_widget.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QJsonObject;
class QLabel;
class QPushButton;
class QTimer;

// One tile of the promoted-software page: logo, name and size of a promoted program and one
// action button whose meaning follows the program's state on this computer. The tile decides
// the state from the installed programs, the server's registry probe and the installers the
// page downloaded; the page does the downloading, installing and opening.
class GameShow : public MyWidget
{
    Q_OBJECT
public:
    // One promoted program as the server's list describes it.
    struct InitStruct
    {
        QString logoUrl;
        QString fileName;
        QString downloadUrl;
        double fileSize = 0; // megabytes
        QStringList openCommand; // the installer's arguments
        QString registryProbe; // key path, " Value:", value name
        QImage logo;

        // From one element of the reply's "data": missing texts are empty, a missing size 0,
        // "open_command" split at every blank with empty parts kept.
        static InitStruct fromJson(const QJsonObject &object);
    };

    enum State {
        DownloadOffered = 0,
        DownloadRequested = 1,
        InstallerAvailable = 2, // also while installing
        Installed = 3,
    };

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 250;

    explicit GameShow(const InitStruct &item, QWidget *parent = nullptr);

    // The installed program or downloaded installer matched for this tile.
    InstalledProgram program;
    QLabel *busyLabel = nullptr;
    InitStruct item;
    // Its property "data" (bool) is true while the page's download list holds a row for us.
    QPushButton *actionButton = nullptr;
    int state = DownloadOffered;
    QLabel *nameLabel = nullptr;
    QLabel *logoLabel = nullptr;

    // Decides state, program and the button from the registry and the files on disk.
    void updateState();
    // Checks once a second until the program shows up among the installed programs, then
    // offers "打开". A further call while the check runs keeps the one check.
    void watchInstall();
    bool watchingInstall() const;

    // The button's texts and looks.
    void setButton(const QString &text, bool green);

    // The lists every tile shares, rebuilt on every evaluation: the installed programs of both
    // views, and the installers the page downloaded (name and file). Marks whose file is gone
    // are removed from the registry on the way.
    static void refreshProgramLists();
    static const QList<InstalledProgram> &installedPrograms();
    static const QList<InstalledProgram> &downloadedInstallers();
    // Registry mark of a downloaded installer, under the product's uninstall entry.
    static QString markName(const QString &fileName) { return QStringLiteral("ST_") + fileName; }
    static void writeMark(const QString &fileName, const QString &installerPath);
    static void removeMark(const QString &fileName);

signals:
    // The user asked for action ST: 0 download, 2 run the installer, 3 open the program.
    void insartAPP(GameShow *ptr, int ST);

private:
    void buildForm();
    void onActionClicked();
    // The installed program of the probe, when its key and executable exist.
    bool matchProbe();
    void checkInstalled();

    QTimer *m_installCheck = nullptr;
};

Q_DECLARE_METATYPE(GameShow::InitStruct)
