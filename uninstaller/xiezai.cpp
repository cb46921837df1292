#include "uninstaller/xiezai.h"

#include "widgets/panel_shadow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

// Q_INIT_RESOURCE must be used outside any namespace; the images live in a static library.
static void initUninstallResources()
{
    Q_INIT_RESOURCE(uninstall);
}

namespace {

std::function<void(int)> &exitHook()
{
    static std::function<void(int)> hook = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    return hook;
}

} // namespace

void exitFrontEnd(int code)
{
    exitHook()(code);
}

std::function<void(int)> setExitFrontEndHook(std::function<void(int)> hook)
{
    std::function<void(int)> old = std::move(exitHook());
    exitHook() = std::move(hook);
    return old;
}

bool startFullUninstaller(const QString &folder)
{
    // The sibling program by its plain path: no quotes (they would become part of the file
    // name), no ".exe". A file without the run bit, or no file at all, is a failed start.
    const QString program = folder + QStringLiteral("/Vestrel");
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() && QProcess::startDetached(program, { QStringLiteral("Show") });
}

MyXiezai::MyXiezai(QWidget *parent)
    : QWidget(parent)
    , programFolder(QCoreApplication::applicationDirPath())
{
    initUninstallResources();
    ui.setupUi(this);
    initWindow();
    connectSignals();
}

void MyXiezai::initWindow()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Tavrin鼠标连点器"));
    plenvo::ShadowLook look;
    look.color = Qt::black;
    look.radius = 20;
    plenvo::addPanelShadow(ui.widget, look);
    ui.label->setFixedSize(24, 24);
    ui.label->setPixmap(QPixmap(QStringLiteral(":/icon/icon/logo.png"))
                            .scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void MyXiezai::connectSignals()
{
    connect(ui.pushButton, &QPushButton::clicked, this, &MyXiezai::onGiveUp);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &MyXiezai::onUninstallAnyway);
    connect(ui.pushButton_4, &QPushButton::clicked, this, &MyXiezai::onGiveUp);
}

void MyXiezai::begin()
{
    hide();
    m_beginning = true;
    emit ui.pushButton_3->clicked(false);
    m_beginning = false;
    if (!m_handedOver)
        show();
}

void MyXiezai::onUninstallAnyway()
{
    hide();
    if (startFullUninstaller(programFolder)) {
        m_handedOver = true;
        close();
        exitFrontEnd(1);
        return;
    }
    if (!m_beginning)
        show();
}

void MyXiezai::onGiveUp()
{
    exitFrontEnd(1);
}
