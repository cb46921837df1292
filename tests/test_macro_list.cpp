// The macro page's list file and the known-file lists of the flow-step dialogs.
#include "engine/macro_list.h"
#include "engine/recording_reader.h"
#include "support/app_data.h"
#include "support/captured_messages.h"
#include "support/unopenable_file.h"

#include <QtTest>

class TestMacroList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saveAndLoadKeepOrderAndFullPaths();
    void unopenedLists_data();
    void unopenedLists();
    void damagedAndOddLists();
    void unopenedListIsNotSavedOver_data();
    void unopenedListIsNotSavedOver();
    void recordingList();
    void otherModesReadNothing();

private:
    std::unique_ptr<testsupport::TempAppData> m_appData;
    // What the macro page's table holds after loading: each path inserted at the top.
    QStringList load(bool *ok = nullptr);
};

namespace {

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 320-byte record of the recording list with `path` in its path field (byte 101, 200 bytes).
QByteArray recordingEntry(const QByteArray &path, char fill = '\0')
{
    QByteArray entry(320, fill);
    entry[0] = 1;
    entry.replace(101, path.size(), path);
    return entry;
}

} // namespace

void TestMacroList::init()
{
    m_appData = std::make_unique<testsupport::TempAppData>();
    QVERIFY(m_appData->isValid());
}

void TestMacroList::cleanup()
{
    m_appData.reset();
}

QStringList TestMacroList::load(bool *ok)
{
    QStringList table;
    const bool loaded = loadMacroList([&](const QString &path) {
        if (!path.isEmpty())
            table.prepend(path);
    });
    if (ok)
        *ok = loaded;
    return table;
}

void TestMacroList::saveAndLoadKeepOrderAndFullPaths()
{
    // The folder is created when missing.
    QVERIFY(QDir(m_appData->appDataPath()).removeRecursively());
    const QList<MacroListRow> rows { { "demo", "C:/m/demo.tvmc" }, { "a", "/home/u/宏/a.b.tvmc" } };
    QVERIFY(saveMacroList(rows));
    QCOMPARE(macroListPath(), m_appData->appDataPath() + "/Event3.data");
    QCOMPARE(QString::fromUtf8(readAll(macroListPath())),
        QStringLiteral("{\n"
                       "    \"data\": [\n"
                       "        {\n"
                       "            \"name\": \"demo\",\n"
                       "            \"path\": \"C:/m/demo.tvmc\"\n"
                       "        },\n"
                       "        {\n"
                       "            \"name\": \"a\",\n"
                       "            \"path\": \"/home/u/宏/a.b.tvmc\"\n"
                       "        }\n"
                       "    ]\n"
                       "}\n"));
    QCOMPARE(QDir(m_appData->appDataPath()).entryList(QDir::Files), QStringList { "Event3.data" });

    // The table comes back in the same order; a name with dots keeps its file.
    bool ok = false;
    QCOMPARE(load(&ok), (QStringList { "C:/m/demo.tvmc", "/home/u/宏/a.b.tvmc" }));
    QVERIFY(ok);
    // The dialogs get the bottom row first.
    QCOMPARE(MyDefine::listKnownFiles(1), (QStringList { "/home/u/宏/a.b.tvmc", "C:/m/demo.tvmc" }));

    // An emptied table is saved as such.
    QVERIFY(saveMacroList({}));
    QCOMPARE(load(), QStringList());
}

void TestMacroList::unopenedLists_data()
{
    QTest::addColumn<bool>("there"); // a folder stands where each list goes
    QTest::newRow("none yet, as on a first start") << false;
    QTest::newRow("there but cannot be opened") << true;
}

// Lists that do not exist yet give nothing, without a warning; lists that are there but cannot
// be opened are reported.
void TestMacroList::unopenedLists()
{
    QFETCH(bool, there);
    if (there)
        QVERIFY(QDir().mkpath(macroListPath()) && QDir().mkpath(MyDefine::recordingListPath()));
    testsupport::CapturedMessages messages;
    bool ok = true;
    QCOMPARE(load(&ok), QStringList());
    QVERIFY(!ok);
    QCOMPARE(MyDefine::listKnownFiles(1), QStringList());
    QCOMPARE(MyDefine::listKnownFiles(0), QStringList());
    if (there)
        QCOMPARE(messages.warnings(),
            (QStringList { "plenvo.engine: Couldn't open the file for reading.",
                "plenvo.engine: Couldn't open the file for reading.",
                "plenvo.engine: 无法打开文件以读取内容: \"file to open is a directory\"" }));
    else
        QCOMPARE(messages.warnings(), QStringList());
}

