#pragma once

#include <QRectF>
#include <QWidget>

class QPdfDocument;
class QPdfView;

namespace velmorin::components {

// Shows a PDF file by its path: every page, one below the other, fitted to the width of the view,
// starting at the first page. A file that is missing or not a PDF shows a short message instead.
class PdfViewer : public QWidget
{
    Q_OBJECT
public:
    explicit PdfViewer(const QString &path, QWidget *parent = nullptr);

    QPdfDocument *document() const { return m_document; }
    QPdfView *view() const { return m_view; }

    // The first page's rectangle as the view shows it now (its zoom, the width of its viewport and
    // where it is scrolled to), in the coordinates of target (the viewer's own when null). Empty when
    // no document is shown or it has no pages.
    QRectF firstPageRect(const QWidget *target = nullptr) const;

private:
    QPdfDocument *m_document;
    QPdfView *m_view;
};

} // namespace velmorin::components
