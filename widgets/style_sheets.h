#pragma once

#include <QString>

#include <array>

// The shared style sheets that dialogs and pages apply by index, so that the same kind of
// control looks the same everywhere.
class StyleSheetSet
{
public:
    enum Index {
        ComboBox = 0,
        SpinBox = 1,
        CheckBox = 2,
        WhiteListPanel = 3,
        GreyListPanel = 4,
        RadioButton = 5,
        OutlinedBlueButton = 6,
        WhitePanel = 7,
        WhiteField = 8,
        BlueRoundButton = 9,
    };
    static constexpr int kCount = 10;

    StyleSheetSet();

    // Entry i (0..9); an index outside the table gives an empty sheet.
    QString at(int i) const;
    QString operator[](int i) const { return at(i); }

private:
    std::array<QString, kCount> m_sheets;
};

namespace MyDefine {
// The process-wide table, built on first use (GUI thread only).
const StyleSheetSet &styleSheets();
} // namespace MyDefine
