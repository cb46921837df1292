// Every picture a program names, in code or in a style sheet, is among the resources that
// program registers: the sources are read for ":/" paths (string literals and style-sheet
// url()s) and each path is loaded as the program would load it.
#include <QDirIterator>
#include <QImageReader>
#include <QRegularExpression>
#include <QResource>
#include <QtTest>

#include <functional>

// Q_INIT_RESOURCE and Q_CLEANUP_RESOURCE must be used outside any namespace.
static void registerProgramResources(const QString &program, bool on)
{
    // Each program name picks the resource files linked into it: "Plenvo" registers four, "Quorel"
    // one, and any other name, such as "Uninstall", takes the last branch.
    if (program == QLatin1String("Plenvo")) {
        if (on) {
            // Registration has to come before allResources walks ":/", or the walk sees none of
            // this program's files.
            Q_INIT_RESOURCE(plenvo);
            Q_INIT_RESOURCE(editor);
            Q_INIT_RESOURCE(promoted);
            Q_INIT_RESOURCE(account);
        } else {
            // Cleanup unregisters the same set, so the next data row lists only its own program's
            // resources.
            Q_CLEANUP_RESOURCE(plenvo);
            Q_CLEANUP_RESOURCE(editor);
            Q_CLEANUP_RESOURCE(promoted);
            Q_CLEANUP_RESOURCE(account);
        }
    } else if (program == QLatin1String("Quorel")) {
        if (on)
            Q_INIT_RESOURCE(installer);
        else
            Q_CLEANUP_RESOURCE(installer);
    } else {
        if (on)
            Q_INIT_RESOURCE(uninstall);
        else
            Q_CLEANUP_RESOURCE(uninstall);
    }
}

namespace {

// Pairs an image path with the place in the sources that names it, so a failure message can point
// at the line.
struct NamedPath
{
    QString path; // ":/..."
    // The file's path below the source root, a colon and the 1-based line, e.g. "app/main.cpp:12".
    QString where; // file:line
};

// The ":/" image paths the sources under the folders name.
QList<NamedPath> namedImages(const QStringList &folders)
{
    // Matches a ":/" path that comes right after a double quote or "url(", and captures it up to
    // an image extension; the path may hold no quote or parenthesis. `url(:/a/b.png)` gives
    // ":/a/b.png". `"qrc:/b.png"` gives nothing, since ":/" must follow the quote directly. The
    // match ignores case, so ".PNG" counts. The object is static, so it is compiled once for all
    // data rows.
    static const QRegularExpression pathPattern(
        QStringLiteral(R"((?:"|url\()(:/[^"()]*\.(?:png|gif|jpg|jpeg|ico|svg|bmp)))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<NamedPath> out;
    for (const QString &folder : folders) {
        // Searches each folder, with its subfolders, below the root the build defines as
        // PLENVO_SOURCE_DIR, reading C++ sources, headers and Designer .ui files.
        QDirIterator it(QStringLiteral(PLENVO_SOURCE_DIR "/") + folder, { "*.cpp", "*.h", "*.ui" }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // A file that cannot be opened is skipped without a message, so its paths go
            // unchecked.
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            int line = 0;
            while (!f.atEnd()) {
                const QString text = QString::fromUtf8(f.readLine());
                ++line;
                // globalMatch yields every path on the line, not just the first.
                auto match = pathPattern.globalMatch(text);
                // The location drops the root and its slash from the file path: with root "/src"
                // and file "/src/app/x.cpp" it reads "app/x.cpp".
                while (match.hasNext())
                    out.append({ match.next().captured(1),
                        QStringLiteral("%1:%2").arg(it.filePath().mid(int(qstrlen(PLENVO_SOURCE_DIR)) + 1)).arg(line) });
            }
        }
    }
    return out;
}

// Every resource file under ":/".
QStringList allResources()
{
    QStringList out;
    // QDir::Files leaves out the folders themselves, and Subdirectories reaches every depth, so
    // each entry is a full ":/..." file path.
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    // One row per program: the name chooses which resources get registered, and the folders are
    // the sources belonging to that program.
    void everyNamedImageLoads_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("Plenvo") << QStringLiteral("Plenvo")
                                << QStringList { "app", "dialogs", "editor", "engine", "platform", "recorder",
                                       "services", "widgets" };
        QTest::newRow("Quorel") << QStringLiteral("Quorel") << QStringList { "installer" };
        QTest::newRow("Uninstall") << QStringLiteral("Uninstall") << QStringList { "uninstaller" };
    }

    void everyNamedImageLoads()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, folders);
        registerProgramResources(program, true);
        // The guard unregisters even when a QVERIFY below returns early.
        auto unregister = qScopeGuard([&] { registerProgramResources(program, false); });

        const QList<NamedPath> named = namedImages(folders);
        // If no path is found at all, the test fails, so a broken pattern or folder list cannot
        // pass it without checking anything.
        QVERIFY(!named.isEmpty());
        const QStringList present = allResources();
        QStringList missing;
        for (const NamedPath &n : named) {
            // A path with "%" is an arg() template, so it is matched against the registered names
            // instead of being loaded.
            if (n.path.contains(QLatin1Char('%'))) {
                // Completed at run time ("%1"): some picture must fit the pattern.
                QStringList parts = n.path.split(QRegularExpression(QStringLiteral(R"(%\d)")));
                for (QString &part : parts)
                    part = QRegularExpression::escape(part);
                const QString pattern = parts.join(QStringLiteral("[^/]+"));
                const QRegularExpression fits(QRegularExpression::anchoredPattern(pattern));
                // One fitting resource is enough; the test does not check that every value filled
                // in at run time exists.
                if (std::none_of(present.begin(), present.end(), [&](const QString &p) { return fits.match(p).hasMatch(); }))
                    missing << n.where + QStringLiteral(": ") + n.path;
                continue;
            }
            // Each path is loaded as the program would load it, so a file that is present but
            // cannot be decoded also fails, and errorString gives the reason.
            QImageReader reader(n.path);
            if (reader.read().isNull())
                missing << n.where + QStringLiteral(": ") + n.path + QStringLiteral(" (") + reader.errorString()
                        + QLatin1Char(')');
        }
        // Failures are collected first, so one run reports every bad path, one per line.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestResources)
#include "test_resources.moc"
