// The mouse-aware widget base and its hover filter, the press button, the icon cell, the row
// button strips and the key-capture edits.
#include "widgets/gui_setup.h"
#include "widgets/icon_cell.h"
#include "widgets/key_edits.h"
#include "widgets/mouse_widget.h"
#include "widgets/press_button.h"
#include "widgets/row_strips.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Records the mouse presses and keys that travel up from its children.
class RecordingParent : public QWidget
{
public:
    // Counts only the presses the child ignored, because QApplication passes an ignored mouse
    // event on to the parent.
    int presses = 0;
    QList<int> keys;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    // Records, in order, the keys that children ignored and passed up.
    void keyPressEvent(QKeyEvent *e) override { keys << e->key(); }
};

// Counts what reaches the widget's own enter and leave handlers.
class CountingRow : public MyWidget
{
public:
    using MyWidget::MyWidget;
    int enters = 0;
    int leaves = 0;

protected:
    // These stay at zero when the hover filter takes Enter and Leave before the handlers run.
    void enterEvent(QEvent *) override { ++enters; }
    void leaveEvent(QEvent *) override { ++leaves; }
};

// Sends the event straight to the widget through sendEvent, so the widgets under test need not be
// shown. button is the button that changed; held is the set still down after the event. A release
// therefore uses the defaults: left button, nothing held.
void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
    Qt::MouseButtons held = Qt::NoButton)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The edit under test above a plain line edit, in a shown window, the edit focused.
template <class Edit> struct FocusedEdit
{
    // Declared first, so it is destroyed last; once laid out it owns edit and next and deletes
    // them.
    QWidget window;
    Edit *edit = new Edit;
    QLineEdit *next = new QLineEdit;

    // Returns false rather than failing, so the caller can wrap it in QVERIFY. Focus only arrives
    // once the window is active, so it polls until the edit has focus or the wait times out.
    bool show()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(next);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        edit->setFocus();
        return QTest::qWaitFor([this] { return edit->hasFocus(); });
    }
};

} // namespace

class TestRowWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; the strips' icon checks rely on the resources it asks
    // plenvo::registerResources for.
    void initTestCase();

    void pressesReportAndTravelOn();
    void slideDistances();
    void hoverFilterConsumesEnterAndLeave();
    void destroyedUnderMouseSignalsNothing();
    void doubleClick();
    void embeddedRowIsChildThatKeysPass();
    void topLevelMyWidgetHidesOnEsc();

    void pressButtonReportsPressOnly();
    void iconCell();

    void stripSizes_data();
    void stripSizes();
    void stripClicks_data();
    void stripClicks();

    void keyNames_data();
    void keyNames();
    void lineEditCapturesKeys_data();
    void lineEditCapturesKeys();
    void lineEditKeepsFocusOnTab();
    void lineEditRestoresNameOnFocusOut();
    void hotKeyEdit_data();
    void hotKeyEdit();
    void hotKeyEditModifierAlone();
    void hotKeyEditCapturesTab();
};

void TestRowWidgets::initTestCase()
{
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
}

void TestRowWidgets::pressesReportAndTravelOn()
{
    RecordingParent parent;
    auto *row = new MyWidget(0, &parent);
    row->setGeometry(0, 0, 200, 40);
    QSignalSpy clicked(row, &MyWidget::clicked);
    QSignalSpy released(row, &MyWidget::release);

    // A right press emits no clicked, yet it still reaches the parent: presses travel on whatever
    // the button.
    mouse(row, QEvent::MouseButtonPress, QPoint(10, 12), Qt::RightButton, Qt::RightButton);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(parent.presses, 1);

    // A left press emits clicked with the local position and still travels on, so the parent count
    // becomes 2.
    mouse(row, QEvent::MouseButtonPress, QPoint(30, 7), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toPoint(), QPoint(30, 7));
    QCOMPARE(parent.presses, 2);

    // The release reports its own position, not the press position.
    mouse(row, QEvent::MouseButtonRelease, QPoint(31, 9));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toPoint(), QPoint(31, 9));
}

