#pragma once

#include "installer/payload.h"

#include <QPointer>
#include <QWidget>

#include <atomic>

class MyTitleBar;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QLineEdit;
class QThread;
class QTimer;
class Worker;

// The window's widgets; every widget's object name is its member name.
class QanzhuangClass
{
public:
    QWidget *widget = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *label_7 = nullptr;
    QPushButton *pushButton_5 = nullptr;
    QPushButton *pushButton_4 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *pushButton_3 = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_5 = nullptr;
    QProgressBar *progressBar = nullptr;
    QWidget *mulu = nullptr;
    QRadioButton *radioButton = nullptr;
    QLabel *label = nullptr;
    QLabel *label_13 = nullptr;
    QPushButton *pushButton = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *pushButton_2 = nullptr;

    void setupUi(QWidget *window);
};

// The installer's only window: start view (agreement, custom folder), progress view, finish
// view with "立即体验", or the failure page when the installation failed. A silent
// installation runs through it without showing it.
class Qanzhuang : public QWidget
{
    Q_OBJECT
public:
    explicit Qanzhuang(QWidget *parent = nullptr);
    ~Qanzhuang() override;

    void setPayload(const installer::Payload &payload);
    // The directory field becomes dir + "/Plenvo/" (dir already checked).
    void setInstallDir(const QString &installDir);
    QString installDir() const;
    // Runs the whole installation on the calling thread. False when it failed.
    bool installSilently();
    // Waits for a running installation and the window's own report (the program's end).
    void waitForWork();

    QanzhuangClass ui;

public slots:
    void anzhuang();
    void m_set_value(int value);
    void zidingyi();
    void open_mulu();
    void onButtonMinClicked();
    void onButtonCloseClicked();
    void onFailed(const QString &message);
    // The progress line says while the installation waits for another one of the same user.
    void onWaitingForOtherInstall(bool waiting);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void bannerTick();
    void reportCompletion();

    MyTitleBar *m_titleBar = nullptr;
    QPointer<QThread> m_thread;
    QPointer<Worker> m_worker;
    QTimer *m_bannerTimer = nullptr;
    bool m_silent = false;
    bool m_failed = false;
    // Closed: a wait for another installation ends, and nothing is installed.
    std::atomic<bool> m_closing { false };
};
