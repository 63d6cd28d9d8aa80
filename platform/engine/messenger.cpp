#include "messenger.h"

#include "platform_exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <atomic>

namespace velmorin::engine {

struct MethodReply::State
{
    QPointer<QObject> context; // delivers the reply on its thread
    std::shared_ptr<QPromise<QVariant>> promise;
    std::atomic_bool answered = false;

    void deliver(std::function<void(QPromise<QVariant> &)> fill)
    {
        if (answered.exchange(true))
            return;
        auto target = promise;
        auto run = [target, fill = std::move(fill)] {
            fill(*target);
            target->finish();
        };
        // Always a later event, also when answered synchronously inside the handler.
        if (context)
            QMetaObject::invokeMethod(context, std::move(run), Qt::QueuedConnection);
        else
            run();
    }

    ~State()
    {
        if (!answered) {
            auto target = promise;
            auto run = [target] {
                target->setException(PlatformException(QStringLiteral("no-reply"),
                                                       QStringLiteral("The platform sent no reply.")));
                target->finish();
            };
            if (context)
                QMetaObject::invokeMethod(context, std::move(run), Qt::QueuedConnection);
            else
                run();
        }
    }
};

MethodReply::MethodReply(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

void MethodReply::success(const QVariant &result) const
{
    m_state->deliver([result](QPromise<QVariant> &promise) { promise.addResult(result); });
}

void MethodReply::error(const QString &code, const QString &message, const QVariant &details) const
{
    m_state->deliver([code, message, details](QPromise<QVariant> &promise) {
        promise.setException(PlatformException(code, message, details));
    });
}

void MethodReply::notImplemented() const
{
    error(QStringLiteral("unimplemented"), QStringLiteral("Method not implemented"));
}

Messenger::Messenger(QObject *parent)
    : QObject(parent)
{
}

Messenger::~Messenger() = default;

void Messenger::setHandler(const QString &channel, MethodHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::make_shared<MethodHandler>(std::move(handler)));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

QFuture<QVariant> Messenger::invoke(const QString &channel, const QString &method, const QVariant &arguments)
{
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();

    auto state = std::make_shared<MethodReply::State>();
    state->context = this;
    state->promise = promise;

    QPointer<Messenger> self(this);
    MethodCall call{method, arguments};
    QMetaObject::invokeMethod(
        this,
        [self, channel, call = std::move(call), state]() mutable {
            if (!self)
                return;
            const auto handler = self->m_handlers.value(channel);
            MethodReply reply(std::move(state));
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

MethodChannel::MethodChannel(Messenger *messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

QFuture<QVariant> MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    return m_messenger->invoke(m_name, method, arguments);
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const
{
    m_messenger->setHandler(m_name, std::move(handler));
}

} // namespace velmorin::engine
