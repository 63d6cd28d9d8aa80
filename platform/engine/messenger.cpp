/*
 * Carries calls across channels through one Messenger: invoke stores a started promise under a
 * fresh id, then queues the handler lookup and call as a later event. The handler answers through
 * a ChannelReply whose shared State accepts only the first answer and posts its completion back,
 * where the messenger fills and finishes the pending promise. A State dropped without an answer
 * posts a no-reply error, and a destroyed messenger finishes whatever promises remain.
 */
#include "messenger.h"

#include "platform_error.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>

namespace velmorin::engine {

using Fill = std::function<void(QPromise<QVariant> &)>;

// Shared by all copies of one reply; its lifetime, not any single copy, decides when a missing
// answer is reported.
struct ChannelReply::State
{
    // Guarded pointer: once the messenger is gone, posting does nothing.
    QPointer<Messenger> messenger;
    quint64 id = 0;
    // Atomic, so two threads answering the same reply still let only one answer through.
    std::atomic_bool answered = false;

    // Posts the completion; always a later event, also when answered inside the handler itself.
    static void post(const QPointer<Messenger> &target, quint64 id, Fill fill)
    {
        Messenger *messenger = target.data();
        if (!messenger)
            return;
        QMetaObject::invokeMethod(
            messenger,
            [target, id, fill = std::move(fill)] {
                if (target)
                    target->complete(id, fill);
            },
            Qt::QueuedConnection);
    }

    void deliver(Fill fill)
    {
        // exchange returns the old value: the first answer sets it and posts, and later ones
        // return silently.
        if (answered.exchange(true))
            return;
        post(messenger, id, std::move(fill));
    }

    ~State()
    {
        // Runs when the last copy of the reply is destroyed, e.g. when a handler returns without
        // answering and keeps no copy.
        if (!answered)
            post(messenger, id, [](QPromise<QVariant> &promise) {
                promise.setException(
                    PlatformError(QStringLiteral("no-reply"), QStringLiteral("The platform sent no reply.")));
            });
    }
};

ChannelReply::ChannelReply(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

void ChannelReply::success(const QVariant &result) const
{
    m_state->deliver([result](QPromise<QVariant> &promise) { promise.addResult(result); });
}

void ChannelReply::error(const QString &code, const QString &message, const QVariant &details) const
{
    m_state->deliver([code, message, details](QPromise<QVariant> &promise) {
        promise.setException(PlatformError(code, message, details));
    });
}

void ChannelReply::notImplemented() const
{
    error(QStringLiteral("unimplemented"), QStringLiteral("Method not implemented"));
}

Messenger::Messenger(QObject *parent)
    : QObject(parent)
{
}

Messenger::~Messenger()
{
    // Calls still waiting end now (their futures are cancelled), outside any event queue.
    for (auto &promise : m_pending)
        promise->finish();
    m_pending.clear();
}

void Messenger::setHandler(const QString &channel, CallHandler handler)
{
    // An empty handler removes the channel; insert replaces any handler already on it.
    if (handler)
        m_handlers.insert(channel, std::make_shared<CallHandler>(std::move(handler)));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void Messenger::complete(quint64 id, const Fill &fill)
{
    // take removes the entry, so a second completion for the same id finds nothing and is ignored.
    const std::shared_ptr<QPromise<QVariant>> promise = m_pending.take(id);
    if (!promise)
        return;
    fill(*promise);
    promise->finish();
}

QFuture<QVariant> Messenger::invoke(const QString &channel, const QString &method, const QVariant &arguments)
{
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    // Each call gets the next id, which keys its promise until completion.
    const quint64 id = ++m_nextId;
    m_pending.insert(id, std::move(promise));

    QPointer<Messenger> self(this);
    ChannelCall call{method, arguments};
    // Queued even on this thread, so invoke always returns its future before any handler runs.
    QMetaObject::invokeMethod(
        this,
        [self, id, channel, call = std::move(call)] {
            if (!self)
                return;
            auto state = std::make_shared<ChannelReply::State>();
            state->messenger = self;
            state->id = id;
            ChannelReply reply(std::move(state));
            // Looked up when the event runs, not at invoke, so a handler set after invoke still
            // receives the call.
            const auto handler = self->m_handlers.value(channel);
            if (!handler) {
                reply.error(QStringLiteral("no-handler"),
                            QStringLiteral("No plugin listens on channel %1").arg(channel));
                return;
            }
            // Holding the handler's shared copy keeps it alive even if it replaces itself.
            (*handler)(call, reply);
        },
        Qt::QueuedConnection);
    return future;
}

CallChannel::CallChannel(Messenger *messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

QFuture<QVariant> CallChannel::invoke(const QString &method, const QVariant &arguments) const
{
    return m_messenger->invoke(m_name, method, arguments);
}

void CallChannel::setCallHandler(CallHandler handler) const
{
    m_messenger->setHandler(m_name, std::move(handler));
}

} // namespace velmorin::engine
