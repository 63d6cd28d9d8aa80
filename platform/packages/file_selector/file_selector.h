#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::packages {

// A group of file types the open dialog offers, such as {"PDF", {"pdf"}}. Extensions are given
// without a dot; a group without extensions accepts every file.
struct XTypeGroup
{
    QString label;
    QStringList extensions;
};

// The app's typed client of the file dialog channel "velmorin/file_selector". Calls go to the
// binding's messenger (engine::Binding), are asynchronous and fail with engine::PlatformException.
// Use from the UI thread.
class FileSelector
{
public:
    // Lets the user choose existing files of the given types: the chosen absolute paths, at most one
    // unless multiple is set; an empty list when the user cancels.
    static QCoro::Task<QStringList> openFiles(QList<XTypeGroup> acceptedTypeGroups, bool multiple = true);

    // One file of the given types, or nullopt when the user cancels.
    static QCoro::Task<std::optional<QString>> openFile(QList<XTypeGroup> acceptedTypeGroups);
};

} // namespace velmorin::packages
