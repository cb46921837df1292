// The install window on the X server: its views as the screen shows them, driven by real
// clicks, a windowed installation that launches the installed program, and closing the window
// while the installation runs.
#include "installer/install_reporter.h"
#include "installer/qanzhuang.h"
#include "platform/input.h"
#include "support/lock_probe.h"
#include "support/loopback_server.h"
#include "support/modal_watchdog.h"
#include "support/screen_truth.h"
#include "support/text_fit_check.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

namespace {

// The installed "Plenvo" of the test payload records its arguments beside itself.
const QByteArray kProgramStub
    = "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$#\" \"$@\" > \"$d/args.part\"\n"
      "mv \"$d/args.part\" \"$d/plenvo-args\"\n";

installer::Payload testPayload()
{
    QByteArray big(8 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + (i >> 13));
    return {
        { QString(), QStringLiteral("Plenvo"), 0755, 5, kProgramStub },
        { QStringLiteral("data/"), QStringLiteral("big.bin"), 0644, 46, big },
        { QString(), QStringLiteral("Quorel"), 0755, 56, QByteArray("updater") },
    };
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sees the release of a click reach a widget.
class ReleaseWatch : public QObject
{
public:
    bool released = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        released = released || e->type() == QEvent::MouseButtonRelease;
        return false;
    }
};

// A click of the user's, served until the widget has had it (late on a busy machine).
void click(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = widget->rect().center();
    platform::input().moveTo(widget->mapToGlobal(at));
    QTest::qWait(50);
    ReleaseWatch watch;
    QPointer<QWidget> clicked(widget);
    widget->installEventFilter(&watch);
    platform::input().click(platform::MouseButton::Left);
    (void)QTest::qWaitFor([&] { return watch.released || !clicked; }, 30000);
    if (clicked)
        widget->removeEventFilter(&watch);
    QTest::qWait(150);
}

QImage screenOf(QWidget *window)
{
    // Once the last paint has reached the screen.
    (void)testsupport::screenShowsWindow(window);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(window->frameGeometry());
}

void keepShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("PLENVO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QColor at(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

} // namespace

class TestInstallerX11 : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackServer> m_server;
    int m_run = 0;
    // Fails a test on a modal box nothing here expects, instead of hanging in it.
    std::unique_ptr<testsupport::ModalWatchdog> m_watchdog;

