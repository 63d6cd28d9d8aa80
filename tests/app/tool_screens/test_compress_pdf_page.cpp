// The compress screen through its widgets: the size and reduction texts (a point whatever the
// locale), the busy state, the result card and its share button, failures and a screen closed
// while it compresses.
#include "app/compress_pdf_page.h"

#include "screen_fixture.h"

#include "platform/toolkit/card.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

using namespace screen_test;
using velmorin::app::CompressPdfPage;
using velmorin::toolkit::Card;
using velmorin::toolkit::CircularProgress;
using velmorin::toolkit::ElevatedButton;
using velmorin::toolkit::TopBar;

namespace {

// The PDF that most tests compress. Its compressed copy is expected to keep 8 pages, and its size
// puts a KB value with a point in the card's first row.
const QString source = testdata(QStringLiteral("pdf/valid/qpdf-boxes.pdf"));
// A second valid PDF, so that a second successful compression yields a result with a new path and
// a different source size.
const QString otherSource = testdata(QStringLiteral("pdf/valid/pypdf-006-pdflatex-outline.pdf"));
// A file the page fails on: compressing it must end in one "Erro ao comprimir: " snack bar and
// must write no file.
const QString notAPdf = testdata(QStringLiteral("pdf/damaged/not-a-pdf-png-renamed.pdf"));

// Filled by recordWarnings. They are globals because a Qt message handler is a plain function
// pointer and cannot capture any test state.
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

// Keeps the text of warning-level messages only, then hands every message on to previousHandler so
// the usual test output still appears. It relies on previousHandler holding what
// qInstallMessageHandler returned.
void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
    previousHandler(type, context, message);
}

// What the screen shows after each rebuild.
struct Snapshot
{
    bool busy = false;
    bool hasResult = false;
    bool resultShown = false;
    bool progressShown = false;
    bool pickEnabled = false;
};

// The screen with a record of every state it rebuilt into; compressing a small file takes less than
// one turn of QTRY's polling, so the busy state is seen only this way.
class ObservedPage : public CompressPdfPage
{
public:
    // Calls the base rebuild first, so the widgets read below already reflect the new state. The
    // findChild results are dereferenced unchecked, so the page must have resultArea, progress and
    // pickButton children on every rebuild. isVisibleTo(this) measures visibility relative to the
    // page, so a snapshot still means something after the page has been popped.
    void rebuild() override
    {
        CompressPdfPage::rebuild();
        Snapshot snapshot;
        snapshot.busy = isBusy();
        snapshot.hasResult = resultPath().has_value();
        snapshot.resultShown = findChild<QWidget *>(QStringLiteral("resultArea"))->isVisibleTo(this);
        snapshot.progressShown = findChild<CircularProgress *>(QStringLiteral("progress"))->isVisibleTo(this);
        snapshot.pickEnabled = findChild<ElevatedButton *>(QStringLiteral("pickButton"))->isEnabled();
        snapshots.append(snapshot);
        // Runs the hook on each busy rebuild. This lets a test act at the exact moment the busy
        // state appears, for example by closing the screen.
        if (snapshot.busy && onBusy)
            onBusy();
    }

    // The first busy state since the last clear, if any.
    std::optional<Snapshot> busyState() const
    {
        for (const Snapshot &snapshot : snapshots) {
            if (snapshot.busy)
                return snapshot;
        }
        return std::nullopt;
    }
    // Busy was entered and left again.
    bool ranOnce() const { return busyState() && !snapshots.last().busy; }

    // Grows on each rebuild and is cleared only by the tests, so busyState and ranOnce describe
    // everything since the last clear.
    QList<Snapshot> snapshots;
    std::function<void()> onBusy;
};

} // namespace

