/*
 * Turns an image file, or every page of a PDF, into recognised text. recognizePdf opens the
 * document and hands it to recognizePages, which walks the pages in order. For each page,
 * recognizePage renders it, writes the PNG to a new temporary file on a worker, passes that path
 * to the RecognizeFile and deletes the file. At every level a failure is held as an exception_ptr
 * while the page image, the page and the document are cleaned up, then rethrown, with the first
 * failure winning. OcrResultComposer joins the page texts, and ocrResultText puts the placeholder
 * in place of an all-white-space result.
 */
#include "app/ocr_pipeline.h"

#include "platform/components/text_recognizer/text_recognizer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcOcr, "velmorin.ocr")

// How many following milliseconds are tried when a page image's name is taken.
constexpr int maxNameAttempts = 1000;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0, or the errno of the failed write.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // A short write moves on past the bytes written and retries the rest. For example, with 10
    // bytes and a write of 6, the next call sends 4. EINTR repeats the same write without losing
    // anything.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

void removePageImage(const QString &path)
{
    // ENOENT counts as success, so deleting an image that is already gone is not a failure.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw OcrError(u"Não foi possível apagar a imagem temporária %1: %2"_s.arg(path, errnoText(errno)));
}

// Removes a page image that a failed or stopped page left behind; the failure itself goes on.
void discardPageImage(const QString &path)
{
    // An empty path means no image exists: it was never written, or recognizePage already deleted
    // it and cleared the name.
    if (path.isEmpty())
        return;
    try {
        removePageImage(path);
    } catch (const OcrError &error) {
        // Only logged, so a cleanup error never replaces the page's own failure.
        qCWarning(lcOcr) << error.message();
    }
}

struct PageOutcome
{
    OcrPageReport report;
    std::optional<QString> text;
};

// Renders an open page at ocrPagePixelSize(), then writes, recognises and deletes its image.
// pageImage names the image while it exists, so that a failure can remove it.
QCoro::Task<PageOutcome> recognizePage(const packages::PdfRenderer &renderer, qint64 documentId, int pageNumber,
                                       int pageCount, QSizeF points, const QString &temporaryDirectory,
                                       const RecognizeFile &recognize, QString *pageImage)
{
    PageOutcome outcome;
    outcome.report.pageNumber = pageNumber;
    outcome.report.pageCount = pageCount;
    QElapsedTimer clock;
    clock.start();
    const QSizeF pixels = ocrPagePixelSize(points);
    // The renderer takes a zero-based page index, while pageNumber is 1-based.
    auto rendering = renderer.render(documentId, pageNumber - 1, pixels.width(), pixels.height());
    const std::optional<QByteArray> png = co_await rendering;
    // restart() returns the render time and starts a new interval, so recognizeMsecs covers
    // writing, recognising and deleting.
    outcome.report.renderMsecs = clock.restart();
    // With no image the page is skipped: text stays nullopt, so the composer adds nothing, and
    // rendered stays false.
    if (!png)
        co_return outcome;
    outcome.report.rendered = true;

    auto writing = QtConcurrent::run([temporaryDirectory, pageNumber, bytes = *png] {
        return writeOcrPageImage(temporaryDirectory, pageNumber, bytes);
    });
    *pageImage = co_await writing;
    outcome.text = co_await recognize(*pageImage);
    auto removal = QtConcurrent::run([path = *pageImage] { removePageImage(path); });
    co_await removal;
    // The name is cleared only after the removal succeeded; if the removal throws,
    // discardPageImage tries once more.
    pageImage->clear();
    outcome.report.recognizeMsecs = clock.elapsed();
    co_return outcome;
}

QCoro::Task<std::optional<QString>> recognizePages(packages::PdfRenderer renderer, packages::PageRenderingDocument document,
                                                   RecognizeFile recognize, OcrPdfObserver observer)
{
    const auto stopped = [&observer] { return observer.stopRequested && observer.stopRequested(); };
    const QString temporaryDirectory = ocrTemporaryDirectory();
    OcrResultComposer composer(document.pageCount);
    // Pages are 1-based. With a page count of 0 the loop never runs and the result is the
    // placeholder text.
    for (int page = 1; page <= document.pageCount; ++page) {
        if (stopped())
            co_return std::nullopt;
        if (observer.pageStarted)
            observer.pageStarted(page, document.pageCount);

        // The page is open once its size has been read; from then on it is closed before anything
        // else happens, in every outcome.
        const QSizeF points = co_await renderer.pageSize(document.id, page - 1);
        QString pageImage;
        std::exception_ptr failure;
        PageOutcome outcome;
        try {
            outcome = co_await recognizePage(renderer, document.id, page, document.pageCount, points,
                                             temporaryDirectory, recognize, &pageImage);
        } catch (...) {
            // The failure is held, not propagated, so the image is discarded and the page closed
            // first.
            failure = std::current_exception();
        }
        discardPageImage(pageImage);
        try {
            co_await renderer.closePage(document.id, page - 1);
        } catch (...) {
            // A failure to close the page surfaces only when the page itself succeeded.
            if (!failure)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);

        if (outcome.text)
            composer.addPage(page, *outcome.text);
        if (observer.pageFinished)
            observer.pageFinished(outcome.report);
    }
    if (stopped())
        co_return std::nullopt;
    co_return ocrResultText(composer.text());
}

} // namespace

