// The dialog frame, the prompt, the shared style sheets, the fonts and images they use, and the
// drag rule of frameless windows.
#include "support/text_fit_check.h"
#include "widgets/dialog_frame.h"
#include "widgets/gui_setup.h"
#include "widgets/prompt_dialog.h"
#include "widgets/style_sheets.h"
#include "widgets/text_fit.h"
#include "widgets/window_geometry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Filled by collectStyleWarnings only while it is installed as the message handler.
// styleSheetsParse clears it before each row.
QStringList g_styleWarnings;

// Keeps only warning-level messages that mention "stylesheet" in any letter case. Every message,
// kept or not, is swallowed here and not passed to the previous handler.
void collectStyleWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg && msg.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
        g_styleWarnings << msg;
}

// The held buttons follow Qt's convention: a release reports no buttons, while press and move
// report the given button. The event is delivered synchronously, so the target has handled it when
// this returns.
void sendMouse(QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A move to a global position, delivered to the window as the X server would.
void sendMoveTo(QWidget *window, QPoint global)
{
    // Carries the left button as held with no triggering button, so the window treats it as a drag
    // step. The local position is recomputed from the window's current place, which changes as it
    // is dragged.
    QMouseEvent e(QEvent::MouseMove, window->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(window, &e);
}

// 0 gives a BaseDialog with 300x100 content. Any other value gives a MyPrompt whose check box is
// not shown.
std::unique_ptr<QDialog> makeFrame(int which)
{
    if (which == 0) {
        auto d = std::make_unique<BaseDialog>(QStringLiteral("鼠标移动"));
        d->setContentSize(300, 100);
        return d;
    }
    return std::make_unique<MyPrompt>(QStringLiteral("确定删除吗？"), false);
}

// Visibility is only meaningful after the dialog is shown, so callers use this after
// qWaitForWindowExposed.
QList<QPushButton *> visibleButtons(QWidget *w)
{
    QList<QPushButton *> out;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->isVisible())
            out << b;
    return out;
}

} // namespace

class TestDialogFrames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void chineseCaptionsUseSubstitutedFont_data();
    void chineseCaptionsUseSubstitutedFont();
    void resourceImages_data();
    void resourceImages();
    void styleSheetTable();
    void styleSheetsParse_data();
    void styleSheetsParse();

    void baseDialogSizes();
    void baseDialogCloseEndsExec();
    void returnPressesNoButton_data();
    void returnPressesNoButton();

    void dragRule_data();
    void dragRule();
    void keepTopEdgeOnScreen_data();
    void keepTopEdgeOnScreen();
    void keepOnParentScreen_data();
    void keepOnParentScreen();
    void dialogOpensOnItsParentsScreen();
    void textFit_data();
    void textFit();

    void promptLayout();
    void promptSignals_data();
    void promptSignals();
    void promptEndsExecAfterSignal();
    void promptButtonsRelabelledThroughProperties();
    void promptWrapsLongText();
};

// Font substitutions and resources must be installed before any test builds widgets, sheets or
// pixmaps that name those fonts or ":/..." paths.
void TestDialogFrames::initTestCase()
{
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
}

void TestDialogFrames::chineseCaptionsUseSubstitutedFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("黑体") << QStringLiteral("黑体");
    QTest::newRow("SimHei") << QStringLiteral("SimHei");
}

// Both the Chinese family name and its Latin alias must resolve to the same substituted family at
// 16 px.
void TestDialogFrames::chineseCaptionsUseSubstitutedFont()
{
    QFETCH(QString, family);
    QFont f(family);
    f.setPixelSize(16);
    QCOMPARE(QFontInfo(f).family(), QStringLiteral("WenQuanYi Zen Hei"));

    // A caption styled like the frames' ("font: 16px "黑体"") is set in that font, one em per
    // Chinese character.
    QLabel label(QStringLiteral("提示"));
    // ensurePolished applies the style sheet now, so label.font() already reflects it.
    label.setStyleSheet(QStringLiteral("QLabel {font: 16px \"%1\";}").arg(family));
    label.ensurePolished();
    QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("WenQuanYi Zen Hei"));
    // At 16 px, one em per character, the two characters advance 32 px.
    QCOMPARE(QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("提示")), 32);
}

