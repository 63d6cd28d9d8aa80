#include "pdf_viewer.h"

#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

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
