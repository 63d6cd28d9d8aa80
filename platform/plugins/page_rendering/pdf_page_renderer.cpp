/*
 * Implements PdfPageRenderer on top of QPdfDocument. open() loads a file and stores it under a
 * new, increasing handle. Every later call looks the handle up through document(), and the page
 * calls also check the index through checkPage() before they touch the PDF. render() turns a
 * fractional pixel size into whole pixels, rasterises the page, draws it over white with its
 * resolution recorded and encodes the result as PNG. Documents are held in a map of unique
 * pointers, so erasing an entry frees its QPdfDocument.
 */
#include "pdf_page_renderer.h"

#include "platform/channels/page_rendering_channel.h"
#include "platform/engine/platform_error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <cmath>
#include <limits>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
using engine::PlatformError;
namespace channel = page_rendering_channel;

namespace {

// QImage refuses images beyond this many bytes anyway; refusing earlier keeps PDFium from being
// asked for a bitmap it cannot allocate.
constexpr qint64 maxPixels = qint64{1} << 28;

// The PNG's zlib level: the images are read once and deleted, so speed beats size.
constexpr int pngQuality = 80;

} // namespace

// One open PDF: the loaded document and the indices of the pages that pageSize() marked open.
struct PdfPageRenderer::Document
{
    std::unique_ptr<QPdfDocument> pdf;
    std::set<int> openPages;
};

PdfPageRenderer::PdfPageRenderer() = default;
PdfPageRenderer::~PdfPageRenderer() = default;

// The file is checked before loading, so an empty path, a missing file or a directory gets
// file-not-found with the path in the message. load() errors are then mapped to channel codes:
// both password cases become password-required and any other error becomes invalid-document.
// Nothing is stored until loading succeeds, so a failed open leaves no handle behind.
PdfPageRenderer::OpenedDocument PdfPageRenderer::open(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        throw PlatformError(QString(channel::errorFileNotFound), u"Arquivo não encontrado: %1"_s.arg(path));

    auto pdf = std::make_unique<QPdfDocument>();
    switch (pdf->load(path)) {
    case QPdfDocument::Error::None:
        break;
    case QPdfDocument::Error::FileNotFound:
        throw PlatformError(QString(channel::errorFileNotFound), u"Arquivo não encontrado: %1"_s.arg(path));
    case QPdfDocument::Error::IncorrectPassword:
        throw PlatformError(QString(channel::errorPasswordRequired), u"O PDF está protegido por senha."_s);
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        throw PlatformError(QString(channel::errorPasswordRequired),
                                u"O PDF usa uma proteção que não é suportada."_s);
    default:
        throw PlatformError(QString(channel::errorInvalidDocument),
                                u"O arquivo não é um PDF válido ou está danificado."_s);
    }

    // Handles start at 1 and are not reused by this renderer, so a handle used after close() gets
    // unknown-document instead of reaching some other document.
    const qint64 id = m_nextId++;
    auto document = std::make_unique<Document>();
    document->pdf = std::move(pdf);
    const int count = document->pdf->pageCount();
    m_documents.emplace(id, std::move(document));
    return {id, count};
}

// Declared const but returns a mutable Document, since the map holds pointers. It throws
// unknown-document for a handle that was never issued or is already closed.
PdfPageRenderer::Document &PdfPageRenderer::document(qint64 id) const
{
    const auto it = m_documents.find(id);
    if (it == m_documents.end())
        throw PlatformError(QString(channel::errorUnknownDocument), u"O documento não está aberto."_s);
    return *it->second;
}

void PdfPageRenderer::checkPage(const Document &doc, int pageIndex) const
{
    const int count = doc.pdf->pageCount();
    // Indices are 0-based, but the message shows 1-based numbers: index 5 on a 5-page document
    // reports page 6 of 5.
    if (pageIndex < 0 || pageIndex >= count)
        throw PlatformError(QString(channel::errorPageOutOfRange),
                                u"A página %1 não existe; o documento tem %2 página(s)."_s.arg(pageIndex + 1).arg(count));
}

int PdfPageRenderer::pageCount(qint64 id) const
{
    return document(id).pdf->pageCount();
}

QSizeF PdfPageRenderer::pageSize(qint64 id, int pageIndex)
{
    Document &doc = document(id);
    checkPage(doc, pageIndex);
    // The page is marked open only after the index check passes.
    doc.openPages.insert(pageIndex);
    return doc.pdf->pagePointSize(pageIndex);
}

// Negative, NaN and infinite sizes throw. Other sizes are clamped to INT_MAX and cut toward zero,
// so 799.9 × 0.4 gives 799 × 0, which render() treats as empty.
QSize PdfPageRenderer::pixelSize(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        throw PlatformError(QString(channel::errorBadArguments),
                                u"Tamanho de imagem inválido: %1 × %2."_s.arg(width).arg(height));
    constexpr double intMax = std::numeric_limits<int>::max();
    return {static_cast<int>(std::trunc(std::min(width, intMax))), static_cast<int>(std::trunc(std::min(height, intMax)))};
}

std::optional<QByteArray> PdfPageRenderer::render(qint64 id, int pageIndex, double width, double height)
{
    Document &doc = document(id);
    checkPage(doc, pageIndex);
    const QSize size = pixelSize(width, height);
    // A size with a zero side, or one above maxPixels, yields nullopt and not an error. The
    // product is taken in 64 bits: 20000 × 20000 = 4e8 would overflow int, and it exceeds 2^28 ≈
    // 2.68e8.
    if (size.isEmpty() || qint64{size.width()} * size.height() > maxPixels)
        return std::nullopt;

    QPdfDocumentRenderOptions options;
    // Annotations are drawn along with the page content.
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage page = doc.pdf->render(pageIndex, size, options);
    if (page.isNull())
        return std::nullopt;

    // PDFium leaves unpainted areas transparent; the page is composed over white.
    QImage image(size, QImage::Format_RGB32);
    // Allocating the white canvas can still fail for a large size; that also yields nullopt.
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::white);
    // The image says its true resolution, as a rasteriser's PNG does; text recognition reads it.
    const QSizeF points = doc.pdf->pagePointSize(pageIndex);
    // Skipped for a page that reports no size, which would otherwise divide by zero.
    if (points.width() > 0 && points.height() > 0) {
        // Pixels per point times 72 points per inch gives dots per inch, and dividing by 0.0254
        // metres per inch gives dots per metre. A 612-point-wide page at 1275 px is 150 dpi, which
        // rounds to 5906 dots per metre.
        image.setDotsPerMeterX(qRound(size.width() / points.width() * 72 / 0.0254));
        image.setDotsPerMeterY(qRound(size.height() / points.height() * 72 / 0.0254));
    }
    {
        // The painter is scoped so that it ends before the image is encoded.
        QPainter painter(&image);
        painter.drawImage(0, 0, page);
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is written to an in-memory buffer; a failed write yields nullopt.
    QImageWriter writer(&buffer, "png");
    writer.setQuality(pngQuality);
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

void PdfPageRenderer::closePage(qint64 id, int pageIndex)
{
    // The handle must be open, but erasing a page that was never marked open is a no-op.
    document(id).openPages.erase(pageIndex);
}

void PdfPageRenderer::close(qint64 id)
{
    // An unknown handle throws, so closing a document twice is an error. Erasing the entry
    // destroys the Document and its QPdfDocument.
    const auto it = m_documents.find(id);
    if (it == m_documents.end())
        throw PlatformError(QString(channel::errorUnknownDocument), u"O documento não está aberto."_s);
    m_documents.erase(it);
}

} // namespace velmorin::plugins
