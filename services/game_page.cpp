/*
 * Shows promoted programs as tiles in a scrolling grid and manages their downloads and installers.
 * The list request runs asynchronously. Each item goes to a small pool of logo threads, and each
 * finished logo re-emits photodownloadOK, which adds a tile. A tile's button reports its state: an
 * offered item gets a download row, an available installer is confirmed and run, and an installed
 * program is started. Download rows are kept in m_rows by id. waitingRows feeds a 100 ms
 * single-shot timer that starts up to kMaxDownloads transfer threads. Worker signals reach the GUI
 * thread through the page's own signals. Shared atomic cancel flags let cancelDownload and the
 * destructor stop the workers, and the destructor then waits a bounded time.
 */
#include "services/game_page.h"

#include "platform/processes.h"
#include "platform/shell.h"
#include "services/game_transfers.h"
#include "services/net/async_requests.h"
#include "services/net/net_json.h"
#include "services/promoted_log.h"
#include "widgets/dialog_frame.h"
#include "widgets/prompt_dialog.h"
#include "widgets/style_sheets.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace; the images live in a static library.
static void registerPromotedResources()
{
    Q_INIT_RESOURCE(promoted);
}

namespace {

// Bound of the wait for the transfer threads when the page goes.
constexpr int kShutdownWaitMs = 3000;

// The folder is created on every call if needed. A failure is only logged, and the path is
// returned anyway.
QString appDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        qCDebug(lcPromoted) << "无法创建文件";
    return folder;
}

QPushButton *iconButton(const QString &icon, int iconSize, int size, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setFixedSize(size, size);
    return b;
}

const char *const kToolButtonSheet
    = "QPushButton{color: #3670F7;background-color: transparent;border-radius: 6px;}"
      "QPushButton:hover{background-color: #cccccc;}";

const QString kWaiting = QStringLiteral("等待中");
const QString kFailed = QStringLiteral("下载失败");
const QString kInstalling = QStringLiteral("安装中");

} // namespace

MyGame::MyGame(QWidget *parent, const Options &options)
    : QWidget(parent, Qt::Window)
    , m_options(options)
    , m_logoCancel(std::make_shared<std::atomic<bool>>(false))
{
    registerPromotedResources();
    // Both types travel in queued signals between worker threads and this thread, so they must be
    // registered first.
    qRegisterMetaType<GameShow::InitStruct>();
    qRegisterMetaType<quint64>("quint64");
    GameShow::refreshProgramLists();
    buildForm();
    buildDownloadPanel();

    connect(downloadListButton, &QPushButton::clicked, this, &MyGame::showDownloadList);
    connect(folderButton, &QPushButton::clicked, this, &MyGame::changeDownloadFolder);
    connect(clearButton, &QPushButton::clicked, this, &MyGame::clearDownloads);
    // Single-shot at 100 ms, so several download clicks close together are started in one pass.
    queueTimer.setSingleShot(true);
    connect(&queueTimer, &QTimer::timeout, this, &MyGame::startNextDownload);
    // Worker signals are connected to these signals in startDownload with this page as receiver.
    // They arrive queued on the GUI thread and are then relayed directly to the slots here.
    connect(this, &MyGame::threadFile, this, &MyGame::onDownloadStarted);
    connect(this, &MyGame::endThreadFile, this, &MyGame::onDownloadFinished);
    connect(this, &MyGame::endThread, this, &MyGame::runDownloadedInstaller);
    connect(this, &MyGame::photodownloadOK, this, &MyGame::addTile);

    // The folder must be known before the first download row, because each row's folder button
    // captures it.
    loadDownloadFolder();
    // The list request waits for the server up to a second: never on this thread.
    m_requests = std::make_unique<net::AsyncRequests>();
    connect(m_requests.get(), &net::AsyncRequests::promoteSoftwareListFetched, this, &MyGame::onPromoteList);
    m_requests->fetchPromoteSoftwareList();
}

