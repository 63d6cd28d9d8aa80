/*
 * Unit tests for the OCR pipeline: its pure helpers (composing the result text, naming, writing
 * and sizing page images) and its PDF run, which uses a real rendering channel but a recording
 * recogniser in place of the engine. The PDF tests write blank-page PDFs, run recognizePdf to its
 * end on a nested event loop, and then check the order of pages the recogniser saw, the observer's
 * callbacks, the text or the empty result, that no ocr_page_ image is left in the test's own
 * TMPDIR, and that the document was closed. init gives each test a new rendering channel, and
 * cleanup empties the temporary directory between tests.
 */
#include "platform/engine/run_to_end.h"
#include "app/ocr_pipeline.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/packages/page_rendering/page_renderer.h"
#include "platform/components/text_recognizer/text_recognizer.h"
#include "tests/support/page_rendering_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace velmorin;
using app::OcrResultComposer;
using test_support::pdfWithBlankPages;
using test_support::RenderingChannel;

namespace {

// Runs a task to its end on a nested event loop; rethrows its failure.
template<typename T>
T run(QCoro::Task<T> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

// Capture 1 is the page number and capture 2 the number after it, as in
// ocr_page_3_1700000000123.png.
const QRegularExpression pageImageName(u"^ocr_page_(\\d+)_(\\d+)\\.png$"_s);

// Stands in for the text recogniser (whose own tests run the real engine): answers the text given
// for the page number in the image's name and records what it saw of each image while it existed.
struct RecordingRecognizer
{
    // One record per recognise call, taken while the page image still exists, because the pipeline
    // deletes it afterwards.
    struct Seen
    {
        QString path;
        int page = 0;
        QSize imageSize;
        // Filled by lstat, which does not follow links, so a link in place of the image shows up
        // as a link and not as a regular file.
        mode_t mode = 0;
    };

    // Text per page number; a page without an entry gets a null QString, which the pipeline treats
    // as a blank page.
    QMap<int, QString> texts;
    // The default 0 never matches, since page numbers start at 1 and names that do not match give
    // -1, so no page fails unless a test sets this.
    int failOnPage = 0;
    // Called after the page is recorded and before any failure, so a test can act while a page is
    // being recognised.
    std::function<void(int page)> onPage;
    QList<Seen> seen;

    // The returned function captures this, so the recorder must outlive every run that uses it.
    app::RecognizeFile function()
    {
        return [this](QString path) { return recognize(std::move(path)); };
    }

    // Parses the page from the file name, reads the image size and file mode, records them, calls
    // onPage, then throws for failOnPage or returns the page's text; the throw happens inside the
    // coroutine and surfaces where the pipeline awaits the task.
    QCoro::Task<QString> recognize(QString path)
    {
        const QRegularExpressionMatch match = pageImageName.match(QFileInfo(path).fileName());
        Seen entry;
        entry.path = path;
        entry.page = match.hasMatch() ? match.captured(1).toInt() : -1;
        entry.imageSize = QImageReader(path).size();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            entry.mode = info.st_mode;
        seen << entry;
        if (onPage)
            onPage(entry.page);
        if (entry.page == failOnPage)
            throw app::OcrError(u"falha simulada na página %1"_s.arg(entry.page));
        co_return texts.value(entry.page);
    }
};

} // namespace

class TestOcrPipeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void composedResult_data();
    void composedResult();
    void resultText_data();
    void resultText();
    void pageImagePath();
    void pageImageIsCreatedExclusively();
    void pageImageFailureLeavesNothing();

    void pdfRun_data();
    void pdfRun();
    void pagesAreRenderedAtTwiceTheirSize();
    void pagePixelSize_data();
    void pagePixelSize();
    void oversizedPageStaysWithinThePixelLimit();
    void failureOfALaterPage();
    void stopBeforeTheNextPage();
    void stopWhileAPageIsRecognised();
    void openFailure();
    void imageFile();

private:
    QString writePdf(const QString &name, int pages, QSizeF size = QSizeF(595, 842));
    QStringList pageImagesLeft() const;
    // The run's document was closed: the plugin no longer knows the first (and only) handle.
    bool firstDocumentClosed();

    QTemporaryDir m_fixtures;
    QTemporaryDir m_temp;
    std::unique_ptr<RenderingChannel> m_rendering;
};