void TestRowWidgets::slideDistances()
{
    // The first constructor argument sets mouse tracking: 1 turns it on, 0 leaves it off.
    MyWidget w(1, nullptr);
    QVERIFY(w.hasMouseTracking());
    QVERIFY(!MyWidget(0, nullptr).hasMouseTracking());
    QSignalSpy cur(&w, &MyWidget::cuurent);
    QSignalSpy about(&w, &MyWidget::aboutSlide);
    QSignalSpy upDown(&w, &MyWidget::upAndDownSlide);

    // The first move only sets the previous position. The move from (5,5) to (8,4) then reports dx
    // 3 = 8 - 5 through aboutSlide and dy -1 = 4 - 5 through upAndDownSlide.
    mouse(&w, QEvent::MouseMove, QPoint(5, 5));
    QCOMPARE(about.count(), 0);
    mouse(&w, QEvent::MouseMove, QPoint(8, 4));
    QCOMPARE(about.count(), 1);
    QCOMPARE(about.at(0).at(0).toInt(), 3);
    QCOMPARE(upDown.at(0).at(0).toInt(), -1);

    // After a release the next move starts a new movement.
    mouse(&w, QEvent::MouseButtonRelease, QPoint(8, 4));
    // cuurent fires on every move, three so far: (5,5), (8,4) and (20,30). The move after the
    // release only starts a new movement, so aboutSlide stays at 1.
    mouse(&w, QEvent::MouseMove, QPoint(20, 30));
    QCOMPARE(cur.count(), 3);
    QCOMPARE(about.count(), 1);

    // A previous position on the x = 0 line counts as none.
    mouse(&w, QEvent::MouseButtonRelease, QPoint(0, 0));
    // (0,10) follows the release at (0,0), and (4,12) follows (0,10); both previous positions have
    // x = 0, so neither move slides. The move to (9,11) then measures from (4,12): dx 5, dy -1.
    mouse(&w, QEvent::MouseMove, QPoint(0, 10));
    mouse(&w, QEvent::MouseMove, QPoint(4, 12));
    QCOMPARE(about.count(), 1);
    mouse(&w, QEvent::MouseMove, QPoint(9, 11));
    QCOMPARE(about.count(), 2);
    QCOMPARE(about.at(1).at(0).toInt(), 5);
    QCOMPARE(upDown.at(1).at(0).toInt(), -1);
}

void TestRowWidgets::hoverFilterConsumesEnterAndLeave()
{
    // Enter, Leave, Enter sent directly give 2 and 1 signals, while the widget's own handlers are
    // never reached.
    CountingRow w(0, nullptr);
    QSignalSpy entered(&w, &MyWidget::mouseEntered);
    QSignalSpy left(&w, &MyWidget::mouseLeave);
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &enter);
    QApplication::sendEvent(&w, &leave);
    QApplication::sendEvent(&w, &enter);
    QCOMPARE(entered.count(), 2);
    QCOMPARE(left.count(), 1);
    QCOMPARE(w.enters, 0);
    QCOMPARE(w.leaves, 0);
}