void TestMacroList::damagedAndOddLists()
{
    bool ok = true;
    // A damaged list is reported, gives nothing and is not replaced by an empty one.
    const QByteArray damaged = "{\"data\": [{\"name\": \"a\", \"path\": \"/m/a.tvmc\"}";
    QVERIFY(writeAll(macroListPath(), damaged));
    QCOMPARE(load(&ok), QStringList());
    QVERIFY(!ok);
    QCOMPARE(MyDefine::listKnownFiles(1), QStringList());
    QVERIFY(!saveMacroList({}));
    QCOMPARE(readAll(macroListPath()), damaged);
    // A list the user has built again replaces it, and the damaged one is kept beside it, each
    // under a name of its own.
    const QString aside = macroListPath() + ".bad";
    QVERIFY(saveMacroList({ { "b", "/m/b.tvmc" } }));
    QCOMPARE(load(), QStringList { "/m/b.tvmc" });
    QCOMPARE(readAll(aside), damaged);
    const QByteArray damagedAgain = "not json";
    QVERIFY(writeAll(macroListPath(), damagedAgain));
    QVERIFY(saveMacroList({ { "c", "/m/c.tvmc" } }));
    QCOMPARE(load(), QStringList { "/m/c.tvmc" });
    QCOMPARE(readAll(aside), damaged);
    QCOMPARE(readAll(aside + "2"), damagedAgain);
    // A sound list is simply replaced: nothing more is kept aside.
    QVERIFY(saveMacroList({ { "d", "/m/d.tvmc" } }));
    QCOMPARE(QDir(m_appData->appDataPath()).entryList(QDir::Files),
        (QStringList { "Event3.data", "Event3.data.bad", "Event3.data.bad2" }));

    // Elements without a usable path: the page adds no row, the dialogs get an empty text.
    QVERIFY(writeAll(
        macroListPath(), "{\"data\": [{\"path\": \"/m/1.tvmc\"}, {\"name\": \"x\"}, 5, {\"path\": 7}]}"));
    QCOMPARE(load(), QStringList { "/m/1.tvmc" });
    QCOMPARE(MyDefine::listKnownFiles(1), (QStringList { "", "", "", "/m/1.tvmc" }));
}

void TestMacroList::unopenedListIsNotSavedOver_data()
{
    testsupport::addUnopenableRows();
}

// A list that is there but cannot be opened is kept, as a damaged one is: the page started
// without its rows, and what it saves next must not cost the user the list.
void TestMacroList::unopenedListIsNotSavedOver()
{
    QFETCH(testsupport::Unopenable, unopenable);
    const QByteArray mine = "{\"data\": [{\"name\": \"a\", \"path\": \"/m/a.tvmc\"}]}";
    const QString path = macroListPath();
    QVERIFY(testsupport::placeUnopenable(path, unopenable, mine));
    bool ok = true;
    QCOMPARE(load(&ok), QStringList());
    QVERIFY(!ok);

    testsupport::CapturedMessages messages;
    QVERIFY(!saveMacroList({}));
    QVERIFY(saveMacroList({ { "b", "/m/b.tvmc" } }));
    QCOMPARE(load(), QStringList { "/m/b.tvmc" });
    const QString aside = path + ".bad";
    QVERIFY(messages.warnings().contains(
        "plenvo.engine: The unreadable macro list was kept as \"" + aside + "\""));
    QCOMPARE(testsupport::readUnopenable(aside, unopenable), mine);
}

void TestMacroList::recordingList()
{
    QCOMPARE(MyDefine::listKnownFiles(0), QStringList());

    // Two whole records and 10 stray bytes; the second path fills its field to the last byte,
    // and the bytes after the field are not part of it.
    QByteArray list = recordingEntry("/home/u/录制/第一次");
    QByteArray full(200, 'p');
    list += recordingEntry(full, 'x');
    list += QByteArray(10, 'z');
    QCOMPARE(list.size(), 650);
    QVERIFY(writeAll(MyDefine::recordingListPath(), list));
    QCOMPARE(MyDefine::listKnownFiles(0), (QStringList { "/home/u/录制/第一次", QString(full) }));
}

void TestMacroList::otherModesReadNothing()
{
    QVERIFY(writeAll(macroListPath(), "{\"data\": [{\"path\": \"/m/1.tvmc\"}]}"));
    QVERIFY(writeAll(MyDefine::recordingListPath(), recordingEntry("/r/1")));
    QCOMPARE(MyDefine::listKnownFiles(2), QStringList());
    QCOMPARE(MyDefine::listKnownFiles(-1), QStringList());
    // Not even the folder is made.
    QVERIFY(QDir(m_appData->appDataPath()).removeRecursively());
    QCOMPARE(MyDefine::listKnownFiles(2), QStringList());
    QVERIFY(!QDir(m_appData->appDataPath()).exists());
}

QTEST_GUILESS_MAIN(TestMacroList)
#include "test_macro_list.moc"
