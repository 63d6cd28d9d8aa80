#pragma once

#include "engine_export.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace velmorin::engine {

struct ChannelCall
{
    QString method;
    QVariant arguments; // maps, lists, strings, numbers, booleans and byte arrays
};

// The one answer to a method call. Copyable; the first of success / error / notImplemented wins and
// later calls are ignored. When every copy is dropped unanswered the caller gets the error
// "no-reply". May be answered from any thread: the reply reaches the caller on its event loop.
class VELMORIN_ENGINE_EXPORT ChannelReply
{
public:
    void success(const QVariant &result = {}) const;
    void error(const QString &code, const QString &message = {}, const QVariant &details = {}) const;
    void notImplemented() const;

    struct State;
    explicit ChannelReply(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> m_state;
};

using CallHandler = std::function<void(const ChannelCall &call, const ChannelReply &reply)>;

// The transport between the app and the plugins. One handler per channel name. Every call is
// asynchronous: it is queued to the event loop, its handler runs in a later event and its reply
// arrives as a later event still, as a platform message would. Must be used from the UI thread.
class VELMORIN_ENGINE_EXPORT Messenger : public QObject
{
    Q_OBJECT
public:
    explicit Messenger(QObject *parent = nullptr);
    ~Messenger() override;

    // Installs (or, with an empty handler, removes) the handler of a channel.
    void setHandler(const QString &channel, CallHandler handler);
    bool hasHandler(const QString &channel) const;

    // Calls a method. The future fails with PlatformError: "unimplemented" for a method the
    // handler does not know, "no-handler" when nobody listens on the channel.
    QFuture<QVariant> invoke(const QString &channel, const QString &method, const QVariant &arguments = {});

private:
    friend class ChannelReply;
    // Completes a pending call on the messenger's thread; a call already completed is ignored.
    void complete(quint64 id, const std::function<void(QPromise<QVariant> &)> &fill);

    QHash<QString, std::shared_ptr<CallHandler>> m_handlers;
    // The calls waiting for their reply. Queued events carry only the id, so an event that is
    // dropped unrun (at shutdown) destroys no promise inside Qt's event queue.
    QHash<quint64, std::shared_ptr<QPromise<QVariant>>> m_pending;
    quint64 m_nextId = 0;
};

// A named channel on a messenger; a small value type.
class VELMORIN_ENGINE_EXPORT CallChannel
{
public:
    CallChannel(Messenger *messenger, QString name);

    const QString &name() const { return m_name; }
    Messenger *messenger() const { return m_messenger; }

    QFuture<QVariant> invoke(const QString &method, const QVariant &arguments = {}) const;
    void setCallHandler(CallHandler handler) const;

private:
    Messenger *m_messenger;
    QString m_name;
};

} // namespace velmorin::engine
