// The join screen through its widgets: picking, removing and renumbering rows, the check for two
// files, the busy state, the order of success message and share sheet, failures, and a screen
// closed while its join runs.
#include "app/merge_pdfs_page.h"

#include "screen_fixture.h"

#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace screen_test;
using velmorin::app::MergePdfsPage;
using velmorin::toolkit::ElevatedButton;
using velmorin::toolkit::IconButton;
using velmorin::toolkit::ListTile;
using velmorin::toolkit::ScrollList;
using velmorin::toolkit::TopBar;

namespace {

// Two valid PDFs whose page counts the joins below rely on: four plus three gives 7, and four,
// three, four gives 11.
const QString fourPages = testdata(QStringLiteral("pdf/valid/pypdf-006-pdflatex-outline.pdf"));
const QString threePages = testdata(QStringLiteral("pdf/valid/pypdf-026-multicolumn.pdf"));
// A file whose join fails with an "Erro ao unir PDFs: " snack bar.
const QString notAPdf = testdata(QStringLiteral("pdf/damaged/not-a-pdf-png-renamed.pdf"));

// The rows on screen, top to bottom.
QList<ListTile *> rows(MergePdfsPage *page)
{
    QList<ListTile *> tiles;
    auto *list = page->findChild<ScrollList *>(QStringLiteral("pdfList"));
    for (int i = 0; i < list->contentLayout()->count(); ++i) {
        if (auto *tile = qobject_cast<ListTile *>(list->contentLayout()->itemAt(i)->widget()))
            tiles.append(tile);
    }
    return tiles;
}

QStringList titles(MergePdfsPage *page)
{
    QStringList texts;
    for (ListTile *tile : rows(page))
        texts.append(tile->title());
    return texts;
}

QStringList subtitles(MergePdfsPage *page)
{
    QStringList texts;
    for (ListTile *tile : rows(page))
        texts.append(tile->subtitle());
    return texts;
}

IconButton *removeButton(MergePdfsPage *page, int row)
{
    // The remove control is the tile's trailing widget. The result is null if that widget is not
    // an IconButton, and row must be in range for at().
    return qobject_cast<IconButton *>(rows(page).at(row)->trailing());
}

ElevatedButton *button(MergePdfsPage *page, const char *name)
{
    return page->findChild<ElevatedButton *>(QLatin1String(name));
}

// "W x H" of one page in points, as pdfinfo reports it.
QString pageSize(const QString &path, int page)
{
    QProcess pdfinfo;
    const QString number = QString::number(page);
    pdfinfo.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number, path});
    if (!pdfinfo.waitForFinished(60000))
        return {};
    const QString out = QString::fromLatin1(pdfinfo.readAllStandardOutput());
    // The page number is part of the pattern, so only that page's line matches. "Page    1 size:
    // 595.276 x 841.89 pts" captures "595.276 x 841.89".
    const QRegularExpression line(QStringLiteral("Page +%1 size: +([0-9.]+ x [0-9.]+) pts").arg(page));
    const QRegularExpressionMatch match = line.match(out);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool showsEmptyText(MergePdfsPage *page)
{
    // Takes the first QStackedWidget in the page. The result is true only while that widget shows
    // the emptyText label with exactly this text.
    auto *area = page->findChild<QStackedWidget *>();
    auto *empty = page->findChild<QLabel *>(QStringLiteral("emptyText"));
    return area->currentWidget() == empty && empty->text() == QStringLiteral("Nenhum PDF selecionado.\nSelecione 2 ou mais.");
}

} // namespace

class TestMergePdfsPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScreenFixture> m_f;
    // Not owned here. Its busyStates, ranOnce and onBusy members are what the helpers and tests
    // read.
    Observed<MergePdfsPage> *m_page = nullptr;

    // The answer is set before the click. The helper waits first for the dialog call and then for
    // the page to hold exactly the given paths, so paths must be passed as the page will keep
    // them.
    void pick(const QStringList &paths)
    {
        m_f->dialog.answer(paths);
        const int before = m_f->dialog.calls.size();
        QTest::mouseClick(button(m_page, "pickButton"), Qt::LeftButton);
        QTRY_COMPARE(m_f->dialog.calls.size(), before + 1);
        QTRY_COMPARE(m_page->paths(), paths);
    }

    void mergeAndWait()
    {
        // Cleared so ranOnce reflects only this merge. The 60-second limit covers both the join
        // and the share.
        m_page->busyStates.clear();
        QTest::mouseClick(button(m_page, "mergeButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->ranOnce(), 60000);
    }

private slots:
    void initTestCase() { verifyLocaleTookEffect(); }

    void init()
    {
        m_f = std::make_unique<ScreenFixture>();
        m_page = m_f->open(new Observed<MergePdfsPage>);
        QVERIFY(QTest::qWaitForWindowExposed(&m_f->app));
    }

    void cleanup()
    {
        m_f.reset();
        m_page = nullptr;
    }

    void freshScreen()
    {
        auto *bar = qobject_cast<TopBar *>(m_page->topBar());
        QVERIFY(bar);
        QCOMPARE(bar->title(), QStringLiteral("Juntar PDFs"));
        QVERIFY(showsEmptyText(m_page));
        QCOMPARE(button(m_page, "pickButton")->text(), QStringLiteral("Selecionar PDFs"));
        QCOMPARE(button(m_page, "pickButton")->iconName(), QStringLiteral("add"));
        QCOMPARE(button(m_page, "mergeButton")->text(), QStringLiteral("Unir PDFs"));
        // The merge button is enabled even with no files: the two-file rule is checked only on the
        // click.
        QVERIFY(button(m_page, "mergeButton")->isEnabled());
    }

    void fewerThanTwoFilesAreRefused_data()
    {
        QTest::addColumn<QStringList>("picked");
        QTest::newRow("no row") << QStringList();
        QTest::newRow("one row") << QStringList{fourPages};
    }

    void fewerThanTwoFilesAreRefused()
    {
        QFETCH(QStringList, picked);
        // The empty case picks nothing, so the list is still the initial one.
        if (!picked.isEmpty())
            pick(picked);
        m_page->busyStates.clear();
        QTest::mouseClick(button(m_page, "mergeButton"), Qt::LeftButton);
        // Lets anything queued by the click run before the checks. A refused merge must not enter
        // the busy state at all.
        QCoreApplication::processEvents();
        QVERIFY(!m_page->busyStates.contains(true));
        QVERIFY(button(m_page, "mergeButton")->isEnabled());
        QCOMPARE(m_f->snackBars(), QStringList{QStringLiteral("Selecione pelo menos 2 PDFs")});
        QCOMPARE(m_f->share.calls.size(), 0);
        QVERIFY(m_f->results().isEmpty());
    }

    void pickAsksForSeveralPdfs()
    {
        pick({fourPages, threePages});
        QCOMPARE(m_f->dialog.calls.first().multiple, true);
        QCOMPARE(m_f->dialog.calls.first().extensions, QStringList{QStringLiteral("pdf")});
    }

    void secondPickReplacesTheFirstAndCancelKeepsIt()
    {
        // Paths that do not exist are accepted here, because picking only lists them.
        pick({QStringLiteral("/a/um.pdf"), QStringLiteral("/a/dois.pdf"), QStringLiteral("/a/tres.pdf")});
        pick({QStringLiteral("/b/quatro.pdf")});
        QCOMPARE(titles(m_page), QStringList{QStringLiteral("quatro.pdf")});

        m_f->dialog.cancel();
        QTest::mouseClick(button(m_page, "pickButton"), Qt::LeftButton);
        // Three calls: two picks and then the cancelled one.
        QTRY_COMPARE(m_f->dialog.calls.size(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(m_page->paths(), QStringList{QStringLiteral("/b/quatro.pdf")});
        QCOMPARE(titles(m_page), QStringList{QStringLiteral("quatro.pdf")});
        QVERIFY(m_f->snackBars().isEmpty());
    }

    void pickLeavesOutEntriesWithoutPath()
    {
        // The empty entry is dropped, and the other two keep their order.
        m_f->dialog.answer({QStringLiteral("/a/um.pdf"), QString(), QStringLiteral("/a/dois.pdf")});
        QTest::mouseClick(button(m_page, "pickButton"), Qt::LeftButton);
        QTRY_COMPARE(m_page->paths(), QStringList({QStringLiteral("/a/um.pdf"), QStringLiteral("/a/dois.pdf")}));
    }

    void rowTitleIsTheLastPathSegment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("slashes") << QStringLiteral("/home/ana/Contrato.pdf") << QStringLiteral("Contrato.pdf");
        QTest::newRow("backslashes") << QStringLiteral("C:\\Users\\Ana\\Relatório final.pdf")
                                     << QStringLiteral("Relatório final.pdf");
        QTest::newRow("mixed") << QStringLiteral("C:\\docs/2024\\nota.pdf") << QStringLiteral("nota.pdf");
        QTest::newRow("no separator") << QStringLiteral("solto.pdf") << QStringLiteral("solto.pdf");
    }

    void rowTitleIsTheLastPathSegment()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        pick({path});
        QCOMPARE(titles(m_page), QStringList{title});
        // Each row also carries a leading widget.
        QCOMPARE(rows(m_page).first()->leading() != nullptr, true);
    }

    void removalRenumbersRows()
    {
        pick({QStringLiteral("/a/um.pdf"), QStringLiteral("/a/dois.pdf"), QStringLiteral("/a/tres.pdf")});
        QCOMPARE(subtitles(m_page),
                 QStringList({QStringLiteral("Posição 1"), QStringLiteral("Posição 2"), QStringLiteral("Posição 3")}));

        // Removing the middle row renumbers the rest: tres.pdf moves from Posição 3 to Posição 2.
        QTest::mouseClick(removeButton(m_page, 1), Qt::LeftButton);
        QCOMPARE(titles(m_page), QStringList({QStringLiteral("um.pdf"), QStringLiteral("tres.pdf")}));
        QCOMPARE(subtitles(m_page), QStringList({QStringLiteral("Posição 1"), QStringLiteral("Posição 2")}));

        QTest::mouseClick(removeButton(m_page, 0), Qt::LeftButton);
        QCOMPARE(titles(m_page), QStringList{QStringLiteral("tres.pdf")});
        QCOMPARE(subtitles(m_page), QStringList{QStringLiteral("Posição 1")});
        // One remaining row is refused just as an empty list is.
        QTest::mouseClick(button(m_page, "mergeButton"), Qt::LeftButton);
        QCOMPARE(m_f->snackBars(), QStringList{QStringLiteral("Selecione pelo menos 2 PDFs")});

        // Removing the last row brings back the empty text.
        QTest::mouseClick(removeButton(m_page, 0), Qt::LeftButton);
        QVERIFY(m_page->paths().isEmpty());
        QVERIFY(showsEmptyText(m_page));
    }

    void joinReportsThenSharesAndKeepsTheRows()
    {
        // The same file picked twice stays as two rows, and the result has 4 + 3 + 4 = 11 pages.
        pick({fourPages, threePages, fourPages});
        m_f->share.behaviour = FakeShareSheet::Behaviour::StayOpen;
        QTest::mouseClick(button(m_page, "mergeButton"), Qt::LeftButton);

        // Busy: both buttons and every close button are disabled, the progress shows in the button.
        QVERIFY(m_page->isBusy());
        // The click puts the page into the busy state before it returns, so these checks need no
        // waiting.
        QVERIFY(!button(m_page, "pickButton")->isEnabled());
        QVERIFY(!button(m_page, "mergeButton")->isEnabled());
        QVERIFY(button(m_page, "mergeButton")->isBusy());
        // Each row's remove button is off, so the list cannot change during the join.
        for (int row = 0; row < 3; ++row)
            QVERIFY(!removeButton(m_page, row)->isEnabled());

        // The share sheet opens after the success message, and the screen stays busy while it is open.
        QTRY_COMPARE_WITH_TIMEOUT(m_f->share.calls.size(), 1, 60000);
        const FakeShareSheet::Call call = m_f->share.calls.first();
        QCOMPARE(call.snackBarsBefore, QStringList{QStringLiteral("PDFs unidos com sucesso!")});
        QCOMPARE(call.text, QStringLiteral("PDF unido pelo VelmorinPDF"));
        QCOMPARE(call.paths.size(), 1);
        QCOMPARE(m_f->results(), call.paths);
        QVERIFY(QFileInfo(call.paths.first()).fileName().startsWith(QStringLiteral("VelmorinPDF_unido_")));
        QCOMPARE(qpdfPages(call.paths.first()), 11);
        QVERIFY(m_page->isBusy());

        // Closing the sheet ends the busy state, and the rows stay for another join.
        m_f->share.release();
        QTRY_VERIFY(!m_page->isBusy());
        QVERIFY(button(m_page, "pickButton")->isEnabled());
        QVERIFY(!button(m_page, "mergeButton")->isBusy());
        QVERIFY(removeButton(m_page, 0)->isEnabled());
        QCOMPARE(m_f->snackBars(), QStringList{QStringLiteral("PDFs unidos com sucesso!")});
        QCOMPARE(titles(m_page).size(), 3);

        // The same files join again into another new file.
        m_f->share.behaviour = FakeShareSheet::Behaviour::Close;
        // Close returns at once, so mergeAndWait sees the busy state end. The second run writes a
        // second file with a new path.
        mergeAndWait();
        QCOMPARE(m_f->share.calls.size(), 2);
        QCOMPARE(m_f->results().size(), 2);
        QVERIFY(m_f->share.calls.at(1).paths != call.paths);
        QCOMPARE(qpdfPages(m_f->share.calls.at(1).paths.first()), 11);
    }

    void joinOrderIsTheListOrder()
    {
        // A one-page file between two others: its position in the result follows the rows.
        const QString onePage = testdata(QStringLiteral("pdf/valid/pypdf-019-grayscale-image.pdf"));
        // Three pages then one, so the result has 4 pages and its last page comes from the
        // one-page file.
        pick({threePages, onePage});
        mergeAndWait();
        QCOMPARE(m_f->share.calls.size(), 1);
        const QString result = m_f->share.calls.first().paths.first();
        QCOMPARE(qpdfPages(result), 4);
        // The last page has the one-page file's size (243 x 337.5 pt), the first one the A4 of the other.
        QCOMPARE(pageSize(result, 1), QStringLiteral("595.276 x 841.89"));
        QCOMPARE(pageSize(result, 4), QStringLiteral("243 x 337.5"));
    }

    void failuresAreReported_data()
    {
        // Two cases: a source that cannot be joined, and a join that succeeds but whose share
        // sheet fails.
        QTest::addColumn<bool>("badSource");
        QTest::addColumn<bool>("shareFails");
        QTest::newRow("a source that is no PDF") << true << false;
        QTest::newRow("the share sheet fails") << false << true;
    }

    void failuresAreReported()
    {
        QFETCH(bool, badSource);
        QFETCH(bool, shareFails);
        pick({fourPages, badSource ? notAPdf : threePages});
        if (shareFails)
            m_f->share.behaviour = FakeShareSheet::Behaviour::Fail;
        mergeAndWait();

        const QStringList messages = m_f->snackBars();
        const QString prefix = QStringLiteral("Erro ao unir PDFs: ");
        // A bad source gives only the error. A failing share gives the success message first and
        // then the error.
        QCOMPARE(messages.size(), badSource ? 1 : 2);
        if (shareFails) {
            QCOMPARE(messages.first(), QStringLiteral("PDFs unidos com sucesso!"));
            // The error carries the share sheet's own failure message after the prefix.
            QCOMPARE(messages.last(), prefix + m_f->share.failureMessage);
            QCOMPARE(m_f->results().size(), 1); // the joined file stays
        } else {
            QVERIFY2(messages.last().startsWith(prefix) && messages.last().size() > prefix.size(),
                     qPrintable(messages.last()));
            QCOMPARE(m_f->share.calls.size(), 0);
            QVERIFY(m_f->results().isEmpty());
        }
        QVERIFY(button(m_page, "pickButton")->isEnabled());
        QVERIFY(button(m_page, "mergeButton")->isEnabled());
        // The rows survive either failure.
        QCOMPARE(m_page->paths().size(), 2);
    }

    void screenClosedDuringJoinWritesButShowsNothing()
    {
        // Driven directly so the test holds the task. The page pops itself on its first busy
        // rebuild, and m_page is nulled so nothing else touches it.
        pick({fourPages, threePages});
        // Closed as soon as the join has started.
        QPointer<Observed<MergePdfsPage>> page(m_page);
        m_page->onBusy = [page] { QVERIFY(page->pop()); };
        QCoro::Task<> join = m_page->mergePDFs();
        m_page = nullptr;
        QCoro::waitFor(std::move(join));

        QCOMPARE(m_f->results().size(), 1);
        // The join still completes with 4 + 3 = 7 pages, but neither a success message nor a share
        // sheet follows.
        QCOMPARE(qpdfPages(m_f->results().first()), 7);
        QVERIFY(m_f->snackBars().isEmpty());
        QCOMPARE(m_f->share.calls.size(), 0);
        QTRY_VERIFY(!page); // deleted by the navigator, and nothing touched it after
    }

    void windowStaysLiveDuringALongJoin()
    {
        // 4 x 117 pages: the join takes long enough that an event posted right after the click is
        // handled well before the file exists, unless the join blocked the UI thread.
        const QString thesis = testdata(QStringLiteral("pdf/valid/pypdf-009-GeoTopo-komprimiert.pdf"));
        pick({thesis, thesis, thesis, thesis});
        bool handled = false;
        bool fileExisted = true;
        QTest::mouseClick(button(m_page, "mergeButton"), Qt::LeftButton);
        // The zero-delay timer is posted right after the click returns. If the join held the UI
        // thread, the timer could fire only after the file existed. The lambda captures locals by
        // reference; they stay alive while QTRY_VERIFY waits.
        QTimer::singleShot(0, m_page, [&] {
            handled = true;
            fileExisted = !m_f->results().isEmpty();
        });
        QTRY_VERIFY(handled);
        // The page is still busy when the timer ran, and no file exists yet.
        QVERIFY(m_page->isBusy());
        QVERIFY(!fileExisted);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isBusy(), 120000);
        // The whole join must finish within 120 seconds and keep every page of the four copies.
        QCOMPARE(qpdfPages(m_f->results().first()), 468);
    }
};

VELMORIN_SCREEN_TEST_MAIN(TestMergePdfsPage)
#include "test_merge_pdfs_page.moc"
