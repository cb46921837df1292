/*
 * Builds the frameless macro editor window and handles its title, name, tool and step-list bars,
 * loading the file, saving, renaming, maximising and dragging. The constructor builds the widgets,
 * fills the step list from the file through the engine's reader, and only then wires the buttons,
 * so the signals find every widget in place. Save writes the editor's own step list through the
 * engine's writer and announces the name. Renaming checks the name against the characters a file
 * name cannot hold. Every modal dialog opened here runs through runListed, so the window list
 * names it while it is open.
 */
#include "editor/edit_macro.h"

#include "editor/editor_log.h"
#include "engine/macro_runner.h"
#include "services/editor_account_area.h"
#include "widgets/button_defaults.h"
#include "widgets/dialog_frame.h"
#include "widgets/page_windows.h"
#include "widgets/panel_shadow.h"
#include "widgets/prompt_dialog.h"
#include "widgets/style_sheets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

// The window's icons live in the library's own resource file, whose initialiser the linker
// would drop from the static library.
static void registerEditorResources()
{
    // The function-local static runs the registration once, on the first editor built, however
    // many editors are opened later.
    static const bool done = [] {
        Q_INIT_RESOURCE(editor);
        return true;
    }();
    Q_UNUSED(done);
}

// Both flags are shared by every editor, so toggleMaximized reads the state left by whichever
// editor toggled last.
bool EditMacro::s_maximised = false;
bool EditMacro::s_batchEdit = false;

namespace {

const char *const kPanelSheet = "QWidget{background-color: #F5F6FA;border: 0px;border-radius: 6px;"
                                "font: 16px \"黑体\";color: rgb(93, 100, 129);}";
const char *const kWhiteSheet = "QWidget{background-color: #ffffff;border: 0px;border-radius: 6px;"
                                "font: 16px \"黑体\";color: rgb(93, 100, 129);}";
const char *const kTitleButtonSheet
    = "QPushButton{background: #ffffff;border: 0px;} QPushButton:hover{background: #bbbbbb;border: 0px;}";
const char *const kSearchBoxSheet = "QWidget #gg{background-color: #ffffff;border: 1px solid #dddddd;"
                                    "border-radius: 6px;font: 16px \"黑体\";color: rgb(93, 100, 129);}";
const char *const kBorderedSheet = "QPushButton{border: 1px solid #dddddd;border-radius: 6px;"
                                   "background-color: #ffffff;padding: 2px 8px;}";
// The characters a macro name cannot hold: it is also the file's name.
const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

// Gives a bar its fixed height and an even margin on each side: h left and right, v top and
// bottom.
QHBoxLayout *barLayout(QWidget *bar, int height, int h, int v)
{
    bar->setFixedHeight(height);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(h, v, h, v);
    return layout;
}

// The button is as large as its icon, so no padding shows around it.
void iconButton(QPushButton *b, const QString &icon, QSize size)
{
    b->setIcon(QIcon(icon));
    b->setIconSize(size);
    b->setFixedSize(size);
}

} // namespace

EditMacro::EditMacro(MacroEditInfo editInfo, QWidget *parent)
    : QDialog(parent)
    , info(std::move(editInfo))
{
    // Runs before buildForm because the bars load their icons from the resource file while they
    // are built.
    registerEditorResources();
    if (info.windowList)
        info.windowList->append(this);
    // buildForm must come first: buildStepPanel points the step list at m_steps, and
    // createNodeList then inserts into both.
    buildForm();
    createNodeList();
    buildCataloguePanel();
    // connectSignals uses titleButtons.at(3) to at(5), which exist only after buildTitleBar has
    // made all six.
    connectSignals();
    connectCatalogue();
    // Comes after every button is built, so none of them takes an Enter press as the dialog's
    // default.
    clearAutoDefault(this);
    m_account = new EditorAccountArea(this, info.userState, info.windowList, titleButtons, &userNameLabel);
    m_account->refresh(1);
}

EditMacro::~EditMacro()
{
    // m_runner is a QPointer, so it is null here once the runner has already been destroyed.
    if (m_runner) {
        // The run works on its own copy of the steps and deletes itself once its thread has
        // ended; the ball must not go on counting for a run nobody can stop any more.
        m_runner->stopAndDelete();
        m_runner = nullptr;
        setBallIdle();
    }
    // The account menu is shared with the main window and outlives the editor.
    if (m_account)
        m_account->releaseMenu();
    // Leaves the shared window list without an entry for this window once it is gone.
    if (info.windowList)
        info.windowList->removeAll(this);
}

