#include "widgets/picker_veil.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

void veilPickerCover(QWidget *cover)
{
    auto *effect = new QGraphicsOpacityEffect(cover);
    effect->setOpacity(kPickerVeilOpacity);
    cover->setGraphicsEffect(effect);
}
