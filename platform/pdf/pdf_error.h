#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace velmorin::pdf {

// A failure of the document layer, with a text a user understands (what() is its UTF-8 form).
// `detail` keeps the underlying library's own message for logs; it is never shown.
// Derives from QException so that it crosses QtConcurrent and QFuture unchanged.
class PdfError : public QException
{
public:
    explicit PdfError(QString message, QString detail = {});

    const QString &message() const noexcept { return m_message; }
    const QString &detail() const noexcept { return m_detail; }

    const char *what() const noexcept override;
    void raise() const override;
    PdfError *clone() const override;

    // The texts of the usual failures.
    static PdfError fileNotFound(const QString &path);
    static PdfError fileUnreadable(const QString &path, const QString &reason);
    static PdfError notPdf(const QString &detail = {});
    static PdfError damaged(const QString &detail = {});
    static PdfError passwordProtected(const QString &detail = {});
    static PdfError noPages();
    static PdfError writeFailed(const QString &reason);
    static PdfError unsupportedImage(const QString &detail = {});
    static PdfError unreadableImage(const QString &detail = {});
    static PdfError noDocumentsDirectory();
    static PdfError outOfMemory();

private:
    QString m_message;
    QString m_detail;
    QByteArray m_what;
};

} // namespace velmorin::pdf