void TestOcrPipeline::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QVERIFY(m_temp.isValid());
    // Page images go to a temporary directory of this test alone.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    // Canonical paths are compared because the same temporary directory can be reached through a
    // link.
    QCOMPARE(QDir(app::ocrTemporaryDirectory()).canonicalPath(), QDir(m_temp.path()).canonicalPath());
}

void TestOcrPipeline::init()
{
    m_rendering = std::make_unique<RenderingChannel>();
}

void TestOcrPipeline::cleanup()
{
    m_rendering.reset();
    // Hidden and System widen the listing beyond plain visible files, so dot files, special files
    // and dangling links that a test leaves are removed too.
    for (const QString &name : QDir(m_temp.path()).entryList(QDir::Files | QDir::System | QDir::Hidden))
        QFile::remove(m_temp.filePath(name));
}

// The PDF goes into the fixtures directory, away from the page-image directory; if the file cannot
// be opened, the path is still returned and the run that uses it fails at opening.
QString TestOcrPipeline::writePdf(const QString &name, int pages, QSizeF size)
{
    const QString path = m_fixtures.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pdfWithBlankPages(pages, size));
    return path;
}

QStringList TestOcrPipeline::pageImagesLeft() const
{
    return QDir(m_temp.path()).entryList({u"ocr_page_*"_s}, QDir::Files | QDir::System | QDir::Hidden);
}

// Asks the same messenger for the page count of handle 1 through a new renderer. Only an
// unknown-document error means closed; a successful answer or any other error code gives false.
// This works because init builds a new channel for each test, so the run's document is the first
// this channel opened.
bool TestOcrPipeline::firstDocumentClosed()
{
    try {
        run(packages::PdfRenderer(m_rendering->messenger()).pageCount(1));
    } catch (const engine::PlatformError &error) {
        return error.code() == u"unknown-document"_s;
    }
    return false;
}

// One page comes back trimmed and without a header. With several pages, each non-blank page gets a
// "--- Página N ---" header, pages are joined by an empty line, blank pages are left out together
// with their header, and only the outer white space of each page is trimmed.
void TestOcrPipeline::composedResult_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one page: the word alone") << QStringList{u"  palavra  \n"_s} << u"palavra"_s;
    QTest::newRow("three pages, blank middle")
        << QStringList{u"primeira\n"_s, u" \n\t "_s, u"\nterceira página\n\n"_s}
        << u"--- Página 1 ---\nprimeira\n\n--- Página 3 ---\nterceira página"_s;
    QTest::newRow("inner line breaks kept")
        << QStringList{u"a\n\nb\n"_s, u"c"_s} << u"--- Página 1 ---\na\n\nb\n\n--- Página 2 ---\nc"_s;
    QTest::newRow("only white space") << QStringList{u" "_s, u"\n\n"_s} << QString();
    // Em space, no-break space, ideographic space and paragraph separator count as white space in
    // the trimming as well.
    QTest::newRow("unicode white space")
        << QStringList{u"\u2003\u00a0palavra\u3000\u2029"_s} << u"palavra"_s;
    QTest::newRow("no pages") << QStringList{} << QString();
}

void TestOcrPipeline::composedResult()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, expected);
    // The composer gets the page count up front, and pages are added with 1-based numbers.
    OcrResultComposer composer(static_cast<int>(pages.size()));
    for (int i = 0; i < pages.size(); ++i)
        composer.addPage(i + 1, pages.at(i));
    QCOMPARE(composer.text(), expected);
}

// ocrResultText keeps recognised text exactly as it is, outer white space included, and swaps in
// the placeholder only for empty or white-space-only text.
void TestOcrPipeline::resultText_data()
{
    QTest::addColumn<QString>("recognized");
    QTest::addColumn<QString>("shown");
    QTest::newRow("kept untrimmed") << u"\n  texto \n"_s << u"\n  texto \n"_s;
    QTest::newRow("empty") << QString() << u"(nenhum texto reconhecido)"_s;
    QTest::newRow("white space only") << u" \n\t\u00a0\f"_s << u"(nenhum texto reconhecido)"_s;
}

void TestOcrPipeline::resultText()
{
    QFETCH(QString, recognized);
    QFETCH(QString, shown);
    QCOMPARE(app::ocrResultText(recognized), shown);
}

