#pragma once

// Shared by the tests that reach PDF pages through the page rendering channel: the real rendering
// plugin on a messenger of its own, and small PDFs written out object by object.

#include "platform/engine/messenger.h"
#include "platform/plugins/page_rendering/page_rendering_plugin.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>

namespace velmorin::test_support {

// The real page rendering plugin installed on a messenger that only this fixture holds; a
// packages::PdfRenderer or an engine::CallChannel on messenger() reaches it.
class RenderingChannel
{
public:
    RenderingChannel() { plugins::PageRenderingPlugin::install(&m_messenger); }

    engine::Messenger *messenger() { return &m_messenger; }

private:
    engine::Messenger m_messenger;
};

// A PDF of the given objects, numbered from 1 in that order (object 1 is the catalogue), with its
// cross-reference table and trailer.
inline QByteArray pdfOfObjects(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of blank pages of the given size in points.
inline QByteArray pdfWithBlankPages(int count, QSizeF size = QSizeF(595, 842))
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    for (int i = 0; i < count; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width(), 'g', 10) + " "
                       + QByteArray::number(size.height(), 'g', 10) + "] >>";
    return pdfOfObjects(objects);
}

} // namespace velmorin::test_support