void EditMacro::buildForm()
{
    setWindowTitle(QStringLiteral("Tavrin鼠标连点器"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // With the 10-pixel inset of the panel, the minimum 1190 x 789 window gives a 1170 x 769
    // panel.
    setMinimumSize(1190, 789);
    resize(1190, 789);

    contentPanel = new QWidget(this);
    contentPanel->setStyleSheet(QString::fromUtf8(kPanelSheet));
    auto *rows = new QVBoxLayout(contentPanel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(buildTitleBar());
    rows->addWidget(buildNameBar());
    rows->addWidget(buildToolBar());

    auto *lower = new QHBoxLayout;
    lower->setContentsMargins(20, 20, 20, 20);
    lower->addWidget(&catalogueArea);
    // Stretch factor 1 gives the step panel all the width the catalogue area does not take.
    lower->addWidget(buildStepPanel(), 1);
    rows->addLayout(lower, 1);
    // The 10-pixel gap on each side of the transparent window leaves room for the panel's shadow;
    // resizeEvent keeps the same inset.
    contentPanel->setGeometry(10, 10, width() - 20, height() - 20);
    plenvo::addPanelShadow(contentPanel);
}

QWidget *EditMacro::buildTitleBar()
{
    auto *bar = new QWidget;
    bar->setStyleSheet(QString::fromUtf8(kWhiteSheet));
    QHBoxLayout *layout = barLayout(bar, 48, 20, 12);
    layout->addWidget(new QLabel(QStringLiteral("鼠标录制编辑")));
    layout->addStretch();
    // The null entry becomes the text log-in button, so titleButtons ends up as avatar, log-in,
    // menu, minimise, maximise, close, matching the indices connectSignals uses.
    const char *const icons[] = { ":/title/photo/title/title.png", nullptr, ":/title/photo/title/more.png",
        ":/title/photo/title/min.png", ":/title/photo/title/max.png", ":/title/photo/title/close.png" };
    for (const char *icon : icons) {
        auto *b = new QPushButton;
        b->setAutoDefault(false);
        if (icon) {
            iconButton(b, QString::fromLatin1(icon), QSize(24, 24));
            b->setStyleSheet(QString::fromUtf8(kTitleButtonSheet));
        } else {
            b->setText(QStringLiteral("登录享受更多权益"));
            b->setFixedHeight(24);
            b->setStyleSheet(
                QStringLiteral("QPushButton{background: transparent;border: 0px;font: 14px \"黑体\";}"
                               "QPushButton:hover{background: #bbbbbb;}"));
        }
        titleButtons << b;
        layout->addWidget(b);
        // Places the user-name label right after the first button; it starts hidden.
        if (titleButtons.size() == 1) {
            userNameLabel.hide();
            layout->addWidget(&userNameLabel);
        }
    }
    return bar;
}

QWidget *EditMacro::buildNameBar()
{
    auto *bar = new QWidget;
    QHBoxLayout *layout = barLayout(bar, 52, 30, 10);
    nameLabel.setText(info.name);
    layout->addWidget(&nameLabel);
    iconButton(&renameButton, QStringLiteral(":/operate/photo/operate/edit.png"), QSize(24, 24));
    renameButton.setStyleSheet(QStringLiteral("QPushButton{background: transparent;border: 0px;}"));
    layout->addWidget(&renameButton);
    layout->addStretch();
    saveButton.setText(QStringLiteral("保存"));
    saveButton.setFixedSize(120, 32);
    saveButton.setStyleSheet(
        QStringLiteral("QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #ffffff; "
                       "background-color: #3670F7;border: 0px solid #8f8f91;} "
                       "QPushButton:pressed{ background-color: #35c9ff;}"));
    layout->addWidget(&saveButton);
    return bar;
}

QWidget *EditMacro::buildToolBar()
{
    auto *bar = new QWidget;
    bar->setStyleSheet(QString::fromUtf8(kWhiteSheet));
    QHBoxLayout *layout = barLayout(bar, 63, 30, 10);
    layout->addWidget(new QLabel(QStringLiteral("撤销")));
    iconButton(&undoButton, QStringLiteral(":/title/photo/title/撤销.png"), QSize(20, 20));
    layout->addWidget(&undoButton);
    layout->addWidget(new QLabel(QStringLiteral("返回")));
    iconButton(&redoButton, QStringLiteral(":/title/photo/title/恢复.png"), QSize(20, 20));
    layout->addWidget(&redoButton);
    // Both start disabled because the undo and redo stacks are empty when the window opens.
    undoButton.setEnabled(false);
    redoButton.setEnabled(false);
    layout->addStretch();
    runButton.setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/run1.png")));
    runButton.setStyleSheet(QStringLiteral("QPushButton{background-color: #3670F7;border-radius: 6px;"
                                           "font: 16px \"黑体\";color: #ffffff;border: 0px;}"));
    // Sets the caption and the width from the run hot key before the window is first shown.
    updateRunButtonText();
    layout->addWidget(&runButton);
    return bar;
}

QWidget *EditMacro::buildStepPanel()
{
    auto *panel = new QWidget;
    panel->setMinimumSize(920, 566);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 14, 10, 14);

    auto *listBar = new QWidget;
    QHBoxLayout *bar = barLayout(listBar, 52, 0, 0);
    QWidget *searchBox = buildSearchBox(stepSearchButton, stepSearchEdit, QSize(180, 28));
    bar->addWidget(searchBox);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("添加到")));
    addToRowBox.setFixedSize(56, 30);
    addToRowBox.setStyleSheet(MyDefine::styleSheets()[StyleSheetSet::SpinBox]);
    // The value -1 selects the last row, as the label beside the box says.
    addToRowBox.setRange(-1, 1);
    addToRowBox.setValue(-1);
    bar->addWidget(&addToRowBox);
    bar->addWidget(new QLabel(QStringLiteral("行（0:第一行，-1:最后一行）")));
    batchEditButton.setText(QStringLiteral("批量编辑"));
    batchEditButton.setIcon(QIcon(QStringLiteral(":/operate/photo/operate/edit1.png")));
    batchEditButton.setIconSize(QSize(20, 20));
    clearButton.setText(QStringLiteral("清空"));
    clearButton.setIcon(QIcon(QStringLiteral(":/operate/photo/operate/close.png")));
    clearButton.setIconSize(QSize(20, 20));
    cancelButton.setText(QStringLiteral("取消"));
    deleteButton.setText(QStringLiteral("删除"));
    for (QPushButton *b : { &batchEditButton, &clearButton, &cancelButton, &deleteButton }) {
        b->setStyleSheet(QString::fromUtf8(kBorderedSheet));
        bar->addWidget(b);
    }
    // Cancel and Delete start hidden; Cancel only re-clicks Batch edit, so leaving batch mode goes
    // through toggleBatchEdit as well.
    cancelButton.hide();
    deleteButton.hide();
    column->addWidget(listBar);

    stepList.setStyleSheet(MyDefine::styleSheets()[StyleSheetSet::GreyListPanel]);
    // The list widget works on the same StepList the editor saves and runs, so rows and steps must
    // change together.
    stepList.setStepListRef(&m_steps);
    column->addWidget(&stepList, 1);
    return panel;
}