MyGame::~MyGame()
{
    // The folder is saved before the threads are stopped, so a long wait cannot lose a changed
    // folder.
    saveDownloadFolder();
    endThreads();
}

void MyGame::endThreads()
{
    // The cancel flags are raised before any wait, so running logo and transfer workers can stop
    // early and the waits stay short.
    m_logoCancel->store(true);
    for (DownloadRow &r : m_rows)
        if (r.cancel)
            r.cancel->store(true);
    queueTimer.stop();
    // One deadline covers all the waits below, so the whole shutdown waits about 3000 ms at most,
    // not 3000 ms per thread.
    QDeadlineTimer deadline(kShutdownWaitMs);
    // The logo threads run event loops for their queued loads, so they must be asked to quit
    // before they can finish.
    for (LogoLoader &l : m_loaders)
        l.thread->quit();
    for (LogoLoader &l : m_loaders) {
        if (l.thread->wait(deadline)) {
            delete l.worker;
            delete l.thread;
        } else {
            // Left to end alone; it frees itself when it does.
            connect(l.thread, &QThread::finished, l.worker, &QObject::deleteLater);
            connect(l.thread, &QThread::finished, l.thread, &QObject::deleteLater);
        }
    }
    for (QThread *t : qAsConst(m_downloadThreads)) {
        if (t->wait(deadline))
            delete t;
        else
            connect(t, &QThread::finished, t, &QObject::deleteLater);
    }
    // After the clear, a thread that finishes late finds nothing in onDownloadThreadFinished and
    // neither changes the running count nor deletes itself twice.
    m_downloadThreads.clear();
}

MyGame::DownloadRow *MyGame::row(quint64 id)
{
    auto it = m_rows.find(id);
    // Null for a row that cancelDownload has already removed, while its worker's signals can still
    // arrive.
    return it == m_rows.end() ? nullptr : &*it;
}

QString MyGame::downloadFolderFile()
{
    return appDataFolder() + QStringLiteral("/Event4.data");
}

QString MyGame::logoCacheFile(int n)
{
    // Each loader reuses one cache file named by its index, for example photoVombrisk_0.png for
    // loader 0.
    return appDataFolder() + QStringLiteral("/photoVombrisk_%1.png").arg(n);
}

void MyGame::buildForm()
{
    setFixedSize(770, 490);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 10, 0, 0);
    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("uu"));
    panel->setStyleSheet(QStringLiteral("#uu{background-color: #ffffff;border-radius: 6px;} "
                                        "QWidget{font: 14px \"黑体\";color: rgb(93, 100, 129);}"));
    outer->addWidget(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);

    // The header strip stays hidden: the page offers no other way to the download list.
    auto *header = new QWidget(panel);
    header->setFixedHeight(40);
    header->setStyleSheet(QStringLiteral("font: 18px \"黑体\";color: black;"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(new QLabel(QStringLiteral("游戏库"), header));
    headerLayout->addStretch();
    downloadListButton = iconButton(QStringLiteral(":/operate/photo/operate/下载.png"), 16, 32, header);
    downloadListButton->setStyleSheet(QLatin1String(kToolButtonSheet));
    headerLayout->addWidget(downloadListButton);
    header->hide();
    layout->addWidget(header);

    scrollArea = new QScrollArea(panel);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // A scroll bar of its own, so the style sheet's rounded vertical bar applies to it.
    scrollArea->setVerticalScrollBar(new QScrollBar(Qt::Vertical, scrollArea));
    scrollArea->setStyleSheet(QStringLiteral(
        "QWidget{background-color: #ffffff;}"
        "QScrollBar:vertical{width: 16px;border-radius: 8px;background-color: #ffffff;}"
        "QScrollBar::handle:vertical{background-color: #aaaaaa;border-radius: 8px;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background-color: #ffffff;}"));
    contentWidget = new QWidget;
    contentWidget->setFixedWidth(720);
    auto *contentLayout = new QVBoxLayout(contentWidget);
    section = buildSection(QStringLiteral("最新中文游戏下载"));
    contentLayout->addWidget(section);
    scrollArea->setWidget(contentWidget);
    layout->addWidget(scrollArea);
}

QWidget *MyGame::buildSection(const QString &title)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title, w);
    label->setStyleSheet(QStringLiteral("font: 14px \"黑体\";color: rgb(93, 100, 129);"));
    label->hide();
    titleRow->addWidget(label);
    layout->addLayout(titleRow);
    // This expanding spacer stays last. placeTile inserts each new row just before it, so the
    // tiles gather at the top.
    layout->addItem(new QSpacerItem(100, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding));
    return w;
}