QString noTextRecognizedText()
{
    return u"(nenhum texto reconhecido)"_s;
}

QString ocrResultText(const QString &recognized)
{
    // For example, "  \n" gives the placeholder; any other text is returned untrimmed.
    return recognized.trimmed().isEmpty() ? noTextRecognizedText() : recognized;
}

OcrResultComposer::OcrResultComposer(int pageCount)
    : m_pageCount(pageCount)
{
}

void OcrResultComposer::addPage(int pageNumber, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // For example, on a 3-page document a page-2 text of " abc " adds "--- Página 2 ---\nabc\n\n".
    if (m_pageCount > 1)
        m_buffer += u"--- Página "_s + QString::number(pageNumber) + u" ---\n"_s;
    m_buffer += trimmed + u"\n\n"_s;
}

QString OcrResultComposer::text() const
{
    // This removes the trailing empty line left by the last page.
    return m_buffer.trimmed();
}

OcrError::OcrError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

QSizeF ocrPagePixelSize(QSizeF points)
{
    // Doubling the points (72 per inch) gives 144 pixels per inch. For example, a 595 × 842 pt
    // page becomes 1190 × 1684.
    const QSizeF twice = points * 2;
    const double pixels = std::trunc(twice.width()) * std::trunc(twice.height());
    if (!(pixels > double(components::TextRecognizer::maxImagePixels)))
        return twice;
    // Both sides shrink by the same factor; cutting them toward zero keeps the product within the
    // limit.
    const double scale = std::sqrt(double(components::TextRecognizer::maxImagePixels) / (twice.width() * twice.height()));
    return twice * scale;
}

QString ocrPageImagePath(const QString &directory, int pageNumber, qint64 msecsSinceEpoch)
{
    return directory + u"/ocr_page_"_s + QString::number(pageNumber) + u"_"_s + QString::number(msecsSinceEpoch)
           + u".png"_s;
}

QString writeOcrPageImage(const QString &directory, int pageNumber, const QByteArray &bytes)
{
    // The time is read once; each attempt adds one millisecond to the name, so at most
    // maxNameAttempts names are tried.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        const QString path = ocrPageImagePath(directory, pageNumber, now + attempt);
        const QByteArray nativePath = QFile::encodeName(path);
        // O_EXCL together with O_NOFOLLOW refuses any existing file or link of that name; mode
        // 0600 keeps the file to the user.
        const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name moves on to the next one; any other open error fails at once.
            if (errno == EEXIST)
                continue;
            throw OcrError(u"Não foi possível criar a imagem temporária %1: %2"_s.arg(path, errnoText(errno)));
        }
        int writeError = writeAll(fd, bytes);
        // A close error is reported only when the write succeeded, so the first error is the one
        // thrown.
        if (::close(fd) != 0 && writeError == 0)
            writeError = errno;
        if (writeError != 0) {
            ::unlink(nativePath.constData());
            throw OcrError(u"Não foi possível gravar a imagem temporária %1: %2"_s.arg(path, errnoText(writeError)));
        }
        return path;
    }
    // Reached only when every one of the maxNameAttempts names already existed.
    throw OcrError(u"Não foi possível criar a imagem temporária da página %1 em %2."_s.arg(pageNumber).arg(directory));
}

QString ocrTemporaryDirectory()
{
    const QString path = QDir::tempPath();
    // The path is checked as well, since it may not name an existing directory.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        throw OcrError(u"Não foi possível obter a pasta temporária do sistema."_s);
    return path;
}

QCoro::Task<QString> recognizeImageFile(QString path, RecognizeFile recognize)
{
    const QString text = co_await recognize(std::move(path));
    co_return ocrResultText(text);
}

QCoro::Task<std::optional<QString>> recognizePdf(packages::PdfRenderer renderer, QString path, RecognizeFile recognize,
                                                 OcrPdfObserver observer)
{
    // If opening throws, there is no document to close, so the exception simply propagates.
    const packages::PageRenderingDocument document = co_await renderer.open(std::move(path));
    std::exception_ptr failure;
    std::optional<QString> result;
    try {
        result = co_await recognizePages(renderer, document, std::move(recognize), std::move(observer));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // Closing is always attempted; a close failure surfaces only when the pages succeeded.
        co_await renderer.close(document.id);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    // This is nullopt when the observer stopped the run.
    co_return result;
}

} // namespace velmorin::app