void TestOcrPipeline::pageImagePath()
{
    // A name is the directory, "ocr_page_", the page number, "_", the number passed last and
    // ".png", with no padding: page 12 and 5 give ocr_page_12_5.png.
    QCOMPARE(app::ocrPageImagePath(u"/tmp"_s, 3, 1700000000123), u"/tmp/ocr_page_3_1700000000123.png"_s);
    QCOMPARE(app::ocrPageImagePath(u"/var/tmp/x"_s, 12, 5), u"/var/tmp/x/ocr_page_12_5.png"_s);
}

void TestOcrPipeline::pageImageIsCreatedExclusively()
{
    // Every name of the coming moments is taken, by a file and by links to a file elsewhere: none
    // of them is followed or overwritten, the image gets a name of its own.
    const QString victim = m_fixtures.filePath(u"victim.txt"_s);
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QStringList taken;
    // 205 names for page 7, from 5 ms before now to 199 ms after, are taken in advance: odd values
    // by links to the fixture file, even values by empty files.
    for (qint64 ms = now - 5; ms < now + 200; ++ms) {
        const QString path = app::ocrPageImagePath(m_temp.path(), 7, ms);
        if (ms % 2)
            QVERIFY(QFile::link(victim, path));
        else
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        taken << path;
    }

    // Arbitrary bytes; the read-back below shows that the writer stores them unchanged.
    const QByteArray bytes("\x89PNG page bytes", 15);
    const QString path = app::writeOcrPageImage(m_temp.path(), 7, bytes);
    QVERIFY(!taken.contains(path));
    QVERIFY(pageImageName.match(QFileInfo(path).fileName()).hasMatch());
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_temp.path()).absoluteFilePath());
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    // The new file must be a regular file that only its owner can read and write (0600), and the
    // linked file must still hold its original content.
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(info.st_mode & 0777, mode_t{0600});
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
    QFile original(victim);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), QByteArray("untouched"));
}

// Writing into a directory that does not exist must throw OcrError and leave no ocr_page_ file in
// the temporary directory.
void TestOcrPipeline::pageImageFailureLeavesNothing()
{
    bool thrown = false;
    try {
        app::writeOcrPageImage(m_temp.filePath(u"missing-directory"_s), 1, "x");
    } catch (const app::OcrError &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(pageImagesLeft().isEmpty());
}

void TestOcrPipeline::pdfRun_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one page, one word") << 1 << QStringList{u" palavra \n"_s} << u"palavra"_s;
    QTest::newRow("three pages, blank middle")
        << 3 << QStringList{u"Um\n"_s, u"  \n"_s, u" Três\n"_s} << u"--- Página 1 ---\nUm\n\n--- Página 3 ---\nTrês"_s;
    QTest::newRow("white space only") << 2 << QStringList{u"\n"_s, u" \t "_s} << u"(nenhum texto reconhecido)"_s;
    // A document with no pages gives the placeholder and never calls the recogniser.
    QTest::newRow("no pages") << 0 << QStringList{} << u"(nenhum texto reconhecido)"_s;
}

void TestOcrPipeline::pdfRun()
{
    QFETCH(int, pages);
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    RecordingRecognizer recognizer;
    for (int i = 0; i < texts.size(); ++i)
        recognizer.texts.insert(i + 1, texts.at(i));
    QList<QPair<int, int>> started;
    app::OcrPdfObserver observer;
    // pageStarted gets each page with the total, e.g. (1, 3), (2, 3), (3, 3) for three pages, in
    // that order.
    observer.pageStarted = [&](int page, int count) { started.append({page, count}); };

    const QString pdf = writePdf(QString::number(pages) + u"-pages.pdf"_s, pages);
    // The result is set when the run finishes and empty when it was stopped, as the stop tests
    // show.
    const auto result =
        run(app::recognizePdf(packages::PdfRenderer(m_rendering->messenger()), pdf, recognizer.function(), observer));
    QVERIFY(result);
    QCOMPARE(*result, expected);
    QCOMPARE(recognizer.seen.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        QCOMPARE(started.at(page - 1), qMakePair(page, pages));
        QCOMPARE(recognizer.seen.at(page - 1).page, page);
    }
    // Every page image was deleted, also those of blank pages.
    for (const auto &entry : std::as_const(recognizer.seen))
        QVERIFY(!QFileInfo::exists(entry.path));
    QVERIFY(pageImagesLeft().isEmpty());
    QVERIFY(firstDocumentClosed());
}