// Destroying a row under the mouse hides it, which sends a leave: its receivers, mid-way
// through their own destruction, must not hear of it.
void TestRowWidgets::destroyedUnderMouseSignalsNothing()
{
    QWidget window;
    window.resize(200, 120);
    auto *row = new MyWidget(1, &window);
    row->setGeometry(0, 0, 200, 60);
    auto *cell = new QLabel(QStringLiteral("cell"), row);
    cell->setGeometry(0, 0, 200, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Moves the real cursor over the label, and the test waits until Qt registers the hover. The
    // counter is connected only after that, so only a leave caused by delete can count.
    QTest::mouseMove(cell, QPoint(50, 30));
    QTRY_VERIFY(cell->underMouse());
    int leaves = 0;
    QObject::connect(row, &MyWidget::mouseLeave, [&leaves] { ++leaves; });
    delete row;
    QCOMPARE(leaves, 0);
}

void TestRowWidgets::doubleClick()
{
    MyWidget w(0, nullptr);
    QSignalSpy dbl(&w, &MyWidget::doubleClicked);
    QSignalSpy clicked(&w, &MyWidget::clicked);
    // A double click emits only doubleClicked; the press that came before it is not replayed as
    // clicked.
    mouse(&w, QEvent::MouseButtonDblClick, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(clicked.count(), 0);
}

// A row inside a list is a plain child: Esc and Return go on to the window and the row stays,
// its strip's buttons do not answer Return.
void TestRowWidgets::embeddedRowIsChildThatKeysPass()
{
    // The window records keys, so the test can see what the row and its strip pass on.
    RecordingParent window;
    window.resize(400, 300);
    auto *layout = new QVBoxLayout(&window);
    auto *row = new MyWidget(0, &window);
    auto *strip = new OperateWidget1(1);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->addWidget(strip);
    layout->addWidget(row);
    row->setFocusPolicy(Qt::StrongFocus);
    QVERIFY(!row->isWindow());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint rowPos = row->pos();

    int clicks = 0;
    connect(strip, &OperateWidget1::childe, this, [&clicks] { ++clicks; });
    QTest::keyClick(row, Qt::Key_Escape);
    QVERIFY(row->isVisible());
    strip->setButton.setFocus();
    // The Return on the strip's button travels up through the strip and the row, which makes the
    // second recorded key; no button reports a click.
    QTest::keyClick(&strip->setButton, Qt::Key_Return);
    QTest::keyClick(row, Qt::Key_Return);
    QCOMPARE(clicks, 0);
    QVERIFY(row->isVisible());
    // The row has neither moved nor hidden, so Esc did nothing to it as a child.
    QCOMPARE(row->pos(), rowPos);
    QCOMPARE(window.keys, (QList<int> { Qt::Key_Escape, Qt::Key_Return, Qt::Key_Return }));
}

void TestRowWidgets::topLevelMyWidgetHidesOnEsc()
{
    MyWidget w(0, nullptr);
    // With no parent the widget is its own window, and only then does Esc hide it.
    QVERIFY(w.isWindow());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isHidden());
}

void TestRowWidgets::pressButtonReportsPressOnly()
{
    RecordingParent parent;
    auto *b = new MyButton;
    b->setParent(&parent);
    b->setGeometry(0, 0, 50, 20);
    // Myclide fires on any press, left or right.
    QSignalSpy pressed(b, &MyButton::Myclide);
    QSignalSpy clicked(b, &QPushButton::clicked);
    mouse(b, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    QCOMPARE(pressed.count(), 1);
    mouse(b, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(pressed.count(), 2);
    // The left press does not push the button down, so the release emits no clicked; both presses
    // still reach the parent.
    QVERIFY(!b->isDown());
    mouse(b, QEvent::MouseButtonRelease, QPoint(5, 5));
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(parent.presses, 2);
    QVERIFY(!b->autoDefault());
}

void TestRowWidgets::iconCell()
{
    MyTableWidgetItem cell(QStringLiteral("录制1"), QStringLiteral(":/operate/photo/operate/file.png"));
    QCOMPARE(cell.text(), QStringLiteral("录制1"));
    // The icon is shown at 28 by 28 whatever size the file has.
    QCOMPARE(cell.iconLabel.pixmap(Qt::ReturnByValue).size(), QSize(28, 28));
    // Sets the left and right margin widths, here 12 and 4.
    cell.setPaddingWidths(12, 4);
    cell.resize(300, 30);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    QCOMPARE(cell.leftMargin.width(), 12);
    QCOMPARE(cell.rightMargin.width(), 4);
    // Icon then text, side by side, the pair centred in the cell.
    QVERIFY(cell.iconLabel.x() < cell.textLabel.x());
    const int left = cell.leftMargin.x();
    // left is the space before the left margin and right is the space after the right margin; they
    // may differ by 1 pixel for rounding.
    const int right = cell.width() - (cell.rightMargin.x() + cell.rightMargin.width());
    QVERIFY(qAbs(left - right) <= 1);
}

void TestRowWidgets::stripSizes_data()
{
    QTest::addColumn<int>("kind"); // 0 OperateWidget, 1 OperateWidget1(0), 2 OperateWidget1(1)
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("visibleButtons");
    QTest::newRow("OperateWidget") << 0 << QSize(142, 28) << 4;
    QTest::newRow("OperateWidget1 without copy") << 1 << QSize(71, 28) << 2;
    QTest::newRow("OperateWidget1 with copy") << 2 << QSize(142, 28) << 3;
}

void TestRowWidgets::stripSizes()
{
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QFETCH(int, visibleButtons);
    std::unique_ptr<QWidget> strip;
    // kind - 1 maps row 1 to OperateWidget1(0) and row 2 to OperateWidget1(1).
    if (kind == 0)
        strip = std::make_unique<OperateWidget>();
    else
        strip = std::make_unique<OperateWidget1>(kind - 1);
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip.get()));
    QCOMPARE(strip->size(), size);
    // Equal minimum and maximum sizes mean the strip has a fixed size.
    QCOMPARE(strip->minimumSize(), strip->maximumSize());
    int shown = 0;
    // Every child button is checked, hidden ones too: 28 by 28, with an icon, not autoDefault.
    // Only the visible ones must lie inside the strip.
    for (QPushButton *b : strip->findChildren<QPushButton *>()) {
        QCOMPARE(b->size(), QSize(28, 28));
        QVERIFY(!b->icon().isNull());
        QVERIFY(!b->autoDefault());
        if (b->isVisible()) {
            ++shown;
            QVERIFY(strip->rect().contains(b->geometry()));
        }
    }
    QCOMPARE(shown, visibleButtons);
    // qobject_cast succeeds only for OperateWidget1: the move button is always hidden, and the
    // copy button is hidden only for argument 0.
    if (auto *s = qobject_cast<OperateWidget1 *>(strip.get())) {
        QVERIFY(s->moveButton.isHidden());
        QCOMPARE(s->copyButton.isHidden(), kind == 1);
    }
}

void TestRowWidgets::stripClicks_data()
{
    QTest::addColumn<int>("n");
    // Buttons are numbered from 1 in the order of the arrays below, and each emits its own number
    // through childe.
    for (int n = 1; n <= 4; ++n)
        QTest::addRow("button %d", n) << n;
}

void TestRowWidgets::stripClicks()
{
    QFETCH(int, n);
    OperateWidget strip;
    QSignalSpy spy(&strip, &OperateWidget::childe);
    QPushButton *buttons[] = { &strip.setButton, &strip.closeButton, &strip.fileButton, &strip.moreButton };
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // A real mouse click needs the strip shown, so that the button has its geometry.
    QTest::mouseClick(buttons[n - 1], Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), n);

    OperateWidget1 strip1(1);
    QSignalSpy spy1(&strip1, &OperateWidget1::childe);
    QPushButton *buttons1[]
        = { &strip1.setButton, &strip1.closeButton, &strip1.copyButton, &strip1.moveButton };
    // click() needs no shown strip and still works on the hidden move button, which reports 4.
    buttons1[n - 1]->click();
    QCOMPARE(spy1.count(), 1);
    QCOMPARE(spy1.at(0).at(0).toInt(), n);
}