void MyGame::buildDownloadPanel()
{
    downloadPanel = new QWidget(this);
    auto *layout = new QVBoxLayout(downloadPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    downloadScroll = new QScrollArea(downloadPanel);
    downloadScroll->setFixedSize(300, 400);
    downloadScroll->setWidgetResizable(true);
    downloadScroll->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::GreyListPanel));
    downloadScroll->setVerticalScrollBar(new QScrollBar(Qt::Vertical, downloadScroll));
    downloadContent = new QWidget;
    downloadContent->setStyleSheet(QStringLiteral("font: 16px \"黑体\";color: black;"));
    auto *content = new QVBoxLayout(downloadContent);
    content->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("下载"), downloadContent));
    header->addItem(new QSpacerItem(1000, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    clearButton = new QPushButton(QStringLiteral("全部清除"), downloadContent);
    header->addWidget(clearButton);
    folderButton = iconButton(QStringLiteral(":/operate/photo/operate/set.png"), 16, 32, downloadContent);
    folderButton->setStyleSheet(QLatin1String(kToolButtonSheet));
    header->addWidget(folderButton);
    content->addLayout(header);
    // New rows are inserted at index 1, between the header and this spacer, so the newest download
    // is listed first.
    content->addItem(new QSpacerItem(1000, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding));
    downloadScroll->setWidget(downloadContent);
    layout->addWidget(downloadScroll);
    // The panel stays hidden until showDownloadList lends it to a popup menu.
    downloadPanel->setGeometry(0, 0, 200, 300);
    downloadPanel->hide();
}

void MyGame::showDownloadList()
{
    auto *menu = new QMenu;
    downloadPanel->setParent(menu);
    downloadPanel->setGeometry(0, 0, 300, 400);
    QPoint p;
    // Adds each position from the button up to and including the page itself. A button at (600, 4)
    // in a header at (10, 10), in a panel at (10, 10), on a page at (200, 100) gives (820, 124).
    for (QWidget *w = downloadListButton; w; w = w->parentWidget()) {
        p += w->pos();
        if (w == this)
            break;
    }
    menu->setFixedSize(300, 400);
    // The menu's right edge ends 50 pixels right of that point, and its top sits under the button.
    menu->move(p.x() - 300 + 50, p.y() + downloadListButton->height());
    downloadPanel->show();
    QPointer<MyGame> self(this);
    // The panel goes back to the page before the menu is deleted; otherwise it would be destroyed
    // as the menu's child. The QPointer covers a page that is gone first.
    connect(menu, &QMenu::aboutToHide, menu, [self, menu] {
        if (self) {
            self->downloadPanel->hide();
            self->downloadPanel->setParent(self);
        }
        menu->deleteLater();
    });
    menu->popup(menu->pos());
}

void MyGame::changeDownloadFolder()
{
    // Closes the download popup if it is open, so the folder dialog is not covered.
    if (QWidget *popup = downloadPanel->parentWidget(); popup && popup != this)
        popup->hide();
    BaseDialog dialog(QStringLiteral("修改下载目录"));
    dialog.setContentSize(400, 100);
    auto *layout = new QVBoxLayout(&dialog.content);
    layout->addWidget(new QLabel(QStringLiteral("当前软件下载保存文件夹路径："), &dialog.content));
    auto *row = new QHBoxLayout;
    auto *edit = new QLineEdit(downloadFolder, &dialog.content);
    edit->setFixedHeight(32);
    edit->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::WhiteField));
    auto *browse = iconButton(QStringLiteral(":/operate/photo/operate/file.png"), 24, 32, &dialog.content);
    row->addWidget(edit);
    row->addWidget(browse);
    layout->addLayout(row);
    connect(browse, &QPushButton::clicked, &dialog, [this, &dialog, edit] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"),
            edit->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        if (!chosen.isEmpty())
            edit->setText(chosen);
        dialog.activateWindow();
    });
    QPointer<MyGame> self(this);
    connect(&dialog.okButton, &QPushButton::clicked, &dialog, [self, &dialog, edit] {
        // An empty or relative text would put installers beside the program or into "/".
        if (self && QDir::isAbsolutePath(edit->text())) {
            // cleanPath normalises the text, for example "C:/Games/../Downloads/" to
            // "C:/Downloads".
            self->downloadFolder = QDir::cleanPath(edit->text());
            self->saveDownloadFolder();
        }
        dialog.hide();
    });
    // Hiding the dialog ends exec, the same way the OK handler does after it saves.
    connect(&dialog.cancelButton, &QPushButton::clicked, &dialog, &QWidget::hide);
    dialog.exec();
}

