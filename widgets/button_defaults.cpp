/*
 * Turns auto-default off for every QPushButton found anywhere under root.
 */
#include "widgets/button_defaults.h"

#include <QPushButton>

void clearAutoDefault(QWidget *root)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        b->setAutoDefault(false);
}
