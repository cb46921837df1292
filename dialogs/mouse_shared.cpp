/*
 * Helpers shared by the mouse dialogs: the pick-point button and picker, fixed object names for
 * the point and duration boxes, and the duration pair that converts seconds and milliseconds to
 * and from a stored time of day.
 */
#include "dialogs/mouse_dialogs.h"

#include "widgets/point_picker.h"

#include <QTime>

namespace {
// 86 400 000 ms, one day.
constexpr qint64 kDayMs = 24 * 3600 * 1000;
const char *const kPickSheet = "QPushButton{font: 14px \"黑体\";color: #3670F7; border-radius: 6px;"
                               "background-color: transparent;border: 1px solid #3670F7;} "
                               "QPushButton:hover{ background-color: #aaaaaa;}";
} // namespace

QPushButton *makePickButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("选取坐标"), parent);
    b->setFixedSize(84, 30);
    b->setStyleSheet(QString::fromUtf8(kPickSheet));
    // Not auto-default, so pressing Enter in a form does not start the picker.
    b->setAutoDefault(false);
    b->setObjectName(QStringLiteral("pickPoint"));
    return b;
}

void DurationPair::show(StoredTime stored) const
{
    // An unset time (-1) shows as nothing.
    const qint64 ms = stored < 0 ? 0 : stored;
    // For example, 61500 ms shows as 61 s and 500 ms.
    seconds->setValue(int(ms / 1000));
    milliseconds->setValue(int(ms % 1000));
}

StoredTime DurationPair::value() const
{
    // Widened to 64 bits before multiplying; a whole day, 86400 s and 0 ms, wraps to 0.
    return StoredTime((qint64(seconds->value()) * 1000 + milliseconds->value()) % kDayMs);
}

// The time of day that holds the duration would wrap at midnight: 90000 s would run 1 h.
QString DurationPair::refusal() const
{
    return qint64(seconds->value()) * 1000 + milliseconds->value() >= kDayMs
        ? QStringLiteral("总时长需少于一天（86400秒）")
        : QString();
}

void nameDuration(const DurationPair &pair)
{
    pair.seconds->setObjectName(QStringLiteral("durationSeconds"));
    pair.milliseconds->setObjectName(QStringLiteral("durationMilliseconds"));
}

void namePoint(QSpinBox *x, QSpinBox *y)
{
    x->setObjectName(QStringLiteral("pointX"));
    y->setObjectName(QStringLiteral("pointY"));
}

void pickPointInto(QSpinBox *x, QSpinBox *y)
{
    FullScreen picker;
    QObject::connect(&picker, &FullScreen::posSignals, &picker, [&picker, x, y](QPoint pos) {
        x->setValue(pos.x());
        y->setValue(pos.y());
        picker.hide();
    });
    // The picker is modal; hiding it from the slot ends exec(), so the function returns with the
    // boxes filled.
    picker.exec();
}
