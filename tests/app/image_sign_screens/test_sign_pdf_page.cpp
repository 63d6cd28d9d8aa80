// The signing screen through its widgets, with a fake file dialog and a fake share sheet, on real
// PDFs: what a pick shows and keeps, the page list, the spot chips, the size line and slider, the
// empty-pad guard, busy, the share sheet before "PDF assinado!", and the failures' messages.

#include "screen_fixture.h"

#include "app/pdf_tools.h"
#include "app/sign_pdf_page.h"
#include "platform/components/signature_pad/signature_controller.h"
#include "platform/components/signature_pad/signature_pad.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/choice_chip.h"
#include "platform/toolkit/dropdown.h"
#include "platform/toolkit/slider.h"

#include <QCoroTask>

#include <QLabel>
#include <QRegularExpression>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace velmorin;
using app::SignPdfPage;

// init builds a fresh SignPdfPage in a new ScreenWindow for every test. The helpers then act on it
// only through its named child widgets and its public calls.
class TestSignPdfPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshScreenShowsOnlyThePickButton();
    void cancelledPickChangesNothing_data();
    void cancelledPickChangesNothing();
    void onePagePdf();
    void threePagePdfListsItsPages();
    void secondPickResetsThePageOnly();
    void failingOpenKeepsTheEarlierPick();
    void pdfWithoutPages();
    void emptyPadGuard();
    void sizeLineFollowsTheSlider_data();
    void sizeLineFollowsTheSlider();
    void exactlyOneSpotChip();
    void signingSharesThenReports();
    void failingShareIsReported();
    void closingWhilePlacingKeepsTheFileAndShowsNothing();

private:
    // Finds a descendant of the screen by object name. It returns null when none matches, so a
    // renamed widget fails at the first use.
    template<typename T>
    T *child(const QString &name) const
    {
        return m_page->findChild<T *>(name);
    }
    // pick opens path through the fake dialog. It then checks that the dialog was asked for one
    // file of a single type group, pdf only.
    void pick(const QString &path);
    void draw();
    QString header() const { return child<QLabel>(QStringLiteral("header"))->text(); }
    QStringList selectedChips() const;

    std::unique_ptr<fixture::PrivateHome> m_home;
    std::unique_ptr<test_support::FakeFileDialog> m_dialog;
    std::unique_ptr<test_support::FakeShareSheet> m_share;
    std::unique_ptr<fixture::ScreenWindow> m_window;
    // A QPointer, so it turns null if the window destroys the screen rather than dangling.
    QPointer<SignPdfPage> m_page;
    // m_one and m_three are written once for the whole run. m_threeOther is a second three-page
    // file, so a re-pick opens a different name with the same page count.
    QString m_one;
    QString m_three;
    QString m_threeOther;
};

void TestSignPdfPage::initTestCase()
{
    m_home = std::make_unique<fixture::PrivateHome>();
    m_one = fixture::writeFile(m_home->path() + QStringLiteral("/Contrato.pdf"), fixture::makePdf(1));
    m_three = fixture::writeFile(m_home->path() + QStringLiteral("/tres.pdf"), fixture::makePdf(3));
    m_threeOther = fixture::writeFile(m_home->path() + QStringLiteral("/outro.pdf"), fixture::makePdf(3));
    // Every later test relies on these paths, so an empty one stops the run here.
    QVERIFY(!m_one.isEmpty() && !m_three.isEmpty() && !m_threeOther.isEmpty());
}

void TestSignPdfPage::init()
{
    // Cleared so that pdfs() counts only files written by the current test.
    m_home->clearDocuments();
    m_dialog = std::make_unique<test_support::FakeFileDialog>();
    m_share = std::make_unique<test_support::FakeShareSheet>();
    m_page = new SignPdfPage;
    m_window = std::make_unique<fixture::ScreenWindow>(m_page);
    // Lets the fake share sheet read the window's snack bars at the moment it is called, which
    // fills snackBarsBefore for signingSharesThenReports.
    m_share->snackBars = [this] { return m_window->snackBars(); };
}

void TestSignPdfPage::cleanup()
{
    m_window.reset();
    m_share.reset();
    m_dialog.reset();
}

void TestSignPdfPage::pick(const QString &path)
{
    m_dialog->answers = {{path}};
    QCoro::waitFor(m_page->pickPdf());
    QCOMPARE(m_dialog->lastArguments().value(QStringLiteral("multiple")).toBool(), false);
    const QVariantList groups = m_dialog->lastArguments().value(QStringLiteral("acceptedTypeGroups")).toList();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].toMap().value(QStringLiteral("extensions")).toStringList(), QStringList{QStringLiteral("pdf")});
}

