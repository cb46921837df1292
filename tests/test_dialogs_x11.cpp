// The step dialogs on the X server, driven through their real controls: what each hands over
// for a new, an edited and a copied step, the validation prompts, Return and Esc, the delay that
// carries from one dialog to the next, and that every control fits inside its window.
#include "dialogs/dialog_factory.h"
#include "dialogs/flow_dialogs.h"
#include "dialogs/keyboard_dialogs.h"
#include "dialogs/system_dialogs.h"
#include "dialogs/wait_dialogs.h"
#include "engine/action_json.h"
#include "support/dialog_driver.h"
#include "widgets/gui_setup.h"
#include "widgets/key_edits.h"

#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// One row per kind: a stored step with a value in every field (fields without a control
// included), how a user sets every control, and what that setting means for a record.
struct KindCase
{
    int kind = -1;
    MacroDialogNode stored;
    std::function<void(ActionDialog *)> drive;
    std::function<void(void *)> apply; // the driven values written onto a record
};

template <class D, class T, class Drive, class Apply> KindCase kindCase(T stored, Drive drive, Apply apply)
{
    return KindCase { int(T::actionKind), makeActionNode(std::move(stored)),
        [drive](ActionDialog *d) { drive(static_cast<D *>(d)); },
        [apply](void *r) { apply(*static_cast<T *>(r)); } };
}

QList<KindCase> kindCases()
{
    QList<KindCase> cases;

    KeysetClideData keyClick;
    keyClick.key = Qt::Key_Q;
    keyClick.action = 2;
    keyClick.reserved = 77; // no control: kept by an edit
    keyClick.modifiers = { Qt::Key_Control, Qt::Key_Meta };
    keyClick.delayUnit = 3;
    keyClick.delayValue = 41;
    cases << kindCase<macroDialog_keysetclide>(
        keyClick,
        [](macroDialog_keysetclide *d) {
            QTest::keyClick(d->keyEdit, Qt::Key_F5);
            pickCombo(d->actionCombo, 1);
            clickToState(d->modifiers.boxes[0], false);
            clickToState(d->modifiers.boxes[1], true);
            clickToState(d->modifiers.boxes[2], true);
            clickToState(d->modifiers.boxes[3], false);
            typeDelay(d->delay, 7, 1);
        },
        [](KeysetClideData &r) {
            r.key = Qt::Key_F5;
            r.action = 1;
            r.modifiers = { Qt::Key_Shift, Qt::Key_Alt };
            r.delayUnit = 1;
            r.delayValue = 7;
        });

    KeysetInputData input;
    input.text = QStringLiteral("旧文本");
    input.repeat = 12;
    input.delayUnit = 2;
    input.delayValue = 5;
    cases << kindCase<macroDialog_keysetInput>(
        input,
        [](macroDialog_keysetInput *d) {
            typePlainText(d->textEdit, QStringLiteral("第一行\nsecond line"));
            typeSpin(d->repeatSpin, 0);
            typeDelay(d->delay, 250, 2);
        },
        [](KeysetInputData &r) {
            r.text = QStringLiteral("第一行\nsecond line");
            r.repeat = 0;
            r.delayUnit = 2;
            r.delayValue = 250;
        });

    KeysetKeyData shortcut;
    shortcut.shortcut = 2;
    shortcut.delayUnit = 1;
    shortcut.delayValue = 99;
    cases << kindCase<macroDialog_keysetKey>(
        shortcut,
        [](macroDialog_keysetKey *d) {
            pickCombo(d->shortcutCombo, 6);
            typeDelay(d->delay, 0, 3);
        },
        [](KeysetKeyData &r) {
            r.shortcut = 6;
            r.delayUnit = 3;
            r.delayValue = 0;
        });

    StopData wait;
    wait.timed = 1;
    wait.value = 45;
    wait.unit = 2;
    cases << kindCase<macroDialog_stop>(
        wait, [](macroDialog_stop *d) { typeDelay(d->wait, 3, 4); },
        [](StopData &r) {
            r.timed = 1;
            r.value = 3;
            r.unit = 4;
        });

    RandomStopData randomWait;
    randomWait.firstValue = 1;
    randomWait.firstUnit = 3;
    randomWait.secondValue = 2;
    randomWait.secondUnit = 3;
    cases << kindCase<macroDialog_randomStop>(
        randomWait,
        [](macroDialog_randomStop *d) {
            typeDelay(d->first, 30, 1);
            typeDelay(d->second, 12, 5);
        },
        [](RandomStopData &r) {
            r.firstValue = 30;
            r.firstUnit = 1;
            r.secondValue = 12;
            r.secondUnit = 5;
        });

    StopMacroData stopMacro;
    stopMacro.scope = 1;
    cases << kindCase<macroDialog_stopMacro>(
        stopMacro, [](macroDialog_stopMacro *d) { click(d->wholeRunRadio); },
        [](StopMacroData &r) { r.scope = 0; });

    WebData web;
    web.url = QStringLiteral("www.example.org");
    web.delayUnit = 1;
    web.delayValue = 3;
    cases << kindCase<macroDialog_web>(
        web,
        [](macroDialog_web *d) {
            typePlainText(d->addressEdit, QStringLiteral("https://www.example.com/a?b=1"));
            typeDelay(d->delay, 9, 0);
        },
        [](WebData &r) {
            r.url = QStringLiteral("https://www.example.com/a?b=1");
            r.delayUnit = 0;
            r.delayValue = 9;
        });

    FileData file;
    file.path = QStringLiteral("/home/u/旧.txt");
    file.delayUnit = 2;
    file.delayValue = 8;
    cases << kindCase<macroDialog_file>(
        file,
        [](macroDialog_file *d) {
            typeLine(d->pathEdit, QStringLiteral("/tmp/some folder/文件.txt"));
            typeDelay(d->delay, 3, 1);
        },
        [](FileData &r) {
            r.path = QStringLiteral("/tmp/some folder/文件.txt");
            r.delayUnit = 1;
            r.delayValue = 3;
        });

    ComputerData computer;
    computer.action = 1;
    cases << kindCase<macroDialog_computer>(
        computer, [](macroDialog_computer *d) { pickCombo(d->actionCombo, 3); },
        [](ComputerData &r) { r.action = 3; });

    return cases;
}