void TestOcrPipeline::pagesAreRenderedAtTwiceTheirSize()
{
    RecordingRecognizer recognizer;
    // 595.28 × 841.89 points doubled is 1190.56 × 1683.78, which the renderer cuts to 1190 × 1683
    // pixels.
    const QString pdf = writePdf(u"fractional.pdf"_s, 1, QSizeF(595.28, 841.89));
    run(app::recognizePdf(packages::PdfRenderer(m_rendering->messenger()), pdf, recognizer.function()));
    QCOMPARE(recognizer.seen.size(), 1);
    const auto &image = recognizer.seen.first();
    QCOMPARE(QFileInfo(image.path).absolutePath(), QFileInfo(m_temp.path()).absoluteFilePath());
    QCOMPARE(image.imageSize, QSize(1190, 1683));
    QVERIFY(S_ISREG(image.mode));
    QCOMPARE(image.mode & 0777, mode_t{0600});
}

void TestOcrPipeline::pagePixelSize_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<QSize>("pixels"); // as the renderer cuts them
    QTest::newRow("A4") << QSizeF(595, 842) << QSize(1190, 1684);
    QTest::newRow("fractional A4") << QSizeF(595.28, 841.89) << QSize(1190, 1683);
    QTest::newRow("A3 at 600 dpi worth of pixels") << QSizeF(3508, 4960.5) << QSize(7016, 9921);
    QTest::newRow("exactly the limit") << QSizeF(5000, 5000) << QSize(10000, 10000);
    // 10000 × 3000 points doubled would be 20000 × 6000 = 120 million pixels; scaled by the same
    // factor on both sides it becomes 18257 × 5477 = 99,993,589 pixels.
    QTest::newRow("wide poster") << QSizeF(10000, 3000) << QSize(18257, 5477);
    // 14400 points doubled is 28800 per side, far above the limit, so it is held to 10000 × 10000;
    // the thin strip's 28800 × 200 = 5.76 million pixels stay at twice its size.
    QTest::newRow("largest page a PDF allows") << QSizeF(14400, 14400) << QSize(10000, 10000);
    QTest::newRow("a thin strip") << QSizeF(14400, 100) << QSize(14400 * 2, 200);
}

void TestOcrPipeline::pagePixelSize()
{
    QFETCH(QSizeF, points);
    QFETCH(QSize, pixels);
    const QSizeF size = app::ocrPagePixelSize(points);
    // int() cuts off the fraction as the renderer does, and the product of these whole pixel
    // counts must stay within maxImagePixels.
    QCOMPARE(QSize(int(size.width()), int(size.height())), pixels);
    QVERIFY(qint64(size.width()) * qint64(size.height()) <= components::TextRecognizer::maxImagePixels);
}

void TestOcrPipeline::oversizedPageStaysWithinThePixelLimit()
{
    // At twice its size in points this page would have 120 million pixels, more than the
    // recogniser takes: it is rendered smaller, in its own proportions.
    RecordingRecognizer recognizer;
    const QString pdf = writePdf(u"poster.pdf"_s, 1, QSizeF(10000, 3000));
    const auto result = run(app::recognizePdf(packages::PdfRenderer(m_rendering->messenger()), pdf, recognizer.function()));
    QVERIFY(result);
    QCOMPARE(recognizer.seen.size(), 1);
    const QSize size = recognizer.seen.first().imageSize;
    QVERIFY2(qint64{size.width()} * size.height() <= components::TextRecognizer::maxImagePixels,
             qPrintable(u"%1 × %2"_s.arg(size.width()).arg(size.height())));
    // The same size as the pagePixelSize poster row, so the rendered image follows the computed
    // size.
    QCOMPARE(size, QSize(18257, 5477));
    QVERIFY(pageImagesLeft().isEmpty());
}