void TestRowWidgets::keyNames_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    // Return and Enter share one name, and key 0 gives an empty name.
    const QList<QPair<int, const char *>> table {
        { Qt::Key_Escape, "Esc" },
        { Qt::Key_Tab, "Tab" },
        { Qt::Key_Backtab, "Backtab" },
        { Qt::Key_Backspace, "Backspace" },
        { Qt::Key_Return, "Enter" },
        { Qt::Key_Enter, "Enter" },
        { Qt::Key_Insert, "Insert" },
        { Qt::Key_Delete, "Delete" },
        { Qt::Key_Pause, "Pause" },
        { Qt::Key_Print, "Print" },
        { Qt::Key_SysReq, "SysReq" },
        { Qt::Key_Clear, "Clear" },
        { Qt::Key_Home, "Home" },
        { Qt::Key_End, "End" },
        { Qt::Key_Shift, "Shift" },
        { Qt::Key_Control, "Ctrl" },
        { Qt::Key_Meta, "win" },
        { Qt::Key_Alt, "ALt" },
        { Qt::Key_CapsLock, "CapsLock" },
        { Qt::Key_NumLock, "KNumLock" },
        { Qt::Key_ScrollLock, "ScrollLock" },
        { Qt::Key_F1, "F1" },
        { Qt::Key_F7, "F7" },
        { Qt::Key_F12, "F12" },
        { Qt::Key_Menu, "Menu" },
        { Qt::Key_Left, "Left" },
        { Qt::Key_Up, "Up" },
        { Qt::Key_Right, "Right" },
        { Qt::Key_Down, "Down" },
        { Qt::Key_PageUp, "PageUp" },
        { Qt::Key_PageDown, "pageDown" },
        { Qt::Key_A, "A" },
        { Qt::Key_5, "5" },
        { Qt::Key_Period, "." },
        { Qt::Key_Space, " " },
        { 0, "" },
        // Outside the table a special key is named by Qt, not by the stray character of its
        // low bits (F13 would read "<").
        { Qt::Key_F13, "F13" },
    };
    for (const auto &row : table)
        QTest::addRow("0x%x", row.first) << row.first << QString::fromLatin1(row.second);
}