void MyGame::saveDownloadFolder()
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), downloadFolder);
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write keeps the previous folder on disk.
    QSaveFile file(downloadFolderFile());
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPromoted) << "Couldn't open the file for writing.";
        return;
    }
    file.write(QJsonDocument(object).toJson());
    if (!file.commit())
        qCWarning(lcPromoted) << "Couldn't open the file for writing.";
}

void MyGame::loadDownloadFolder()
{
    // The system download folder is the default whenever the file is missing or holds no path.
    downloadFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QFile file(downloadFolderFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcPromoted) << "Couldn't open the file for reading.";
        return;
    }
    // A damaged file, or one without a folder in it, keeps the user's download folder.
    const QJsonObject object = MyDefine::jsonObjectFromText(QString::fromUtf8(file.readAll()));
    const QString path = object.value(QLatin1String("path")).toString();
    if (path.isEmpty())
        qCWarning(lcPromoted) << "Event4.data holds no download folder; using" << downloadFolder;
    else
        downloadFolder = path;
}

void MyGame::onPromoteList(const QJsonObject &reply)
{
    // One list per page, even if the request object answers again.
    disconnect(
        m_requests.get(), &net::AsyncRequests::promoteSoftwareListFetched, this, &MyGame::onPromoteList);
    const QJsonArray items = reply.value(QLatin1String("data")).toArray();
    for (const QJsonValue &v : items)
        queueLogoDownload(GameShow::InitStruct::fromJson(v.toObject()));
}

// The pool grows by one loader per item until kMaxLogoLoaders, and a loader's index is its place
// in m_loaders. An idle loader only takes the item when nothing is queued, so items are loaded in
// the order they arrived.
void MyGame::queueLogoDownload(const GameShow::InitStruct &item)
{
    if (m_loaders.size() < kMaxLogoLoaders) {
        const int index = m_loaders.size();
        LogoLoader loader;
        loader.thread = new QThread;
        loader.worker = new promoted::LogoWorker(logoCacheFile(index), m_options.caFile, m_logoCancel);
        loader.worker->moveToThread(loader.thread);
        // The lambda runs on this thread, because this page is the connection context and lives
        // there.
        connect(loader.worker, &promoted::LogoWorker::loaded, this,
            [this, index](const GameShow::InitStruct &loaded) { onLogoLoaded(index, loaded); });
        loader.thread->start();
        m_loaders.append(loader);
    }
    for (int i = 0; i < m_loaders.size(); ++i)
        if (!m_loaders[i].busy && m_logoQueue.isEmpty()) {
            giveLogo(i, item);
            return;
        }
    m_logoQueue.append(item);
}