// Each row is a resource path and the exact pixel size it must load at. The six operate icons
// share one path pattern and are all 28x28.
void TestDialogFrames::resourceImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("close") << ":/title/photo/title/close.png" << QSize(23, 23);
    QTest::newRow("logo") << ":/title/photo/title/logol.png" << QSize(32, 32);
    QTest::newRow("logo accent") << ":/title/photo/title/logo_accent.png" << QSize(32, 32);
    QTest::newRow("logo disc") << ":/title/photo/title/logo_disc.png" << QSize(32, 32);
    for (const char *name : { "set", "close", "file", "more", "copy", "move" })
        QTest::newRow(name) << QStringLiteral(":/operate/photo/operate/%1.png").arg(QLatin1String(name))
                            << QSize(28, 28);
    QTest::newRow("combo arrow") << ":/homePage/photo/homePage/xioala.png" << QSize(10, 6);
    QTest::newRow("check yes") << ":/homePage/photo/homePage/checkBocYes.png" << QSize(16, 16);
    QTest::newRow("check no") << ":/homePage/photo/homePage/checkBocNo.png" << QSize(16, 16);
    QTest::newRow("spin up") << ":/Plenvo/images/shangfan.png" << QSize(16, 14);
    QTest::newRow("spin down") << ":/Plenvo/images/xiafan.png" << QSize(16, 14);
    QTest::newRow("radio off") << ":/Plenvo/images/dxwxz.png" << QSize(16, 16);
    QTest::newRow("radio on") << ":/Plenvo/images/dxxz.png" << QSize(16, 16);
    QTest::newRow("cross-hair") << QStringLiteral(":/macro/photo/macro/定位.png") << QSize(24, 24);
}

void TestDialogFrames::resourceImages()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QPixmap p(path);
    // A null pixmap means the resource is missing or not decodable. The path is printed so the
    // failing row is clear.
    QVERIFY2(!p.isNull(), qPrintable(path));
    QCOMPARE(p.size(), size);
}

void TestDialogFrames::styleSheetTable()
{
    // styleSheets() hands out one shared set: two calls return the same address.
    const StyleSheetSet &sheets = MyDefine::styleSheets();
    QCOMPARE(&sheets, &MyDefine::styleSheets());
    QCOMPARE(sheets.at(2),
        QStringLiteral("QCheckBox::indicator:checked {border-image: "
                       "url(:/homePage/photo/homePage/checkBocYes.png);}QCheckBox::indicator:"
                       "unchecked {border-image: url(:/homePage/photo/homePage/checkBocNo.png);}"));
    QCOMPARE(sheets.at(7), QStringLiteral("QWidget{background-color: #ffffff; border-radius: 6px;}"));
    QCOMPARE(sheets.at(9),
        QStringLiteral("QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #ffffff; "
                       "background-color: #3670F7;border: 0px solid #8f8f91;} "
                       "QPushButton:pressed{ background-color: #35c9ff;}"));
    // The long sheets are single lines whose declarations are separated by tabs.
    for (int i : { 0, 1, 3, 4, 5 }) {
        QVERIFY2(!sheets.at(i).contains(QLatin1Char('\n')), qPrintable(QString::number(i)));
        QVERIFY2(sheets.at(i).contains(QLatin1String(";\t")), qPrintable(QString::number(i)));
    }
    // Sheet 4 is told apart from sheet 3 by the #aaaaaa colour.
    QVERIFY(sheets.at(4).contains(QLatin1String("#aaaaaa")));
    QVERIFY(!sheets.at(3).contains(QLatin1String("#aaaaaa")));
    // Indices outside the table, below zero or past the end, give an empty sheet rather than
    // failing.
    QVERIFY(sheets.at(-1).isEmpty());
    QVERIFY(sheets.at(10).isEmpty());
}

