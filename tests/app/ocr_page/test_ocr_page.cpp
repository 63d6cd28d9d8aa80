// The text recognition screen through its widgets, with a stand-in recogniser (the real one is run
// by test_ocr_page_recognition): the states a run passes through, the composed result of a PDF
// rendered by the real rendering plugin, failures, cancelled and failing pickers, the copy action,
// the wrapping source buttons and a screen closed in the middle of a run.
#include "app/ocr_page.h"

#include "ocr_screen_fixture.h"

#include "platform/toolkit/button.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/top_bar.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QRegularExpression>

#include <qcoro/qcorofuture.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ocr_test;
using velmorin::app::OcrPage;
using velmorin::components::ImageSource;
using velmorin::toolkit::Button;
using velmorin::toolkit::CircularProgress;
using velmorin::toolkit::IconButton;
using velmorin::toolkit::TopBar;

namespace {

// Matches only a file name, for example "ocr_page_2_7.png", whose first captured number is read as
// the page. It has the same "ocr_page_" prefix that pageImagesLeft() searches the temporary
// directory for.
const QRegularExpression pageImageName(u"^ocr_page_(\\d+)_(\\d+)\\.png$"_s);

// Stands in for the text recogniser: answers the text given for the page in a page image's name, or
// imageText for any other file, and records what it saw of each image while it existed. A held
// recognition waits until release().
class FakeRecognizer : public velmorin::app::OcrRecognizer
{
public:
    // One record per processImage call. It is taken before any waiting at the gate, so existed and
    // imageSize describe the file as it was when recognition of it began.
    struct Seen
    {
        QString path;
        int page = -1; // from a page image's name; -1 for other files
        bool existed = false;
        QSize imageSize;
    };

    // Records the file, parks at the gate while a hold is active, then throws or answers. A page
    // image answers pageTexts for its page, and an empty string when that page has no entry. Any
    // other file answers imageText.
    QCoro::Task<QString> processImage(QString path) override
    {
        Seen entry;
        entry.path = path;
        // Only the file name is matched, so the directory the screen put the image in does not
        // affect the page number.
        const QRegularExpressionMatch match = pageImageName.match(QFileInfo(path).fileName());
        if (match.hasMatch())
            entry.page = match.captured(1).toInt();
        entry.existed = QFileInfo::exists(path);
        // An unreadable or missing file gives an invalid size, so pagesAreRenderedAtTwiceTheirSize
        // fails rather than matching by chance.
        entry.imageSize = QImage(path).size();
        seen.append(entry);
        // Once release() has finished the promise, m_gate stays set but its future is finished, so
        // every later call goes straight through.
        if (m_gate && !m_gate->future().isFinished()) {
            waiting = true;
            QFuture<void> gate = m_gate->future();
            // waiting is true only while suspended here, which is what the tests poll to know a
            // recognition is parked mid-run.
            co_await gate;
            waiting = false;
        }
        // Counts recognitions that got past the gate, including those about to throw. The closing
        // tests use it to know the coroutine resumed after the screen went away.
        ++finished;
        // Example: failOnPage = 2 on a three-page PDF throws on page 2 with "falha simulada na
        // página 2". A non-page file with failImage set throws with page -1.
        if (entry.page == failOnPage || (entry.page < 0 && failImage))
            throw velmorin::app::OcrError(failureText.arg(entry.page));
        co_return entry.page < 0 ? imageText : pageTexts.value(entry.page);
    }

    // Only counts. It does not cancel or release a parked recognition, so tests can see a
    // recognition still waiting after the screen closed the recogniser.
    void close() override { ++closeCalls; }

    // The next recognitions wait until release().
    void hold()
    {
        // A new started but unfinished promise, so the next processImage calls find an unfinished
        // future and wait.
        m_gate = std::make_shared<QPromise<void>>();
        m_gate->start();
    }
    void release()
    {
        // Without a prior hold() there is no promise and nothing happens, so cleanup() can call
        // this unconditionally.
        if (m_gate)
            m_gate->finish();
    }

    QString imageText;
    QMap<int, QString> pageTexts;
    // The default 0 matches no page image, since pages are numbered from 1. It matches no other
    // file either, since those get -1.
    int failOnPage = 0;
    bool failImage = false;
    // The %1 is the page from the file name, which is why image failures read "página -1" in the
    // expected results.
    QString failureText = u"falha simulada na página %1"_s;

