/*
 * Collects image pages as raw bytes plus a format and builds the PDF only when saved. addImagePage
 * only probes the size; saveNow decodes each image, places it with imageRect and draws it on its
 * own page. save runs the same work on a worker thread over a copy of the page list, so later
 * additions to this writer do not reach a save under way.
 */
#include "platform/pdf/image_pdf_writer.h"

#include "platform/pdf/pdf_bitmap.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_error.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <new>
#include <optional>

namespace velmorin::pdf {

ImagePageFormat ImagePageFormat::a4()
{
    // At 72 points per inch and 2.54 cm per inch, a centimetre is about 28.35 points, so the page
    // is about 595.3 × 841.9 points with 56.7-point margins.
    constexpr double pointsPerCm = 72.0 / 2.54;
    constexpr double margin = 2 * pointsPerCm;
    return ImagePageFormat {QSizeF(21 * pointsPerCm, 29.7 * pointsPerCm), margin, margin, margin, margin};
}

void ImagePdfWriter::addImagePage(const QByteArray &imageBytes, const ImagePageFormat &format)
{
    if (!PdfBitmap::probeSize(imageBytes).isValid())
        throw PdfError::unreadableImage();
    m_pages.append(Page {imageBytes, format});
}

QRectF ImagePdfWriter::imageRect(const QSizeF &uprightPixels, const ImagePageFormat &format)
{
    const double areaWidth = format.size.width() - format.left - format.right;
    const double areaHeight = format.size.height() - format.top - format.bottom;
    if (uprightPixels.width() <= 0 || uprightPixels.height() <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return {};
    // The smaller ratio makes the image fit both ways. On A4 the area is about 481.9 × 728.5, so a
    // 4000 × 3000 image gets a scale of about 0.1205, becomes 481.9 × 361.4 and lands at x 56.7, y
    // about 240.2.
    const double scale = std::min(areaWidth / uprightPixels.width(), areaHeight / uprightPixels.height());
    const double width = uprightPixels.width() * scale;
    const double height = uprightPixels.height() * scale;
    return {format.left + (areaWidth - width) / 2, format.top + (areaHeight - height) / 2, width, height};
}

QByteArray ImagePdfWriter::saveNow() const
{
    // A JPEG is checked by decoding it whole, most of the work for a set of photos: those are made
    // in parallel up front, each keeping no more than its own bytes. Every other format is decoded
    // below, one at a time, so that only one image's samples exist at once.
    const QList<std::optional<PdfBitmap>> jpegs =
        QtConcurrent::blockingMapped(m_pages, [](const Page &page) -> std::optional<PdfBitmap> {
            // Non-JPEGs, and JPEGs whose markers are unusable, yield nothing here and are decoded
            // one at a time in the loop below.
            if (!readJpegInfo(page.bytes))
                return std::nullopt;
            return PdfBitmap::fromAnyImage(page.bytes);
        });
    PdfDocument document;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const Page &page = m_pages[i];
        const PdfBitmap bitmap = jpegs[i] ? *jpegs[i] : PdfBitmap::fromAnyImage(page.bytes);
        const int orientation = bitmap.orientation();
        QSizeF upright(bitmap.width(), bitmap.height());
        // EXIF orientations 5 to 8 include a quarter turn, so the upright width and height swap
        // before fitting.
        if (orientation >= 5)
            upright.transpose();
        document.setPageSize(page.format.size);
        document.setMargins(page.format.left, page.format.top, page.format.right, page.format.bottom);
        PdfPage pdfPage = document.addPage();
        // Drawing coordinates start inside the margins.
        const QRectF rect = imageRect(upright, page.format).translated(-page.format.left, -page.format.top);
        pdfPage.graphics().drawImage(bitmap, rect, orientation);
    }
    QByteArray bytes = document.save();
    document.dispose();
    return bytes;
}

QFuture<QByteArray> ImagePdfWriter::save() const
{
    // pages is captured by value and the worker builds its own writer from it. Only bad_alloc is
    // turned into PdfError::outOfMemory; other exceptions pass through unchanged.
    return QtConcurrent::run([pages = m_pages] {
        ImagePdfWriter writer;
        writer.m_pages = pages;
        try {
            return writer.saveNow();
        } catch (const std::bad_alloc &) {
            throw PdfError::outOfMemory();
        }
    });
}

} // namespace velmorin::pdf