QWidget *EditMacro::buildSearchBox(QPushButton &button, QLineEdit &edit, QSize size)
{
    auto *box = new QWidget;
    // The name matches the "#gg" selector of kSearchBoxSheet, so the border and rounding apply to
    // the box alone and not to its button and edit.
    box->setObjectName(QStringLiteral("gg"));
    box->setFixedSize(size);
    // Without this attribute a plain QWidget does not paint the background its style sheet gives
    // it.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QString::fromUtf8(kSearchBoxSheet));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 0, 10, 0);
    iconButton(&button, QStringLiteral(":/operate/photo/operate/search.png"), QSize(14, 14));
    button.setStyleSheet(QStringLiteral("QPushButton{background: transparent;border: 0px;}"));
    edit.setPlaceholderText(QStringLiteral("搜索动作..."));
    edit.setStyleSheet(QStringLiteral("QLineEdit{border: 0px;background: transparent;}"));
    layout->addWidget(&button);
    layout->addWidget(&edit);
    return box;
}

void EditMacro::createNodeList()
{
    // Brackets the bulk insertion so the list is updated once, not once per step.
    stepList.beginUpdate();
    const MacroFileStatus status
        = loadMacroFile(info.path, [this](const MacroDialogNode &node) { insertNode(node, false); });
    stepList.endUpdate();
    // A file that fails to load is only logged; the editor still opens with whatever steps were
    // inserted before the failure.
    if (status != MacroFileStatus::ok)
        qCWarning(lcEditor) << "macro file" << info.path << "not loaded, status" << int(status);
}

