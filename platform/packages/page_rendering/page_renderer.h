#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::engine {
class Messenger;
}

namespace velmorin::packages {

// An open document of the PDF page rendering plugin.
struct PageRenderingDocument
{
    qint64 id = 0;
    int pageCount = 0;
};

// The app's typed client of the channel "velmorin/page_rendering". Every call is asynchronous and fails
// with engine::PlatformError (the plugin's code and message). Pages are 0-based indices.
// Use from the UI thread.
class PdfRenderer
{
public:
    // A client of the binding's messenger (the running engine's, or the stand-in without one).
    PdfRenderer();
    explicit PdfRenderer(engine::Messenger *messenger);

    QCoro::Task<PageRenderingDocument> open(QString path) const;
    QCoro::Task<int> pageCount(qint64 documentId) const;
    // The page's width and height in points.
    QCoro::Task<QSizeF> pageSize(qint64 documentId, int pageIndex) const;
    // The page as PNG bytes on white at the given pixel size (cut toward zero to whole pixels), or
    // nullopt when the plugin made no image.
    QCoro::Task<std::optional<QByteArray>> render(qint64 documentId, int pageIndex, double width, double height) const;
    QCoro::Task<> closePage(qint64 documentId, int pageIndex) const;
    QCoro::Task<> close(qint64 documentId) const;

private:
    engine::Messenger *m_messenger;
};

} // namespace velmorin::packages