void MyGame::giveLogo(int loader, const GameShow::InitStruct &item)
{
    m_loaders[loader].busy = true;
    promoted::LogoWorker *worker = m_loaders[loader].worker;
    // The queued invocation runs load on the worker's thread, using its own copy of the item.
    QMetaObject::invokeMethod(
        worker, [worker, item] { worker->load(item); }, Qt::QueuedConnection);
}

void MyGame::onLogoLoaded(int loader, const GameShow::InitStruct &item)
{
    emit photodownloadOK(item);
    // The loader that just finished takes the oldest queued item or becomes idle again, so the
    // queue drains without new requests.
    if (m_logoQueue.isEmpty())
        m_loaders[loader].busy = false;
    else
        giveLogo(loader, m_logoQueue.takeFirst());
}

void MyGame::addTile(const GameShow::InitStruct &item)
{
    auto *tile = new GameShow(item);
    tiles.append(tile);
    connect(tile, &GameShow::insartAPP, this, &MyGame::onTileAction);
    placeTile(tile);
}

// The open row keeps placeholders of the tile size in its free places, so that a partly filled
// last row keeps its tiles at the left in full width.
void MyGame::placeTile(GameShow *tile)
{
    if (m_openRow) {
        const int pos = m_openIndex;
        if (QWidget *placeholder = m_placeholders.value(pos - 1)) {
            m_openRow->removeWidget(placeholder);
            placeholder->deleteLater();
        }
        m_openRow->insertWidget(pos, tile);
        if (pos + 1 == kColumns) {
            m_openRow = nullptr;
            m_openIndex = -1;
            m_placeholders.clear();
        } else {
            m_openIndex = pos + 1;
        }
        return;
    }
    // count() - 1 is the place just before the section's trailing spacer.
    auto *layout = static_cast<QVBoxLayout *>(section->layout());
    m_openRow = new QHBoxLayout;
    m_openRow->setContentsMargins(0, 0, 0, 0);
    layout->insertLayout(layout->count() - 1, m_openRow);
    m_openRow->addWidget(tile);
    m_openIndex = 1;
    m_placeholders.clear();
    for (int i = 1; i < kColumns; ++i) {
        auto *placeholder = new QWidget;
        placeholder->setFixedSize(GameShow::kWidth, GameShow::kHeight);
        m_openRow->addWidget(placeholder);
        m_placeholders.append(placeholder);
    }
}

void MyGame::onTileAction(GameShow *tile, int ST)
{
    switch (ST) {
    case GameShow::DownloadOffered: addDownloadRow(tile); break;
    case GameShow::InstallerAvailable: installApp(tile); break;
    case GameShow::Installed: openApp(tile); break;
    default: break;
    }
}

