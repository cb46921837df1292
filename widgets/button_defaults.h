#pragma once

class QWidget;

// QDialog makes its first auto-default push button the default one when it is shown, and any
// push button inside a QDialog (our frames and rows derive from it) is auto-default, so Return
// would press whichever button that is, the title bar's close button included. Our dialogs
// have no default button: this turns auto-default off for every push button under root.
void clearAutoDefault(QWidget *root);
