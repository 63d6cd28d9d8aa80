#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace velmorin::pdf {
class ImagePdfWriter;
class PdfDocument;
class PdfPage;
} // namespace velmorin::pdf

namespace velmorin::app {

// A text stamp: `text` with its box's top-left corner at fx x client width, fy x client height of
// the page, measured from the page's visible top-left corner.
struct TextRecord
{
    double fx = 0;
    double fy = 0;
    QString text;
};

// An image stamp (PNG or JPEG bytes) at a page-relative position, its width a fraction of the
// page's client width and its height following from its pixel proportions.
struct ImageRecord
{
    QByteArray bytes;
    double fx = 0;
    double fy = 0;
    double widthFraction = 0;
};

struct CompressionResult
{
    qint64 after = 0;  // bytes of the written result
    qint64 before = 0; // bytes of the source as read
    QString path;
};

// The document operations. Each reads its sources whole, works on documents of its own on a
// worker thread (the caller's thread only waits), writes one new file into the documents
// directory (never a source) and returns its path. Failures are velmorin::pdf::PdfError with a
// text for the user; nothing is written when an operation fails (a split keeps the chunks written
// before the failing one).
class PdfTools
{
public:
    PdfTools() = delete;

    // The sources' pages in list order; a source without pages adds nothing.
    static QCoro::Task<QString> merge(QStringList paths);
    // Pages `from` to `to` (1-based), clamped into the document.
    static QCoro::Task<QString> extractRange(QString path, qint64 from, qint64 to);
    // One file per `pagesPerFile` pages (at least 1), in page order; none for a document without pages.
    static QCoro::Task<QStringList> splitEvery(QString path, qint64 pagesPerFile);
    // The document re-saved with object streams, a cross-reference stream and the strongest Flate.
    static QCoro::Task<CompressionResult> compress(QString path);
    // The image on the page at `pageIndex` (0-based, clamped).
    static QCoro::Task<QString> placeImage(QString path, qint64 pageIndex, QByteArray image, double fx, double fy,
                                           double widthFraction);
    // The texts, then the images, on the first page.
    static QCoro::Task<QString> annotateFirstPage(QString path, QList<ImageRecord> images, QList<TextRecord> texts);
    static QCoro::Task<qint64> pageCount(QString path);

    // "<documents>/VelmorinPDF_<word>_<milliseconds since the epoch>.pdf"; creates the documents
    // directory when it is missing, no file. Fails with "Unable to get application documents
    // directory" when there is none to be had.
    static QCoro::Task<QString> outputPath(QString operationWord);
};

// The images-to-PDF result: serialises the writer's pages off the calling thread and writes them as
// "<documents>/velmorinpdf_<milliseconds>.pdf"; returns the path.
QCoro::Task<QString> saveImagesPdf(pdf::ImagePdfWriter writer);

// The documents directory, created when missing; without HOME in the environment it is found from
// the account's home in the password database. Throws PdfError::noDocumentsDirectory.
QString documentsDirectory();

// Writes `bytes` as a new file at `path` atomically: a temporary file in the same folder (created
// with the permissions the umask leaves, flushed to disk) moved to the name by a rename that never
// replaces an existing file. When the name is taken, the millisecond number at the end of the name
// is counted up to the next free one. This program's temporary files in the folder over a day old
// are removed first. Returns the path written; throws PdfError and leaves no file behind on
// failure. Blocking: call off the UI thread.
QString writeResultFile(const QString &path, const QByteArray &bytes);
// The same with the content written by `write` into the open temporary file (open for reading as
// well, positioned at its start); an exception from `write` leaves no file behind and is passed on.
QString writeResultFileWith(const QString &path, const std::function<void(int fd)> &write);

} // namespace velmorin::app
