/*
 * Builds and wires a colour row in a recognition dialog. The row has a swatch label showing the
 * current colour, a button that opens the screen picker and a button that opens the standard
 * colour dialog. addColourRow lays the row out and connectColourRow connects its buttons; both
 * buttons end in ColourRow::show, which keeps the stored colour and the swatch in step.
 */
#include "dialogs/recognition_dialogs.h"

#include "widgets/colour_picker.h"

#include <QColorDialog>

void ColourRow::show(const QColor &c)
{
    colour = c;
    // Only red, green and blue reach the style sheet: QColor(255, 0, 0, 128) paints rgb(255, 0,
    // 0), fully opaque.
    swatch->setStyleSheet(
        QStringLiteral("background-color:rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()));
}

void RecognitionDialog::addColourRow(ColourRow *row, const QString &caption)
{
    row->swatch = makeLabel(QString(), QSize(92, 36));
    row->swatch->setStyleSheet(QStringLiteral("background-color: #ffffff"));
    row->pickButton = makeIconButton(QStringLiteral(":/macro/photo/macro/选取颜色.png"));
    row->pickButton->setFixedSize(92, 36);
    row->pickButton->setIconSize(QSize(92, 36));
    row->paletteButton = makeIconButton(QStringLiteral(":/macro/photo/macro/颜色版.png"));
    addRow({ makeLabel(caption), row->swatch, row->pickButton, row->paletteButton });
}

void RecognitionDialog::connectColourRow(ColourRow *row)
{
    connect(row->pickButton, &QPushButton::clicked, this, [row] {
        pixel1 picker;
        // The picker's exec blocks inside this lambda, and the connection's context is the picker
        // itself, so the capture of &picker is disconnected when the picker is destroyed at the
        // lambda's end.
        QObject::connect(&picker, &pixel1::pointSignalse, &picker, [row, &picker](QColor c) {
            row->show(c);
            picker.hide();
        });
        picker.setFocus();
        picker.exec();
    });
    connect(row->paletteButton, &QPushButton::clicked, this, [this, row] {
        const QColor c = QColorDialog::getColor(Qt::white, this, QStringLiteral("自定义颜色"));
        // An invalid colour means the dialog was cancelled, so the row keeps its colour.
        if (c.isValid())
            row->show(c);
    });
}