void TestDialogFrames::styleSheetsParse_data()
{
    QTest::addColumn<int>("index");
    // One row per index from 0 to kCount - 1, so a sheet added to the set is covered without
    // editing this test.
    for (int i = 0; i < StyleSheetSet::kCount; ++i)
        QTest::newRow(qPrintable(QString::number(i))) << i;
}

// A typo in a sheet makes Qt drop all of it with a warning; every sheet must apply.
void TestDialogFrames::styleSheetsParse()
{
    QFETCH(int, index);
    // The host holds one widget of each kind the sheets style, so each selector meets a widget
    // when the sheet is polished.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(new QComboBox);
    layout->addWidget(new QSpinBox);
    layout->addWidget(new QCheckBox(QStringLiteral("选中")));
    layout->addWidget(new QRadioButton(QStringLiteral("单选")));
    layout->addWidget(new QListWidget);
    layout->addWidget(new QPushButton(QStringLiteral("按钮")));
    g_styleWarnings.clear();
    // The handler is installed only around applying, showing and polishing, and the old one is
    // restored before the verdict. Warnings from elsewhere are therefore not blamed on the sheet.
    const QtMessageHandler old = qInstallMessageHandler(collectStyleWarnings);
    host.setStyleSheet(MyDefine::styleSheets().at(index));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Forces every child to apply the sheet now, so any parse warning is emitted before the
    // handler is removed.
    for (QWidget *w : host.findChildren<QWidget *>())
        w->ensurePolished();
    qInstallMessageHandler(old);
    QVERIFY2(g_styleWarnings.isEmpty(), qPrintable(g_styleWarnings.join('\n')));
}

void TestDialogFrames::baseDialogSizes()
{
    BaseDialog d(QStringLiteral("鼠标点击"));
    // A frameless tool window with a translucent background; the 20 px outer margin is what the
    // dialog draws around its panel.
    QVERIFY(d.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(d.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(d.testAttribute(Qt::WA_TranslucentBackground));
    // Before the owner sizes it: the default panel plus the 20 px margin all round.
    QCOMPARE(d.size(), d.outerPanel->size() + QSize(40, 40));
    QCOMPARE(d.outerPanel->pos(), QPoint(20, 20));

    d.setContentSize(300, 100);
    // Content 300x100 gives a 300x189 panel; adding the 20 px margin on each side gives 340x229.
    QCOMPARE(d.size(), QSize(340, 229));
    QCOMPARE(d.outerPanel->size(), QSize(300, 189));
    QCOMPARE(d.innerPanel->size(), QSize(300, 189));
    QCOMPARE(d.titleLabel->text(), QStringLiteral("鼠标点击"));
    QCOMPARE(d.cancelButton.text(), QStringLiteral("取消"));
    QCOMPARE(d.okButton.text(), QStringLiteral("确定"));
    QCOMPARE(d.cancelButton.size(), QSize(92, 32));
    QCOMPARE(d.okButton.size(), QSize(92, 32));
    QCOMPARE(d.closeButton->size(), QSize(23, 23));
    QVERIFY(!d.closeButton->icon().isNull());
    QVERIFY(d.content.styleSheet().endsWith(QLatin1String("} ")));

    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Heights only settle after the layout has run, so these checks follow show().
    QCOMPARE(d.buttonBar->height(), 50);
    QCOMPARE(d.buttonBar->parentWidget(), d.innerPanel);
    QCOMPARE(d.content.parentWidget(), d.innerPanel);
    // Title bar 47 + button bar 50 inside a 189 px panel.
    QCOMPARE(d.buttonBar->geometry().bottom(), 188);
    QCOMPARE(d.content.geometry().top(), 47);
}

void TestDialogFrames::baseDialogCloseEndsExec()
{
    BaseDialog d(QStringLiteral("等待"));
    d.setContentSize(200, 60);
    // Queued with a zero timer so the click runs inside exec()'s own event loop. exec() must then
    // return and leave the dialog hidden.
    QTimer::singleShot(0, d.closeButton, &QPushButton::click);
    d.exec();
    QVERIFY(d.isHidden());
}

void TestDialogFrames::returnPressesNoButton_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("BaseDialog") << 0;
    QTest::newRow("MyPrompt") << 1;
}

// No button is the default: Return neither closes the dialog nor presses anything.
void TestDialogFrames::returnPressesNoButton()
{
    QFETCH(int, which);
    // 0 gives a BaseDialog, 1 gives a MyPrompt.
    auto d = makeFrame(which);
    if (which == 0) {
        // Buttons the owner adds to the content are covered too.
        auto *b = new QPushButton(QStringLiteral("测试"), &static_cast<BaseDialog *>(d.get())->content);
        b->move(10, 10);
    }
    int clicks = 0;
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    for (QPushButton *b : d->findChildren<QPushButton *>()) {
        // In a QDialog an autoDefault button becomes the default when it has focus, and Return
        // would press it. Every button must be neither default nor autoDefault.
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->text()));
        connect(b, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    }
    QVERIFY(!visibleButtons(d.get()).isEmpty());
    // Each visible button in turn gets focus and receives both Return and keypad Enter; finally
    // the dialog itself gets Return.
    for (QPushButton *b : visibleButtons(d.get())) {
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
        QTest::keyClick(b, Qt::Key_Enter);
    }
    QTest::keyClick(d.get(), Qt::Key_Return);
    // No clicked signal from any button, and the dialog is still shown.
    QCOMPARE(clicks, 0);
    QVERIFY(d->isVisible());
}