void TestRowWidgets::keyNames()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QCOMPARE(MyLineEdit::keyName(key), name);
}

void TestRowWidgets::lineEditCapturesKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << int(Qt::Key_A) << "A";
    QTest::newRow("return") << int(Qt::Key_Return) << "Enter";
    QTest::newRow("escape") << int(Qt::Key_Escape) << "Esc";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "Backspace";
    QTest::newRow("f5") << int(Qt::Key_F5) << "F5";
}

void TestRowWidgets::lineEditCapturesKeys()
{
    QFETCH(int, key);
    QFETCH(QString, shown);
    MyLineEdit edit;
    // A new edit holds key 0.
    QCOMPARE(edit.key, 0);
    QCOMPARE(edit.placeholderText(), QStringLiteral("直接按下按键"));
    edit.setText(QStringLiteral("typed"));
    // The press replaces the typed text with the key's name and stores its code, even for Return,
    // Esc and Backspace, which a line edit would otherwise act on.
    QTest::keyClick(&edit, Qt::Key(key));
    QCOMPARE(edit.key, key);
    QCOMPARE(edit.text(), shown);

    // setKey sets both the stored code and the shown name.
    edit.setKey(Qt::Key_Home);
    QCOMPARE(edit.key, int(Qt::Key_Home));
    QCOMPARE(edit.text(), QStringLiteral("Home"));
}

void TestRowWidgets::lineEditKeepsFocusOnTab()
{
    FocusedEdit<MyLineEdit> f;
    QVERIFY(f.show());
    auto *edit = f.edit;
    // Tab and Backtab, which would normally move focus, are captured and the edit keeps focus.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(edit->key, int(Qt::Key_Tab));
    QCOMPARE(edit->text(), QStringLiteral("Tab"));
    QVERIFY(edit->hasFocus());
    // Backtab is sent with Shift, as the platform sends it.
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(edit->text(), QStringLiteral("Backtab"));
    QVERIFY(edit->hasFocus());
}

void TestRowWidgets::lineEditRestoresNameOnFocusOut()
{
    FocusedEdit<MyLineEdit> f;
    QVERIFY(f.show());
    auto *edit = f.edit;
    edit->setKey(Qt::Key_F3);
    edit->setText(QStringLiteral("pasted"));
    f.next->setFocus();
    QTRY_VERIFY(f.next->hasFocus());
    // Losing focus drops the pasted text and shows the stored key's name again.
    QCOMPARE(edit->text(), QStringLiteral("F3"));
}

