#pragma once

// The share sheet of the screen tests: stands in for the desktop on the sharing channel.

#include "platform/channels/sharing_channel.h"
#include "platform/engine/binding.h"
#include "platform/engine/messenger.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace velmorin::test_support {

// Records every "shareFiles" call with the snack bars the window had shown when the sheet opened
// (through snackBars, when set), then closes at once ("success"), fails (behaviour Fail, or a
// failCode set) or stays open until release(). Other methods are not implemented. Installed on the
// binding's messenger for its lifetime.
class FakeShareSheet
{
public:
    enum class Behaviour { Close, Fail, StayOpen };

    struct Call
    {
        QStringList paths;
        QString text;
        QStringList snackBarsBefore;
    };

    explicit FakeShareSheet(std::function<QStringList()> snackBarsOfWindow = {})
        : snackBars(std::move(snackBarsOfWindow))
    {
        engine::Binding::messenger()->setHandler(
            QString(sharing_channel::channelName),
            [this](const engine::ChannelCall &call, const engine::ChannelReply &reply) {
                if (call.method != sharing_channel::methodShareFiles) {
                    reply.notImplemented();
                    return;
                }
                const QVariantMap arguments = call.arguments.toMap();
                calls.append(Call{arguments.value(QString(sharing_channel::keyPaths)).toStringList(),
                                  arguments.value(QString(sharing_channel::keyText)).toString(),
                                  snackBars ? snackBars() : QStringList()});
                if (behaviour == Behaviour::Fail || !failCode.isEmpty()) {
                    reply.error(failCode.isEmpty() ? QStringLiteral("share-failed") : failCode, failureMessage);
                    return;
                }
                if (behaviour == Behaviour::StayOpen) {
                    m_open = reply;
                    return;
                }
                reply.success(QString(sharing_channel::resultSuccess));
            });
    }
    ~FakeShareSheet()
    {
        release();
        engine::Binding::messenger()->setHandler(QString(sharing_channel::channelName), {});
    }

    FakeShareSheet(const FakeShareSheet &) = delete;
    FakeShareSheet &operator=(const FakeShareSheet &) = delete;

    bool isOpen() const { return m_open.has_value(); }
    // Closes a sheet left open, as dismissed.
    void release()
    {
        if (m_open)
            m_open->success(QString(sharing_channel::resultDismissed));
        m_open.reset();
    }

    Behaviour behaviour = Behaviour::Close;
    QString failCode;
    QString failureMessage = QStringLiteral("Falha simulada do compartilhamento");
    std::function<QStringList()> snackBars;
    QList<Call> calls;

private:
    std::optional<engine::ChannelReply> m_open;
};

} // namespace velmorin::test_support
