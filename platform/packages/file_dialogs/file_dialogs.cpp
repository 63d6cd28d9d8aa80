/*
 * Sends open-file requests over the binding's file dialog channel and checks the reply. A null
 * reply means cancelled, and anything but a list of strings fails with a "malformed-reply"
 * PlatformError. openFile() reuses openFiles() with multiple off.
 */
#include "file_dialogs.h"

#include "platform/channels/file_dialogs_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/platform_error.h"

#include <qcoro/qcorofuture.h>

#include <QVariantList>
#include <QVariantMap>

namespace velmorin::packages {

using namespace Qt::Literals::StringLiterals;
using engine::PlatformError;
namespace channel = file_dialogs_channel;

QCoro::Task<QStringList> FileDialogs::openFiles(QList<FileTypeFilter> acceptedTypeGroups, bool multiple)
{
    // Each filter becomes a map of its label and extensions, in the given order.
    QVariantList groups;
    for (const FileTypeFilter &group : std::as_const(acceptedTypeGroups)) {
        groups.append(QVariantMap{
            {channel::keyLabel, group.label},
            {channel::keyExtensions, group.extensions},
        });
    }
    const QVariantMap arguments{
        {channel::keyAcceptedTypeGroups, groups},
        {channel::keyMultiple, multiple},
    };
    auto future = engine::Binding::channel(channel::channelName).invoke(channel::methodOpenFile, arguments);
    const QVariant result = co_await future;
    // An invalid or null reply is taken as cancellation, not as an error.
    if (!result.isValid() || result.isNull())
        co_return QStringList(); // cancelled
    if (result.typeId() != QMetaType::QVariantList && result.typeId() != QMetaType::QStringList)
        throw PlatformError(u"malformed-reply"_s, u"Resposta inesperada do seletor de arquivos."_s);
    QStringList paths;
    const QVariantList values = result.toList();
    for (const QVariant &value : values) {
        // A single non-string entry fails the whole call, e.g. a number among the paths.
        if (value.typeId() != QMetaType::QString)
            throw PlatformError(u"malformed-reply"_s, u"Resposta inesperada do seletor de arquivos."_s);
        paths.append(value.toString());
    }
    // Kept to the first path when only one was asked for, e.g. [a, b] gives [a].
    if (!multiple && paths.size() > 1)
        paths = paths.mid(0, 1);
    co_return paths;
}

QCoro::Task<std::optional<QString>> FileDialogs::openFile(QList<FileTypeFilter> acceptedTypeGroups)
{
    const QStringList paths = co_await openFiles(std::move(acceptedTypeGroups), false);
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

} // namespace velmorin::packages