void MyGame::addDownloadRow(GameShow *tile)
{
    DownloadRow r;
    // Ids come from a counter that only grows, so a removed row's id is never given to a new row
    // on this page.
    r.id = m_nextRow++;
    r.tile = tile;
    r.widget = new QWidget(downloadContent);
    r.widget->setObjectName(QStringLiteral("this"));
    r.widget->setStyleSheet(
        QStringLiteral("#this{border: 1px solid #8f8f91;border-radius: 6px;"
                       "background-color: transparent;} QWidget{font: 12px \"黑体\";color: black;}"));
    auto *layout = new QVBoxLayout(r.widget);
    auto *first = new QHBoxLayout;
    auto *icon = new QLabel(r.widget);
    icon->setPixmap(QPixmap(QStringLiteral(":/operate/photo/operate/安装包 .png")).scaled(16, 16));
    first->addWidget(icon);
    r.nameLabel = new QLabel(r.widget);
    r.nameLabel->setFixedWidth(120);
    // Long names are cut with an ellipsis to fit the label's fixed 120 pixels.
    r.nameLabel->setText(r.nameLabel->fontMetrics().elidedText(tile->item.fileName, Qt::ElideRight, 120));
    first->addWidget(r.nameLabel);
    first->addItem(new QSpacerItem(1000, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    first->addWidget(iconButton(QStringLiteral(":/operate/photo/operate/连接.png"), 16, 20, r.widget));
    r.folderButton = iconButton(QStringLiteral(":/operate/photo/operate/file.png"), 16, 20, r.widget);
    r.folderButton->setToolTip(downloadFolder);
    first->addWidget(r.folderButton);
    r.closeButton = iconButton(QStringLiteral(":/operate/photo/operate/close.png"), 16, 20, r.widget);
    first->addWidget(r.closeButton);
    layout->addLayout(first);
    r.pathLabel = new QLabel(r.widget);
    r.pathLabel->setStyleSheet(QStringLiteral("font: 10px \"黑体\";"));
    r.pathLabel->hide();
    layout->addWidget(r.pathLabel);
    auto *second = new QHBoxLayout;
    r.slider = new QSlider(Qt::Horizontal, r.widget);
    r.slider->setEnabled(false);
    r.slider->setFixedWidth(200);
    r.slider->setRange(0, 100);
    r.slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height: 3px;background: #ddd;}"
        "QSlider::handle:horizontal{width: 0px;}"
        "QSlider::sub-page:horizontal{background: #555;} QSlider::add-page:horizontal{background: #aaa;}"));
    second->addWidget(r.slider);
    r.statusLabel = new QLabel(kWaiting, r.widget);
    second->addWidget(r.statusLabel);
    layout->addLayout(second);
    static_cast<QVBoxLayout *>(downloadContent->layout())->insertWidget(1, r.widget);

    const quint64 id = r.id;
    const QString folder = downloadFolder;
    // The lambda copies the folder in effect when the row was added, so a later folder change does
    // not move this row's target.
    connect(r.folderButton, &QPushButton::clicked, this, [folder] { platform::shell().openPath(folder); });
    connect(r.closeButton, &QPushButton::clicked, this, [this, id] { cancelDownload(id); });
    m_rows.insert(id, r);
    // waitingRows is the start queue; downloadRows keeps every row until it is cancelled, for
    // clearDownloads.
    waitingRows.append(id);
    downloadRows.append(id);
    queueTimer.start(100);
}

// Fills every free slot: requests that come in one burst do not wait for each other.
void MyGame::startNextDownload()
{
    queueTimer.stop();
    // Fills every free slot at once. With two slots free and three rows waiting, two start now and
    // the third waits for a thread to finish.
    while (!waitingRows.isEmpty() && runningDownloads < kMaxDownloads)
        startDownload(waitingRows.takeFirst());
}

void MyGame::startDownload(quint64 id)
{
    DownloadRow *r = row(id);
    if (!r || !r->tile)
        return;
    // A fresh account may have no download folder yet.
    QDir().mkpath(downloadFolder);
    // The name is chosen here, on one thread, so two transfers never share a file.
    const QString path
        = promoted::chooseDownloadPath(downloadFolder, r->tile->item.downloadUrl, m_reservedPaths);
    // The path stays reserved until its thread finishes, so chooseDownloadPath avoids it for later
    // transfers.
    m_reservedPaths.insert(path);
    // A new flag for each transfer, shared with the worker and raised by cancelDownload or
    // endThreads.
    r->cancel = std::make_shared<std::atomic<bool>>(false);
    auto *thread = new QThread;
    auto *worker
        = new promoted::DownloadWorker(
            { r->tile->item.downloadUrl, path, m_options.caFile, id, r->cancel, r->tile->item.fileSize });
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &promoted::DownloadWorker::run);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &promoted::DownloadWorker::transferStarted, this, &MyGame::threadFile);
    connect(worker, &promoted::DownloadWorker::transferReturned, this, &MyGame::endThreadFile);
    connect(worker, &promoted::DownloadWorker::finished, this, &MyGame::endThread);
    // Runs on this thread with the page as context: it frees the path, then updates the counters
    // and the queue.
    connect(thread, &QThread::finished, this, [this, thread, path] {
        m_reservedPaths.remove(path);
        onDownloadThreadFinished(thread);
    });
    r->thread = thread;
    m_downloadThreads.insert(thread);
    thread->start();
    ++runningDownloads;
}