    std::unique_ptr<Qanzhuang> openWindow(QString *installDir)
    {
        auto window = std::make_unique<Qanzhuang>();
        window->setPayload(testPayload());
        *installDir = m_dir.path() + QStringLiteral("/inst%1/Plenvo/").arg(++m_run);
        window->setInstallDir(*installDir);
        window->move(100, 100);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<LoopbackServer>();
        QVERIFY(m_server->isListening());
        m_server->script(
            InstallReporter::startInstallPath(), ScriptedReply::json(R"({"code":200,"data":{"token":"w"}})"));
        m_server->script(InstallReporter::installCompletePath(), ScriptedReply::json(R"({"code":200})"));
        m_server->script(InstallReporter::dataStatsPath(), ScriptedReply::json(R"({"code":200})"));
        // Before the first report and the first store access of this process.
        qputenv("PLENVO_PROMOTION_URL", m_server->baseUrl());
        qputenv("PLENVO_STATISTICS_URL", m_server->baseUrl());
        qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_dir.path() + "/registry"));
        qputenv("HOME", QFile::encodeName(m_dir.path() + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/home/share"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.path() + "/sysshare"));
        for (const char *family : { "微软雅黑", "黑体", "Microsoft YaHei" })
            QFont::insertSubstitutions(QString::fromUtf8(family), { QStringLiteral("WenQuanYi Zen Hei") });
    }

    void init() { m_watchdog = std::make_unique<testsupport::ModalWatchdog>(); }
    void cleanup() { m_watchdog.reset(); }

    // Start view, custom panel, the agreement's question, progress view, finish view, launch.
    void windowedInstall()
    {
        QString installDir;
        auto window = openWindow(&installDir);
        QVERIFY(window);
        QanzhuangClass &ui = window->ui;

        QImage shot = screenOf(window.get());
        keepShot(shot, QStringLiteral("installer-start"));
        QCOMPARE(shot.size(), QSize(1000, 650));
        QCOMPARE(at(shot, 415 + 20, 380 + 8), QColor(0x36, 0x70, 0xF7)); // the main button
        QVERIFY(!ui.lineEdit->isVisible());

        click(ui.pushButton); // 自定义安装
        QCOMPARE(window->height(), 730);
        QVERIFY(ui.lineEdit->isVisible());
        QCOMPARE(ui.lineEdit->text(), installDir);
        keepShot(screenOf(window.get()), QStringLiteral("installer-custom"));

        // Agreement withdrawn: the question comes; "取消" keeps the start view and writes nothing.
        click(ui.radioButton, QPoint(8, 10));
        QVERIFY(!ui.radioButton->isChecked());
        bool asked = false;
        auto answer = [&](const QString &button) {
            testsupport::answerNextBox<QMessageBox>([&, button](QMessageBox *box) {
                asked = box->text() == QStringLiteral("已阅读并同意用户协议和隐私协议！");
                if (QTest::qWaitForWindowExposed(box))
                    keepShot(screenOf(box), QStringLiteral("installer-agreement"));
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == button)
                        click(b);
            });
        };
        answer(QStringLiteral("取消"));
        click(ui.pushButton_3);
        QTRY_VERIFY(asked);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(window->height(), 650);
        QVERIFY(ui.pushButton_3->isVisible());
        QVERIFY(!QFileInfo::exists(installDir));

        // "确定" starts the installation anyway.
        asked = false;
        answer(QStringLiteral("确定"));
        click(ui.pushButton_3);
        QTRY_VERIFY(asked);
        QTRY_VERIFY(ui.progressBar->isVisible());
        shot = screenOf(window.get());
        keepShot(shot, QStringLiteral("installer-progress"));
        QCOMPARE(at(shot, 500, 600), QColor(Qt::white)); // the white page
        QVERIFY(ui.label_6->isVisible() && ui.label_5->isVisible() && !ui.mulu->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(ui.pushButton_3->text(), QStringLiteral("立即体验"), 30000);
        QCOMPARE(ui.progressBar->value(), 100);
        shot = screenOf(window.get());
        keepShot(shot, QStringLiteral("installer-finish"));
        QCOMPARE(ui.pushButton_3->pos(), QPoint(415, 500));
        QCOMPARE(at(shot, 415 + 20, 500 + 8), QColor(0x36, 0x70, 0xF7));
        QVERIFY(!ui.progressBar->isVisible() && ui.label_3->isVisible());

        // "立即体验" starts the installed program with "Show" and closes the window; after a
        // system-wide install (as root) it starts nothing and the page says how to start it.
        click(ui.pushButton_3);
        if (::geteuid() == 0) {
            QVERIFY(ui.label_5->text().contains(QStringLiteral("普通用户")));
            QTest::qWait(500);
            QVERIFY(!QFileInfo::exists(installDir + QStringLiteral("plenvo-args")));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                readAll(installDir + QStringLiteral("plenvo-args")), QByteArray("1\nShow\n"), 10000);
        }
        QTRY_VERIFY(!window->isVisible());
        window->waitForWork();
    }

    // The installation goes on to its end when the window closes early: every file whole.
    void closeDuringInstall()
    {
        QString installDir;
        auto window = openWindow(&installDir);
        QVERIFY(window);
        click(window->ui.pushButton_3);
        QTRY_VERIFY(window->ui.progressBar->value() >= 5);
        click(window->ui.pushButton_4); // the form's close button
        QTRY_VERIFY(!window->isVisible());
        window->waitForWork();
        for (const installer::PayloadEntry &entry : testPayload())
            QVERIFY2(readAll(installDir + entry.folder + entry.fileName) == entry.bytes,
                qPrintable(entry.fileName));
        QCOMPARE(QDir(installDir).entryList(QDir::Files).size(), 2);
        QCOMPARE(QDir(installDir + "data").entryList(QDir::Files).size(), 1);
    }

    // A file that cannot be written gives the failure page, never the finish page.
    void failurePage()
    {
        QString installDir;
        auto window = openWindow(&installDir);
        QVERIFY(window);
        QVERIFY(QDir().mkpath(installDir + QStringLiteral("Quorel")));
        click(window->ui.pushButton_3);
        QTRY_COMPARE_WITH_TIMEOUT(window->ui.pushButton_3->text(), QStringLiteral("关闭"), 10000);
        QVERIFY(window->ui.label_5->text().contains(installDir + QStringLiteral("Quorel")));
        QVERIFY(window->ui.progressBar->value() < 100 && !window->ui.progressBar->isVisible());
        // The whole reason shows, on as many lines as it needs, above the button.
        QCOMPARE(testsupport::textFitProblem(window->ui.label_5), QString());
        QVERIFY(window->ui.label_5->geometry().bottom() < window->ui.pushButton_3->y());
        keepShot(screenOf(window.get()), QStringLiteral("installer-failed"));
        click(window->ui.pushButton_3);
        QTRY_VERIFY(!window->isVisible());
        window->waitForWork();
    }

    // A carried program that needs libraries this machine lacks: the failure page names them
    // and their packages, and nothing stays installed.
    void missingLibrariesPage()
    {
        QString installDir;
        auto window = openWindow(&installDir);
        QVERIFY(window);
        QFile helper(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper"));
        QVERIFY(helper.open(QIODevice::ReadOnly));
        QByteArray program = helper.readAll();
        // Two needed libraries renamed (to names of the same length) that no machine has.
        QVERIFY(program.contains("libgcc_s.so.1") && program.contains("libstdc++.so.6"));
        program.replace("libgcc_s.so.1", "libgcc_x.so.1");
        program.replace("libstdc++.so.6", "libstdx++.so.6");
        window->setPayload({ { QString(), QStringLiteral("Plenvo"), 0755, 5, program } });
        click(window->ui.pushButton_3);
        QTRY_COMPARE_WITH_TIMEOUT(window->ui.pushButton_3->text(), QStringLiteral("关闭"), 20000);
        const QString text = window->ui.label_5->text();
        QVERIFY2(text.contains(QStringLiteral("libgcc_x.so.1")) && text.contains(QStringLiteral("libstdx++.so.6")),
            qPrintable(text));
        QVERIFY(!QFileInfo::exists(installDir));
        keepShot(screenOf(window.get()), QStringLiteral("installer-missing-libraries"));
        click(window->ui.pushButton_3);
        QTRY_VERIFY(!window->isVisible());
        window->waitForWork();
    }

    // A second installation of the same user while another runs: its window says that it waits,
    // and says it installs again once the other has ended.
    void waitsForAnotherInstallation()
    {
        QString installDir;
        auto window = openWindow(&installDir);
        QVERIFY(window);
        QProcess other; // the same user's silent installation, with this process's folders
        other.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Quorel"),
            { QStringLiteral("/S"), QStringLiteral("/d=") + m_dir.path() + QStringLiteral("/other") });
        const QString lock = m_dir.path()
            + (::geteuid() == 0 ? QStringLiteral("/registry/system") : QStringLiteral("/registry/user"))
            + QStringLiteral("/install.lock");
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::heldByAnother(lock), 20000);

        click(window->ui.pushButton_3);
        QLabel *line = window->ui.label_5;
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("正在等待另一个安装程序结束…"), 30000);
        QVERIFY(line->isVisible() && other.state() == QProcess::Running);
        QCOMPARE(testsupport::textFitProblem(line), QString());
        keepShot(screenOf(window.get()), QStringLiteral("installer-waiting"));

        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("正在安装中，请稍等......"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(window->ui.pushButton_3->text(), QStringLiteral("立即体验"), 30000);
        QVERIFY(QFileInfo::exists(installDir + QStringLiteral("Plenvo")));
        window->close();
        window->waitForWork();
    }
};

QTEST_MAIN(TestInstallerX11)
#include "test_installer_x11.moc"