void TestDialogFrames::dragRule_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("pressY");
    QTest::addColumn<QPoint>("moveBy");
    // Each row is a press at x 100 and a dialog-local y, a move by moveBy in two halves, and a
    // release. The expected position is measured from the start at 200,150. A press at y 60 drags
    // while y 61 does not. The shadow margin at y 3 drags. A drag 400 px upward ends at y 0 after
    // release, with x still 255.
    QTest::addColumn<QPoint>("released"); // window position after the release (from 200, 150)
    for (int which : { 0, 1 }) {
        const char *name = which == 0 ? "BaseDialog" : "MyPrompt";
        QTest::addRow("%s: y 60 drags", name) << which << 60 << QPoint(37, 21) << QPoint(237, 171);
        QTest::addRow("%s: y 61 stays", name) << which << 61 << QPoint(37, 21) << QPoint(200, 150);
        QTest::addRow("%s: shadow margin drags", name) << which << 3 << QPoint(-15, 40) << QPoint(185, 190);
        QTest::addRow("%s: above the top comes back", name)
            << which << 30 << QPoint(55, -400) << QPoint(255, 0);
    }
}

void TestDialogFrames::dragRule()
{
    QFETCH(int, which);
    QFETCH(int, pressY);
    QFETCH(QPoint, moveBy);
    QFETCH(QPoint, released);

    auto d = makeFrame(which);
    // The window is placed and shown before the press, so local and global coordinates agree with
    // the X server.
    d->move(200, 150);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QCOMPARE(d->pos(), QPoint(200, 150));

    const QPoint press(100, pressY);
    // A press on the title text travels up to the dialog like a press on the frame itself.
    QWidget *target = d->childAt(press);
    // A press on a child such as the title text goes to that child, which must hand it up. A press
    // on a button would be a click, and a press where there is no child goes to the dialog
    // directly.
    if (!target || qobject_cast<QPushButton *>(target))
        target = d.get();
    sendMouse(target, QEvent::MouseButtonPress, target->mapFrom(d.get(), press));
    const QPoint global = d->mapToGlobal(press);
    // Two steps, so the window must follow an intermediate position and not just the end point.
    sendMoveTo(d.get(), global + moveBy / 2);
    sendMoveTo(d.get(), global + moveBy);
    // While the button is held, a dragging press moves the window exactly by the offset, even
    // above the screen top. Any correction comes only on release.
    if (pressY <= 60)
        QCOMPARE(d->pos(), QPoint(200, 150) + moveBy);
    sendMouse(d.get(), QEvent::MouseButtonRelease, d->mapFromGlobal(global + moveBy));
    QCOMPARE(d->pos(), released);

    // Once released, moves carry nothing.
    sendMoveTo(d.get(), global + moveBy + QPoint(50, 50));
    // A move with no press behind it must not shift the window.
    QCOMPARE(d->pos(), released);
}

