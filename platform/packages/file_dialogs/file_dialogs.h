#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::packages {

// A group of file types the open dialog offers, such as {"PDF", {"pdf"}}. Extensions are given
// without a dot; a group without extensions accepts every file.
struct FileTypeFilter
{
    QString label;
    QStringList extensions;
};

// The app's typed client of the file dialog channel "velmorin/file_dialogs". Calls go to the
// binding's messenger (engine::Binding), are asynchronous and fail with engine::PlatformError.
// Use from the UI thread.
class FileDialogs
{
public:
    // Lets the user choose existing files of the given types: the chosen absolute paths, at most one
    // unless multiple is set; an empty list when the user cancels.
    static QCoro::Task<QStringList> openFiles(QList<FileTypeFilter> acceptedTypeGroups, bool multiple = true);

    // One file of the given types, or nullopt when the user cancels.
    static QCoro::Task<std::optional<QString>> openFile(QList<FileTypeFilter> acceptedTypeGroups);
};

} // namespace velmorin::packages
