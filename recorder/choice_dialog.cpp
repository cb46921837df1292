/*
 * Builds the dialog as a prompt and one row of three round buttons. Each button's click stores its
 * Choice and hides the dialog, which ends the modal run that ask started. The base dialog's own
 * button bar is hidden, so besides these three buttons the only way out is a cancel.
 */
#include "recorder/choice_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

RecordChoiceDialog::RecordChoiceDialog(QWidget *parent)
    : BaseDialog(QStringLiteral("提示"), parent)
{
    buttonBar->hide();
    auto *layout = new QVBoxLayout(&content);
    layout->addWidget(new QLabel(QStringLiteral("\t请选择如下操作")));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    const struct
    {
        QPushButton *button;
        const char *text;
        Choice choice;
    } buttons[] = { { &overwriteButton, "覆盖", Overwrite }, { &appendButton, "追加", Append },
        { &newButton, "新建", NewFile } };
    for (const auto &b : buttons) {
        b.button->setText(QString::fromUtf8(b.text));
        b.button->setFixedSize(60, 32);
        b.button->setAutoDefault(false);
        b.button->setStyleSheet("QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #ffffff; "
                                "background-color: #3670F7;border: 0px solid #8f8f91;}");
        // The choice is copied out of the table, which lives only while the constructor runs, so
        // each lambda keeps its own value.
        const Choice c = b.choice;
        connect(b.button, &QPushButton::clicked, this, [this, c] {
            choice = c;
            hide();
        });
        row->addWidget(b.button);
    }
    auto *rowWidget = new QWidget;
    rowWidget->setFixedHeight(40);
    rowWidget->setLayout(row);
    layout->addWidget(rowWidget);
    setContentSize(300, 100);
}

RecordChoiceDialog::Choice RecordChoiceDialog::ask()
{
    choice = Cancel;
    exec();
    return choice;
}