KindCase caseOf(int kind)
{
    for (const KindCase &c : kindCases())
        if (c.kind == kind)
            return c;
    return KindCase();
}

QByteArray json(const MacroDialogNode &node)
{
    return QJsonDocument(actionToJson(node)).toJson(QJsonDocument::Compact);
}

// A record of the kind: the default one, or a copy of `base`, with the driven values.
MacroDialogNode expectedRecord(const KindCase &c, const MacroDialogNode &base)
{
    MacroDialogNode r = base.hasRecord() ? cloneActionData(base) : createActionData(c.kind);
    c.apply(r.record.get());
    return r;
}

std::unique_ptr<ActionDialog> openDialog(int kind, int steps = 5)
{
    return createActionDialog(kind, StepCount(steps));
}

// The delay pair a kind restores the last delay into; none for kinds that do not carry it.
DelayPair delayPairOf(ActionDialog *d)
{
    if (auto *k = dynamic_cast<macroDialog_keysetclide *>(d))
        return k->delay;
    if (auto *k = dynamic_cast<macroDialog_keysetInput *>(d))
        return k->delay;
    if (auto *k = dynamic_cast<macroDialog_keysetKey *>(d))
        return k->delay;
    if (auto *k = dynamic_cast<macroDialog_stop *>(d))
        return k->wait;
    if (auto *k = dynamic_cast<macroDialog_randomStop *>(d))
        return k->second;
    if (auto *k = dynamic_cast<macroDialog_web *>(d))
        return k->delay;
    if (auto *k = dynamic_cast<macroDialog_file *>(d))
        return k->delay;
    return DelayPair();
}

