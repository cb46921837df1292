/*
 * Builds the editor's left-hand catalogue of step kinds. A static table of group captions, titles
 * and descriptions becomes CatalogueGroup data, which is then laid out in a scroll panel of
 * collapsible headers (MacroTitleItem), each over rows (MacroItem) with an add button. A row's
 * index is its position across all groups, and openActionDialog passes that index to the dialog
 * factory as the kind, so the table's order must follow the kind numbering. The search box hides
 * rows that don't match, and hides every header while a query is set. A record made by a dialog is
 * added to the macro through addNode.
 */
#include "editor/action_catalogue.h"

#include "dialogs/dialog_factory.h"
#include "editor/edit_macro.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Every catalogue entry shares this one icon.
const char *const kEntryIcon = ":/operate/photo/operate/mouse.png";
const char *const kWhiteSheet = "QWidget{background-color: #ffffff;border: 0px;border-radius: 0px;"
                                "font: 16px \"黑体\";color: rgb(93, 100, 129);}";

struct KindText
{
    const char *title;
    const char *description;
};

struct GroupText
{
    const char *caption;
    QList<KindText> kinds;
};

// Built once, on first call, and kept for the program's lifetime.
const QList<GroupText> &catalogueTexts()
{
    static const QList<GroupText> groups = {
        { "鼠标操作",
            { { "鼠标移动", "将鼠标移动到指定位置" }, { "鼠标点击", "点击鼠标所在位置" },
                { "滚轮滚动", "滚动鼠标滚轮，支持垂直与水平方向滚动" } } },
        { "键盘操作",
            { { "键盘点击", "支持键盘所有按键模拟，支持按住抬起等" },
                { "快捷输入", "将指定内容向光标所在处模拟输入" },
                { "快捷按键", "使用功能快捷键，包括复制，粘贴等" } } },
        { "图色识别",
            { { "找图", "" }, { "找色", "" },
                { "文字识别", "识别指定区域内特定文本，建议选择色差较大的区域" },
                { "匹配颜色", "检查指定坐标上的颜色是否与设定的颜色相匹配" } } },
        { "等待任务", { { "等待", "等待一会执行下一个任务" }, { "随机等待", "随机生成一个等待时间" } } },
        { "流程任务",
            { { "插入鼠标回放", "运行鼠标录制文件" }, { "插入鼠标宏", "插入鼠标宏文件" },
                { "循环", "重复跳转到所指定的动作循环执行" },
                { "跳转到指定步骤", "跳转到指定的步骤后继续执行" },
                { "判断跳转", "如果满足某一个指定条件执行指定步骤" },
                { "结束宏运行", "添加并运行到该动作后，将直接停止本宏或整个宏文件的执行" } } },
        { "常用任务",
            { { "启动/关闭程序", "自动启动或关闭指定的软件程序" },
                { "打开网页", "使用默认浏览器，自动打开指定网页" }, { "打开文件", "自动打开指定文件" },
                { "关机/重启/休眠", "一般用于宏运行完后" } } },
    };
    return groups;
}

} // namespace

QList<CatalogueGroup> buildActionCatalogue()
{
    QList<CatalogueGroup> catalogue;
    for (const GroupText &g : catalogueTexts()) {
        // Entries are filled in below, one per kind in table order.
        CatalogueGroup group { QString::fromUtf8(g.caption), {} };
        for (const KindText &k : g.kinds)
            group.entries.append({ QString::fromLatin1(kEntryIcon), QString::fromUtf8(k.title),
                QString::fromUtf8(k.description) });
        catalogue.append(group);
    }
    return catalogue;
}

MacroItem::MacroItem(
    const QString &iconPath, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setFixedSize(220, 23);
    // A plain QWidget subclass paints its style-sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromUtf8(kWhiteSheet));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    titleButton.setText(title);
    titleButton.setIcon(QIcon(iconPath));
    titleButton.setIconSize(QSize(16, 16));
    titleButton.setFixedHeight(16);
    helpButton.setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/prompt.png")));
    helpButton.setIconSize(QSize(16, 16));
    helpButton.setFixedSize(16, 16);
    helpButton.setToolTip(description);
    addButton.setText(QStringLiteral("添加"));
    addButton.setFixedSize(48, 23);
    addButton.setStyleSheet(
        QStringLiteral("QPushButton {border-radius: 6px;font: 16px \"黑体\";color: #3670F7; "
                       "background-color: transparent;border: 1px solid #3670F7;} "
                       "QPushButton:hover{ background-color: #eeeeee;}"));
    // Not auto-default, so pressing Enter inside a dialog does not click these buttons.
    for (QPushButton *b : { &titleButton, &helpButton, &addButton })
        b->setAutoDefault(false);
    layout->addWidget(&titleButton);
    layout->addWidget(&helpButton);
    layout->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(&addButton);
}

