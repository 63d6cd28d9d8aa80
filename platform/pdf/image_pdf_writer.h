#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QRectF>
#include <QSizeF>

namespace velmorin::pdf {

// The size of an image page and its four margins, in points.
struct ImagePageFormat
{
    QSizeF size;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    // A4 portrait, 21 cm x 29.7 cm at 72 points per inch, with margins of 2 cm on every side.
    static ImagePageFormat a4();
};

// A PDF with one image per page, each scaled to the largest size that fits inside the margins with
// its aspect ratio kept (small images are enlarged) and centred there. A JPEG goes in unchanged and
// is shown upright by its EXIF orientation through the drawing transform; a PNG keeps its alpha;
// every other readable format is stored losslessly with Flate. No document information is set.
class ImagePdfWriter
{
public:
    // Adds a page for the image; reads its format and pixel size from the bytes only, so it is
    // cheap on the UI thread. Throws PdfError when the bytes cannot be read as an image.
    void addImagePage(const QByteArray &imageBytes, const ImagePageFormat &format = ImagePageFormat::a4());

    qsizetype pageCount() const { return m_pages.size(); }

    // Builds and serialises the document on a worker thread, one image after another (each image's
    // decoded samples are compressed as its page is made); the future fails with PdfError, also for
    // a JPEG that does not decode whole.
    QFuture<QByteArray> save() const;
    // The same work on the calling thread.
    QByteArray saveNow() const;

    // Where an image of the given upright pixel size lands on a page of the format: points from
    // the page's top-left corner.
    static QRectF imageRect(const QSizeF &uprightPixels, const ImagePageFormat &format);

private:
    struct Page
    {
        QByteArray bytes;
        ImagePageFormat format;
    };
    QList<Page> m_pages;
};

} // namespace velmorin::pdf