void MyGame::onDownloadThreadFinished(QThread *thread)
{
    // A false result means endThreads already let go of this thread, so the count and ownership
    // are left alone.
    if (!m_downloadThreads.remove(thread))
        return;
    for (DownloadRow &r : m_rows)
        if (r.thread == thread)
            r.thread = nullptr;
    thread->deleteLater();
    --runningDownloads;
    // The freed slot is offered to the next waiting row after the usual 100 ms.
    queueTimer.start(100);
}

void MyGame::onDownloadStarted(const QString &path, quint64 id)
{
    qCDebug(lcPromoted) << "this线程：" << QThread::currentThreadId();
    DownloadRow *r = row(id);
    if (!r)
        return;
    r->filePath = path;
    // Progress is polled every 100 ms from the partial file's size; the timer is stopped when the
    // transfer returns.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { updateProgress(id); });
    timer->start(100);
    r->progressTimer = timer;
    if (r->tile)
        r->tile->busyLabel->show();
}

// Measured from the size of the file on disk; the server gives the size in megabytes.
void MyGame::updateProgress(quint64 id)
{
    DownloadRow *r = row(id);
    if (!r || !r->tile)
        return;
    const QFileInfo part(promoted::partialPath(r->filePath));
    if (!part.exists() || r->tile->item.fileSize <= 0)
        return;
    // The size is in megabytes. With 50 and a partial file of 26214400 bytes, the fraction is 0.5,
    // the slider shows 50 and the label shows "50.00%".
    const double fraction = double(part.size()) / (r->tile->item.fileSize * 1024.0 * 1024.0);
    qCDebug(lcPromoted) << ":SIZE" << fraction << part.size();
    // Only the slider is capped at 100; the label shows the uncapped fraction.
    r->slider->setValue(int(r->slider->maximum() * std::min(fraction, 1.0)));
    r->statusLabel->setText(QStringLiteral("%1%").arg(fraction * 100, 0, 'f', 2));
}

void MyGame::onDownloadFinished(const QString &path, quint64 id, bool ok)
{
    DownloadRow *r = row(id);
    if (!r)
        return;
    // The timer is only stopped here; runDownloadedInstaller deletes it.
    if (r->progressTimer)
        r->progressTimer->stop();
    GameShow *tile = r->tile;
    if (!ok) {
        r->statusLabel->setText(kFailed);
        if (tile) {
            tile->busyLabel->hide();
            tile->actionButton->setProperty("data", false);
            tile->updateState();
        }
        return;
    }
    // Recording the path lets isOwnDownload accept this file even if it does not sit directly in
    // the current download folder.
    m_fetched.insert(path);
    r->slider->setValue(r->slider->maximum());
    r->statusLabel->setText(QStringLiteral("100%"));
    if (!tile)
        return;
    tile->setButton(kInstalling, false);
    tile->state = GameShow::InstallerAvailable;
    // The mark ties the item's name to the installer path, so the tile can find the file later.
    GameShow::writeMark(tile->item.fileName, path);
    tile->program = { tile->item.fileName, path, QString(), QString() };
}

void MyGame::runDownloadedInstaller(const QString &path, quint64 id, bool ok)
{
    DownloadRow *r = row(id);
    if (!r)
        return;
    // The row may already be gone, so the timer is scheduled for deletion and the pointer is
    // cleared before any early return.
    if (r->progressTimer)
        r->progressTimer->deleteLater();
    r->progressTimer = nullptr;
    if (!ok)
        return;
    r->slider->hide();
    r->statusLabel->hide();
    r->pathLabel->setText(path);
    r->pathLabel->show();
    GameShow *tile = r->tile;
    if (!tile)
        return;
    tile->busyLabel->hide();
    tile->actionButton->setProperty("data", false);
    tile->state = GameShow::InstallerAvailable;
    confirmInstaller(tile, path);
}

