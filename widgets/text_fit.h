#pragma once

#include <QLabel>
#include <QSize>

class QComboBox;
class QSpinBox;

// Texts that must show whole in the fonts in use (whatever their metrics), or elided with "…"
// where the layout leaves less room than the text needs.
namespace textfit {

// The spin box is `least` high and as wide as `least` or as the widest value of its range
// needs, whichever is more. Call it again after changing the range or the style sheet (an
// invalid `least` keeps the one of the first call).
void fitSpinToRange(QSpinBox *box, QSize least = QSize());

// In a layout: `least` high (any height for 0) and as wide as `least` or as the widget's text
// needs, whichever is more (where a layout's fixed pixels do not fit our fonts). Call it once
// the widget has its text, its parent and its style sheet.
void atLeast(QWidget *w, QSize least);

// The width that shows every value of the box's range whole.
int spinWidthForRange(const QSpinBox *box);

// A combo with a read-only line edit shows the start of a long name (the line edit would
// otherwise scroll to its end); the whole name is its tooltip.
void showNameStart(QComboBox *combo);

} // namespace textfit

// A label whose text is elided with "…" at the right when the layout gives it less room than
// the text needs; text() stays the whole text, which is then also the tooltip.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    // What the label shows: text() or its elided form.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};
