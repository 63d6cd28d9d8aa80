// Qt's own standard texts (the context menu of a text field, the file dialog) speak the user's
// language: the toolkit installs Qt's catalogues for the system locale as the application starts.
#include "platform/toolkit/qt_translations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace velmorin::toolkit;
using namespace Qt::Literals::StringLiterals;

namespace {

// menuTexts collects the texts of a QLineEdit's standard context menu, skipping separators and
// cutting off everything from the first tab on. For example, "&Undo\tCtrl+Z" becomes "&Undo". The
// unique_ptr deletes the menu, which createStandardContextMenu leaves to the caller.
QStringList menuTexts(QLineEdit *edit)
{
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    const auto actions = menu->actions();
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            texts.append(action->text().section(u'\t', 0, 0)); // without the shortcut
    }
    return texts;
}

bool portugueseSystem()
{
    // Any Portuguese system counts, whatever its country.
    return QLocale::system().language() == QLocale::Portuguese;
}

} // namespace

// systemLocaleAtStart is declared before standardTexts, and Qt Test runs slots in declaration
// order, so it sees the catalogue from start-up before standardTexts switches it.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // After the last test, which leaves its last row's catalogue in place, install is called again
    // with no argument.
    void cleanupTestCase() { QtTranslations::install(); }

    // With nothing called by the test: the catalogue of the process's own locale is in place.
    void systemLocaleAtStart()
    {
        QLineEdit edit;
        const QStringList texts = menuTexts(&edit);
        // A Portuguese system expects the Portuguese texts. Any other locale is checked against
        // the English source texts.
        if (portugueseSystem()) {
            QVERIFY2(texts.contains(u"&Desfazer"_s), qPrintable(texts.join(u" | "_s)));
            QVERIFY2(texts.contains(u"C&olar"_s), qPrintable(texts.join(u" | "_s)));
        } else {
            QVERIFY2(texts.contains(u"&Undo"_s), qPrintable(texts.join(u" | "_s)));
            QVERIFY2(texts.contains(u"&Paste"_s), qPrintable(texts.join(u" | "_s)));
        }
    }

    // The "C" locale has no catalogue, so its row expects Qt's English source strings.
    void standardTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("paste");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("pt_BR") << u"pt_BR"_s << u"&Desfazer"_s << u"C&olar"_s << u"Procurar em:"_s
                               << u"&Nome do arquivo:"_s << u"&Abrir"_s << u"Cancelar"_s;
        QTest::newRow("C") << u"C"_s << u"&Undo"_s << u"&Paste"_s << u"Look in:"_s << u"File &name:"_s << u"&Open"_s
                           << u"Cancel"_s;
    }

    void standardTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, undo);
        QFETCH(QString, paste);
        QFETCH(QString, lookIn);
        QFETCH(QString, fileName);
        QFETCH(QString, open);
        QFETCH(QString, cancel);
        // install returns whether a catalogue was installed: true for pt_BR, false for "C".
        QCOMPARE(QtTranslations::install(QLocale(locale)), locale != "C"_L1);

        QLineEdit edit;
        const QStringList texts = menuTexts(&edit);
        QVERIFY2(texts.contains(undo), qPrintable(texts.join(u" | "_s)));
        QVERIFY2(texts.contains(paste), qPrintable(texts.join(u" | "_s)));

        QFileDialog dialog;
        // Qt's own dialog widgets, rather than the platform's, are needed so the labels below
        // exist under Qt's object names and use Qt's catalogues.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The labels are found by the object names that Qt's file dialog gives them.
        auto *lookInLabel = dialog.findChild<QLabel *>(u"lookInLabel"_s);
        QVERIFY(lookInLabel);
        QCOMPARE(lookInLabel->text(), lookIn);
        auto *fileNameLabel = dialog.findChild<QLabel *>(u"fileNameLabel"_s);
        QVERIFY(fileNameLabel);
        QCOMPARE(fileNameLabel->text(), fileName);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), open);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), cancel);
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