// The tile's file, or empty after the tile looked again because the file is gone.
QString MyGame::programFile(GameShow *tile)
{
    const QString path = tile->program.programPath;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return path;
    // The file is missing, so the tile looks up its state again before the caller gives up.
    tile->updateState();
    return QString();
}

void MyGame::installApp(GameShow *tile)
{
    const QString path = programFile(tile);
    if (path.isEmpty())
        return;
    if (!isOwnDownload(path)) {
        // Only what this program fetched into its download folder is ever run.
        qCWarning(lcPromoted).noquote() << "not running an installer outside the download folder:" << path;
        GameShow::removeMark(tile->item.fileName);
        tile->updateState();
        return;
    }
    confirmInstaller(tile, path);
}

void MyGame::openApp(GameShow *tile)
{
    const QString path = programFile(tile);
    if (path.isEmpty())
        return;
    // Installed programs start with no arguments; installers get the item's openCommand in
    // runInstaller.
    if (!platform::processes().start(path, {}))
        qCDebug(lcPromoted).noquote() << "could not open" << path;
}

bool MyGame::isOwnDownload(const QString &path) const
{
    if (m_fetched.contains(path))
        return true;
    const QString folder = QFileInfo(downloadFolder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing file or folder
    // fails. Only files directly in the folder match: "/d/sub/x.exe" has the directory "/d/sub",
    // not "/d".
    return !folder.isEmpty() && !file.isEmpty() && QFileInfo(file).path() == folder;
}

void MyGame::confirmInstaller(GameShow *tile, const QString &path)
{
    tile->setButton(QStringLiteral("安装"), false);
    auto *prompt = new MyPrompt(
        QStringLiteral("是否运行下载的安装程序？\n%1").arg(QDir::toNativeSeparators(path)), false, this);
    // The tile may be destroyed before the user answers, so the handler checks it first.
    const QPointer<GameShow> target(tile);
    connect(prompt, &MyPrompt::OKSignalse, this, [this, target, path] {
        if (target)
            runInstaller(target, path);
    });
    // Each answer hides the prompt; it goes with the next pass of the event loop.
    for (auto signal : { &MyPrompt::ClearSignalse, &MyPrompt::OKSignalse })
        connect(prompt, signal, prompt, &QObject::deleteLater);
    // Closing the prompt also frees it, so every way of leaving it deletes the prompt once.
    connect(prompt, &MyPrompt::closeSignalse, prompt, &QObject::deleteLater);
    prompt->show();
}

void MyGame::runInstaller(GameShow *tile, const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        tile->updateState();
        return;
    }
    // A download carries no execute permission; the user just agreed to run it.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    tile->setButton(kInstalling, false);
    tile->state = GameShow::InstallerAvailable;
    // The install is watched before the process starts, so a quick installer is not missed.
    tile->watchInstall();
    if (!platform::processes().start(path, tile->item.openCommand))
        qCDebug(lcPromoted).noquote() << "could not start the installer" << path;
}

void MyGame::cancelDownload(quint64 id)
{
    DownloadRow *r = row(id);
    if (!r)
        return;
    // The transfer ends at once and takes its partial file with it.
    if (r->cancel)
        r->cancel->store(true);
    // The widget and the timer go at the next event-loop pass; the running count changes only when
    // the thread itself finishes.
    if (r->progressTimer)
        r->progressTimer->deleteLater();
    r->widget->deleteLater();
    if (GameShow *tile = r->tile) {
        tile->actionButton->setProperty("data", false);
        // A non-null thread means the transfer had started and was still running, so the tile
        // drops its busy look. A row that was only waiting has no thread.
        if (r->thread) {
            tile->busyLabel->hide();
            tile->updateState();
        }
    }
    // A row that was still waiting is taken out of the start queue so it never starts.
    waitingRows.removeAll(id);
    downloadRows.removeAll(id);
    m_rows.remove(id);
}

void MyGame::clearDownloads()
{
    // cancelDownload removes the first id on each pass, so the loop ends once every row is
    // cancelled.
    while (!downloadRows.isEmpty())
        cancelDownload(downloadRows.first());
}
