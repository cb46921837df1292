/*
 * Builds the front end's widget tree by hand: setupUi creates each widget under its parent, which
 * owns it, sets geometry and style sheets, then calls retranslateUi for the texts. The pointers
 * stay null until setupUi runs, so retranslateUi must not come first. Style sheets select by
 * #objectName, so named sets each name before the widget is styled.
 */
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

// The front end's form: a white card with a picture header, the title row, the close button and
// the two choices. Every widget's object name is its member name.
class Form
{
public:
    QWidget *widget = nullptr;
    QWidget *widget_2 = nullptr;
    QWidget *layoutWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_3 = nullptr;
    QPushButton *pushButton_4 = nullptr;

    void setupUi(QWidget *window)
    {
        // A name already set on window is kept; only an unnamed window becomes "Form".
        if (window->objectName().isEmpty())
            window->setObjectName(QStringLiteral("Form"));
        window->resize(696, 620);

        // The 614×554 card in the 696×620 window leaves 45/37 px left/right and 31/35 px
        // top/bottom, where MyXiezai's panel shadow around widget is drawn on the translucent
        // window.
        widget = named<QWidget>("widget", window);
        widget->setGeometry(45, 31, 614, 554);
        widget->setStyleSheet(
            QStringLiteral("#widget{background-color: rgb(255, 255, 255);border-radius: 20px;}"));

        widget_2 = named<QWidget>("widget_2", widget);
        widget_2->setGeometry(0, 0, 614, 240);
        // The #widget_2 selector keeps the header image off its child widgets.
        widget_2->setStyleSheet(QStringLiteral("#widget_2{background-image: url(:/icon/icon/beijing.png);}"));

        layoutWidget = named<QWidget>("layoutWidget", widget_2);
        // Ends at x 541, clear of the close button at x 568.
        layoutWidget->setGeometry(10, 3, 531, 42);
        horizontalLayout = new QHBoxLayout(layoutWidget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        label = named<QLabel>("label", layoutWidget);
        label->setFixedSize(24, 24);
        horizontalLayout->addWidget(label);
        label_2 = named<QLabel>("label_2", layoutWidget);
        label_2->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);font: bold 16px \"微软雅黑\";"));
        horizontalLayout->addWidget(label_2);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);

        pushButton = named<QPushButton>("pushButton", widget_2);
        pushButton->setGeometry(568, 11, 36, 36);
        pushButton->setStyleSheet(
            QStringLiteral("QPushButton{background-image: url(:/icon/icon/beng.png);border: none;}"));

        pushButton_3 = named<QPushButton>("pushButton_3", widget);
        // The two 140 px buttons leave 137 px on each side of the 614 px card (137 + 140 + 60 +
        // 140 + 137) and sit 20 px above its bottom.
        pushButton_3->setGeometry(137, 484, 140, 50);
        pushButton_3->setStyleSheet(
            QStringLiteral("QPushButton{border-radius: 10px;background-color: rgb(240, 240, 240);"
                           "color: rgb(102, 102, 102);font: bold 18px \"微软雅黑\";}"));

        pushButton_4 = named<QPushButton>("pushButton_4", widget);
        pushButton_4->setGeometry(337, 484, 140, 50);
        pushButton_4->setStyleSheet(
            QStringLiteral("QPushButton{border-radius: 10px;background-color: rgb(255, 80, 57);"
                           "color: rgb(255, 255, 255);font: bold 18px \"微软雅黑\";}"));

        retranslateUi(window);
        // Matches slots named on_<objectName>_<signal> by the object names set above.
        QMetaObject::connectSlotsByName(window);
    }

    void retranslateUi(QWidget *window)
    {
        // MyXiezai::initWindow runs after setupUi and replaces this title.
        window->setWindowTitle(QStringLiteral("Form"));
        label_2->setText(QStringLiteral("Tavrin鼠标连点器"));
        pushButton->setText(QString());
        pushButton_3->setText(QStringLiteral("狠心卸载"));
        pushButton_4->setText(QStringLiteral("放弃卸载"));
    }

private:
    template <class W> static W *named(const char *name, QWidget *parent)
    {
        auto *w = new W(parent);
        w->setObjectName(QLatin1String(name));
        return w;
    }
};