void TestSignPdfPage::draw()
{
    auto *pad = child<components::SignaturePad>(QStringLiteral("signaturePad"));
    QVERIFY(pad && pad->isVisible());
    // A zigzag of three segments; only a stroke, not its shape, matters for these tests.
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, QPoint(30, 120));
    QTest::mouseMove(pad, QPoint(80, 40));
    QTest::mouseMove(pad, QPoint(130, 130));
    QTest::mouseMove(pad, QPoint(230, 60));
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, QPoint(230, 60));
    QVERIFY(!m_page->padController()->isEmpty());
}

QStringList TestSignPdfPage::selectedChips() const
{
    // The labels come in findChildren order; a correct screen yields exactly one.
    QStringList labels;
    for (const toolkit::ChoiceChip *chip : m_page->findChildren<toolkit::ChoiceChip *>(QStringLiteral("spotChip")))
        if (chip->isSelected())
            labels << chip->label();
    return labels;
}

void TestSignPdfPage::freshScreenShowsOnlyThePickButton()
{
    auto *pickButton = child<toolkit::Button>(QStringLiteral("pickPdfButton"));
    QVERIFY(pickButton->isVisible() && pickButton->isEnabled());
    QCOMPARE(pickButton->text(), QStringLiteral("Selecionar PDF"));
    QCOMPARE(pickButton->iconName(), QStringLiteral("folder_open"));
    QVERIFY(!child<QWidget>(QStringLiteral("pickedSection"))->isVisible());
    QVERIFY(!child<toolkit::Button>(QStringLiteral("applyButton"))->isVisible());
    bool titled = false;
    // The title may be any label inside the top bar, so every label is searched.
    for (const QLabel *label : m_page->topBar()->findChildren<QLabel *>())
        titled = titled || label->text() == QStringLiteral("Assinar PDF");
    QVERIFY(titled);
}

void TestSignPdfPage::cancelledPickChangesNothing_data()
{
    QTest::addColumn<QStringList>("answer");
    // Two ways of giving nothing: no answer at all, and one answer with an empty path.
    QTest::newRow("cancelled") << QStringList{};
    QTest::newRow("a file without a path") << QStringList{QString()};
}

void TestSignPdfPage::cancelledPickChangesNothing()
{
    QFETCH(QStringList, answer);
    m_dialog->answers = {answer};
    // The click starts pickPdf without awaiting it, so the test waits for the dialog to be called,
    // then runs a second cancelled pick directly.
    QTest::mouseClick(child<toolkit::Button>(QStringLiteral("pickPdfButton")), Qt::LeftButton);
    QTRY_COMPARE(m_dialog->callCount(), 1);
    QCoro::waitFor(m_page->pickPdf()); // a second, also cancelled
    QVERIFY(!m_page->isBusy());
    QVERIFY(!m_page->pickedPath());
    QVERIFY(!child<QWidget>(QStringLiteral("pickedSection"))->isVisible());
    QVERIFY(m_window->snackBars().isEmpty());
}

void TestSignPdfPage::onePagePdf()
{
    pick(m_one);
    QVERIFY(child<QWidget>(QStringLiteral("pickedSection"))->isVisible());
    // The header is the file name, a dash and the page count.
    QCOMPARE(header(), QStringLiteral("Contrato.pdf — 1 página(s)"));
    QVERIFY(child<QLabel>(QStringLiteral("header"))->font().bold());
    // With one page the page row stays hidden; the list appears only for several pages.
    QVERIFY(!child<QWidget>(QStringLiteral("pageRow"))->isVisible());
    QVERIFY(child<components::SignaturePad>(QStringLiteral("signaturePad"))->isVisible());
    QCOMPARE(child<components::SignaturePad>(QStringLiteral("signaturePad"))->height(), 180);
    QVERIFY(child<toolkit::Button>(QStringLiteral("clearButton"))->isVisible());
    QCOMPARE(child<toolkit::Button>(QStringLiteral("clearButton"))->text(), QStringLiteral("Limpar"));
    QCOMPARE(m_page->findChildren<toolkit::ChoiceChip *>(QStringLiteral("spotChip")).size(), 4);
    QCOMPARE(selectedChips(), QStringList{QStringLiteral("Rodapé dir.")});
    QCOMPARE(child<QLabel>(QStringLiteral("sizeLine"))->text(), QStringLiteral("Tamanho: 38% da largura"));
    auto *apply = child<toolkit::Button>(QStringLiteral("applyButton"));
    QVERIFY(apply->isVisible() && apply->isEnabled());
    QCOMPARE(apply->text(), QStringLiteral("Assinar e compartilhar"));
    // chosenPage counts from 1: the dropdown's index 0 is page 1, and index 2 is page 3 at 579.
    QCOMPARE(m_page->chosenPage(), 1);
}