void EditMacro::connectSignals()
{
    connect(titleButtons.at(5), &QPushButton::clicked, this, &EditMacro::onClose);
    connect(titleButtons.at(4), &QPushButton::clicked, this, &EditMacro::toggleMaximized);
    connect(titleButtons.at(3), &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(&runButton, &QPushButton::clicked, this, &EditMacro::onRun);
    connect(&renameButton, &QPushButton::clicked, this, &EditMacro::renameMacro);
    connect(&saveButton, &QPushButton::clicked, this, &EditMacro::saveFile);
    connect(&undoButton, &QPushButton::clicked, this, &EditMacro::undo);
    connect(&redoButton, &QPushButton::clicked, this, &EditMacro::redo);
    connect(&cancelButton, &QPushButton::clicked, &batchEditButton, &QPushButton::click);
    connect(&deleteButton, &QPushButton::clicked, this, &EditMacro::deleteCheckedSteps);
    connect(&batchEditButton, &QPushButton::clicked, this, &EditMacro::toggleBatchEdit);
    connect(&clearButton, &QPushButton::clicked, this, &EditMacro::confirmClearAll);
    // Pressing Return in the search edit goes through the search button, so both paths run
    // filterSteps.
    connect(&stepSearchEdit, &QLineEdit::returnPressed, &stepSearchButton, &QPushButton::click);
    connect(&stepSearchButton, &QPushButton::clicked, this, &EditMacro::filterSteps);
    connect(&stepList, &MyScrollArea::swpSignalse, this, &EditMacro::onRowsSwapped);
    connect(&stepList, &MyScrollArea::removeSinalse, this, &EditMacro::onRemoveStep);
    connect(&stepList, &MyScrollArea::quorelSinalse, this, &EditMacro::onStepEdited);
    connect(&stepList, &MyScrollArea::addItemSignalse, this, &EditMacro::onAddStep);
}

void EditMacro::onClose()
{
    // Emitted before close, so receivers still see a live editor.
    emit closeSignalse();
    close();
}

void EditMacro::toggleMaximized()
{
    if (s_maximised) {
        showNormal();
        s_maximised = false;
    } else {
        showMaximized();
        s_maximised = true;
    }
}

bool EditMacro::saveFile()
{
    // Writes m_steps under info's path and name, which renameMacro and setMacroName may have
    // changed since the file was opened.
    const MacroFileStatus status = saveMacroFile(m_steps, info);
    // On failure the user gets a prompt and no saveSignalse is sent, so listeners never hear of a
    // save that did not happen.
    if (status != MacroFileStatus::ok) {
        qCWarning(lcEditor) << "macro file" << info.path << "not saved, status" << int(status);
        showPrompt(QStringLiteral("文件不可用"));
        return false;
    }
    emit saveSignalse(info.name);
    return true;
}

// The macro page renamed the file: the caption and the next save carry the new name.
void EditMacro::setMacroName(const QString &name)
{
    info.name = name;
    nameLabel.setText(name);
}

void EditMacro::renameMacro()
{
    // The dialog lives on the stack: the lambda below captures it and the edit by reference, which
    // holds because runListed runs it modally before this method returns.
    BaseDialog box(QStringLiteral("名字编辑"), this);
    box.setWindowFlag(Qt::FramelessWindowHint);
    box.setStyleSheet(QStringLiteral("QWidget{background-color: #eeeeee;border: 0px;border-radius: 6px;"
                                     "font: 16px \"黑体\";color: rgb(93, 100, 129);}"));
    auto *layout = new QVBoxLayout(&box.content);
    layout->setContentsMargins(20, 10, 20, 10);
    auto *edit = new QLineEdit(nameLabel.text());
    edit->setFixedHeight(40);
    edit->setStyleSheet(QStringLiteral("QWidget{background-color: #ffffff;border: 1px;border-radius: 6px;"
                                       "font: 16px \"黑体\";color: rgb(93, 100, 129);}"));
    layout->addWidget(edit);
    box.setContentSize(300, 100);
    // The name is also the file's name (the macro page renames the file to it): it is checked
    // as a new file's name is.
    connect(&box.okButton, &QPushButton::clicked, &box, [&] {
        const QString name = edit->text();
        // An empty name is ignored and the dialog stays open.
        if (name.isEmpty())
            return;
        for (QChar c : name)
            if (kForbidden.contains(c) || c.isNull()) {
                QStringList chars;
                for (QChar f : kForbidden)
                    chars << QString(f);
                showPrompt(QStringLiteral("文件名不能包含下列任何字符：") + chars.join(' '));
                return;
            }
        // Only the caption and info.name change here; the file on disk takes the name at the next
        // Save or Run.
        info.name = name;
        nameLabel.setText(name);
        box.hide();
    });
    connect(&box.cancelButton, &QPushButton::clicked, &box, &QDialog::hide);
    runListed(box);
}

void EditMacro::runListed(QDialog &dialog)
{
    pagewindows::runModal(dialog, this, info.windowList);
}

void EditMacro::showPrompt(const QString &text)
{
    MyPrompt prompt(text, false);
    runListed(prompt);
}

void EditMacro::mousePressEvent(QMouseEvent *e)
{
    // Pressing starts the window drag, since a frameless window has no system title bar to drag
    // by.
    m_drag.press(this, e);
}

void EditMacro::mouseMoveEvent(QMouseEvent *e)
{
    m_drag.move(this, e);
}

void EditMacro::mouseReleaseEvent(QMouseEvent *)
{
    // A release without an active drag, such as one after a press the drag did not start on, is
    // ignored.
    if (m_drag.active())
        m_drag.release(this);
}

void EditMacro::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Guarded because resize events can come before buildForm has created the panel.
    if (contentPanel)
        contentPanel->setGeometry(10, 10, width() - 20, height() - 20);
}
