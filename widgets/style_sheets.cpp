/*
 * Builds ten Qt style sheet strings once in the constructor and hands them out by index through
 * at() or operator[], which both return a copy. The whole process shares one table through
 * MyDefine::styleSheets(), a function-local static built on its first call and returned by
 * reference until exit. The two list-panel entries come from one template filled with three
 * colours; every other entry is a literal sheet. An index outside 0..kCount-1 logs a warning on
 * lcWidgets and gives an empty string instead of touching the array.
 */
#include "widgets/style_sheets.h"

#include "widgets/widgets_log.h"

namespace {

// Sheets 3 and 4 differ only in their colours.
QString listPanelSheet(const char *panel, const char *handle, const char *track)
{
    // %1 is the panel's background, %2 the scroll bar handle, and %3 fills both arrow lines and
    // both page areas, so the track and arrows read as one colour; the three-argument arg()
    // replaces all markers in one pass.
    return QStringLiteral("QWidget {\tbackground-color: %1;\tborder-radius: 0px;}"
                          "QScrollBar:vertical {\twidth: 16px;\tborder-radius: 8px;}"
                          "QScrollBar::handle:vertical {\tbackground-color: %2;\tborder-radius: 8px;}"
                          "QScrollBar::add-line:vertical {\tbackground-color: %3;}"
                          "QScrollBar::sub-line:vertical {\tbackground-color: %3;}"
                          "QScrollBar::add-page:vertical {\tbackground-color: %3;}"
                          "QScrollBar::sub-page:vertical {\tbackground-color: %3;}"
                          "QTableWidget::item:focus {\toutline: none;}")
        .arg(QLatin1String(panel), QLatin1String(handle), QLatin1String(track));
}

} // namespace

StyleSheetSet::StyleSheetSet()
{
    // The closed box rounds only its top corners and its drop-down list only its bottom ones, so
    // the open combo shows one rounded outline.
    m_sheets[ComboBox] = QStringLiteral(
        "QComboBox {\tcolor: rgb(53, 61, 97);\tfont: 16px \"黑体\";\tbackground-color: #ffffff;"
        "\tpadding: 1px 15px 1px 3px;\tborder: 1px solid rgba(228, 228, 228, 1);"
        "\tborder-radius: 5px 5px 0px 0px;\tpadding-left: 9px;}"
        "QComboBox::drop-down {\timage: url(:/homePage/photo/homePage/xioala.png);\twidth: 10px;"
        "\tborder-left-width: 1px;\tborder-left-style: solid;}"
        "QComboBox QAbstractItemView {\tcolor: rgb(53, 61, 97);\tbackground-color: #ffffff;"
        "\tborder: 1px solid rgba(228,228,228,1);\tborder-radius: 0px 0px 5px 5px;\tfont-size: 17px;"
        "\toutline: 0px;}"
        "QComboBox QAbstractItemView::item {\theight: 32px;\tborder-radius: 5px;\tcolor: rgb(53, 61, 97);"
        "\tpadding-left: 6px;\tbackground-color: #ffffff;}"
        "QComboBox QAbstractItemView::item:hover {\tbackground-color: rgb(237, 242, 252);"
        "\tcolor: rgb(0, 120, 215);}"
        "QComboBox QAbstractItemView::item : selected {\tbackground-color: rgb(237, 242, 252);"
        "\tcolor: rgb(0, 120, 215);}");
    // Both step buttons are 16 px wide and pinned to the border box's right corners, drawn from
    // resource images.
    m_sheets[SpinBox] = QStringLiteral(
        "QSpinBox {\tfont: 16px \"黑体\";\tcolor: rgb(93, 100, 129);\tborder: 1px solid #eeeeee;"
        "\tbackground-color: #ffffff;\tborder-radius: 6px;}"
        "QSpinBox::up-button {\tsubcontrol-origin: border;\tsubcontrol-position: top right;\twidth: 16px;"
        "\tborder-image: url(:/Plenvo/images/shangfan.png);}"
        "QSpinBox::down-button {\tsubcontrol-origin: border;\tsubcontrol-position: bottom right;"
        "\twidth: 16px;\tborder-image: url(:/Plenvo/images/xiafan.png);}");
    m_sheets[CheckBox] = QStringLiteral(
        "QCheckBox::indicator:checked {border-image: url(:/homePage/photo/homePage/checkBocYes.png);}"
        "QCheckBox::indicator:unchecked {border-image: url(:/homePage/photo/homePage/checkBocNo.png);}");
    // Here the track matches the panel (#ffffff on #ffffff), so only the #eeeeee handle stands
    // out; the grey variant below keeps the same scheme, one shade darker.
    m_sheets[WhiteListPanel] = listPanelSheet("#ffffff", "#eeeeee", "#ffffff");
    m_sheets[GreyListPanel] = listPanelSheet("#eeeeee", "#aaaaaa", "#eeeeee");
    m_sheets[RadioButton] = QStringLiteral(
        "QWidget {\tfont: 16px \"黑体\";\tcolor: rgb(53, 61, 97);}"
        "QRadioButton::hover {\tfont: 16px \"黑体\";\tcolor: rgb(0, 120, 215);}"
        "QRadioButton:checked {\tfont: 16px \"黑体\";\tcolor: rgb(0, 120, 215);}"
        "QRadioButton::indicator::unchecked {\tfont: 16px \"黑体\";\timage: url(:/Plenvo/images/dxwxz.png);}"
        "QRadioButton::indicator::checked {\tfont: 16px \"黑体\";\timage: url(:/Plenvo/images/dxxz.png);}");
    m_sheets[OutlinedBlueButton] = QStringLiteral(
        "QPushButton{font: 14px \"黑体\";color: #3670F7; border-radius: 6px;background-color: transparent;"
        "border: 1px solid #3670F7;} QPushButton:hover{ background-color: #aaaaaa;}");
    m_sheets[WhitePanel] = QStringLiteral("QWidget{background-color: #ffffff; border-radius: 6px;}");
    // Identical to WhitePanel except for the 10 px left padding that keeps text off the rounded
    // edge.
    m_sheets[WhiteField]
        = QStringLiteral("QWidget{background-color: #ffffff; border-radius: 6px;padding-left: 10px;}");
    // A 16 px radius gives fully round ends on a button 32 px high.
    m_sheets[BlueRoundButton] = QStringLiteral(
        "QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #ffffff; background-color: #3670F7;"
        "border: 0px solid #8f8f91;} QPushButton:pressed{ background-color: #35c9ff;}");
}

QString StyleSheetSet::at(int i) const
{
    // Both bounds are checked because the index is a plain int that callers may compute.
    if (i < 0 || i >= kCount) {
        qCWarning(lcWidgets) << "no style sheet with index" << i;
        return QString();
    }
    // The cast comes after the range check, so a negative index never wraps to a huge size_t.
    return m_sheets[size_t(i)];
}

namespace MyDefine {

// Returning a reference to a local static means callers never copy the table, and its construction
// happens only on the first call.
const StyleSheetSet &styleSheets()
{
    static const StyleSheetSet table;
    return table;
}

} // namespace MyDefine
