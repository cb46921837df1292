// Qt's own texts in the standard dialogs and buttons come in Chinese once the programs' shared
// helper has loaded Qt's catalogue; a missing catalogue is reported and changes nothing.
#include "widgets/qt_translations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Test slots run in declaration order, and a catalogue installed by one slot stays installed for
// the slots after it.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing is loaded yet.
    void missingCatalogueChangesNothing()
    {
        QTemporaryDir empty;
        // The helper must emit a warning naming the catalogue it could not find; QtTest fails the
        // slot if this ignored message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qtbase_zh_CN")));
        QVERIFY(!plenvo::installQtTranslations(empty.path()));
        // An untranslated lookup returns its source text unchanged, which shows the failed call
        // installed nothing.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    }

    void standardTextsAreChinese_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("english");
        QTest::newRow("file dialog: Look in") << "QFileDialog" << "Look in:";
        QTest::newRow("file dialog: Choose") << "QFileDialog" << "&Choose";
        QTest::newRow("file dialog: Open") << "QFileDialog" << "&Open";
        QTest::newRow("button: Cancel") << "QPlatformTheme" << "Cancel";
        QTest::newRow("button: OK") << "QPlatformTheme" << "OK";
        QTest::newRow("colour dialog") << "QColorDialog" << "Select Color";
    }

    void standardTextsAreChinese()
    {
        QFETCH(QString, context);
        QFETCH(QString, english);
        // Static, so the catalogue is installed once and every later data row reuses that first
        // result.
        static const bool loaded = plenvo::installQtTranslations();
        QVERIFY(loaded);
        const QString text = QCoreApplication::translate(qPrintable(context), qPrintable(english));
        QVERIFY2(text != english, qPrintable(text));
        // Chinese, not some other language.
        QVERIFY2(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }),
            qPrintable(text));
    }

    // What the user sees: the folder chooser's labels and buttons.
    void folderChooserSpeaksChinese()
    {
        // Installed here as well, so this slot does not rely on the data-driven slot having run
        // before it.
        QVERIFY(plenvo::installQtTranslations());
        QFileDialog dialog(nullptr, QStringLiteral("选择文件夹"), QDir::tempPath());
        // Qt's own widget dialog is forced, since a native dialog would have no QLabel or
        // QPushButton children to inspect.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        // Showing the dialog makes isVisible meaningful, so hidden widgets with leftover English
        // are not counted.
        dialog.show();
        QStringList english;
        // Three Latin letters in a row count as English: "Look in:" matches, while "选择" does not.
        for (const QLabel *l : dialog.findChildren<QLabel *>())
            if (l->isVisible() && l->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))))
                english << l->text();
        for (const QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->isVisible() && b->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))))
                english << b->text();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));
        QDialogButtonBox *box = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(box);
        // The Cancel button is found by its role rather than by its text, then its text must no
        // longer say Cancel.
        QVERIFY(box->button(QDialogButtonBox::Cancel));
        QVERIFY(!box->button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("Cancel")));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