void TestSignPdfPage::threePagePdfListsItsPages()
{
    pick(m_three);
    QCOMPARE(header(), QStringLiteral("tres.pdf — 3 página(s)"));
    QVERIFY(child<QWidget>(QStringLiteral("pageRow"))->isVisible());
    auto *pages = child<toolkit::Dropdown>(QStringLiteral("pageList"));
    QCOMPARE(pages->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(pages->itemText(i), QString::number(i + 1));
    QCOMPARE(pages->currentText(), QStringLiteral("1"));
    pages->setCurrentIndex(2);
    QCOMPARE(m_page->chosenPage(), 3);
}

void TestSignPdfPage::secondPickResetsThePageOnly()
{
    pick(m_three);
    child<toolkit::Dropdown>(QStringLiteral("pageList"))->setCurrentIndex(2);
    const auto chips = m_page->findChildren<toolkit::ChoiceChip *>(QStringLiteral("spotChip"));
    QTest::mouseClick(chips[3], Qt::LeftButton);
    auto *slider = child<toolkit::Slider>(QStringLiteral("widthSlider"));
    // A click at the slider's right end sets the maximum, 0.6.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 1, slider->height() / 2));
    draw();
    QCOMPARE(m_page->chosenPage(), 3);

    // A second file resets only the page to 1. The spot, the 0.6 width and the drawn signature all
    // stay.
    pick(m_threeOther);
    QCOMPARE(header(), QStringLiteral("outro.pdf — 3 página(s)"));
    QCOMPARE(m_page->chosenPage(), 1);
    QCOMPARE(child<toolkit::Dropdown>(QStringLiteral("pageList"))->currentText(), QStringLiteral("1"));
    QCOMPARE(selectedChips(), QStringList{QStringLiteral("Centro")});
    QCOMPARE(m_page->widthFraction(), 0.6);
    QCOMPARE(child<QLabel>(QStringLiteral("sizeLine"))->text(), QStringLiteral("Tamanho: 60% da largura"));
    QVERIFY(!m_page->padController()->isEmpty());
}

void TestSignPdfPage::failingOpenKeepsTheEarlierPick()
{
    pick(m_three);
    child<toolkit::Dropdown>(QStringLiteral("pageList"))->setCurrentIndex(1);
    // The damaged file must give an open error with a message after the prefix, and leave the
    // earlier file, its header and page 2 (index 1) in place.
    pick(fixture::testdata(QStringLiteral("pdf/damaged/qpdf-bad1-not-pdf-text.pdf")));
    QCOMPARE(m_window->snackBars().size(), 1);
    QVERIFY(m_window->snackBars()[0].startsWith(QStringLiteral("Erro ao abrir PDF: ")));
    QVERIFY(m_window->snackBars()[0].size() > QStringLiteral("Erro ao abrir PDF: ").size());
    QCOMPARE(header(), QStringLiteral("tres.pdf — 3 página(s)"));
    QCOMPARE(*m_page->pickedPath(), m_three);
    QCOMPARE(m_page->chosenPage(), 2);
    QVERIFY(!m_page->isBusy());
    QVERIFY(child<toolkit::Button>(QStringLiteral("pickPdfButton"))->isEnabled());
}

void TestSignPdfPage::pdfWithoutPages()
{
    // A PDF with no pages opens. Only signing fails, with no file written and nothing shared.
    pick(fixture::testdata(QStringLiteral("pdf/valid/qpdf-empty-zero-pages.pdf")));
    QCOMPARE(header(), QStringLiteral("qpdf-empty-zero-pages.pdf — 0 página(s)"));
    QVERIFY(!child<QWidget>(QStringLiteral("pageRow"))->isVisible());
    draw();
    QCoro::waitFor(m_page->apply());
    QCOMPARE(m_window->snackBars().size(), 1);
    QVERIFY(m_window->snackBars()[0].startsWith(QStringLiteral("Erro ao assinar: ")));
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
    QVERIFY(!m_page->isBusy());
}

void TestSignPdfPage::emptyPadGuard()
{
    pick(m_one);
    auto *apply = child<toolkit::Button>(QStringLiteral("applyButton"));
    // With an empty pad, apply only shows the hint: it does not go busy, write or share.
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(!m_page->isBusy());
    QCOMPARE(m_window->snackBars(), QStringList{QStringLiteral("Desenhe sua assinatura primeiro")});
    draw();
    // Clearing a drawn pad counts as empty again, so the same hint comes a second time.
    QTest::mouseClick(child<toolkit::Button>(QStringLiteral("clearButton")), Qt::LeftButton);
    QVERIFY(m_page->padController()->isEmpty());
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(!m_page->isBusy());
    QCOMPARE(m_window->snackBars().size(), 2);
    QCOMPARE(m_window->snackBars()[1], QStringLiteral("Desenhe sua assinatura primeiro"));
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
}

void TestSignPdfPage::sizeLineFollowsTheSlider_data()
{
    QTest::addColumn<double>("at"); // fraction of the slider's width where it is pressed
    QTest::addColumn<QString>("line");
    QTest::newRow("left end") << 0.0 << QStringLiteral("Tamanho: 20% da largura");
    QTest::newRow("right end") << 1.0 << QStringLiteral("Tamanho: 60% da largura");
    // Dragged past the left end, the value stays at the minimum, 0.2.
    QTest::newRow("beyond the left end") << -0.5 << QStringLiteral("Tamanho: 20% da largura");
}

void TestSignPdfPage::sizeLineFollowsTheSlider()
{
    QFETCH(double, at);
    QFETCH(QString, line);
    pick(m_one);
    auto *slider = child<toolkit::Slider>(QStringLiteral("widthSlider"));
    QCOMPARE(slider->minimum(), 0.2);
    QCOMPARE(slider->maximum(), 0.6);
    QCOMPARE(slider->value(), 0.38);
    // The press point is kept on the slider: 1.0 maps to width − 1 and −0.5 to 0.
    const int x = qBound(0, int(at * (slider->width() - 1)), slider->width() - 1);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
    // Only for the negative row: a drag to −0.5 × width, outside the widget, before the release
    // back at x.
    if (at < 0)
        QTest::mouseMove(slider, QPoint(int(at * slider->width()), slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
    QCOMPARE(child<QLabel>(QStringLiteral("sizeLine"))->text(), line);
    // A value in between is a whole number too.
    slider->setValue(0.4449);
    QCOMPARE(child<QLabel>(QStringLiteral("sizeLine"))->text(), QStringLiteral("Tamanho: 44% da largura"));
    slider->setValue(0.455);
    QCOMPARE(child<QLabel>(QStringLiteral("sizeLine"))->text(), QStringLiteral("Tamanho: 46% da largura"));
}

void TestSignPdfPage::exactlyOneSpotChip()
{
    pick(m_one);
    const auto chips = m_page->findChildren<toolkit::ChoiceChip *>(QStringLiteral("spotChip"));
    const QStringList labels{QStringLiteral("Rodapé dir."), QStringLiteral("Rodapé esq."), QStringLiteral("Rodapé centro"),
                             QStringLiteral("Centro")};
    QCOMPARE(chips.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(chips[i]->label(), labels[i]);
    // The repeats of 2 and 0 click a chip already selected; it must stay the only one selected.
    for (int i : {1, 2, 2, 3, 0, 0}) {
        QTest::mouseClick(chips[i], Qt::LeftButton);
        QCOMPARE(selectedChips(), QStringList{labels[i]});
        QCOMPARE(m_page->chosenSpotLabel(), labels[i]);
    }
}

void TestSignPdfPage::signingSharesThenReports()
{
    pick(m_one);
    draw();
    auto *apply = child<toolkit::Button>(QStringLiteral("applyButton"));
    auto *pickButton = child<toolkit::Button>(QStringLiteral("pickPdfButton"));
    QTest::mouseClick(apply, Qt::LeftButton);
    // While signing, apply shows busy and both apply and pick are disabled.
    QVERIFY(m_page->isBusy());
    QVERIFY(!apply->isEnabled() && apply->isBusy());
    QVERIFY(!pickButton->isEnabled());
    // The other controls stay usable.
    QVERIFY(child<toolkit::Slider>(QStringLiteral("widthSlider"))->isEnabled());
    QVERIFY(child<toolkit::Button>(QStringLiteral("clearButton"))->isEnabled());
    QTRY_VERIFY(!m_page->isBusy());
    QCOMPARE(m_share->calls.size(), 1);
    const auto &call = m_share->calls[0];
    QCOMPARE(call.paths.size(), 1);
    // The output name ends in a number, so each signing gets a file of its own.
    QVERIFY2(QRegularExpression(QStringLiteral("/VelmorinPDF_assinado_\\d+\\.pdf$")).match(call.paths[0]).hasMatch(),
             qPrintable(call.paths[0]));
    QCOMPARE(call.text, QStringLiteral("PDF assinado pelo VelmorinPDF"));
    // snackBarsBefore is empty: the sheet was shown before the success message.
    QVERIFY(call.snackBarsBefore.isEmpty()); // the sheet first
    QCOMPARE(m_window->snackBars(), QStringList{QStringLiteral("PDF assinado!")});
    QVERIFY(apply->isEnabled() && !apply->isBusy() && pickButton->isEnabled());
    // Stamping keeps the page count of the one-page source.
    QCOMPARE(QCoro::waitFor(app::PdfTools::pageCount(call.paths[0])), 1);

    // Everything stays for a second signing, which writes a file of its own.
    QCoro::waitFor(m_page->apply());
    QCOMPARE(m_share->calls.size(), 2);
    QVERIFY(m_share->calls[1].paths != m_share->calls[0].paths);
    QCOMPARE(m_home->pdfs().size(), 2);
    QCOMPARE(m_window->snackBars().size(), 2);
    QVERIFY(!m_page->padController()->isEmpty());
}

void TestSignPdfPage::failingShareIsReported()
{
    // The fake share sheet fails with this code. Its message is appended to the error prefix, and
    // the written PDF is kept.
    m_share->failCode = QStringLiteral("share-failed");
    pick(m_one);
    draw();
    QCoro::waitFor(m_page->apply());
    QCOMPARE(m_share->calls.size(), 1);
    QCOMPARE(m_window->snackBars(),
             QStringList{QStringLiteral("Erro ao assinar: Falha simulada do compartilhamento")});
    QCOMPARE(m_home->pdfs().size(), 1); // the new file stays
    QVERIFY(!m_page->isBusy());
}

void TestSignPdfPage::closingWhilePlacingKeepsTheFileAndShowsNothing()
{
    // The source is a named pipe: each reading of it waits for the test to feed it, so the screen
    // can be closed at a moment when the stamping is known to be running.
    const QString fifo = m_home->path() + QStringLiteral("/pipe.pdf");
    // mkfifo fails if the name exists, so any leftover pipe is removed first.
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray bytes = fixture::makePdf(1);
    // readersSeen counts opened pipe ends. picked keeps round 1 from serving the pick's own read.
    // releaseSecond holds the stamping's read open until the window is closed.
    std::atomic<int> readersSeen{0};
    std::atomic<bool> picked{false};
    std::atomic<bool> releaseSecond{false};
    std::thread feeder([&] {
        for (int round = 0; round < 2; ++round) {
            // The second writer must not meet the first reader.
            while (round == 1 && !picked)
                std::this_thread::yield();
            QFile pipe(fifo);
            // Opening for writing blocks until a reader opens the pipe. If it fails, the feeder
            // stops, and the test then times out waiting below.
            if (!pipe.open(QIODevice::WriteOnly)) // waits for the reader
                return;
            ++readersSeen;
            if (round == 1)
                while (!releaseSecond)
                    std::this_thread::yield();
            pipe.write(bytes);
            pipe.close();
        }
    });
    pick(fifo);
    // Set only after pick returns, so the pick's read has ended before round 1 opens the pipe.
    picked = true;
    QCOMPARE(m_page->pageCount(), 1);
    draw();
    QCoro::Task<> signing = m_page->apply();
    // Two openings mean the stamping has opened its source and is blocked reading it.
    QTRY_COMPARE(readersSeen.load(), 2); // the stamping is reading its source
    // The window closes while the stamping is blocked; only then are the bytes released.
    m_window->close();
    releaseSecond = true;
    QCoro::waitFor(std::move(signing));
    feeder.join();
    // The stamped file is still written, but nothing is shared or reported once the screen is
    // closed.
    QCOMPARE(m_home->pdfs().size(), 1);
    QVERIFY(m_share->calls.isEmpty());
    QVERIFY(m_window->snackBars().isEmpty());
    QFile::remove(fifo);
}

QTEST_MAIN(TestSignPdfPage)
#include "test_sign_pdf_page.moc"
