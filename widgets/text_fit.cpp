/*
 * Sizes controls from the font metrics their style sheets give them, rather than from fixed pixel
 * counts. fitSpinToRange measures through spinWidthForRange and keeps the first explicit least
 * size in a dynamic property, so later calls without one reuse it. atLeast raises a widget's
 * minimum width to its size hint, showNameStart keeps an editable combo scrolled to its start, and
 * ElidingLabel paints an elided text with the whole text as tooltip.
 */
#include "widgets/text_fit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace {

const char *const kLeastSize = "textfit.least";

// QLineEdit keeps 2 px on each side of its text and 1 px for the cursor.
constexpr int kLineEditSlack = 2 * 2 + 1;

} // namespace

namespace textfit {

// Only the two range ends and the special text are measured: for -5..100 the strings compared are
// "-5" and "100", each wrapped in prefix and suffix.
int spinWidthForRange(const QSpinBox *box)
{
    QSpinBox &b = const_cast<QSpinBox &>(*box);
    b.ensurePolished();
    const QFontMetrics fm(b.font());
    int text = 0;
    for (int v : { box->minimum(), box->maximum() })
        text = std::max(text, fm.horizontalAdvance(box->prefix() + QString::number(v) + box->suffix()));
    if (!box->specialValueText().isEmpty())
        text = std::max(text, fm.horizontalAdvance(box->specialValueText()));
    // What the frame, the padding and the buttons take is what the edit field lacks of the box.
    QStyleOptionSpinBox opt;
    opt.initFrom(box);
    // A 1000 px test rect keeps the edit field's width positive, and 1000 minus the field's width
    // is what frame and buttons take.
    opt.rect = QRect(QPoint(0, 0), QSize(1000, std::max(box->height(), 1)));
    opt.subControls = QStyle::SC_All;
    opt.buttonSymbols = box->buttonSymbols();
    opt.frame = box->hasFrame();
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect field = box->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, box);
    const QMargins margins = box->findChild<QLineEdit *>() ? box->findChild<QLineEdit *>()->textMargins() : QMargins();
    return text + kLineEditSlack + margins.left() + margins.right() + (opt.rect.width() - field.width());
}

// A valid least is stored for later calls; with none stored either, the width comes from the range
// alone and the current height is kept.
void fitSpinToRange(QSpinBox *box, QSize least)
{
    if (least.isValid())
        box->setProperty(kLeastSize, least);
    else
        least = box->property(kLeastSize).toSize();
    if (!least.isValid())
        least = QSize(0, box->height());
    box->setFixedHeight(least.height());
    box->setFixedWidth(std::max(least.width(), spinWidthForRange(box)));
}

void atLeast(QWidget *w, QSize least)
{
    // An explicit minimum is what layouts squeeze a widget to, so it carries the text's width.
    w->ensurePolished();
    // A least width of 80 with a size hint of 120 gives a minimum of 120.
    w->setMinimumWidth(std::max(least.width(), w->sizeHint().width()));
    if (least.height() > 0)
        w->setFixedHeight(least.height());
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void showNameStart(QComboBox *combo)
{
    QLineEdit *field = combo->lineEdit();
    if (!field)
        return;
    // Cursor position 0 scrolls the field back to its first character after every text change.
    const auto toStart = [combo, field] {
        field->setCursorPosition(0);
        combo->setToolTip(combo->currentText());
    };
    QObject::connect(field, &QLineEdit::textChanged, combo, toStart);
    toStart();
}

} // namespace textfit

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidingLabel::minimumSizeHint() const
{
    // Narrower than its text: the rest is elided.
    QSize least = QLabel::minimumSizeHint();
    // Layouts may squeeze the label down to four ellipsis widths, even when its whole text needs
    // more.
    least.setWidth(std::min(least.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4));
    return least;
}

void ElidingLabel::paintEvent(QPaintEvent *e)
{
    const QString shown = shownText();
    setToolTip(shown == text() ? QString() : text());
    if (shown == text()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
        isEnabled(), shown, foregroundRole());
}
