#pragma once

// The file dialog of the screen tests: stands in for the desktop on the file dialog channel.

#include "platform/channels/file_dialogs_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace velmorin::test_support {

// Answers each "openFile" call with the next queued list of paths (an empty list is a cancel; so is a
// call with nothing queued), or fails with the code failure when that is set, and records every call.
// Other methods are not implemented. Installed on the binding's messenger for its lifetime.
class FakeFileDialog
{
public:
    struct Call
    {
        QString method;
        QVariantMap arguments;
        bool multiple = false;
        // The extensions of all accepted type groups, in order.
        QStringList extensions;
    };

    FakeFileDialog()
    {
        engine::Binding::messenger()->setHandler(
            QString(file_dialogs_channel::channelName),
            [this](const engine::ChannelCall &call, const engine::ChannelReply &reply) {
                Call record;
                record.method = call.method;
                record.arguments = call.arguments.toMap();
                record.multiple = record.arguments.value(QString(file_dialogs_channel::keyMultiple)).toBool();
                const QVariantList groups =
                    record.arguments.value(QString(file_dialogs_channel::keyAcceptedTypeGroups)).toList();
                for (const QVariant &group : groups)
                    record.extensions +=
                        group.toMap().value(QString(file_dialogs_channel::keyExtensions)).toStringList();
                calls.append(record);
                if (call.method != file_dialogs_channel::methodOpenFile) {
                    reply.notImplemented();
                    return;
                }
                if (!failure.isEmpty()) {
                    reply.error(failure, failureMessage);
                    return;
                }
                reply.success(answers.isEmpty() ? QStringList() : answers.takeFirst());
            });
    }
    ~FakeFileDialog() { engine::Binding::messenger()->setHandler(QString(file_dialogs_channel::channelName), {}); }

    FakeFileDialog(const FakeFileDialog &) = delete;
    FakeFileDialog &operator=(const FakeFileDialog &) = delete;

    void answer(const QStringList &paths) { answers.append(paths); }
    void cancel() { answers.append(QStringList()); }

    int callCount() const { return int(calls.size()); }
    // The arguments of the last call; empty before the first.
    QVariantMap lastArguments() const { return calls.isEmpty() ? QVariantMap() : calls.last().arguments; }

    QList<QStringList> answers;
    QString failure;
    QString failureMessage = QStringLiteral("O diálogo de arquivos falhou");
    QList<Call> calls;
};

} // namespace velmorin::test_support