void TestDialogFrames::keepTopEdgeOnScreen_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("expected");
    // With one screen, only a top edge above y 0 is moved down, to 0, and x is kept. A window low
    // on the screen, even past the bottom, is left alone.
    const QList<QRect> one { QRect(0, 0, 1920, 1080) };
    QTest::newRow("on screen stays") << QRect(200, 300, 340, 229) << one << QPoint(200, 300);
    QTest::newRow("above comes down, x kept") << QRect(-50, -120, 340, 229) << one << QPoint(-50, 0);
    QTest::newRow("exactly at the top") << QRect(10, 0, 340, 229) << one << QPoint(10, 0);
    QTest::newRow("below the bottom is left alone") << QRect(10, 1000, 340, 229) << one << QPoint(10, 1000);
    // With a second screen above, y -500 is on that screen and stays. At y -1200 the top edge is
    // above every screen and comes down to -1080.
    const QList<QRect> upper { QRect(0, 0, 1920, 1080), QRect(0, -1080, 1920, 1080) };
    QTest::newRow("screen above the primary") << QRect(100, -500, 340, 229) << upper << QPoint(100, -500);
    QTest::newRow("above the upper screen") << QRect(100, -1200, 340, 229) << upper << QPoint(100, -1080);
    // The second screen starts at y 300. A window over it alone is lowered to 300. A window that
    // also overlaps the primary is fine at y 100. A window beside every screen comes down to 0.
    const QList<QRect> lowered { QRect(0, 0, 1920, 1080), QRect(1920, 300, 1280, 1024) };
    QTest::newRow("over the lower screen only") << QRect(2400, 100, 340, 229) << lowered << QPoint(2400, 300);
    QTest::newRow("straddling both screens") << QRect(1800, 100, 340, 229) << lowered << QPoint(1800, 100);
    QTest::newRow("beside every screen") << QRect(4000, -80, 340, 229) << lowered << QPoint(4000, 0);
}

void TestDialogFrames::keepTopEdgeOnScreen()
{
    QFETCH(QRect, window);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, expected);
    QCOMPARE(desktop::keepTopEdgeOnScreen(window, screens), expected);
}

