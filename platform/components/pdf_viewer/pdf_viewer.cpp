#include "pdf_viewer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velmorin::components {

PdfViewer::PdfViewer(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_document(new QPdfDocument(this))
    , m_view(new QPdfView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The viewer's own defaults are one page at a custom zoom; the reader shows all pages fitted
    // to the width.
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setPageSpacing(8);
    m_view->setDocument(m_document);
    layout->addWidget(m_view);

    const QPdfDocument::Error error = m_document->load(path);
    if (error != QPdfDocument::Error::None) {
        m_view->hide();
        auto *message = new QLabel(error == QPdfDocument::Error::FileNotFound
                                       ? tr("Arquivo não encontrado.")
                                       : tr("Não foi possível abrir este PDF."),
                                   this);
        message->setAlignment(Qt::AlignCenter);
        message->setObjectName(QStringLiteral("pdfViewerMessage"));
        layout->addWidget(message);
    }
}

} // namespace velmorin::components

namespace velmorin::components {

QRectF PdfViewer::firstPageRect(const QWidget *target) const
{
    if (m_view->isHidden() || m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() < 1)
        return {};
    // The view's own layout, which it does not publish: every page is first sized in whole pixels at
    // the screen's logical resolution, then scaled (and rounded) to the viewport's width inside the
    // document margins; the pages are centred in the widest page (or the viewport) and stacked from
    // the top margin down, and the viewport shows that layout from the scroll bars' values on.
    const QWidget *viewport = m_view->viewport();
    const QMargins margins = m_view->documentMargins();
    const qreal resolution = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    const int available = viewport->width() - margins.left() - margins.right();
    QSize first;
    int totalWidth = 0;
    for (int page = 0; page < m_document->pageCount(); ++page) {
        QSize size = (m_document->pagePointSize(page) * resolution).toSize();
        if (size.width() > 0)
            size *= qreal(available) / qreal(size.width());
        if (page == 0)
            first = size;
        totalWidth = std::max(totalWidth, size.width());
    }
    totalWidth += margins.left() + margins.right();
    const int x = (std::max(totalWidth, viewport->width()) - first.width()) / 2;
    const QRectF inViewport(QPointF(x - m_view->horizontalScrollBar()->value(),
                                    margins.top() - m_view->verticalScrollBar()->value()),
                            QSizeF(first));
    const QWidget *to = target ? target : this;
    return QRectF(to->mapFromGlobal(viewport->mapToGlobal(inViewport.topLeft())), inViewport.size());
}

} // namespace velmorin::components