MacroTitleItem::MacroTitleItem(const QString &caption, QWidget *body, QWidget *parent)
    : MyWidget(0, parent)
    , m_body(body)
{
    setFixedSize(220, 23);
    setStyleSheet(QString::fromUtf8(kWhiteSheet));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    captionLabel.setText(caption);
    layout->addWidget(&captionLabel);
    layout->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    arrowLabel.setPixmap(QPixmap(QStringLiteral(":/Plenvo/images/xiafan.png")));
    layout->addWidget(&arrowLabel);
    // Clicking anywhere on the header toggles its group.
    connect(this, &MyWidget::clicked, this, &MacroTitleItem::toggle);
}

void MacroTitleItem::toggle()
{
    if (!m_body)
        return;
    // isVisibleTo checks the body's own hidden state, whether or not the whole panel is on screen.
    if (m_body->isVisibleTo(m_body->parentWidget()))
        collapse();
    else
        expand();
}

void MacroTitleItem::expand()
{
    if (m_body)
        m_body->show();
    arrowLabel.setPixmap(QPixmap(QStringLiteral(":/Plenvo/images/xiafan.png")));
}

void MacroTitleItem::collapse()
{
    if (m_body)
        m_body->hide();
    // The arrow image changes with each state: xiafan when expanded, shangfan when collapsed.
    arrowLabel.setPixmap(QPixmap(QStringLiteral(":/Plenvo/images/shangfan.png")));
}

void EditMacro::buildCataloguePanel()
{
    catalogueArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catalogueArea.setFixedWidth(240);
    catalogueArea.setWidgetResizable(true);
    catalogueArea.setStyleSheet(QString::fromUtf8(kWhiteSheet));
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 14, 10, 14);
    layout->setSpacing(14);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(0);
    QWidget *searchBox = buildSearchBox(catalogueSearchButton, catalogueSearchEdit, QSize(170, 32));
    searchRow->addWidget(searchBox);
    searchRow->addStretch();
    auto *searchIcon = new QLabel;
    searchIcon->setFixedSize(16, 16);
    searchIcon->setPixmap(QPixmap(QStringLiteral(":/operate/photo/operate/search.png")));
    searchRow->addWidget(searchIcon);
    layout->addLayout(searchRow);

    for (const CatalogueGroup &group : buildActionCatalogue()) {
        auto *body = new QWidget;
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        // The header gets the panel as parent; the body gets its parent when it is added to the
        // layout.
        auto *header = new MacroTitleItem(group.caption, body, panel);
        categoryHeaders << header;
        layout->addWidget(header);
        layout->addWidget(body);
        for (const CatalogueEntry &entry : group.entries) {
            auto *item = new MacroItem(entry.value(0), entry.value(1), entry.value(2));
            // The index counts across groups: the mouse rows are 0-2, the keyboard rows 3-5, and
            // so on.
            item->index = catalogueEntries.size();
            catalogueEntries << item;
            bodyLayout->addWidget(item);
        }
    }
    // The oversized spacer takes the leftover height, so the groups stay at the top of the panel.
    layout->addSpacerItem(new QSpacerItem(10000, 10000, QSizePolicy::Expanding, QSizePolicy::Expanding));
    catalogueArea.setWidget(panel);
}

void EditMacro::connectCatalogue()
{
    // Enter in the search field acts as a click on the search button.
    connect(&catalogueSearchEdit, &QLineEdit::returnPressed, &catalogueSearchButton, &QPushButton::click);
    connect(&catalogueSearchButton, &QPushButton::clicked, this, &EditMacro::filterCatalogue);
    for (MacroItem *item : qAsConst(catalogueEntries))
        connect(
            &item->addButton, &QPushButton::clicked, this, [this, item] { openActionDialog(item->index); });
}

void EditMacro::filterCatalogue()
{
    const QString query = catalogueSearchEdit.text();
    for (MacroItem *item : qAsConst(catalogueEntries))
        item->setVisible(matchesSearch(query, item->title()));
    for (MacroTitleItem *header : qAsConst(categoryHeaders))
        header->setVisible(query.isEmpty());
}

void EditMacro::openActionDialog(int i)
{
    // Indexes outside the catalogue are ignored.
    if (i < 0 || i >= catalogueEntries.size())
        return;
    const int kind = catalogueEntries.at(i)->index;
    // The step-list view is a temporary that lives only through the factory call, which is enough,
    // since dialogs read the step count while they build.
    std::unique_ptr<ActionDialog> dialog = createActionDialog(kind, StepListRef(m_steps));
    // A kind the factory cannot build gives a null dialog, and nothing opens.
    if (!dialog)
        return;
    connect(dialog.get(), &ActionDialog::senderPointer, this,
        [this](const MacroDialogNode &made) { addNode(made); });
    // The unique_ptr destroys the dialog when this method returns.
    runListed(*dialog);
}
