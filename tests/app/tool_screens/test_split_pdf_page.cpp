// The split screen through its widgets: the pick and its header, the fields and their number
// parsing, both modes with their share texts, the order of share sheet and success message, the
// busy state, failures, a PDF without pages and a screen closed while its run awaits.
#include "app/split_pdf_page.h"

#include "screen_fixture.h"

#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/segmented_button.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <limits>
#include <memory>

using namespace screen_test;
using velmorin::app::SplitPdfPage;
using velmorin::toolkit::ElevatedButton;
using velmorin::toolkit::SegmentedButton;
using velmorin::toolkit::TextField;
using velmorin::toolkit::TopBar;

using OptionalNumber = std::optional<qint64>;
// Registers the optional type with the meta-type system, which QTest data columns and QFETCH need
// in order to hold it.
Q_DECLARE_METATYPE(OptionalNumber)

namespace {

// The header must show these page counts after a pick: 4, 30 and 0. notAPdf fails to open with an
// "Erro ao abrir PDF: " message.
const QString fourPages = testdata(QStringLiteral("pdf/valid/pypdf-006-pdflatex-outline.pdf"));
const QString thirtyPages = testdata(QStringLiteral("pdf/valid/qpdf-hybrid-xref.pdf"));
const QString zeroPages = testdata(QStringLiteral("pdf/valid/qpdf-empty-zero-pages.pdf"));
const QString notAPdf = testdata(QStringLiteral("pdf/damaged/not-a-pdf-png-renamed.pdf"));

} // namespace

class TestSplitPdfPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScreenFixture> m_f;
    // Not owned here. busyStates, ranOnce and onBusy are the members the tests read.
    Observed<SplitPdfPage> *m_page = nullptr;

    ElevatedButton *button(const char *name) const { return m_page->findChild<ElevatedButton *>(QLatin1String(name)); }
    TextField *field(const char *name) const { return m_page->findChild<TextField *>(QLatin1String(name)); }
    QString header() const { return m_page->findChild<QLabel *>(QStringLiteral("header"))->text(); }
    // Uses isVisible, so it is true only once the window is shown and the area itself is visible.
    bool pickedAreaShown() const { return m_page->findChild<QWidget *>(QStringLiteral("pickedArea"))->isVisible(); }

    // Picking opens the file to read its page count and goes through a busy state. The helper
    // therefore waits for ranOnce rather than for the dialog call.
    void pick(const QString &path)
    {
        m_page->busyStates.clear();
        m_f->dialog.answer({path});
        QTest::mouseClick(button("pickButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->ranOnce(), 60000);
    }

    // Types into a field as a user would: clears it and enters the text.
    void type(const char *name, const QString &text)
    {
        // selectAll and Backspace empty the field whatever it held. keyClicks then types one
        // character at a time, so the field's own editing path runs. An empty text stops at the
        // cleared field, and the final compare catches any input the field changed or refused.
        QLineEdit *edit = field(name)->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (!text.isEmpty())
            QTest::keyClicks(edit, text);
        QCOMPARE(field(name)->text(), text);
    }

    void chooseMode(SplitPdfPage::SplitMode mode)
    {
        auto *selector = m_page->findChild<SegmentedButton *>(QStringLiteral("modeSelector"));
        // Clicks the centre of the segment whose index is the enum's integer value, so the segment
        // order must match the enum order.
        QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(static_cast<int>(mode)).center());
        QCOMPARE(m_page->mode(), mode);
    }

    void runAndWait()
    {
        // Cleared so ranOnce sees only this run. The 60-second limit covers both the split and the
        // share.
        m_page->busyStates.clear();
        QTest::mouseClick(button("runButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->ranOnce(), 60000);
    }

private slots:
    void initTestCase() { verifyLocaleTookEffect(); }

    void init()
    {
        m_f = std::make_unique<ScreenFixture>();
        m_page = m_f->open(new Observed<SplitPdfPage>);
        QVERIFY(QTest::qWaitForWindowExposed(&m_f->app));
    }

    void cleanup()
    {
        m_f.reset();
        m_page = nullptr;
    }

    // Accepted input is surrounding whitespace, one optional sign, and either decimal digits or
    // 0x/0X with hex digits. A decimal value must fit qint64: 9223372036854775807 passes, one more
    // is rejected, and the negative side reaches -9223372036854775808.
    void parseNumber_data()
    {
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalNumber>("number");
        QTest::newRow("digits") << QStringLiteral("12") << OptionalNumber(12);
        QTest::newRow("leading zeros") << QStringLiteral("007") << OptionalNumber(7);
        QTest::newRow("spaces around") << QStringLiteral("  4 ") << OptionalNumber(4);
        QTest::newRow("tab and newline") << QStringLiteral("\t9\n") << OptionalNumber(9);
        QTest::newRow("plus") << QStringLiteral("+5") << OptionalNumber(5);
        QTest::newRow("minus") << QStringLiteral("-2") << OptionalNumber(-2);
        QTest::newRow("minus zero") << QStringLiteral("-0") << OptionalNumber(0);
        QTest::newRow("hex") << QStringLiteral("0x10") << OptionalNumber(16);
        QTest::newRow("hex capital X, mixed digits") << QStringLiteral("0XfF") << OptionalNumber(255);
        QTest::newRow("negative hex") << QStringLiteral("-0x10") << OptionalNumber(-16);
        QTest::newRow("hex with spaces") << QStringLiteral(" 0x1f ") << OptionalNumber(31);
        QTest::newRow("largest") << QStringLiteral("9223372036854775807") << OptionalNumber(max);
        QTest::newRow("smallest") << QStringLiteral("-9223372036854775808") << OptionalNumber(min);
        QTest::newRow("many leading zeros") << QStringLiteral("000000000000000000000000042") << OptionalNumber(42);
        // Hex takes up to 16 digits as a 64-bit pattern, so 0xFFFFFFFFFFFFFFFF is -1 and
        // 0x8000000000000000 is the minimum. A minus sign then negates that value, so
        // -0xFFFFFFFFFFFFFFFF is -(-1) = 1.
        QTest::newRow("hex all ones is -1") << QStringLiteral("0xFFFFFFFFFFFFFFFF") << OptionalNumber(-1);
        QTest::newRow("hex largest") << QStringLiteral("0x7FFFFFFFFFFFFFFF") << OptionalNumber(max);
        QTest::newRow("hex sign bit") << QStringLiteral("0x8000000000000000") << OptionalNumber(min);
        QTest::newRow("negated hex all ones") << QStringLiteral("-0xFFFFFFFFFFFFFFFF") << OptionalNumber(1);
        QTest::newRow("above the largest") << QStringLiteral("9223372036854775808") << OptionalNumber();
        QTest::newRow("below the smallest") << QStringLiteral("-9223372036854775809") << OptionalNumber();
        QTest::newRow("far above") << QStringLiteral("99999999999999999999999") << OptionalNumber();
        QTest::newRow("17 hex digits") << QStringLiteral("0x10000000000000000") << OptionalNumber();
        // The hex limit is on digit count, not value: this has the same value as sixteen F's but
        // 17 digits, so it is rejected. Decimal leading zeros, by contrast, are unlimited.
        QTest::newRow("17 hex digits, leading zero") << QStringLiteral("0x0FFFFFFFFFFFFFFFF") << OptionalNumber();
        QTest::newRow("empty") << QString() << OptionalNumber();
        QTest::newRow("spaces only") << QStringLiteral("   ") << OptionalNumber();
        QTest::newRow("sign only") << QStringLiteral("-") << OptionalNumber();
        QTest::newRow("0x only") << QStringLiteral("0x") << OptionalNumber();
        QTest::newRow("letters") << QStringLiteral("abc") << OptionalNumber();
        QTest::newRow("trailing letters") << QStringLiteral("12abc") << OptionalNumber();
        QTest::newRow("inner space") << QStringLiteral("1 2") << OptionalNumber();
        QTest::newRow("decimal point") << QStringLiteral("1.5") << OptionalNumber();
        QTest::newRow("decimal comma") << QStringLiteral("1,5") << OptionalNumber();
        QTest::newRow("exponent") << QStringLiteral("1e3") << OptionalNumber();
        QTest::newRow("two signs") << QStringLiteral("+-1") << OptionalNumber();
        QTest::newRow("sign after 0x") << QStringLiteral("0x-1") << OptionalNumber();
        QTest::newRow("hex letter without 0x") << QStringLiteral("ff") << OptionalNumber();
        QTest::newRow("bad hex digit") << QStringLiteral("0x1g") << OptionalNumber();
        // Only ASCII digits count. Other Unicode digits, binary prefixes, inner spaces, decimal
        // separators and exponents all give no number.
        QTest::newRow("arabic-indic digit") << QStringLiteral("\u0663") << OptionalNumber();
        QTest::newRow("fullwidth digit") << QStringLiteral("\uFF11") << OptionalNumber();
        QTest::newRow("0b binary") << QStringLiteral("0b101") << OptionalNumber();
    }

    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(OptionalNumber, number);
        QCOMPARE(SplitPdfPage::parseNumber(text), number);
    }

    void freshScreenShowsOnlyThePickButton()
    {
        QCOMPARE(qobject_cast<TopBar *>(m_page->topBar())->title(), QStringLiteral("Dividir PDF"));
        QCOMPARE(button("pickButton")->text(), QStringLiteral("Selecionar PDF"));
        QCOMPARE(button("pickButton")->iconName(), QStringLiteral("folder_open"));
        QVERIFY(button("pickButton")->isVisible());
        QVERIFY(!pickedAreaShown());
        // All three fields start at 1, and the mode is range before any pick.
        QCOMPARE(field("fromField")->text(), QStringLiteral("1"));
        QCOMPARE(field("toField")->text(), QStringLiteral("1"));
        QCOMPARE(field("everyField")->text(), QStringLiteral("1"));
        QCOMPARE(m_page->mode(), SplitPdfPage::SplitMode::range);
    }

    void pickShowsHeaderAndSetsTheLastPage()
    {
        // Typed before the pick, to show that the pick leaves the every field alone.
        type("everyField", QStringLiteral("3"));
        pick(thirtyPages);
        QCOMPARE(m_f->dialog.calls.first().multiple, false);
        QCOMPARE(m_f->dialog.calls.first().extensions, QStringList{QStringLiteral("pdf")});
        QVERIFY(pickedAreaShown());
        QCOMPARE(header(), QStringLiteral("qpdf-hybrid-xref.pdf — 30 página(s)"));
        // The pick sets the last page to the page count, 30, and leaves the first page as it was.
        QCOMPARE(field("toField")->text(), QStringLiteral("30"));
        QCOMPARE(field("fromField")->text(), QStringLiteral("1"));
        QCOMPARE(field("fromField")->label(), QStringLiteral("Da página"));
        QCOMPARE(field("toField")->label(), QStringLiteral("Até a página"));
        QVERIFY(field("fromField")->isVisible());
        // In range mode only the from and to fields are shown.
        QVERIFY(!field("everyField")->isVisible());
        QCOMPARE(button("runButton")->text(), QStringLiteral("Dividir e compartilhar"));

        // A second pick replaces path, name, count and the last page; the typed texts stay.
        type("fromField", QStringLiteral("5"));
        // The from text 5 is kept even though the new file has only 4 pages.
        pick(fourPages);
        QCOMPARE(m_page->pickedPath(), fourPages);
        QCOMPARE(header(), QStringLiteral("pypdf-006-pdflatex-outline.pdf — 4 página(s)"));
        QCOMPARE(field("toField")->text(), QStringLiteral("4"));
        QCOMPARE(field("fromField")->text(), QStringLiteral("5"));
        QCOMPARE(field("everyField")->text(), QStringLiteral("3"));
        QVERIFY(m_f->snackBars().isEmpty());
    }

    void cancelledPickChangesNothing()
    {
        m_f->dialog.cancel();
        QTest::mouseClick(button("pickButton"), Qt::LeftButton);
        QTRY_COMPARE(m_f->dialog.calls.size(), 1);
        QCoreApplication::processEvents();
        // A cancelled pick never enters the busy state.
        QVERIFY(!m_page->busyStates.contains(true));
        QVERIFY(!m_page->pickedPath());
        QVERIFY(!pickedAreaShown());
    }

    void pickThatFailsKeepsTheEarlierSelection()
    {
        pick(fourPages);
        // A typed value that must survive the failed pick.
        type("toField", QStringLiteral("2"));
        pick(notAPdf);
        QCOMPARE(m_f->snackBars().size(), 1);
        const QString prefix = QStringLiteral("Erro ao abrir PDF: ");
        QVERIFY2(m_f->snackBars().first().startsWith(prefix) && m_f->snackBars().first().size() > prefix.size(),
                 qPrintable(m_f->snackBars().first()));
        // The failed file changes neither the path, the header nor the typed last page.
        QCOMPARE(m_page->pickedPath(), fourPages);
        QCOMPARE(header(), QStringLiteral("pypdf-006-pdflatex-outline.pdf — 4 página(s)"));
        QCOMPARE(field("toField")->text(), QStringLiteral("2"));
        QVERIFY(button("pickButton")->isEnabled());
    }

    void rangeRun_data()
    {
        // The share text shows the numbers parsed from the fields, with 1 and the page count
        // standing in for empty or unreadable text. The file name and page count show the range
        // after it is fitted to the document: 0 to 99 shares "0 a 99" but writes pages 1 to 4.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shareText");
        QTest::addColumn<QString>("fileWord");
        QTest::addColumn<int>("pages");
        // The picked file has 4 pages, so the last page starts as "4".
        QTest::newRow("as picked") << QStringLiteral("1") << QStringLiteral("4")
                                   << QStringLiteral("Páginas 1 a 4 — VelmorinPDF") << QStringLiteral("paginas_1_a_4") << 4;
        QTest::newRow("empty from runs from 1") << QString() << QStringLiteral("2")
                                                << QStringLiteral("Páginas 1 a 2 — VelmorinPDF")
                                                << QStringLiteral("paginas_1_a_2") << 2;
        // An empty last page falls back to the page count, so 3 to 4 gives 2 pages.
        QTest::newRow("empty to runs to the count") << QStringLiteral("3") << QString()
                                                    << QStringLiteral("Páginas 3 a 4 — VelmorinPDF")
                                                    << QStringLiteral("paginas_3_a_4") << 2;
        QTest::newRow("spaces around") << QStringLiteral(" 2 ") << QStringLiteral(" 3") << QStringLiteral("Páginas 2 a 3 — VelmorinPDF")
                                       << QStringLiteral("paginas_2_a_3") << 2;
        QTest::newRow("hexadecimal") << QStringLiteral("0x2") << QStringLiteral("0X3")
                                     << QStringLiteral("Páginas 2 a 3 — VelmorinPDF") << QStringLiteral("paginas_2_a_3") << 2;
        QTest::newRow("letters give the defaults") << QStringLiteral("abc") << QStringLiteral("fim")
                                                   << QStringLiteral("Páginas 1 a 4 — VelmorinPDF")
                                                   << QStringLiteral("paginas_1_a_4") << 4;
        QTest::newRow("outside the document") << QStringLiteral("0") << QStringLiteral("99")
                                              << QStringLiteral("Páginas 0 a 99 — VelmorinPDF")
                                              << QStringLiteral("paginas_1_a_4") << 4;
        // The share text keeps -1, but the file holds only page 2, so a last page below the first
        // ends at the first.
        QTest::newRow("signs") << QStringLiteral("+2") << QStringLiteral("-1") << QStringLiteral("Páginas 2 a -1 — VelmorinPDF")
                               << QStringLiteral("paginas_2_a_2") << 1;
        // A number beyond qint64 does not parse, so the page count, 4, is used in both the share
        // text and the file name.
        QTest::newRow("too large for 64 bits") << QStringLiteral("2") << QStringLiteral("99999999999999999999")
                                               << QStringLiteral("Páginas 2 a 4 — VelmorinPDF")
                                               << QStringLiteral("paginas_2_a_4") << 3;
    }

    void rangeRun()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shareText);
        QFETCH(QString, fileWord);
        QFETCH(int, pages);
        // Every row picks the 4-page file, whose last page starts as 4 before the typing below.
        pick(fourPages);
        type("fromField", from);
        type("toField", to);
        runAndWait();

        QCOMPARE(m_f->share.calls.size(), 1);
        const FakeShareSheet::Call call = m_f->share.calls.first();
        QCOMPARE(call.text, shareText);
        QCOMPARE(call.paths.size(), 1);
        QCOMPARE(m_f->results(), call.paths);
        // The name is VelmorinPDF_, then the range word, then an underscore; the text after that
        // is not checked.
        QVERIFY2(QFileInfo(call.paths.first()).fileName().startsWith(QStringLiteral("VelmorinPDF_") + fileWord + u'_'),
                 qPrintable(call.paths.first()));
        QCOMPARE(qpdfPages(call.paths.first()), pages);
        // The share sheet first, the success message after it.
        QVERIFY(call.snackBarsBefore.isEmpty());
        QCOMPARE(m_f->snackBars(), QStringList{QStringLiteral("Divisão concluída!")});
    }

    void everyRun_data()
    {
        // Pages are cut in order into runs of N, with the last run shorter: 4 pages by 3 gives
        // 1_a_3 and 4_a_4, and 0x2 parses as 2. Zero, negative, empty or unreadable text all act
        // as 1, and an N above the page count gives one file holding all pages.
        QTest::addColumn<QString>("every");
        QTest::addColumn<QStringList>("ranges");
        const QStringList onePerPage{QStringLiteral("1_a_1"), QStringLiteral("2_a_2"), QStringLiteral("3_a_3"),
                                     QStringLiteral("4_a_4")};
        QTest::newRow("1") << QStringLiteral("1") << onePerPage;
        QTest::newRow("3") << QStringLiteral("3") << QStringList{QStringLiteral("1_a_3"), QStringLiteral("4_a_4")};
        QTest::newRow("2 in hex") << QStringLiteral("0x2") << QStringList{QStringLiteral("1_a_2"), QStringLiteral("3_a_4")};
        QTest::newRow("more than the pages") << QStringLiteral("10") << QStringList{QStringLiteral("1_a_4")};
        QTest::newRow("0") << QStringLiteral("0") << onePerPage;
        QTest::newRow("minus 2") << QStringLiteral("-2") << onePerPage;
        QTest::newRow("empty gives 1") << QString() << onePerPage;
        QTest::newRow("letters give 1") << QStringLiteral("dois") << onePerPage;
    }

    void everyRun()
    {
        QFETCH(QString, every);
        QFETCH(QStringList, ranges);
        pick(fourPages);
        // The every field and its example text appear only in every mode.
        chooseMode(SplitPdfPage::SplitMode::every);
        QVERIFY(field("everyField")->isVisible());
        QVERIFY(!field("fromField")->isVisible());
        QCOMPARE(field("everyField")->label(), QStringLiteral("Páginas por arquivo"));
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("everyExample"))->text(),
                 QStringLiteral("Ex.: 1 = um PDF por página"));
        type("everyField", every);
        runAndWait();

        QCOMPARE(m_f->share.calls.size(), 1);
        const FakeShareSheet::Call call = m_f->share.calls.first();
        // The share text counts the files, for example 2 arquivos divididos for N = 3.
        QCOMPARE(call.text, QString::number(ranges.size()) + QStringLiteral(" arquivos divididos — VelmorinPDF"));
        QCOMPARE(call.paths.size(), ranges.size());
        // Paths come in page order; each one matches its range and exists on disk.
        for (int i = 0; i < ranges.size(); ++i) {
            const QString name = QFileInfo(call.paths.at(i)).fileName();
            QVERIFY2(name.startsWith(QStringLiteral("VelmorinPDF_paginas_") + ranges.at(i) + u'_'), qPrintable(name));
            QVERIFY(QFileInfo::exists(call.paths.at(i)));
        }
        QCOMPARE(m_f->results().size(), ranges.size());
        QVERIFY(call.snackBarsBefore.isEmpty());
        QCOMPARE(m_f->snackBars(), QStringList{QStringLiteral("Divisão concluída!")});
    }

    // Each field keeps its own text across mode switches, and the to field still holds the 4 set
    // by the pick.
    void switchingModeKeepsTheTexts()
    {
        pick(fourPages);
        type("fromField", QStringLiteral("2"));
        chooseMode(SplitPdfPage::SplitMode::every);
        type("everyField", QStringLiteral("7"));
        chooseMode(SplitPdfPage::SplitMode::range);
        QCOMPARE(field("fromField")->text(), QStringLiteral("2"));
        QCOMPARE(field("toField")->text(), QStringLiteral("4"));
        QCOMPARE(field("everyField")->text(), QStringLiteral("7"));
    }

    void runReadsItsInputsBeforeItWaits()
    {
        pick(fourPages);
        // The run must use the values present at the click: pages 1 to 2.
        type("toField", QStringLiteral("2"));
        m_f->share.behaviour = FakeShareSheet::Behaviour::StayOpen;
        QTest::mouseClick(button("runButton"), Qt::LeftButton);

        // Busy: both buttons off and the progress in the action button; selector and fields stay live.
        QVERIFY(m_page->isBusy());
        QVERIFY(!button("pickButton")->isEnabled());
        QVERIFY(!button("runButton")->isEnabled());
        QVERIFY(button("runButton")->isBusy());
        QVERIFY(m_page->findChild<SegmentedButton *>(QStringLiteral("modeSelector"))->isEnabled());
        QVERIFY(field("toField")->isEnabled());
        // These changes are made while the page is busy. The share text below still says 1 a 2, so
        // they have no effect on the running split.
        type("fromField", QStringLiteral("3"));
        type("toField", QStringLiteral("4"));
        chooseMode(SplitPdfPage::SplitMode::every);

        QTRY_COMPARE_WITH_TIMEOUT(m_f->share.calls.size(), 1, 60000);
        QCOMPARE(m_f->share.calls.first().text, QStringLiteral("Páginas 1 a 2 — VelmorinPDF"));
        // The screen waits for the share sheet before it reports.
        QVERIFY(m_page->isBusy());
        QVERIFY(m_f->snackBars().isEmpty());
        // Closing the sheet lets the run finish; only then do the success message and the enabled
        // buttons appear.
        m_f->share.release();
        QTRY_VERIFY(!m_page->isBusy());
        QCOMPARE(m_f->snackBars(), QStringList{QStringLiteral("Divisão concluída!")});
        QVERIFY(button("runButton")->isEnabled());
        QVERIFY(!button("runButton")->isBusy());
    }

    void pdfWithoutPages()
    {
        pick(zeroPages);
        QCOMPARE(header(), QStringLiteral("qpdf-empty-zero-pages.pdf — 0 página(s)"));
        // With no pages, the last page is set to 0.
        QCOMPARE(field("toField")->text(), QStringLiteral("0"));

        // A range of a document without pages fails.
        runAndWait();
        // The failed range opens no share sheet.
        QCOMPARE(m_f->share.calls.size(), 0);
        QCOMPARE(m_f->snackBars().size(), 1);
        const QString prefix = QStringLiteral("Erro ao dividir: ");
        QVERIFY2(m_f->snackBars().first().startsWith(prefix) && m_f->snackBars().first().size() > prefix.size(),
                 qPrintable(m_f->snackBars().first()));

        // Every N pages makes no file and shares an empty list.
        chooseMode(SplitPdfPage::SplitMode::every);
        runAndWait();
        // Every mode on zero pages is no error: the share sheet is called with no paths and a
        // count of 0, then the success message follows, and no file is written.
        QCOMPARE(m_f->share.calls.size(), 1);
        QCOMPARE(m_f->share.calls.first().paths, QStringList());
        QCOMPARE(m_f->share.calls.first().text, QStringLiteral("0 arquivos divididos — VelmorinPDF"));
        QCOMPARE(m_f->snackBars().last(), QStringLiteral("Divisão concluída!"));
        QVERIFY(m_f->results().isEmpty());
    }

    void failingShareIsAnError()
    {
        pick(fourPages);
        m_f->share.behaviour = FakeShareSheet::Behaviour::Fail;
        runAndWait();
        QCOMPARE(m_f->share.calls.size(), 1);
        // A failing share replaces the success message, leaving exactly one snack bar: the error
        // prefix plus the sheet's failure message.
        QCOMPARE(m_f->snackBars(), QStringList{QStringLiteral("Erro ao dividir: ") + m_f->share.failureMessage});
        QCOMPARE(m_f->results().size(), 1); // the new file stays
        QVERIFY(button("runButton")->isEnabled());
    }

    void screenClosedDuringRunWritesButShowsNothing_data()
    {
        // Range writes one file. Every mode, with its field still at 1, writes one file per page
        // of the 4-page file.
        QTest::addColumn<SplitPdfPage::SplitMode>("mode");
        QTest::addColumn<int>("files");
        QTest::newRow("range") << SplitPdfPage::SplitMode::range << 1;
        QTest::newRow("every") << SplitPdfPage::SplitMode::every << 4;
    }

    void screenClosedDuringRunWritesButShowsNothing()
    {
        QFETCH(SplitPdfPage::SplitMode, mode);
        QFETCH(int, files);
        pick(fourPages);
        chooseMode(mode);
        // Closed as soon as the run has started.
        QPointer<Observed<SplitPdfPage>> page(m_page);
        // The page pops itself on its first busy rebuild. The run is called directly so the test
        // can wait for its task.
        m_page->onBusy = [page] { QVERIFY(page->pop()); };
        QCoro::Task<> run = m_page->run();
        // Nulled so no helper and no cleanup uses a page that may be deleted while the run
        // finishes.
        m_page = nullptr;
        QCoro::waitFor(std::move(run));
        // The files are still written, but once the screen is closed it neither shares nor shows a
        // message.
        QCOMPARE(m_f->results().size(), files);
        QVERIFY(m_f->snackBars().isEmpty());
        QCOMPARE(m_f->share.calls.size(), 0);
    }
};

VELMORIN_SCREEN_TEST_MAIN(TestSplitPdfPage)
#include "test_split_pdf_page.moc"