void TestDialogFrames::keepOnParentScreen_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("parent");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("expected");
    const QList<QRect> one { QRect(0, 0, 1920, 1080) };
    // The recording editor centred on the main window at the origin.
    const QRect main(0, 0, 931, 580);
    const QSize editor(1210, 809);
    // main's centre is (465, 289) and half the editor is (605, 404), so the centred editor's
    // top-left is (-140, -115). Pushed onto the screen, it becomes (0, 0).
    const QRect centred(main.center() - QPoint(editor.width() / 2, editor.height() / 2), editor);
    QTest::newRow("editor over the main window at the origin") << centred << main << one << QPoint(0, 0);
    QTest::newRow("inside stays") << QRect(200, 300, 340, 229) << main << one << QPoint(200, 300);
    // The right edge 1800 + 340 exceeds 1920, so x becomes 1920 - 340 = 1580; likewise y becomes
    // 1080 - 229 = 851.
    QTest::newRow("past the right and bottom") << QRect(1800, 1000, 340, 229) << main << one << QPoint(1580, 851);
    QTest::newRow("larger than the screen keeps its corner")
        << QRect(-40, -30, 2000, 1200) << main << one << QPoint(0, 0);
    const QList<QRect> two { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
    // A parent spanning x 1700 to 2630 has more of itself on the right screen, so the dialog moves
    // to that screen's left edge, 1920. From x 1300 the parent lies mostly on the left screen, and
    // the dialog's right edge is pulled in to 1920, giving x 1520.
    QTest::newRow("parent mostly on the right screen")
        << QRect(1800, 100, 400, 300) << QRect(1700, 50, 931, 580) << two << QPoint(1920, 100);
    QTest::newRow("parent mostly on the left screen")
        << QRect(1800, 100, 400, 300) << QRect(1300, 50, 931, 580) << two << QPoint(1520, 100);
    // The right screen is only 1024 high, so y becomes 1024 - 300 = 724.
    QTest::newRow("past the bottom of the smaller screen")
        << QRect(2500, 900, 400, 300) << QRect(2200, 600, 931, 400) << two << QPoint(2500, 724);
    const QList<QRect> above { QRect(0, 0, 1920, 1080), QRect(0, -1080, 1920, 1080) };
    // The parent is on the upper screen, which ends at y 0, so the dialog's bottom is brought to
    // 0: y = -300.
    QTest::newRow("parent on the screen above")
        << QRect(100, -100, 400, 300) << QRect(0, -900, 931, 580) << above << QPoint(100, -300);
    // A parent beyond every screen picks the nearest, the right one ending at 3200, so x = 3200 -
    // 400 = 2800.
    QTest::newRow("parent off every screen: the nearest")
        << QRect(3500, 200, 400, 300) << QRect(3300, 100, 300, 200) << two << QPoint(2800, 200);
    QTest::newRow("no screens: left alone") << QRect(-500, -500, 400, 300) << main << QList<QRect>()
                                            << QPoint(-500, -500);
}

void TestDialogFrames::keepOnParentScreen()
{
    QFETCH(QRect, window);
    QFETCH(QRect, parent);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, expected);
    QCOMPARE(desktop::keepOnParentScreen(window, parent, screens), expected);
}

// However the owner places it, a dialog opens wholly on its parent's screen.
void TestDialogFrames::dialogOpensOnItsParentsScreen()
{
    // The available area leaves out panels, so the check uses the geometry a window may really
    // take.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget parent;
    parent.setGeometry(screen.left(), screen.top(), 100, 80);
    BaseDialog d(QStringLiteral("提示"), &parent);
    d.setContentSize(300, 100);
    // Placed 150 px left and 200 px above the area's corner; showing must bring the whole frame
    // inside.
    d.move(screen.left() - 150, screen.top() - 200);
    d.show();
    QVERIFY(screen.contains(d.frameGeometry()));
    d.hide();
    // Centred over a widget at the corner of the screen.
    MyPrompt prompt(QStringLiteral("确定删除吗？"), false);
    // Centring over a widget at the corner would put half the prompt off screen; it is pushed to
    // the area's top-left instead.
    desktop::centreOver(&prompt, &parent);
    QVERIFY(screen.contains(prompt.frameGeometry()));
    QCOMPARE(prompt.pos(), screen.topLeft());
}

void TestDialogFrames::textFit_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<bool>("fits");
    // The boxes of the step dialogs as they were (56 px) and as they are now.
    QTest::newRow("56 px, -9999") << -9999 << 9999 << 56 << false << false;
    // A plain box of 56 px is too narrow for "-9999" or "99999" but holds "99". Fitted boxes hold
    // every range, and the nine-digit range is given 64 px.
    QTest::newRow("56 px, 99999") << 0 << 99999 << 56 << false << false;
    QTest::newRow("56 px, 99") << 0 << 99 << 56 << false << true;
    QTest::newRow("fitted, -9999") << -9999 << 9999 << 56 << true << true;
    QTest::newRow("fitted, 99999") << 0 << 99999 << 56 << true << true;
    QTest::newRow("fitted, -999999999") << -999999999 << 999999999 << 64 << true << true;
    QTest::newRow("fitted keeps its width, 99") << 0 << 99 << 56 << true << true;
}

