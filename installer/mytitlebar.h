#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;

// A custom title bar for a frameless window: dragging it moves the window; minimise, restore,
// maximise and close buttons emit their signals.
class MyTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit MyTitleBar(QWidget *parent);

    void setBackgroundColor(int r, int g, int b, bool transparent = false);
    // 0: minimise and close only.
    void setButtonType(int type);
    // The bar keeps its width at the parent's width minus n.
    void setTitleWidth(int n);
    void setButtonStyle(const QString &name);

signals:
    void signalButtonMinClicked();
    void signalButtonRestoreClicked();
    void signalButtonMaxClicked();
    void signalButtonCloseClicked();

public slots:
    void onButtonMinClicked() { emit signalButtonMinClicked(); }
    void onButtonRestoreClicked() { emit signalButtonRestoreClicked(); }
    void onButtonMaxClicked() { emit signalButtonMaxClicked(); }
    void onButtonCloseClicked() { emit signalButtonCloseClicked(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initControls();
    void loadStyleSheet(const QString &name);

    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_min = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_max = nullptr;
    QPushButton *m_close = nullptr;
    int m_red = 153;
    int m_green = 153;
    int m_blue = 153;
    bool m_pressed = false;
    QPoint m_dragStart;
    int m_titleWidthReduction = 0;
    int m_buttonType = 1;
    bool m_transparent = false;
};
