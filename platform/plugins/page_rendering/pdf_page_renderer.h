#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QPdfDocument;

namespace velmorin::plugins {

// The rendering core of the PDF page rendering plugin: open documents by handle, their page counts
// and page sizes, pages rendered to PNG on a white background.
//
// Not thread-safe: an instance and the documents it opened belong to the thread that uses it (the
// plugin's render thread, or the caller's own thread in tools and tests). Failures are thrown as
// engine::PlatformError with a code of page_rendering_channel.h and a Portuguese message.
class PdfPageRenderer
{
public:
    struct OpenedDocument
    {
        qint64 id = 0;
        int pageCount = 0;
    };

    PdfPageRenderer();
    ~PdfPageRenderer();
    PdfPageRenderer(const PdfPageRenderer &) = delete;
    PdfPageRenderer &operator=(const PdfPageRenderer &) = delete;

    OpenedDocument open(const QString &path);
    int pageCount(qint64 id) const;
    // The size of a page (0-based index) in points, as the page is shown (its rotation applied).
    // Marks the page as open until closePage().
    QSizeF pageSize(qint64 id, int pageIndex);
    // The page drawn over white at the given pixel size (cut toward zero), PNG-encoded; nullopt
    // when no image could be made (a size below one pixel, or too large to allocate). Throws for a
    // negative or non-finite size.
    std::optional<QByteArray> render(qint64 id, int pageIndex, double width, double height);
    void closePage(qint64 id, int pageIndex);
    void close(qint64 id);

    int openDocumentCount() const { return static_cast<int>(m_documents.size()); }

    // Whole pixels from fractional ones, cut toward zero; throws for negative or non-finite input.
    static QSize pixelSize(double width, double height);

private:
    struct Document;
    Document &document(qint64 id) const;
    void checkPage(const Document &document, int pageIndex) const;

    std::map<qint64, std::unique_ptr<Document>> m_documents;
    qint64 m_nextId = 1;
};

} // namespace velmorin::plugins