// A spin box fitted to its range shows its widest value whole in the font in use; the check
// the window tests use catches one that does not.
void TestDialogFrames::textFit()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, width);
    QFETCH(bool, fitted);
    QFETCH(bool, fits);
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *box = new QSpinBox;
    box->setRange(minimum, maximum);
    // The real spin-box sheet is used because its padding and arrows change the width the text
    // gets.
    box->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::SpinBox));
    if (fitted)
        textfit::fitSpinToRange(box, QSize(width, 30));
    else
        box->setFixedSize(width, 30);
    layout->addWidget(box);
    layout->addStretch();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString problem = testsupport::textFitProblem(box);
    QVERIFY2(problem.isEmpty() == fits, qPrintable(problem));
    // Neither fitting nor a fixed size may leave the box narrower than the width asked for.
    QVERIFY(box->width() >= width);
    // For a range whose widest value is "99", the asked width already suffices and fitting must
    // not widen it.
    if (fitted && fits && maximum < 100)
        QCOMPARE(box->width(), width);

    // A label narrower than its text is cut; an eliding one shows "…" instead.
    QLabel plain(QStringLiteral("当前选中录制文件：一个很长的名字"), &window);
    plain.setFixedWidth(60);
    plain.show();
    // A 60 px label cannot show this text, and the check reports it.
    QVERIFY(!testsupport::textFitProblem(&plain).isEmpty());
    ElidingLabel eliding(&window);
    eliding.setText(plain.text());
    eliding.setFixedWidth(60);
    eliding.show();
    QCOMPARE(testsupport::textFitProblem(&eliding), QString());
    // The eliding label replaces the cut part with U+2026, so the check finds nothing to report.
    QVERIFY(eliding.shownText().endsWith(QChar(0x2026)));
}

void TestDialogFrames::promptLayout()
{
    MyPrompt p(QStringLiteral("确定删除吗？"), false);
    // Minimum equal to maximum means the prompt has a fixed size.
    QCOMPARE(p.size(), QSize(390, 308));
    QCOMPARE(p.minimumSize(), p.maximumSize());
    QCOMPARE(p.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(p.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(p.textLabel->text(), QStringLiteral("确定删除吗？"));
    QCOMPARE(p.checkBox->text(), QStringLiteral("同时删除本地文件"));
    QCOMPARE(p.checkBox->styleSheet(), MyDefine::styleSheets().at(StyleSheetSet::CheckBox));
    QCOMPARE(p.cancelButton->text(), QStringLiteral("取消"));
    QCOMPARE(p.okButton->text(), QStringLiteral("确定"));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // Built with false, the check box exists but is not shown.
    QVERIFY(!p.checkBox->isVisible());
    QStringList labels;
    for (QLabel *l : p.findChildren<QLabel *>())
        labels << l->text();
    QVERIFY(labels.contains(QStringLiteral("提示")));
    // Cancel left of OK, both in the bottom bar.
    QVERIFY(p.cancelButton->mapTo(&p, QPoint()).x() < p.okButton->mapTo(&p, QPoint()).x());
    // The OK button sits below y 235 (20 + 47 + 169 - 1).
    QVERIFY(p.okButton->mapTo(&p, QPoint()).y() > 20 + 47 + 169 - 1);

    MyPrompt withBox(QStringLiteral("删除此录制？"), true);
    withBox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&withBox));
    QVERIFY(withBox.checkBox->isVisible());
}

