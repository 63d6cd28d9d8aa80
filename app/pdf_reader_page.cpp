/*
 * Builds the reader page, with a top bar titled by the file name from the path and a viewer of the
 * file as its body.
 */
#include "pdf_reader_page.h"

#include "platform/components/pdf_viewer/pdf_viewer.h"
#include "platform/toolkit/top_bar.h"

namespace velmorin::app {

PdfReaderPage::PdfReaderPage(const QString &path, QWidget *parent)
    : toolkit::Page(parent)
    , m_path(path)
{
    setObjectName(QStringLiteral("PdfReaderPage"));
    setTopBar(new toolkit::TopBar(titleFor(path)));
    setBody(new components::PdfViewer(path));
}

QString PdfReaderPage::titleFor(const QString &path)
{
    // A missing separator gives -1, so the larger index is the last separator of either kind. For
    // "a\b/c.pdf", cut is 3 and the title is "c.pdf".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

} // namespace velmorin::app
