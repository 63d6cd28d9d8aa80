#pragma once

#include "platform/packages/page_rendering/page_renderer.h"

#include <QByteArray>
#include <QSizeF>
#include <QException>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace velmorin::app {

// The work behind the text recognition screen, shared with the command-line driver: one image file
// to text, or every page of a PDF rendered at twice its size in points (144 pixels per inch; less
// for a page too large for the recogniser at that resolution), written to a temporary page image,
// recognised and deleted, one page after another.

// What is shown when nothing was recognised.
QString noTextRecognizedText();

// The text shown for a recognition: the text as it came, or noTextRecognizedText() when it holds
// nothing but white space.
QString ocrResultText(const QString &recognized);

// The composed result of a document: for each page whose trimmed text is not empty, in page order,
// the line "--- Página N ---" (only when the document has more than one page), the trimmed text and
// an empty line; the whole trimmed at the end.
class OcrResultComposer
{
public:
    explicit OcrResultComposer(int pageCount);
    // pageNumber is 1-based; pages whose text is only white space add nothing.
    void addPage(int pageNumber, const QString &text);
    QString text() const;

private:
    int m_pageCount;
    QString m_buffer;
};

// A failure of the pipeline's own steps (temporary directory, page image file).
class OcrError : public QException
{
public:
    explicit OcrError(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }
    void raise() const override { throw *this; }
    OcrError *clone() const override { return new OcrError(*this); }

private:
    QString m_message;
    QByteArray m_what;
};

// The pixel size a page of the given size in points is rendered at for recognition: twice its size
// in points, or, for a page so large that this would exceed the text recogniser's
// TextRecognizer::maxImagePixels, the largest size of the same proportions within it. The
// renderer cuts both numbers toward zero.
QSizeF ocrPagePixelSize(QSizeF points);

// The path of a temporary page image: dir + "/ocr_page_" + page + "_" + milliseconds + ".png".
QString ocrPageImagePath(const QString &directory, int pageNumber, qint64 msecsSinceEpoch);

// Writes the bytes to a new page image in directory, named as above with the current time. The file
// is created exclusively (never an existing file or link of that name; a taken name moves on to the
// next millisecond) and readable only by the user. Returns its path; throws OcrError, leaving no
// file behind.
QString writeOcrPageImage(const QString &directory, int pageNumber, const QByteArray &bytes);

// The system's temporary directory; throws OcrError when there is none.
QString ocrTemporaryDirectory();

// Recognises the image file at a path and yields the recogniser's whole text.
using RecognizeFile = std::function<QCoro::Task<QString>(QString path)>;

struct OcrPageReport
{
    int pageNumber = 0;
    int pageCount = 0;
    bool rendered = false; // false: the renderer made no image, the page was skipped
    qint64 renderMsecs = 0;
    qint64 recognizeMsecs = 0;
};

struct OcrPdfObserver
{
    // Asked before each page and after the last one; true stops the run (the document is still closed).
    std::function<bool()> stopRequested;
    // Before page pageNumber of pageCount is requested.
    std::function<void(int pageNumber, int pageCount)> pageStarted;
    // After the page has been recognised, its image deleted and the page closed.
    std::function<void(const OcrPageReport &report)> pageFinished;
};

// The result text of one image: ocrResultText() of what the recogniser read.
QCoro::Task<QString> recognizeImageFile(QString path, RecognizeFile recognize);

// The result text of every page of a PDF (ocrResultText() of the composed result), or nullopt when
// the observer stopped the run. The page in work is closed before the next page is requested or a
// failure goes on; the document is closed in every outcome once it was opened; no page image
// remains afterwards, whatever the outcome. Throws the failing step's exception.
QCoro::Task<std::optional<QString>> recognizePdf(packages::PdfRenderer renderer, QString path, RecognizeFile recognize,
                                                 OcrPdfObserver observer = {});

} // namespace velmorin::app
