#pragma once

#include <QPoint>

// The point a recognition step's save-point follow-up stored last, which a move step with
// useSavedPoint goes to; (0, 0) until one is saved. Process-wide, safe from any thread.
QPoint savedPoint();
void setSavedPoint(QPoint point);
