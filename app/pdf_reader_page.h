#pragma once

#include "platform/toolkit/page.h"

namespace velmorin::app {

// The reader: one PDF, given by its path, in the page viewer, under a top bar titled with the file
// name. Nothing else: no navigation controls, sharing or editing.
class PdfReaderPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit PdfReaderPage(const QString &path, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }

    // The part of the path after its last backslash or slash, or the whole path without either.
    static QString titleFor(const QString &path);

private:
    QString m_path;
};

} // namespace velmorin::app
