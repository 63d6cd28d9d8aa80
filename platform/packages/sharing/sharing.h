#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace velmorin::packages {

// The app's typed client of the sharing channel "velmorin/sharing": the share sheet. Calls go to
// the binding's messenger (engine::Binding), are asynchronous and fail with engine::PlatformError
// (such as "file-not-found" for a path that names no file). Use from the UI thread.
class Sharing
{
public:
    // Opens the share sheet with the files (absolute paths, may be empty) and the text; completes
    // when the user has closed the sheet, whether or not a program took the files.
    static QCoro::Task<> shareFiles(QStringList paths, QString text = {}, QString subject = {});
    // The share sheet for a text alone.
    static QCoro::Task<> share(QString text, QString subject = {});
};

} // namespace velmorin::packages