void TestDialogFrames::promptSignals_data()
{
    QTest::addColumn<bool>("withBox");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("button");
    // OK sends OKSignalse with 1 only when the box is shown and checked. The "no" button sends
    // ClearSignalse with 0 even when the box is checked. The close button sends closeSignalse with
    // no argument.
    QTest::addColumn<QString>("expected"); // signal and argument
    QTest::newRow("ok, no box") << false << false << "ok"
                                << "OK 0";
    QTest::newRow("ok, box unchecked") << true << false << "ok"
                                       << "OK 0";
    QTest::newRow("ok, box checked") << true << true << "ok"
                                     << "OK 1";
    QTest::newRow("cancel, box checked") << true << true << "no"
                                         << "Clear 0";
    QTest::newRow("cancel, no box") << false << false << "no"
                                    << "Clear 0";
    QTest::newRow("close") << true << true << "close"
                           << "close";
}

void TestDialogFrames::promptSignals()
{
    QFETCH(bool, withBox);
    QFETCH(bool, checked);
    QFETCH(QString, button);
    QFETCH(QString, expected);

    MyPrompt p(QStringLiteral("是否继续？"), withBox);
    p.checkBox->setChecked(checked);
    QStringList got;
    // Recorded inside each slot to prove the signal comes while the prompt is still shown, before
    // it hides.
    bool visibleInSlot = false;
    connect(&p, &MyPrompt::OKSignalse, this, [&](int n) {
        got << QStringLiteral("OK %1").arg(n);
        visibleInSlot = p.isVisible();
    });
    connect(&p, &MyPrompt::ClearSignalse, this, [&](int n) {
        got << QStringLiteral("Clear %1").arg(n);
        visibleInSlot = p.isVisible();
    });
    connect(&p, &MyPrompt::closeSignalse, this, [&] {
        got << QStringLiteral("close");
        visibleInSlot = p.isVisible();
    });
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QPushButton *b
        = button == "close" ? p.closeButton : p.property(qPrintable(button)).value<QPushButton *>();
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    // Exactly one signal per click, with the expected argument.
    QCOMPARE(got, QStringList { expected });
    QVERIFY(visibleInSlot);
    QVERIFY(p.isHidden());
}

void TestDialogFrames::promptEndsExecAfterSignal()
{
    MyPrompt p(QStringLiteral("确定退出？"), false);
    QSignalSpy ok(&p, &MyPrompt::OKSignalse);
    // Queued so the click runs inside exec(); exec() must return after exactly one OKSignalse.
    QTimer::singleShot(0, p.okButton, &QPushButton::click);
    p.exec();
    QCOMPARE(ok.count(), 1);
    QVERIFY(p.isHidden());
}

void TestDialogFrames::promptButtonsRelabelledThroughProperties()
{
    MyPrompt p(QStringLiteral("正在运行，确定退出？"), false);
    // The properties hold the buttons themselves (never an address squeezed into an int).
    QCOMPARE(p.property("ok").userType(), qMetaTypeId<QPushButton *>());
    auto *ok = p.property("ok").value<QPushButton *>();
    auto *no = p.property("no").value<QPushButton *>();
    QCOMPARE(ok, p.okButton);
    QCOMPARE(no, p.cancelButton);
    // Relabelling through the property changes the real OK button's text.
    ok->setText(QStringLiteral("继续退出"));
    QCOMPARE(p.okButton->text(), QStringLiteral("继续退出"));
}

void TestDialogFrames::promptWrapsLongText()
{
    const QString text
        = QStringLiteral("当前宏文件正在运行，关闭编辑器之前请先停止运行，否则未保存的修改将会丢失。");
    MyPrompt p(text, false);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QVERIFY(p.textLabel->wordWrap());
    // The label is 250 px wide and wraps. The text is wider than 250 on one line, so the height
    // for 250 must be at least two lines.
    QCOMPARE(p.textLabel->width(), 250);
    const int oneLine = p.textLabel->fontMetrics().height();
    QVERIFY(p.textLabel->heightForWidth(250) >= 2 * oneLine);
    QVERIFY(p.textLabel->fontMetrics().horizontalAdvance(text) > 250);
}

QTEST_MAIN(TestDialogFrames)
#include "test_dialog_frames.moc"