// Opens a new dialog of the kind, lets `drive` set it and confirms; the handed-over records.
QList<MacroDialogNode> confirmNew(int kind, const std::function<void(ActionDialog *)> &drive)
{
    auto d = openDialog(kind);
    QList<MacroDialogNode> out;
    runModal(
        d.get(),
        [&] {
            drive(d.get());
            click(&d->okButton);
        },
        &out);
    return out;
}

bool insideTextEdit(const QWidget *w, const QWidget *form)
{
    for (; w && w != form; w = w->parentWidget())
        if (qobject_cast<const QTextEdit *>(w))
            return true;
    return false;
}

void addKindRows()
{
    QTest::addColumn<int>("kind");
    for (const KindCase &c : kindCases())
        QTest::newRow(actionKindInfo(c.kind)->name) << c.kind;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        plenvo::installFontSubstitutions();
        plenvo::registerResources();
    }
    void init() { ActionDialog::resetSharedState(); }

    void newEditCopy_data() { addKindRows(); }
    void newEditCopy()
    {
        QFETCH(int, kind);
        const KindCase c = caseOf(kind);

        // New: the record the dialog creates carries exactly the driven values.
        QList<MacroDialogNode> out = confirmNew(kind, c.drive);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].kind, kind);
        QCOMPARE(json(out[0]), json(expectedRecord(c, MacroDialogNode())));
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());

        // Edit without changes: every byte of the step stays.
        const MacroDialogNode step = cloneActionData(c.stored);
        const QByteArray before = json(step);
        {
            auto d = openDialog(kind);
            d->setData(step);
            out.clear();
            QVERIFY(runModal(
                d.get(), [&] { click(&d->okButton); }, &out));
            QCOMPARE(out.size(), 1);
            QCOMPARE(out[0].record, step.record);
            QCOMPARE(json(step), before);
        }

        // Edit with changes: the step's own record changes in place, the editor's clone not.
        const MacroDialogNode undoClone = cloneActionData(step);
        {
            auto d = openDialog(kind);
            d->setData(step);
            out.clear();
            QVERIFY(runModal(
                d.get(),
                [&] {
                    c.drive(d.get());
                    click(&d->okButton);
                },
                &out));
            QCOMPARE(out.size(), 1);
            QCOMPARE(out[0].record, step.record);
        }
        QCOMPARE(json(step), json(expectedRecord(c, c.stored)));
        QCOMPARE(json(undoClone), before);

        // Copy: a record of its own with the copied values, changed only by the form.
        {
            auto d = openDialog(kind);
            d->setDataCopy(c.stored);
            out.clear();
            QVERIFY(runModal(
                d.get(),
                [&] {
                    c.drive(d.get());
                    click(&d->okButton);
                },
                &out));
            QCOMPARE(out.size(), 1);
            QVERIFY(out[0].record != c.stored.record);
            QCOMPARE(json(out[0]), json(expectedRecord(c, c.stored)));
            QCOMPARE(json(c.stored), before);
            QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());
        }
    }

    // Cancel, Esc and the close button hand nothing over; after Cancel of an edit the next new
    // dialog starts from the step's values, yet makes a record of its own.
    void cancelPaths_data() { addKindRows(); }
    void cancelPaths()
    {
        QFETCH(int, kind);
        const KindCase c = caseOf(kind);
        const MacroDialogNode step = cloneActionData(c.stored);
        const QByteArray before = json(step);
        QList<MacroDialogNode> out;

        const QList<std::function<void(ActionDialog *)>> endings = {
            [](ActionDialog *d) { click(&d->cancelButton); },
            [](ActionDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
            [](ActionDialog *d) { click(d->closeButton); },
        };
        for (const auto &end : endings) {
            auto d = openDialog(kind);
            d->setData(step);
            QVERIFY(runModal(
                d.get(),
                [&] {
                    c.drive(d.get());
                    end(d.get());
                },
                &out));
        }
        QVERIFY(out.isEmpty());
        QCOMPARE(json(step), before);

        // The pending record holds the step's values (Cancel and Esc of the edits).
        const MacroDialogNode pending = ActionDialog::pendingRecord(ActionKind(kind));
        QVERIFY(pending.hasRecord());
        QVERIFY(pending.record != step.record);
        out = confirmNew(kind, [](ActionDialog *) {});
        QCOMPARE(out.size(), 1);
        QVERIFY(out[0].record != step.record);
        QCOMPARE(json(out[0]), before);
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());

        // A copy that is cancelled stays pending, and the next new dialog hands it over; the
        // one after starts from the defaults again.
        {
            auto d = openDialog(kind);
            d->setDataCopy(c.stored);
            QVERIFY(runModal(
                d.get(), [&] { click(&d->cancelButton); }, &out));
        }
        QCOMPARE(json(ActionDialog::pendingRecord(ActionKind(kind))), before);
        out = confirmNew(kind, [](ActionDialog *) {});
        QCOMPARE(json(out.value(0)), before);
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());

        // Cancel of a new dialog without any record leaves no pending record.
        auto d = openDialog(kind);
        QList<MacroDialogNode> none;
        QVERIFY(runModal(
            d.get(), [&] { click(&d->cancelButton); }, &none));
        QVERIFY(none.isEmpty());
        QVERIFY(!ActionDialog::pendingRecord(ActionKind(kind)).hasRecord());
    }

    // Return in any field neither confirms nor closes, and the form keeps what it shows.
    void returnKeepsForm_data() { addKindRows(); }
    void returnKeepsForm()
    {
        QFETCH(int, kind);
        const KindCase c = caseOf(kind);
        auto d = openDialog(kind);
        QList<MacroDialogNode> out;
        int fields = 0;
        QVERIFY(runModal(
            d.get(),
            [&] {
                c.drive(d.get());
                const QVariantList shown = formState(&d->content);
                for (QWidget *w : d->content.findChildren<QWidget *>()) {
                    // The key edit captures Return as the step's key, a text box types a new line.
                    if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<MyLineEdit *>(w)
                        || insideTextEdit(w, &d->content))
                        continue;
                    w->setFocus();
                    QTest::keyClick(w, Qt::Key_Return);
                    QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
                    ++fields;
                    QVERIFY2(d->isVisible(), w->metaObject()->className());
                }
                QCOMPARE(formState(&d->content), shown);
                click(&d->cancelButton);
            },
            &out));
        QVERIFY(fields > 0);
        QVERIFY(out.isEmpty());
    }

    void validationMessages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("bad"); // what the user leaves in the checked field
        QTest::addColumn<QString>("message");
        const QString noAddress = QStringLiteral("请输入你想要访问的网站");
        const QString badAddress = QStringLiteral("请输入正确的网页地址，如：https://www.example.com");
        QTest::newRow("key: none pressed") << 3 << QString() << QStringLiteral("请选择需要模拟的键盘控件");
        QTest::newRow("web: empty") << 19 << QString() << noAddress;
        QTest::newRow("web: blanks") << 19 << QStringLiteral("   ") << badAddress;
        QTest::newRow("web: option") << 19 << QStringLiteral("--new-window") << badAddress;
        QTest::newRow("web: local file") << 19 << QStringLiteral("/usr/bin/xterm") << badAddress;
        QTest::newRow("web: file url") << 19 << QStringLiteral("file:///etc/passwd") << badAddress;
        QTest::newRow("web: command scheme") << 19 << QStringLiteral("javascript:alert(1)") << badAddress;
        QTest::newRow("file: empty") << 20 << QString() << QStringLiteral("请选择你想要打开的文件");
    }
    void validationMessages()
    {
        QFETCH(int, kind);
        QFETCH(QString, bad);
        QFETCH(QString, message);
        const KindCase c = caseOf(kind);
        auto d = openDialog(kind);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                if (auto *web = dynamic_cast<macroDialog_web *>(d.get()))
                    typePlainText(web->addressEdit, bad);
                const QVariantList shown = formState(&d->content);
                QCOMPARE(clickOkExpectingPrompt(d.get()), message);
                QVERIFY(d->isVisible());
                QVERIFY(out.isEmpty());
                QCOMPARE(formState(&d->content), shown);
                QVERIFY(!d->boundRecord().hasRecord());
                // Corrected, OK hands over exactly one record.
                c.drive(d.get());
                click(&d->okButton);
            },
            &out));
        QCOMPARE(out.size(), 1);
        QCOMPARE(json(out[0]), json(expectedRecord(c, MacroDialogNode())));
    }

    void webAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://www.example.com/x?y=1" << true;
        QTest::newRow("http upper-case scheme") << "HTTP://example.com" << true;
        QTest::newRow("no scheme") << "www.example.com" << true;
        QTest::newRow("blanks round") << "  example.com/a  " << true;
        QTest::newRow("option") << "-incognito" << false;
        QTest::newRow("ftp") << "ftp://example.com" << false;
        QTest::newRow("file") << "file:///home" << false;
        QTest::newRow("relative path") << "./run.sh" << false;
        QTest::newRow("two lines") << "example.com\nexample.org" << false;
        QTest::newRow("no host") << "http://" << false;
    }
    void webAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(macroDialog_web::isWebAddress(text), accepted);
    }

    // The last delay: each row confirms a dialog with a wait or delay, then opens another kind
    // and reads what its delay pair shows and what it hands over untouched.
    void lastDelay_data()
    {
        QTest::addColumn<int>("firstKind"); // -1: nothing confirmed first
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("nextKind");
        QTest::addColumn<int>("shownValue");
        QTest::addColumn<int>("shownUnit");
        QTest::newRow("program start") << -1 << 0 << 0 << 3 << 10 << 0;
        QTest::newRow("5 s carries to a key click") << 5 << 5 << 1 << 3 << 5 << 1;
        QTest::newRow("3 days into a four-unit block") << 10 << 3 << 4 << 19 << 3 << 0;
        QTest::newRow("1 month into a four-unit block") << 10 << 1 << 5 << 4 << 1 << 0;
        QTest::newRow("pause into a four-unit block") << 10 << 8 << 6 << 20 << 8 << 0;
        QTest::newRow("pause into the wait") << 10 << 8 << 6 << 10 << 8 << 6;
        QTest::newRow("pause into the random wait") << 10 << 8 << 6 << 11 << 8 << 0;
        QTest::newRow("days into the random wait") << 10 << 2 << 4 << 11 << 2 << 4;
        QTest::newRow("random wait leaves its second pair") << 11 << 6 << 2 << 5 << 6 << 2;
        QTest::newRow("stop-macro leaves it alone") << 17 << 0 << 0 << 3 << 10 << 0;
        QTest::newRow("power step leaves it alone") << 21 << 0 << 0 << 3 << 10 << 0;
    }
    void lastDelay()
    {
        QFETCH(int, firstKind);
        QFETCH(int, value);
        QFETCH(int, unit);
        QFETCH(int, nextKind);
        QFETCH(int, shownValue);
        QFETCH(int, shownUnit);
        if (firstKind >= 0) {
            const auto out = confirmNew(firstKind, [&](ActionDialog *d) {
                if (auto *r = dynamic_cast<macroDialog_randomStop *>(d)) {
                    typeDelay(r->first, 99, 3);
                    typeDelay(r->second, value, unit);
                } else if (DelayPair p = delayPairOf(d); p.value) {
                    typeDelay(p, value, unit);
                }
            });
            QCOMPARE(out.size(), 1);
        }
        auto d = openDialog(nextKind);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(),
            [&] {
                const DelayPair shown = delayPairOf(d.get());
                QCOMPARE(shown.value->value(), shownValue);
                QCOMPARE(shown.unit->currentIndex(), shownUnit);
                if (auto *r = dynamic_cast<macroDialog_randomStop *>(d.get()))
                    QCOMPARE(r->first.unit->currentIndex(), shownUnit);
                if (auto *k = dynamic_cast<macroDialog_keysetclide *>(d.get()))
                    QTest::keyClick(k->keyEdit, Qt::Key_A);
                if (auto *w = dynamic_cast<macroDialog_web *>(d.get()))
                    typePlainText(w->addressEdit, QStringLiteral("example.com"));
                if (auto *f = dynamic_cast<macroDialog_file *>(d.get()))
                    typeLine(f->pathEdit, QStringLiteral("/tmp"));
                click(&d->okButton);
            },
            &out));
        QCOMPARE(out.size(), 1);
        // The unit handed over is the one shown: never a byte without meaning.
        const QByteArray bytes = actionDataBytes(out[0]);
        QVERIFY(!bytes.contains(char(0xff)));
        QCOMPARE(ActionDialog::lastDelay().value, shownValue);
        QCOMPARE(int(ActionDialog::lastDelay().unit), shownUnit);
    }

    // A stored step whose unit the combo does not offer keeps its unit through an edit.
    void unknownStoredUnitIsKept()
    {
        KeysetKeyData r;
        r.delayUnit = 9;
        r.delayValue = 4;
        const MacroDialogNode step = makeActionNode(r);
        auto d = openDialog(5);
        d->setData(step);
        QList<MacroDialogNode> out;
        QVERIFY(runModal(
            d.get(), [&] { click(&d->okButton); }, &out));
        QCOMPARE(int(step.as<KeysetKeyData>()->delayUnit), 9);
        QCOMPARE(ActionDialog::lastDelay().unit, quint8(0));
        QCOMPARE(ActionDialog::lastDelay().value, 4);
    }

    // A wait that pauses stores no length; a stored pause shows the value the box had.
    void pauseKeepsShownValue()
    {
        auto out = confirmNew(
            10, [](ActionDialog *d) { typeDelay(static_cast<macroDialog_stop *>(d)->wait, 42, 6); });
        QCOMPARE(out.size(), 1);
        const StopData *r = out[0].as<StopData>();
        QCOMPARE(int(r->timed), 0);
        QCOMPARE(r->value, 42);
        QCOMPARE(int(r->unit), 6);
        StopData stored;
        stored.timed = 0;
        stored.value = 500;
        stored.unit = 6;
        auto d = openDialog(10);
        d->setData(makeActionNode(stored));
        QCOMPARE(static_cast<macroDialog_stop *>(d.get())->wait.value->value(), 42);
        QCOMPARE(static_cast<macroDialog_stop *>(d.get())->wait.unit->currentIndex(), 6);
    }

    void powerOkNamesTheAction()
    {
        auto d = openDialog(21);
        auto *c = static_cast<macroDialog_computer *>(d.get());
        QCOMPARE(c->okButton.text(), QStringLiteral("确定关机"));
        pickCombo(c->actionCombo, 1);
        QCOMPARE(c->okButton.text(), QStringLiteral("确定重启"));
        ComputerData sleep;
        sleep.action = 3;
        d->setData(makeActionNode(sleep));
        QCOMPARE(c->okButton.text(), QStringLiteral("确定睡眠"));
    }

    // Every control lies inside the content area, which lies inside the window, at least at
    // the kind's own content size.
    void controlsInsideWindow_data() { addKindRows(); }
    void controlsInsideWindow()
    {
        QFETCH(int, kind);
        auto d = openDialog(kind);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const QRect area = d->content.rect();
        QVERIFY(QRect(QPoint(), d->size()).contains(QRect(d->content.mapTo(d.get(), QPoint()), area.size())));
        QList<QRect> placed;
        for (QWidget *w : d->content.findChildren<QWidget *>()) {
            if (!w->isVisible() || w->parentWidget() != &d->content)
                continue;
            const QRect g = w->geometry();
            QVERIFY2(area.contains(g),
                qPrintable(w->metaObject()->className()
                    + QStringLiteral(" at %1,%2 %3x%4")
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height())));
            for (const QRect &other : placed)
                QVERIFY2(!other.intersects(g), w->metaObject()->className());
            placed << g;
        }
        d->hide();
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs_x11.moc"