class TestCompressPdfPage : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test in init and destroyed in cleanup. m_page points to the page opened in
    // it and is not owned here.
    std::unique_ptr<ScreenFixture> m_f;
    ObservedPage *m_page = nullptr;

    ElevatedButton *button(const char *name) const { return m_page->findChild<ElevatedButton *>(QLatin1String(name)); }
    // Unlike the snapshots, these helpers use isVisible, which also needs the window shown. init
    // waits for the window to be exposed.
    bool resultShown() const { return m_page->findChild<QWidget *>(QStringLiteral("resultArea"))->isVisible(); }
    bool progressShown() const { return m_page->findChild<CircularProgress *>(QStringLiteral("progress"))->isVisible(); }

    // The card's rows as "label=value", top to bottom.
    QStringList cardRows() const
    {
        // Labels and values are gathered separately by object name, in findChildren order, and
        // then paired by index: a label Antes with a value 6.8 KB gives "Antes=6.8 KB". The widget
        // holding the rows is taken as the first item of the card's content layout.
        auto *card = m_page->findChild<Card *>(QStringLiteral("resultCard"));
        QWidget *content = card->contentLayout()->itemAt(0)->widget();
        QStringList labels;
        QStringList values;
        for (QLabel *label : content->findChildren<QLabel *>()) {
            if (label->objectName() == QLatin1String("rowLabel"))
                labels.append(label->text());
            else if (label->objectName() == QLatin1String("rowValue"))
                values.append(label->text());
        }
        QStringList rows;
        // Pairing stops at the shorter list, so a label without a value drops its row instead of
        // indexing past the end.
        for (int i = 0; i < labels.size() && i < values.size(); ++i)
            rows.append(labels.at(i) + u'=' + values.at(i));
        return rows;
    }

    // Clears the snapshots first so that busyState and ranOnce see only this compression. The
    // dialog answer must be set before the click that opens the dialog, and the 60-second limit
    // covers both the pick and the compression.
    void compress(const QString &path)
    {
        m_page->snapshots.clear();
        m_f->dialog.answer({path});
        QTest::mouseClick(button("pickButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->ranOnce(), 60000);
    }

private slots:
    void initTestCase() { verifyLocaleTookEffect(); }

    void init()
    {
        m_f = std::make_unique<ScreenFixture>();
        m_page = m_f->open(new ObservedPage);
        // Later visibility checks use isVisible, which stays false until the window is actually
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(&m_f->app));
    }

    void cleanup()
    {
        // The fixture is destroyed first; m_page would dangle afterwards, so it is nulled too.
        m_f.reset();
        m_page = nullptr;
    }

    // Traced thresholds: below 1024 bytes the count is shown whole. 1997 / 1024 = 1.95, which
    // gives 2.0 KB with one decimal. 1048575 / 1024 = 1023.999 shows as 1024.0 KB because the unit
    // is chosen from the byte count, not from the rounded text. From 1048576 bytes the unit is MB
    // with two decimals, and 5368709120 / 1048576 = 5120 stays in MB with no thousands separator.
    void fmt_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.0 KB");
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("rounded up") << qint64(1997) << QStringLiteral("2.0 KB");
        QTest::newRow("1048575") << qint64(1048575) << QStringLiteral("1024.0 KB");
        QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1.00 MB");
        QTest::newRow("1.5 MB") << qint64(1572864) << QStringLiteral("1.50 MB");
        QTest::newRow("no grouping") << qint64(5368709120) << QStringLiteral("5120.00 MB");
    }

    void fmt()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(CompressPdfPage::fmt(bytes), text);
    }

    // The saving is (before - after) / before in percent, with one decimal: 3 to 2 is 33.33, shown
    // as 33.3%. The already-optimized text has no decimal and is chosen whenever after is not
    // below before or before is not positive. A tiny saving, 1 byte in 100000, still shows 0.0%
    // because the choice rests on the sizes, not on the rounded value.
    void reductionText_data()
    {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QString>("text");
        QTest::newRow("a quarter smaller") << qint64(1000) << qint64(750) << QStringLiteral("25.0%");
        QTest::newRow("a third smaller") << qint64(3) << qint64(2) << QStringLiteral("33.3%");
        QTest::newRow("empty result") << qint64(1000) << qint64(0) << QStringLiteral("100.0%");
        QTest::newRow("below 0.05") << qint64(100000) << qint64(99999) << QStringLiteral("0.0%");
        QTest::newRow("same size") << qint64(1000) << qint64(1000) << QStringLiteral("0% (já otimizado)");
        QTest::newRow("larger") << qint64(1000) << qint64(1200) << QStringLiteral("0% (já otimizado)");
        QTest::newRow("empty source") << qint64(0) << qint64(0) << QStringLiteral("0% (já otimizado)");
        QTest::newRow("negative source") << qint64(-5) << qint64(1) << QStringLiteral("0% (já otimizado)");
    }

    void reductionText()
    {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(QString, text);
        QCOMPARE(CompressPdfPage::reductionText(before, after), text);
    }

    void freshScreenShowsOnlyThePickButton()
    {
        QCOMPARE(qobject_cast<TopBar *>(m_page->topBar())->title(), QStringLiteral("Comprimir PDF"));
        QCOMPARE(button("pickButton")->text(), QStringLiteral("Selecionar e comprimir"));
        QCOMPARE(button("pickButton")->iconName(), QStringLiteral("compress"));
        QVERIFY(button("pickButton")->isEnabled());
        QVERIFY(!progressShown());
        QVERIFY(!resultShown());
    }

    void compressionShowsSizesAndSharesOnlyOnRequest()
    {
        compress(source);
        // The pick asks for a single file, filtered to the pdf extension.
        QCOMPARE(m_f->dialog.calls.first().multiple, false);
        QCOMPARE(m_f->dialog.calls.first().extensions, QStringList{QStringLiteral("pdf")});
        // While busy: the pick button off, the progress indicator on, no card.
        const Snapshot busy = *m_page->busyState();
        QVERIFY(!busy.pickEnabled);
        QVERIFY(busy.progressShown);
        QVERIFY(!busy.resultShown);

        QVERIFY(!progressShown());
        QVERIFY(resultShown());
        // Exactly one file was written, and it is the one the page reports.
        QCOMPARE(m_f->results().size(), 1);
        const QString result = m_f->results().first();
        QCOMPARE(m_page->resultPath(), result);
        QVERIFY(QFileInfo(result).fileName().startsWith(QStringLiteral("VelmorinPDF_comprimido_")));
        QCOMPARE(qpdfPages(result), 8);
        const qint64 before = QFileInfo(source).size();
        const qint64 after = QFileInfo(result).size();
        // The expected rows run the page's own fmt and reductionText on the sizes read from disk.
        // This checks the path from file sizes to the card, not the formatting itself.
        QCOMPARE(cardRows(), QStringList({QStringLiteral("Antes=") + CompressPdfPage::fmt(before),
                                          QStringLiteral("Depois=") + CompressPdfPage::fmt(after),
                                          QStringLiteral("Redução=") + CompressPdfPage::reductionText(before, after)}));
        QVERIFY(cardRows().first().contains(u'.')); // 6955 bytes: "6.8 KB", with a point
        QVERIFY(m_f->snackBars().isEmpty());
        // Nothing is shared until the share button is clicked.
        QCOMPARE(m_f->share.calls.size(), 0);

        // The share button opens the sheet and does not wait for it: the screen stays as it is.
        m_f->share.behaviour = FakeShareSheet::Behaviour::StayOpen;
        QCOMPARE(button("shareButton")->text(), QStringLiteral("Compartilhar resultado"));
        QCOMPARE(button("shareButton")->iconName(), QStringLiteral("share"));
        QTest::mouseClick(button("shareButton"), Qt::LeftButton);
        QTRY_COMPARE(m_f->share.calls.size(), 1);
        QCOMPARE(m_f->share.calls.first().paths, QStringList{result});
        QCOMPARE(m_f->share.calls.first().text, QStringLiteral("PDF comprimido pelo VelmorinPDF"));
        QVERIFY(m_f->share.isOpen());
        QVERIFY(!m_page->isBusy());
        QVERIFY(button("pickButton")->isEnabled());
        QVERIFY(button("shareButton")->isEnabled());
        QVERIFY(resultShown());
    }

    void cancelledPickKeepsTheResult()
    {
        compress(source);
        const auto first = m_page->resultPath();
        // The second pick is cancelled, and the page must keep the earlier result rather than
        // clear it.
        m_f->dialog.cancel();
        QTest::mouseClick(button("pickButton"), Qt::LeftButton);
        // Two calls: the first one was made by compress.
        QTRY_COMPARE(m_f->dialog.calls.size(), 2);
        // Lets the page finish handling the cancellation before the checks run.
        QCoreApplication::processEvents();
        QVERIFY(!m_page->isBusy());
        QCOMPARE(m_page->resultPath(), first);
        QVERIFY(resultShown());
    }

    void secondCompressionReplacesOrClearsTheResult_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success") << otherSource << true;
        QTest::newRow("failure") << notAPdf << false;
    }

    void secondCompressionReplacesOrClearsTheResult()
    {
        QFETCH(QString, second);
        QFETCH(bool, succeeds);
        // A first compression, then a second one of either a valid PDF or a file that fails.
        compress(source);
        const QString first = *m_page->resultPath();

        compress(second);
        // The first result disappeared as soon as the second compression started.
        QVERIFY(!m_page->busyState()->hasResult);
        QVERIFY(!m_page->busyState()->resultShown);

        QVERIFY(QFileInfo::exists(first)); // earlier results stay on disk
        if (succeeds) {
            QVERIFY(m_page->resultPath());
            QVERIFY(*m_page->resultPath() != first);
            // sizeBefore comes from the second source and sizeAfter from the new file on disk.
            QCOMPARE(m_page->sizeBefore(), QFileInfo(otherSource).size());
            QCOMPARE(m_page->sizeAfter(), QFileInfo(*m_page->resultPath()).size());
            QVERIFY(resultShown());
            QVERIFY(m_f->snackBars().isEmpty());
        } else {
            // A failed compression leaves the page with no result, because the old one was dropped
            // when the run began.
            QVERIFY(!m_page->resultPath());
            QVERIFY(!resultShown());
            QCOMPARE(m_f->snackBars().size(), 1);
            const QString prefix = QStringLiteral("Erro ao comprimir: ");
            QVERIFY2(m_f->snackBars().first().startsWith(prefix) && m_f->snackBars().first().size() > prefix.size(),
                     qPrintable(m_f->snackBars().first()));
            // Still only the first file: a failed compression leaves no output behind.
            QCOMPARE(m_f->results().size(), 1);
        }
        QVERIFY(button("pickButton")->isEnabled());
        QVERIFY(!progressShown());
    }

    void failingShareIsShownToNobody()
    {
        compress(source);
        m_f->share.behaviour = FakeShareSheet::Behaviour::Fail;
        // Drops warnings from earlier tests so the count below sees only this share.
        warnings.clear();
        // The handler is installed only around the share click and restored once the warning has
        // arrived.
        previousHandler = qInstallMessageHandler(recordWarnings);
        QTest::mouseClick(button("shareButton"), Qt::LeftButton);
        QTRY_COMPARE(m_f->share.calls.size(), 1);
        // The failure ends in the log, not on the screen.
        QTRY_VERIFY(warnings.filter(m_f->share.failureMessage).size() == 1);
        qInstallMessageHandler(previousHandler);
        QVERIFY(m_f->snackBars().isEmpty());
        QVERIFY(resultShown());
        QVERIFY(button("shareButton")->isEnabled());
    }

    void screenClosedDuringCompressionWritesButShowsNothing()
    {
        // The page is driven directly rather than by a click, so the test holds the task and can
        // wait until it ends.
        m_f->dialog.answer({source});
        // Closed as soon as the compression has started.
        QPointer<ObservedPage> page(m_page);
        // The page pops itself at its first busy rebuild. QVERIFY inside the lambda returns only
        // from the lambda, and the QPointer turns null if the page is deleted.
        m_page->onBusy = [page] { QVERIFY(page->pop()); };
        QCoro::Task<> work = m_page->pickAndCompress();
        // Nulled so that cleanup and the helpers never touch a page that may be deleted during the
        // wait.
        m_page = nullptr;
        // Runs the event loop until the compression task finishes.
        QCoro::waitFor(std::move(work));
        // The page is either gone or no longer shown. The file is still written with 8 pages, and
        // no snack bar appears.
        QVERIFY(!page || !page->isStillShown());
        QCOMPARE(m_f->results().size(), 1);
        QCOMPARE(qpdfPages(m_f->results().first()), 8);
        QVERIFY(m_f->snackBars().isEmpty());
    }
};

VELMORIN_SCREEN_TEST_MAIN(TestCompressPdfPage)
#include "test_compress_pdf_page.moc"