// Page 2 throws OcrError: its message reaches the caller unchanged, and page 3 never gets to the
// recogniser.
void TestOcrPipeline::failureOfALaterPage()
{
    RecordingRecognizer recognizer;
    recognizer.texts = {{1, u"um"_s}, {2, u"dois"_s}, {3, u"três"_s}};
    recognizer.failOnPage = 2;
    QString error;
    try {
        run(app::recognizePdf(packages::PdfRenderer(m_rendering->messenger()), writePdf(u"three.pdf"_s, 3),
                              recognizer.function()));
    } catch (const app::OcrError &failure) {
        error = failure.message();
    }
    QCOMPARE(error, u"falha simulada na página 2"_s);
    QCOMPARE(recognizer.seen.size(), 2);
    // The failed page's image goes as well: nothing of the document stays in the temporary directory.
    QVERIFY(pageImagesLeft().isEmpty());
    QVERIFY(firstDocumentClosed());
}

void TestOcrPipeline::stopBeforeTheNextPage()
{
    RecordingRecognizer recognizer;
    recognizer.texts = {{1, u"um"_s}, {2, u"dois"_s}, {3, u"três"_s}};
    bool closed = false;
    app::OcrPdfObserver observer;
    // The flag goes up when page 1 finishes and is checked before page 2, so the run ends with an
    // empty result after one page.
    observer.stopRequested = [&] { return closed; };
    observer.pageFinished = [&](const app::OcrPageReport &report) {
        if (report.pageNumber == 1)
            closed = true;
    };
    const auto result = run(app::recognizePdf(packages::PdfRenderer(m_rendering->messenger()), writePdf(u"three.pdf"_s, 3),
                                              recognizer.function(), observer));
    QVERIFY(!result);
    QCOMPARE(recognizer.seen.size(), 1);
    QVERIFY(pageImagesLeft().isEmpty());
    QVERIFY(firstDocumentClosed());
}

void TestOcrPipeline::stopWhileAPageIsRecognised()
{
    // Closing the screen while the last page is being recognised: that page ends, the result is
    // dropped, the document is closed.
    RecordingRecognizer recognizer;
    bool closed = false;
    // The flag is raised from inside page 2's recognition, after any check before that page; the
    // page is still recognised (two records) and the result then comes back empty.
    recognizer.onPage = [&](int page) { closed = page == 2; };
    app::OcrPdfObserver observer;
    observer.stopRequested = [&] { return closed; };
    const auto result = run(app::recognizePdf(packages::PdfRenderer(m_rendering->messenger()), writePdf(u"two.pdf"_s, 2),
                                              recognizer.function(), observer));
    QVERIFY(!result);
    QCOMPARE(recognizer.seen.size(), 2);
    QVERIFY(pageImagesLeft().isEmpty());
    QVERIFY(firstDocumentClosed());
}

// A file that is not a PDF fails when it is opened, with the plugin's invalid-document error and
// not an OcrError, and the recogniser is never called.
void TestOcrPipeline::openFailure()
{
    RecordingRecognizer recognizer;
    QString code;
    try {
        run(app::recognizePdf(packages::PdfRenderer(m_rendering->messenger()),
                              QStringLiteral(VELMORIN_TESTDATA_DIR "/pdf/damaged/qpdf-bad1-not-pdf-text.pdf"),
                              recognizer.function()));
    } catch (const engine::PlatformError &error) {
        code = error.code();
    }
    QCOMPARE(code, u"invalid-document"_s);
    QVERIFY(recognizer.seen.isEmpty());
}

void TestOcrPipeline::imageFile()
{
    // The text goes in as a parameter of an immediately called coroutine lambda, because coroutine
    // parameters are copied into the coroutine frame, while captures of that temporary lambda
    // would dangle once it is destroyed.
    const auto recognizeAs = [](QString text) -> app::RecognizeFile {
        return [text](QString) -> QCoro::Task<QString> { return [](QString t) -> QCoro::Task<QString> { co_return t; }(text); };
    };
    // recognizeImageFile passes the text through untrimmed and turns white-space-only text into
    // the placeholder.
    QCOMPARE(run(app::recognizeImageFile(u"foto.jpg"_s, recognizeAs(u"  texto\n"_s))), u"  texto\n"_s);
    QCOMPARE(run(app::recognizeImageFile(u"foto.jpg"_s, recognizeAs(u" \n "_s))), u"(nenhum texto reconhecido)"_s);
}

QTEST_GUILESS_MAIN(TestOcrPipeline)
#include "test_ocr_pipeline.moc"