    QList<Seen> seen;
    bool waiting = false;
    int finished = 0;
    int closeCalls = 0;

private:
    std::shared_ptr<QPromise<void>> m_gate;
};

// What the screen showed after one rebuild.
struct Snapshot
{
    // State of the screen's own accessors, read after the base rebuild.
    bool busy = false;
    QString status;
    QString result;
    // The text actually in the result widget, compared against result and the placeholder.
    QString shown;
    bool sourcesEnabled = false;
    bool copyShown = false;
    // True only when both the progress indicator and the status label are visible.
    bool progressShown = false;
};

// The screen, recording every state it rebuilt into in a list that outlives it.
class ObservedPage : public OcrPage
{
public:
    // record points into the test object, which outlives every page, so snapshots survive the page
    // being popped and deleted.
    ObservedPage(std::shared_ptr<FakeRecognizer> recognizer, QList<Snapshot> *record)
        : OcrPage(std::move(recognizer))
        , m_record(record)
    {
    }

    // The base rebuild runs first so the widgets already reflect the new state before they are
    // read. Each findChild assumes the named widget exists.
    void rebuild() override
    {
        OcrPage::rebuild();
        Snapshot snapshot;
        snapshot.busy = isBusy();
        snapshot.status = statusText();
        snapshot.result = resultText();
        snapshot.shown = findChild<QPlainTextEdit *>(u"resultText"_s)->toPlainText();
        // Starts true and is ANDed over the three source buttons, so one disabled button makes it
        // false.
        snapshot.sourcesEnabled = true;
        for (const char *name : {"cameraButton", "galleryButton", "pdfButton"})
            snapshot.sourcesEnabled = snapshot.sourcesEnabled && findChild<Button *>(QLatin1String(name))->isEnabled();
        const QList<QWidget *> actions = qobject_cast<TopBar *>(topBar())->actions();
        // The copy action counts only when it is the top bar's single action.
        snapshot.copyShown = actions.size() == 1 && actions.first()->objectName() == u"copyButton"_s;
        // isVisibleTo(this) judges visibility relative to the page, not the window.
        snapshot.progressShown = findChild<CircularProgress *>(u"progress"_s)->isVisibleTo(this)
                                 && findChild<QLabel *>(u"statusText"_s)->isVisibleTo(this);
        // Appends to the external list, so the closing tests can compare its size before and after
        // the page is gone.
        m_record->append(snapshot);
    }

private:
    QList<Snapshot> *m_record;
};

} // namespace

class TestOcrPage : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test in init(), so picker requests, dialog calls, renderer calls and
    // snack bars start empty each time.
    std::unique_ptr<ScreenFixture> m_f;
    // Shared with the page, so the test can still inspect and release the recogniser after the
    // page is deleted.
    std::shared_ptr<FakeRecognizer> m_recognizer;
    QList<Snapshot> m_record;
    // Owned by the navigator. It is set to null after every pop.
    ObservedPage *m_page = nullptr;
    // Holds the generated PDFs for the whole run. A later writePdf with the same name overwrites
    // the earlier file.
    QTemporaryDir m_fixtures;

    // Returns null when no button of that name exists.
    Button *button(const char *name) const { return m_page->findChild<Button *>(QLatin1String(name)); }
    // Searches the top bar, so it returns null while the copy action is absent, as
    // busyWhileRecognising checks.
    IconButton *copyButton() const { return m_page->topBar()->findChild<IconButton *>(u"copyButton"_s); }

    // Returns the path even if the file could not be opened. Sizes are in PDF points, defaulting
    // to 595 x 842.
    QString writePdf(const QString &name, int pages, QSizeF size = QSizeF(595, 842))
    {
        const QString path = m_fixtures.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdfWithBlankPages(pages, size));
        return path;
    }

    // Busy was entered and left again since the record was cleared.
    bool ranOnce() const
    {
        // Example: snapshots [busy, busy, idle] give true, and [idle] gives false. On an empty
        // record any_of is false, so the && skips m_record.last() and never reads an empty list.
        const bool entered = std::any_of(m_record.begin(), m_record.end(), [](const Snapshot &s) { return s.busy; });
        return entered && !m_record.last().busy;
    }

    void clickAndWait(const char *name)
    {
        // Cleared before the click so ranOnce() and the verify helpers see only this run's
        // rebuilds.
        m_record.clear();
        QTest::mouseClick(button(name), Qt::LeftButton);
        // The long timeout allows for the real rendering plugin, which the PDF runs go through.
        QTRY_VERIFY_WITH_TIMEOUT(ranOnce(), 60000);
    }

    // The status texts of the busy states, each once, in order.
    QStringList statusTexts() const
    {
        // Busy statuses with repeats collapsed. Example: "Abrindo PDF...", "Abrindo PDF...",
        // "Reconhecendo página 1 de 1..." gives two entries. Non-busy snapshots are skipped before
        // comparing.
        QStringList texts;
        for (const Snapshot &snapshot : m_record) {
            if (snapshot.busy && (texts.isEmpty() || texts.last() != snapshot.status))
                texts.append(snapshot.status);
        }
        return texts;
    }

    // Every busy state disables the sources, hides the copy action, shows the progress line and has
    // no result yet.
    void verifyBusyStates() const
    {
        for (const Snapshot &snapshot : m_record) {
            if (!snapshot.busy)
                continue;
            QVERIFY(!snapshot.sourcesEnabled);
            QVERIFY(!snapshot.copyShown);
            QVERIFY(snapshot.progressShown);
            QVERIFY(snapshot.result.isEmpty());
            // While busy, the result widget keeps showing the placeholder rather than an older
            // result.
            QCOMPARE(snapshot.shown, OcrPage::placeholderText());
        }
    }

    // The state after a run: sources enabled, no progress line, the result shown with its copy action.
    void verifyEndState(const QString &result) const
    {
        // Requires a non-empty record, which clickAndWait guarantees.
        const Snapshot &last = m_record.last();
        QVERIFY(!last.busy);
        QCOMPARE(last.result, result);
        QCOMPARE(last.shown, result);
        QVERIFY(last.sourcesEnabled);
        QVERIFY(!last.progressShown);
        QVERIFY(last.copyShown);
        // Checks the live widget as well as the snapshot, since the snapshot only says the action
        // was in the top bar.
        QVERIFY(copyButton()->isVisible());
    }