void TestRowWidgets::hotKeyEdit_data()
{
    // The columns are the modifiers held at the press, the key, the expected text, the stored
    // modifier, and whether the key replaces the stored F9.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifier");
    QTest::addColumn<bool>("stored");
    const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    // When Shift comes with Ctrl or Alt it is dropped: Ctrl+Shift+F5 shows "Ctrl + F5" and stores
    // Ctrl only. Shift on its own is kept.
    QTest::newRow("Ctrl+Shift+F5") << (ctrl | shift) << int(Qt::Key_F5) << "Ctrl + F5" << ctrl << true;
    QTest::newRow("Alt+Shift+A") << (alt | shift) << int(Qt::Key_A) << "Alt + A" << alt << true;
    QTest::newRow("Shift+F12") << shift << int(Qt::Key_F12) << "Shift + F12" << shift << true;
    // The window system sends a lone modifier press with the state before it; QKeyEvent then
    // reports the modifier itself as held. It shows while held, but a modifier alone never
    // fires: the key loaded before stays.
    QTest::newRow("Ctrl alone") << 0 << int(Qt::Key_Control) << "Ctrl + " << alt << false;
    QTest::newRow("Alt alone") << 0 << int(Qt::Key_Alt) << "Alt + " << alt << false;
    // With no modifier, the stored modifier becomes 0 and replaces the loaded Alt. Return reads
    // "Return" here, unlike MyLineEdit's "Enter".
    QTest::newRow("Delete") << 0 << int(Qt::Key_Delete) << "Delete" << 0 << true;
    QTest::newRow("Return") << 0 << int(Qt::Key_Return) << "Return" << 0 << true;
    QTest::newRow("Enter") << 0 << int(Qt::Key_Enter) << "Enter" << 0 << true;
    QTest::newRow("Esc") << 0 << int(Qt::Key_Escape) << "Esc" << 0 << true;
    QTest::newRow("Backspace") << 0 << int(Qt::Key_Backspace) << "Backspace" << 0 << true;
    // Shift with Plus is stored, yet the text shows no name after "Shift + ".
    QTest::newRow("Shift with plus") << shift << int(Qt::Key_Plus) << "Shift + " << shift << true;
    // A letter code outside Qt's named keys is shown as the letter itself.
    QTest::newRow("Cyrillic letter") << ctrl << 0x424 << "Ctrl + Ф" << ctrl << true;
    QTest::newRow("digit") << ctrl << int(Qt::Key_7) << "Ctrl + 7" << ctrl << true;
    // Keys no hot key can be change nothing.
    QTest::newRow("arrow") << ctrl << int(Qt::Key_Left) << "F9" << alt << false;
    QTest::newRow("Home") << 0 << int(Qt::Key_Home) << "F9" << alt << false;
}

void TestRowWidgets::hotKeyEdit()
{
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifier);
    QFETCH(bool, stored);
    MyInputKeyWLineEdit edit;
    edit.setText(QStringLiteral("F9"));
    edit.modifier = Qt::AltModifier; // loaded from the settings: every press of a key replaces it
    edit.key = Qt::Key_F9;
    // One press as the window system reports it (QTest would press the modifiers separately).
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(&edit, &press);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.modifier, modifier);
    // When stored is false, the loaded F9 must remain.
    QCOMPARE(edit.key, stored ? key : int(Qt::Key_F9));
}

void TestRowWidgets::hotKeyEditModifierAlone()
{
    FocusedEdit<MyInputKeyWLineEdit> f;
    QVERIFY(f.show());
    auto *edit = f.edit;
    // QTest sends Ctrl and R as separate presses; the result is still "Ctrl + R".
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("Ctrl + R"));

    // Events as X reports them: the state is the one before the key. Ctrl, then Shift, held
    // and let go without a key: the field shows what is held, then the stored key again.
    const auto send = [edit](QEvent::Type type, int key, Qt::KeyboardModifiers before) {
        QKeyEvent e(type, key, before);
        QApplication::sendEvent(edit, &e);
    };
    // The Ctrl press arrives with no modifier in its state, yet it shows as held.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QCOMPARE(edit->text(), QStringLiteral("Ctrl + "));
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
    // After Ctrl is released with both modifiers in the old state, only Shift shows as held.
    QCOMPARE(edit->text(), QStringLiteral("Shift + "));
    send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    // With nothing held, the text goes back to the stored key, and key and modifier are unchanged.
    QCOMPARE(edit->text(), QStringLiteral("Ctrl + R"));
    QCOMPARE(edit->key, int(Qt::Key_R));
    QCOMPARE(edit->modifier, int(Qt::ControlModifier));

    // Leaving the field while a modifier is held shows the stored key too.
    send(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(edit->text(), QStringLiteral("Alt + "));
    f.next->setFocus();
    QTRY_VERIFY(f.next->hasFocus());
    // A focus change while Alt is held drops "Alt + " and shows the stored key.
    QCOMPARE(edit->text(), QStringLiteral("Ctrl + R"));
    QCOMPARE(edit->key, int(Qt::Key_R));
}

void TestRowWidgets::hotKeyEditCapturesTab()
{
    FocusedEdit<MyInputKeyWLineEdit> f;
    QVERIFY(f.show());
    auto *edit = f.edit;
    // Tab is taken as the hot key instead of moving focus on to the next field.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(edit->text(), QStringLiteral("Tab"));
    QCOMPARE(edit->key, int(Qt::Key_Tab));
    QVERIFY(edit->hasFocus());
}

QTEST_MAIN(TestRowWidgets)
#include "test_row_widgets.moc"
