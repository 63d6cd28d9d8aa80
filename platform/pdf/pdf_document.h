#pragma once

#include "platform/pdf/pdf_bitmap.h"
#include "platform/pdf/pdf_font.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class InputSource;
class Pipeline;

namespace velmorin::pdf {

class PdfGraphics;
class PdfPage;
class PdfTemplate;

namespace detail {
struct DocumentData;
struct PageData;
struct TemplateData;
} // namespace detail

// An in-memory PDF document (one qpdf document behind it). A document and everything taken from it
// (pages, graphics) are used on one thread at a time; a template may be drawn into a document on
// another thread once its own document is no longer used. Every failure of the underlying library
// is raised as PdfError with a user-readable text.
//
// Page geometry: a page's size is what a viewer shows of it, its visible area (the CropBox clipped
// to the MediaBox, or the MediaBox without one) with /Rotate applied, so a page turned by 90 degrees
// is as wide as it looks. Drawing coordinates are points from the top-left corner of that visible
// area, y growing downwards, inside the page's margins for a page added here.
class PdfDocument
{
public:
    // A new document without pages; pages added to it are A4 (595 x 842 points) with no margins
    // until the page settings say otherwise.
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;
    PdfDocument(PdfDocument &&) noexcept;
    PdfDocument &operator=(PdfDocument &&) noexcept;

    // Loads a PDF from its bytes with no password; repairs what the library can repair. Throws
    // PdfError when the bytes are not a PDF, are damaged beyond repair or need a password.
    static PdfDocument load(const QByteArray &bytes);
    // The same from an open file, which the document takes over (it is closed when nothing of the
    // document needs it any more) and reads as it needs it rather than holding it in memory. The
    // file must stay unchanged while the document or copies of its pages are in use.
    static PdfDocument loadFile(int fd);

    qint64 pageCount() const;
    // The page at a 0-based index; the index must be in 0..pageCount()-1.
    PdfPage page(qint64 index) const;

    // Page settings for pages added afterwards: their exact width and height, and the four margins.
    void setPageSize(const QSizeF &size);
    void setMargins(double left, double top, double right, double bottom);
    void setMargins(double all) { setMargins(all, all, all, all); }
    PdfPage addPage();

    // Appends a copy of `source`, a page of another document, as the last page: its content,
    // resources, boxes, rotation, links and annotations with their form fields, as drawing its
    // template edge to edge onto an empty page of its size does. The cost of a copy does not grow
    // with the number of pages already in this document. A page copied again from the same source
    // document shares its content and resources with the earlier copy and has a page object and
    // annotations of its own (its form fields, though, stay those of the first copy: copy a page
    // with form fields again from a document loaded anew).
    PdfPage appendCopyOf(const PdfPage &source);

    // appendCopyOf in two steps, so that a source's pages can be copied before the pages that come
    // before them are: copyOf makes the copy, which is not yet one of this document's pages, and
    // appendCopy makes it the last page. Each copy is appended once. For a page of a document
    // without form fields (their fields go with appendCopyOf, in page order).
    PdfPage copyOf(const PdfPage &source);
    PdfPage appendCopy(const PdfPage &copy);

    // Whether the document has interactive form fields.
    bool hasFormFields() const;

    // Reads every object that the pages reach, so that copying pages from this document parses
    // nothing more. CPU work that may run on any thread while other documents are used elsewhere.
    void resolvePages();

    // The strongest lossless compression: object streams, Flate recompressed at the highest level.
    void setBestCompression(bool best);
    // A cross-reference stream instead of a table (which needs object streams).
    void setCrossReferenceStream(bool xrefStream);
    // The whole file is always written anew; an incremental update is not offered.
    void setIncrementalUpdate(bool incremental);

    // The document as PDF bytes. A document without pages gets one blank A4 page. CPU work: call
    // off the UI thread.
    QByteArray save();
    // The same bytes written to the open file `fd` from its current position, as they are made;
    // returns their number. The file must be open for reading as well, from its start. Throws
    // PdfError::writeFailed when a write fails.
    qint64 saveTo(int fd);

    // After pages of `source` have been carried over into this document edge to edge (each pair:
    // a page of `source` and its copy here), points the copies' links at the copies of their target
    // pages: explicit destinations, GoTo actions and the source's named destinations alike. A link
    // whose target page has no copy among the pairs loses its destination. `source` must not have
    // been disposed.
    void relinkCopiedPages(const PdfDocument &source, const QList<std::pair<PdfPage, PdfPage>> &copies);

    // Releases what the library holds for the document; pages taken from it must not be used
    // afterwards, templates made from them stay usable.
    void dispose();

private:
    explicit PdfDocument(std::shared_ptr<detail::DocumentData> data);
    static PdfDocument loadFrom(std::shared_ptr<InputSource> input, const QByteArray &head);
    void write(Pipeline &pipeline, const std::function<QByteArray()> &written);
    std::shared_ptr<detail::DocumentData> m_data;
    friend class PdfPage;
};

// A page of a document; a light handle that stays valid while its document is not disposed.
class PdfPage
{
public:
    // The visible size in points (see PdfDocument).
    QSizeF size() const;
    // The drawing area: the size less the margins of a page added with margins.
    QSizeF clientSize() const;
    // The page's /Rotate, normalised to 0, 90, 180 or 270.
    int rotation() const;

    // The page's content as a reusable drawing object; it keeps what it needs of its document.
    PdfTemplate createTemplate() const;
    PdfGraphics graphics() const;

private:
    PdfPage(std::shared_ptr<detail::DocumentData> document, std::shared_ptr<detail::PageData> page);
    std::shared_ptr<detail::DocumentData> m_document;
    std::shared_ptr<detail::PageData> m_page;
    friend class PdfDocument;
    friend class PdfGraphics;
};

// A page's content as a drawing object. Drawing it edge to edge at its own size onto an empty page
// of that size carries the whole page over (its content, resources, boxes, rotation, links and
// annotations with their form fields); drawn anywhere else it is placed as a form XObject. Either
// way the content stays vector content.
class PdfTemplate
{
public:
    QSizeF size() const;

private:
    explicit PdfTemplate(std::shared_ptr<detail::TemplateData> data);
    std::shared_ptr<detail::TemplateData> m_data;
    friend class PdfPage;
    friend class PdfGraphics;
};

// Drawing on a page, in the page's drawing coordinates (see PdfDocument). The page's existing
// content is wrapped so that a graphics state it leaves changed does not move what is drawn.
class PdfGraphics
{
public:
    void drawTemplate(const PdfTemplate &pageTemplate, const QPointF &location, const QSizeF &size);

    // The bitmap stretched into `rect`, upright on the displayed page. `orientation` is an EXIF
    // orientation (1..8) that turns or mirrors the stored image into `rect`, whose size is then the
    // upright size; invalid values count as 1.
    void drawImage(const PdfBitmap &bitmap, const QRectF &rect, int orientation = 1);

    // The text in the font and colour, its first line's box top at layout.top(), lines wrapped at
    // layout.width() (no wrapping when it is not positive). A layout height of 0 sets no limit on
    // the number of lines; otherwise only the lines that fit entirely are drawn.
    void drawString(const QString &text, const PdfStandardFont &font, const QColor &colour, const QRectF &layout);

private:
    explicit PdfGraphics(PdfPage page);
    PdfPage m_page;
    friend class PdfPage;
};

} // namespace velmorin::pdf