private slots:
    void initTestCase() { QVERIFY(m_fixtures.isValid()); }

    void init()
    {
        m_f = std::make_unique<ScreenFixture>();
        m_recognizer = std::make_shared<FakeRecognizer>();
        m_record.clear();
        m_page = m_f->open(new ObservedPage(m_recognizer, &m_record));
        // Waits until the window is exposed, so clicks and widget geometry work.
        QVERIFY(QTest::qWaitForWindowExposed(&m_f->app));
    }

    void cleanup()
    {
        // A held recognition is let go before teardown, so the run can end and remove its page
        // image.
        if (m_recognizer)
            m_recognizer->release();
        // The fixture's members are destroyed in reverse order, so RecordedRenderer waits for
        // unanswered rendering calls before the app and its messenger go away.
        m_f.reset();
        m_page = nullptr;
        m_recognizer.reset();
        // Every test must end with no "ocr_page_*" file in the private temporary directory.
        QVERIFY(pageImagesLeft().isEmpty());
    }

    void freshScreen()
    {
        QCOMPARE(qobject_cast<TopBar *>(m_page->topBar())->title(), u"OCR — Extrair texto"_s);
        QVERIFY(qobject_cast<TopBar *>(m_page->topBar())->actions().isEmpty());
        const QList<QPair<QString, QString>> expected = {
            {u"Câmera"_s, u"photo_camera"_s}, {u"Galeria"_s, u"photo_library"_s}, {u"PDF"_s, u"picture_as_pdf"_s}};
        const char *names[] = {"cameraButton", "galleryButton", "pdfButton"};
        // Checks text, icon and enabled state of each source button, in camera, gallery, PDF
        // order.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(button(names[i])->text(), expected.at(i).first);
            QCOMPARE(button(names[i])->iconName(), expected.at(i).second);
            QVERIFY(button(names[i])->isEnabled());
        }
        // A fresh screen shows no progress indicator.
        QVERIFY(!m_page->findChild<CircularProgress *>(u"progress"_s)->isVisible());
        QCOMPARE(m_page->findChild<QPlainTextEdit *>(u"resultText"_s)->toPlainText(), u"O texto reconhecido aparecerá aqui."_s);
        const auto *result = m_page->findChild<QPlainTextEdit *>(u"resultText"_s);
        QVERIFY(result->isReadOnly());
        QVERIFY(result->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(result->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    }

    void sourceButtonsWrapOnANarrowWindow()
    {
        const auto top = [this](const char *name) { return button(name)->mapTo(m_page, QPoint(0, 0)).y(); };
        const auto left = [this](const char *name) { return button(name)->mapTo(m_page, QPoint(0, 0)).x(); };

        // Wide: one row, in order, centred.
        m_f->app.resize(480, 800);
        // QTRY because the new width reaches the page through layout asynchronously.
        QTRY_COMPARE(m_page->width(), 480);
        QCOMPARE(top("galleryButton"), top("cameraButton"));
        QCOMPARE(top("pdfButton"), top("cameraButton"));
        QVERIFY(left("cameraButton") < left("galleryButton"));
        QVERIFY(left("galleryButton") < left("pdfButton"));
        const int leftGap = left("cameraButton");
        const int rightGap = m_page->width() - (left("pdfButton") + button("pdfButton")->width());
        // Centred within one pixel, allowing for integer rounding of the side gaps.
        QVERIFY2(qAbs(leftGap - rightGap) <= 1, qPrintable(u"%1 vs %2"_s.arg(leftGap).arg(rightGap)));

        // Narrow: the last button goes to a second line, below the others and not over the progress
        // line or the result box.
        m_f->app.resize(200, 800);
        QTRY_COMPARE(m_page->width(), 200);
        // The PDF button starts at or below the bottom of the camera button, so it is on a second
        // line.
        QVERIFY(top("pdfButton") >= top("cameraButton") + button("cameraButton")->height());
        const QWidget *box = m_page->findChild<QWidget *>(u"resultBox"_s);
        // The result box starts below the wrapped row, so nothing overlaps it.
        QVERIFY(box->mapTo(m_page, QPoint(0, 0)).y() >= top("pdfButton") + button("pdfButton")->height());
        for (const char *name : {"cameraButton", "galleryButton", "pdfButton"}) {
            QVERIFY(left(name) >= 0);
            QVERIFY(left(name) + button(name)->width() <= m_page->width());
        }
    }

    // Image text is kept exactly as read, with no trimming. Text that is only whitespace (here
    // including a no-break space), or empty, becomes the "(nenhum texto reconhecido)" message.
    // Markup stays literal. A failure shows "Erro: " and the recogniser's message.
    void imageRun_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("result");
        QTest::newRow("gallery, text kept as read") << int(ImageSource::Gallery) << u"\n  Olá, mundo \n\n"_s << false
                                                    << u"\n  Olá, mundo \n\n"_s;
        QTest::newRow("camera") << int(ImageSource::Camera) << u"foto"_s << false << u"foto"_s;
        QTest::newRow("only white space") << int(ImageSource::Gallery) << u" \n\t\u00a0"_s << false
                                          << u"(nenhum texto reconhecido)"_s;
        QTest::newRow("nothing") << int(ImageSource::Gallery) << QString() << false << u"(nenhum texto reconhecido)"_s;
        QTest::newRow("markup shown as text") << int(ImageSource::Gallery) << u"<b>a</b> &amp;"_s << false
                                              << u"<b>a</b> &amp;"_s;
        QTest::newRow("recognition fails") << int(ImageSource::Gallery) << QString() << true
                                           << u"Erro: falha simulada na página -1"_s;
    }

    void imageRun()
    {
        QFETCH(int, source);
        QFETCH(QString, recognized);
        QFETCH(bool, fails);
        QFETCH(QString, result);
        const QString image = testdata(u"ocr/phototest.tif"_s);
        m_recognizer->imageText = recognized;
        m_recognizer->failImage = fails;
        m_f->picker.answer(image);

        // Any source other than Camera in the data clicks the gallery button.
        clickAndWait(source == int(ImageSource::Camera) ? "cameraButton" : "galleryButton");
        QCOMPARE(m_f->picker.requests.size(), 1);
        QCOMPARE(int(m_f->picker.requests.first().source), source);
        // An image source asks for a single image and prefers the rear camera.
        QVERIFY(!m_f->picker.requests.first().multiple);
        QCOMPARE(m_f->picker.requests.first().preferredCamera, velmorin::components::CameraDevice::Rear);
        QCOMPARE(m_recognizer->seen.size(), 1);
        QCOMPARE(m_recognizer->seen.first().path, image);
        // An image run has exactly one busy status.
        QCOMPARE(statusTexts(), QStringList{u"Lendo imagem..."_s});
        verifyBusyStates();
        verifyEndState(result);
        // Neither success nor failure shows a snack bar; errors go into the result.
        QVERIFY(m_f->snackBars().isEmpty());
    }

    // PDF page texts are trimmed, and empty pages are left out. With several pages, each kept page
    // gets a "--- Página n ---" header, and kept pages are separated by a blank line. Example: in
    // three pages, " \n " on page 2 trims to nothing, so only pages 1 and 3 appear. A one-page PDF
    // has no header. Zero pages gives the placeholder message.
    void pdfRun_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("result");
        QTest::newRow("one page, one word") << 1 << QStringList{u"  palavra \n"_s} << u"palavra"_s;
        QTest::newRow("three pages, blank middle")
            << 3 << QStringList{u"Primeira\n"_s, u" \n "_s, u"\n Terceira\nlinha \n"_s}
            << u"--- Página 1 ---\nPrimeira\n\n--- Página 3 ---\nTerceira\nlinha"_s;
        QTest::newRow("only white space") << 2 << QStringList{u"\n"_s, u"\t "_s} << u"(nenhum texto reconhecido)"_s;
        QTest::newRow("no pages") << 0 << QStringList{} << u"(nenhum texto reconhecido)"_s;
    }

    void pdfRun()
    {
        QFETCH(int, pages);
        QFETCH(QStringList, texts);
        QFETCH(QString, result);
        // Keys are 1-based to match the page number in the page image names.
        for (int i = 0; i < texts.size(); ++i)
            m_recognizer->pageTexts.insert(i + 1, texts.at(i));
        m_f->dialog.answers << QStringList{writePdf(u"doc.pdf"_s, pages)};

        clickAndWait("pdfButton");
        // One PDF, single selection.
        QCOMPARE(m_f->dialog.calls.size(), 1);
        QCOMPARE(m_f->dialog.calls.first().arguments.value(u"multiple"_s).toBool(), false);
        const QVariantList groups = m_f->dialog.calls.first().arguments.value(u"acceptedTypeGroups"_s).toList();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().toMap().value(u"extensions"_s).toStringList(), QStringList{u"pdf"_s});

        // Example: pages = 2 gives "Abrindo PDF...", then "Reconhecendo página 1 de 2..." and
        // "Reconhecendo página 2 de 2...". For zero pages only the opening status appears.
        QStringList expectedStatus{u"Abrindo PDF..."_s};
        for (int page = 1; page <= pages; ++page)
            expectedStatus << u"Reconhecendo página %1 de %2..."_s.arg(page).arg(pages);
        QCOMPARE(statusTexts(), expectedStatus);
        verifyBusyStates();
        verifyEndState(result);

        // Each page was rendered into its own page image in the temporary directory, which existed
        // while it was read and is gone now; every page was closed before the next was asked for.
        QCOMPARE(m_recognizer->seen.size(), pages);
        QStringList expectedCalls{u"open"_s};
        for (int page = 1; page <= pages; ++page) {
            const auto &seen = m_recognizer->seen.at(page - 1);
            QCOMPARE(seen.page, page);
            QVERIFY(seen.existed);
            // Page images go to QDir::tempPath(), which the test main pointed at a private
            // directory.
            QCOMPARE(QFileInfo(seen.path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
            QVERIFY(!QFileInfo::exists(seen.path));
            // Each page gets pageSize, render and closePage in that order.
            expectedCalls << u"pageSize:%1"_s.arg(page) << u"render:%1"_s.arg(page) << u"closePage:%1"_s.arg(page);
        }
        expectedCalls << u"close"_s;
        // Exact list equality proves the order: each page is closed before the next is sized, and
        // the document is closed last.
        QCOMPARE(m_f->renderer.calls, expectedCalls);
        QVERIFY(pageImagesLeft().isEmpty());
    }

    void pagesAreRenderedAtTwiceTheirSize_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSize>("pixels");
        // The pixel size is twice the point size, truncated. For example, 841.89 × 2 = 1683.78
        // gives 1683, and 595.28 × 2 = 1190.56 gives 1190.
        QTest::newRow("595 x 842") << QSizeF(595, 842) << QSize(1190, 1684);
        QTest::newRow("595.28 x 841.89") << QSizeF(595.28, 841.89) << QSize(1190, 1683);
    }

    void pagesAreRenderedAtTwiceTheirSize()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSize, pixels);
        m_f->dialog.answers << QStringList{writePdf(u"a4.pdf"_s, 1, points)};
        clickAndWait("pdfButton");
        QCOMPARE(m_recognizer->seen.size(), 1);
        QCOMPARE(m_recognizer->seen.first().imageSize, pixels);
    }

    void pdfFailure_data()
    {
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<int>("failOnPage");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("calls");
        // An empty result only checks that the text starts with "Erro: ". An unopenable file
        // yields just "open" with no "close". A failure on page 2 still closes that page and the
        // document, and page 3 is never asked for.
        QTest::newRow("not a PDF") << testdata(u"pdf/damaged/qpdf-bad1-not-pdf-text.pdf"_s) << 0 << QString()
                                   << QStringList{u"open"_s};
        QTest::newRow("missing file") << u"/nonexistent/velmorin/ocr.pdf"_s << 0 << QString() << QStringList{u"open"_s};
        QTest::newRow("second of three pages fails")
            << u"three"_s << 2 << u"Erro: falha simulada na página 2"_s
            << QStringList{u"open"_s,       u"pageSize:1"_s, u"render:1"_s, u"closePage:1"_s,
                           u"pageSize:2"_s, u"render:2"_s,   u"closePage:2"_s, u"close"_s};
    }

    void pdfFailure()
    {
        QFETCH(QString, pdf);
        QFETCH(int, failOnPage);
        QFETCH(QString, result);
        QFETCH(QStringList, calls);
        // A result of an earlier run is replaced.
        m_recognizer->imageText = u"anterior"_s;
        m_f->picker.answer(testdata(u"ocr/phototest.tif"_s));
        clickAndWait("galleryButton");

        // "three" in the data is a marker replaced by a generated three-page PDF, since
        // m_fixtures' path isn't known when the rows are built.
        if (pdf == u"three"_s)
            pdf = writePdf(u"three.pdf"_s, 3);
        m_recognizer->pageTexts = {{1, u"um"_s}, {2, u"dois"_s}, {3, u"três"_s}};
        m_recognizer->failOnPage = failOnPage;
        m_f->dialog.answers << QStringList{pdf};
        clickAndWait("pdfButton");

        const Snapshot &last = m_record.last();
        QVERIFY2(last.result.startsWith(u"Erro: "_s), qPrintable(last.result));
        // "Erro: " is six characters, so this demands a message after the prefix.
        QVERIFY(last.result.size() > 6);
        if (!result.isEmpty())
            QCOMPARE(last.result, result);
        verifyBusyStates();
        // An error result ends like any run: sources enabled and the copy action present.
        verifyEndState(last.result);
        QCOMPARE(m_f->renderer.calls, calls);
        QVERIFY(pageImagesLeft().isEmpty());
        QVERIFY(m_f->snackBars().isEmpty());
    }

    void cancelledPickersChangeNothing_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<bool>("noCamera");
        QTest::addColumn<QString>("dialogFailure");
        QTest::newRow("gallery cancelled") << u"galleryButton"_s << false << QString();
        QTest::newRow("camera cancelled") << u"cameraButton"_s << false << QString();
        QTest::newRow("no camera") << u"cameraButton"_s << true << QString();
        QTest::newRow("file dialog cancelled") << u"pdfButton"_s << false << QString();
        // "empty-path" answers the dialog with a single empty path. Other non-empty values become
        // the dialog's failure.
        QTest::newRow("file dialog without a path") << u"pdfButton"_s << false << u"empty-path"_s;
        QTest::newRow("file dialog fails") << u"pdfButton"_s << false << u"dialog-failed"_s;
    }

    void cancelledPickersChangeNothing()
    {
        QFETCH(QString, buttonName);
        QFETCH(bool, noCamera);
        QFETCH(QString, dialogFailure);
        m_recognizer->imageText = u"resultado anterior"_s;
        m_f->picker.answer(testdata(u"ocr/phototest.tif"_s));
        clickAndWait("galleryButton");
        verifyEndState(u"resultado anterior"_s);

        m_f->picker.noCamera = noCamera;
        if (dialogFailure == u"empty-path"_s)
            m_f->dialog.answers << QStringList{QString()};
        else
            m_f->dialog.failure = dialogFailure;
        m_record.clear();
        const int pickerCalls = int(m_f->picker.requests.size());
        const int dialogCalls = int(m_f->dialog.calls.size());
        // button() takes a C string, so the row's name is converted.
        QTest::mouseClick(button(buttonName.toLatin1().constData()), Qt::LeftButton);
        // Waits until the picker or the dialog was actually asked, which means the click started
        // the flow.
        QTRY_VERIFY(m_f->picker.requests.size() > pickerCalls || m_f->dialog.calls.size() > dialogCalls);
        // Let every queued step of the run happen.
        QTest::qWait(50);
        // Not a single rebuild, so the screen never entered a busy state.
        QVERIFY(m_record.isEmpty());
        QVERIFY(!m_page->isBusy());
        QCOMPARE(m_page->resultText(), u"resultado anterior"_s);
        QVERIFY(button("pdfButton")->isEnabled());
        QVERIFY(copyButton() && copyButton()->isVisible());
        // Only the earlier gallery image was ever recognised.
        QCOMPARE(m_recognizer->seen.size(), 1);
        QVERIFY(m_f->renderer.calls.isEmpty());
        QVERIFY(m_f->snackBars().isEmpty());
    }

    void copyAction_data()
    {
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("copied");
        QTest::newRow("text") << u"  linha um\nlinha dois \n"_s << false << u"  linha um\nlinha dois \n"_s;
        // The copied text equals what is shown, including the no-text message and error text, and
        // untrimmed image text.
        QTest::newRow("nothing recognised") << u"\n"_s << false << u"(nenhum texto reconhecido)"_s;
        QTest::newRow("error") << QString() << true << u"Erro: falha simulada na página -1"_s;
    }

    void copyAction()
    {
        QFETCH(QString, recognized);
        QFETCH(bool, fails);
        QFETCH(QString, copied);
        m_recognizer->imageText = recognized;
        m_recognizer->failImage = fails;
        m_f->picker.answer(testdata(u"ocr/phototest.tif"_s));
        clickAndWait("galleryButton");
        // Set to something else first, so a copy that did nothing would fail the comparison.
        QGuiApplication::clipboard()->setText(u"outra coisa"_s);

        IconButton *copy = copyButton();
        QVERIFY(copy);
        QCOMPARE(copy->toolTip(), u"Copiar"_s);
        QCOMPARE(copy->iconName(), u"content_copy"_s);
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        // QTRY because the snack bar may appear after the click returns.
        QTRY_COMPARE(m_f->snackBars(), QStringList{u"Texto copiado"_s});
        // Copying changes nothing on the screen.
        QCOMPARE(m_page->resultText(), copied);
    }

    void busyWhileRecognising()
    {
        m_recognizer->imageText = u"primeiro"_s;
        m_f->picker.answer(testdata(u"ocr/phototest.tif"_s));
        clickAndWait("galleryButton");
        QVERIFY(copyButton());

        // Held only after the first run, so that run completed normally and left a result and copy
        // action.
        m_recognizer->hold();
        m_record.clear();
        m_f->dialog.answers << QStringList{writePdf(u"two.pdf"_s, 2)};
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        // waiting means page 1 was rendered and handed to the recogniser, which is now parked.
        QTRY_VERIFY(m_recognizer->waiting);
        QVERIFY(m_page->isBusy());
        QCOMPARE(m_page->statusText(), u"Reconhecendo página 1 de 2..."_s);
        QVERIFY(!copyButton());
        QVERIFY(m_page->findChild<CircularProgress *>(u"progress"_s)->isVisible());
        QCOMPARE(m_page->findChild<QLabel *>(u"statusText"_s)->text(), u"Reconhecendo página 1 de 2..."_s);
        QCOMPARE(m_page->findChild<QPlainTextEdit *>(u"resultText"_s)->toPlainText(), OcrPage::placeholderText());
        for (const char *name : {"cameraButton", "galleryButton", "pdfButton"})
            QVERIFY(!button(name)->isEnabled());
        // A disabled source starts nothing.
        QTest::mouseClick(button("galleryButton"), Qt::LeftButton);
        // Still the single request from the first run: the disabled gallery button started
        // nothing.
        QCOMPARE(m_f->picker.requests.size(), 1);

        m_recognizer->release();
        QTRY_VERIFY(!m_page->isBusy());
        // No pageTexts were set, so both pages are empty and the no-text message results.
        QCOMPARE(m_page->resultText(), u"(nenhum texto reconhecido)"_s);
        QVERIFY(copyButton());
    }

    void closingInTheMiddleOfAPdf()
    {
        m_recognizer->hold();
        m_recognizer->pageTexts = {{1, u"um"_s}, {2, u"dois"_s}, {3, u"três"_s}};
        m_f->dialog.answers << QStringList{writePdf(u"three.pdf"_s, 3)};
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        QTRY_VERIFY(m_recognizer->waiting);
        QCOMPARE(m_recognizer->seen.size(), 1);

        // QPointer becomes null once the page object is deleted.
        QPointer<ObservedPage> page(m_page);
        const qsizetype rebuilds = m_record.size();
        QVERIFY(m_page->pop());
        m_page = nullptr;
        // The recogniser is closed at once, while its recognition still runs.
        QCOMPARE(m_recognizer->closeCalls, 1);
        QVERIFY(m_recognizer->waiting);

        m_recognizer->release();
        // Waits until the document's close was the last rendering call and was answered.
        QTRY_VERIFY(m_f->renderer.documentClosedLast());
        // Waits until the popped page object has been deleted.
        QTRY_VERIFY(!page);
        // Page 1 ended (its image deleted, the page closed); page 2 was never asked for.
        QCOMPARE(m_recognizer->seen.size(), 1);
        QCOMPARE(m_f->renderer.calls,
                 (QStringList{u"open"_s, u"pageSize:1"_s, u"render:1"_s, u"closePage:1"_s, u"close"_s}));
        QVERIFY(pageImagesLeft().isEmpty());
        // No rebuild happened after the pop, even though page 1's recognition finished afterwards.
        QCOMPARE(m_record.size(), rebuilds);
        QVERIFY(m_f->snackBars().isEmpty());
    }

    void closingWhileAnImageIsRead()
    {
        m_recognizer->hold();
        m_recognizer->imageText = u"texto"_s;
        m_f->picker.answer(testdata(u"ocr/phototest.tif"_s));
        QTest::mouseClick(button("galleryButton"), Qt::LeftButton);
        QTRY_VERIFY(m_recognizer->waiting);

        QPointer<ObservedPage> page(m_page);
        const qsizetype rebuilds = m_record.size();
        QVERIFY(m_page->pop());
        m_page = nullptr;
        QCOMPARE(m_recognizer->closeCalls, 1);
        // Here the page is deleted while its recognition is still parked.
        QTRY_VERIFY(!page);
        m_recognizer->release();
        // The recognition resumed and ended after its page was already gone.
        QTRY_COMPARE(m_recognizer->finished, 1);
        // A short wait for any late rebuild or snack bar the finished run could cause.
        QTest::qWait(20);
        QCOMPARE(m_record.size(), rebuilds);
        QVERIFY(m_f->snackBars().isEmpty());
    }

    void cameraPhotoRemovedWhenItsRunEnds_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("closed");
        QTest::newRow("text read") << false << false;
        QTest::newRow("recognition fails") << true << false;
        QTest::newRow("screen closed during the recognition") << false << true;
    }

    void cameraPhotoRemovedWhenItsRunEnds()
    {
        QFETCH(bool, fails);
        QFETCH(bool, closed);
        // The picker's source photo. The run receives a different file, recorded in picker.photos.
        m_f->picker.cameraPhoto = testdata(u"ocr/phototest.tif"_s);
        m_recognizer->imageText = u"foto"_s;
        m_recognizer->failImage = fails;
        if (closed) {
            m_recognizer->hold();
            QTest::mouseClick(button("cameraButton"), Qt::LeftButton);
            QTRY_VERIFY(m_recognizer->waiting);
            QVERIFY(m_page->pop());
            m_page = nullptr;
            m_recognizer->release();
            QTRY_COMPARE(m_recognizer->finished, 1);
        } else {
            clickAndWait("cameraButton");
            verifyEndState(fails ? u"Erro: falha simulada na página -1"_s : u"foto"_s);
        }
        QCOMPARE(m_f->picker.photos.size(), 1);
        const QString photo = m_f->picker.photos.first();
        QCOMPARE(m_recognizer->seen.size(), 1);
        QCOMPARE(m_recognizer->seen.first().path, photo);
        QVERIFY(m_recognizer->seen.first().existed);
        // QTRY because the photo may be removed just after the run ends, including when the screen
        // was closed.
        QTRY_VERIFY(!QFileInfo::exists(photo));
        // Only the handed-out photo is removed; the test data file stays.
        QVERIFY(QFileInfo::exists(m_f->picker.cameraPhoto));
    }

    void recognizerClosedWithTheScreen()
    {
        QCOMPARE(m_recognizer->closeCalls, 0);
        QVERIFY(m_page->pop());
        // Popping the screen closes the recogniser exactly once.
        QCOMPARE(m_recognizer->closeCalls, 1);
        m_page = nullptr;
    }
};

// Runs the tests with a private TMPDIR and cache, so page images and camera photos land where
// pageImagesLeft() and cleanup() can check them.
VELMORIN_OCR_SCREEN_TEST_MAIN(TestOcrPage)
#include "test_ocr_page.moc"
