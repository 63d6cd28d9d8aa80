/*
 * Builds the document layer's failures. Each factory pairs a fixed user-facing text, sometimes
 * filled in with a path or reason, with the library's own detail for logs. The constructor caches
 * the UTF-8 form so that what() can hand out a pointer. raise and clone let QException copy and
 * rethrow the error across threads.
 */
#include "platform/pdf/pdf_error.h"

using namespace Qt::StringLiterals;

namespace velmorin::pdf {

PdfError::PdfError(QString message, QString detail)
    : m_message(std::move(message))
    , m_detail(std::move(detail))
    , m_what(m_message.toUtf8())
{
}

const char *PdfError::what() const noexcept
{
    return m_what.constData();
}

void PdfError::raise() const
{
    // Throws a copy with the static type PdfError, so a handler catching PdfError still matches
    // after QFuture rethrows it.
    throw *this;
}

PdfError *PdfError::clone() const
{
    // The caller owns the returned copy; QException uses it to carry the error out of a worker
    // thread.
    return new PdfError(*this);
}

PdfError PdfError::fileNotFound(const QString &path)
{
    return PdfError(u"O arquivo não foi encontrado: %1"_s.arg(path));
}

PdfError PdfError::fileUnreadable(const QString &path, const QString &reason)
{
    // The reason shows up twice: inside the user text and as the detail.
    return PdfError(u"Não foi possível ler o arquivo %1: %2"_s.arg(path, reason), reason);
}

PdfError PdfError::notPdf(const QString &detail)
{
    return PdfError(u"O arquivo não é um PDF."_s, detail);
}

PdfError PdfError::damaged(const QString &detail)
{
    return PdfError(u"O PDF está danificado e não pôde ser reparado."_s, detail);
}

PdfError PdfError::passwordProtected(const QString &detail)
{
    return PdfError(u"O PDF está protegido por senha."_s, detail);
}

PdfError PdfError::noPages()
{
    return PdfError(u"O PDF não tem páginas."_s);
}

PdfError PdfError::writeFailed(const QString &reason)
{
    return PdfError(u"Não foi possível gravar o arquivo de resultado: %1"_s.arg(reason), reason);
}

PdfError PdfError::unsupportedImage(const QString &detail)
{
    return PdfError(u"Invalid/Unsupported image stream"_s, detail);
}

PdfError PdfError::unreadableImage(const QString &detail)
{
    return PdfError(u"Não foi possível ler a imagem."_s, detail);
}

PdfError PdfError::noDocumentsDirectory()
{
    return PdfError(u"Unable to get application documents directory"_s);
}

PdfError PdfError::outOfMemory()
{
    return PdfError(u"Não há memória suficiente para processar o PDF."_s);
}

} // namespace velmorin::pdf
